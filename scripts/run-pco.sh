#!/usr/bin/env bash
# Builds KVT, the trace server obrin and the test bridge duvik, and runs KVT on the handset's
# test interface ("KVT_INTERFACE" "PCO") with them, so that the engineering-mode traces of a
# simulated handset stack can be watched live. KVT starts duvik and obrin itself from PCO_DIR
# (build/default/bin) and closes them when it closes.
#
# KVT runs in build/run-pco, made from examples/pco: KVT.ini with the "Tarvik" backend,
# KVT_Env.ini with PCO_DIR pointing at the programs, pco.ini, the GUI definition of the EM_
# items and the STR2IND table below trace/, which the server also uses to send half of its
# traces compressed. Arguments are options of the server, e.g.
#   bash scripts/run-pco.sh --state 30 --corrupt-every 50
# (see `build/default/bin/obrin --help`); they reach it through OBRIN_OPTIONS, since KVT
# starts it with a fixed command line. SIGTERM, SIGINT or SIGHUP to this script close KVT as a
# desktop session does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bin="$root/build/default/bin"
kvt_program="$root/build/default/app/KVT"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target KVT obrin duvik

for argument in "$@"; do
  if [[ "$argument" == "--help" || "$argument" == "-h" ]]; then
    exec "$bin/obrin" --help
  fi
done

work="$root/build/run-pco"
mkdir -p "$work"
cp examples/KVTGuiDefinition.xsd "$work/"
cp -r examples/pco/. "$work/"
BIN="$bin" awk '/^PCO_DIR=/ { print "PCO_DIR=" ENVIRON["BIN"]; next } { print }' \
  examples/pco/KVT_Env.ini >"$work/KVT_Env.ini"

# Every argument is quoted for the server's own word splitting (blanks and double quotes).
options="--table \"$work/trace/em_stack.tab\""
for argument in "$@"; do
  if [[ "$argument" == *\"* ]]; then
    echo "Server options cannot contain double quotes: $argument" >&2
    exit 2
  fi
  options+=" \"$argument\""
done
# Queues of this run live in a name space of their own, so that the programs of this run can
# be told from any others when cleaning up.
scope="run-pco-$$"

kvt=""
# shellcheck disable=SC2317 # called by stop_all from the EXIT trap
# Whatever of this run's obrin and duvik outlived KVT: processes of our two programs whose
# environment carries this run's queue name space.
leftovers() {
  local pid
  for pid in $(pgrep -x obrin; pgrep -x duvik); do
    local exe
    exe="$(readlink "/proc/$pid/exe" 2>/dev/null || true)"
    if [[ "$exe" == "$bin/obrin" || "$exe" == "$bin/duvik" ]] &&
       tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "TAVRA_SCOPE=$scope"; then
      echo "$pid"
    fi
  done
}
# shellcheck disable=SC2317 # called by the EXIT trap
stop_all() {
  if [[ -n "$kvt" ]]; then
    kill -TERM "$kvt" 2>/dev/null || true
    wait "$kvt" 2>/dev/null || true
  fi
  local pid
  for pid in $(leftovers); do
    kill -TERM "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

cd "$work"
echo "KVT on the test interface in $work; server options: $options"
# In the background, so that the traps run while KVT is open.
TAVRA_SCOPE="$scope" OBRIN_OPTIONS="$options" "$kvt_program" &
kvt=$!
status=0
wait "$kvt" || status=$?
kvt=""
exit "$status"
