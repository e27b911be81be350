#!/usr/bin/env bash
# Builds, starts the module simulator on a pseudo-terminal and runs KVT on it through the
# MODEM interface, so that a cellular module's serving cell, neighbours, registration and
# signal can be watched without one. Arguments go to the simulator, e.g.
#   bash scripts/run-modem.sh --dialect simcom-cpsi --urcs
# (see `build/default/sim/kvt-handset-sim --help`); without a --dialect the simulator speaks as
# a Quectel module. KVT runs in build/run-modem with the files of examples/modem, KVT_Env.ini's
# PORT pointing at the simulator's link build/run-modem/modem. SIGTERM, SIGINT or SIGHUP to
# this script close KVT as a desktop session does; the simulator stops with KVT.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
simulator_program="$root/build/default/sim/kvt-handset-sim"
kvt_program="$root/build/default/app/KVT"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target KVT kvt-handset-sim

dialect_given=false
for argument in "$@"; do
  case "$argument" in
    --help | -h) exec "$simulator_program" --help ;;
    --dialect | --dialect=*) dialect_given=true ;;
  esac
done
simulator_options=("$@")
if [[ "$dialect_given" == false ]]; then
  simulator_options=(--dialect quectel "$@")
fi

work="$root/build/run-modem"
port="$work/modem"
mkdir -p "$work"
cp examples/KVTGuiDefinition.xsd "$work/"
cp -r examples/modem/. "$work/"
PORT="$port" awk '/^PORT=/ { print "PORT=" ENVIRON["PORT"]; next } { print }' \
  examples/modem/KVT_Env.ini >"$work/KVT_Env.ini"

# What an earlier run left behind must not pass for this simulator being ready.
rm -f "$work/modem.path"
[[ -L "$port" ]] && rm -f "$port"

# The simulator prints its device path once the link is in place. It runs in a session of its
# own, so that a signal to the whole group (Ctrl-C, timeout) reaches only KVT and this script,
# and the simulator goes on answering until KVT has closed.
setsid "$simulator_program" --symlink "$port" "${simulator_options[@]}" >"$work/modem.path" &
simulator=$!
kvt=""
# shellcheck disable=SC2317 # called by the EXIT trap
stop_all() {
  if [[ -n "$kvt" ]]; then
    kill -TERM "$kvt" 2>/dev/null || true
    wait "$kvt" 2>/dev/null || true
  fi
  kill -TERM "$simulator" 2>/dev/null || true
  wait "$simulator" 2>/dev/null || true
}
trap stop_all EXIT
# A close request to this script closes KVT the same polite way.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
for _ in $(seq 100); do
  [[ -s "$work/modem.path" && -L "$port" ]] && break
  if ! kill -0 "$simulator" 2>/dev/null; then
    echo "The module simulator did not start." >&2
    exit 1
  fi
  sleep 0.1
done
[[ -s "$work/modem.path" && -L "$port" ]] || { echo "The module simulator gave no device." >&2; exit 1; }
echo "Module simulator (${simulator_options[*]}) on $(head -n 1 "$work/modem.path"), linked as $port"

cd "$work"
# In the background, so that the traps run while KVT is open.
"$kvt_program" &
kvt=$!
status=0
wait "$kvt" || status=$?
kvt=""
exit "$status"
