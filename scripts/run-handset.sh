#!/usr/bin/env bash
# Builds, starts the handset simulator on a pseudo-terminal and runs KVT on it through the AT
# command interface ("Tarvik" backend), so that a live handset can be watched without one.
# Arguments go to the simulator, e.g. `bash scripts/run-handset.sh --seed 7 --error-rate 5`
# (see `build/default/sim/kvt-handset-sim --help`). KVT runs in build/run-handset with the
# example files, KVT_Env_AT.ini as KVT_Env.ini pointing at the simulator's link
# build/run-handset/handset, and KVT.ini with "BackendModel" set to "Tarvik". SIGTERM, SIGINT or
# SIGHUP to this script close KVT as a desktop session does; the simulator stops with KVT.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
simulator_program="$root/build/default/sim/kvt-handset-sim"
kvt_program="$root/build/default/app/KVT"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target KVT kvt-handset-sim

for argument in "$@"; do
  if [[ "$argument" == "--help" || "$argument" == "-h" ]]; then
    exec "$simulator_program" --help
  fi
done

work="$root/build/run-handset"
port="$work/handset"
mkdir -p "$work"
cp -r examples/. "$work/"
sed 's#<BackendModel>[^<]*</BackendModel>#<BackendModel>Tarvik</BackendModel>#' examples/KVT.ini >"$work/KVT.ini"
PORT="$port" awk '/^QUENLOR_PHONE_COMPORT=/ { print "QUENLOR_PHONE_COMPORT=" ENVIRON["PORT"]; next } { print }' \
  examples/KVT_Env_AT.ini >"$work/KVT_Env.ini"

# What an earlier run left behind must not pass for this simulator being ready.
rm -f "$work/handset.path"
[[ -L "$port" ]] && rm -f "$port"

# The simulator prints its device path once the link is in place. It runs in a session of its
# own, so that a signal to the whole group (Ctrl-C, timeout) reaches only KVT and this script,
# and the simulator goes on answering until KVT has closed.
setsid "$simulator_program" --symlink "$port" "$@" >"$work/handset.path" &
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
  [[ -s "$work/handset.path" && -L "$port" ]] && break
  if ! kill -0 "$simulator" 2>/dev/null; then
    echo "The handset simulator did not start." >&2
    exit 1
  fi
  sleep 0.1
done
[[ -s "$work/handset.path" && -L "$port" ]] || { echo "The handset simulator gave no device." >&2; exit 1; }
echo "Handset simulator on $(head -n 1 "$work/handset.path"), linked as $port"

cd "$work"
# In the background, so that the traps run while KVT is open.
"$kvt_program" &
kvt=$!
status=0
wait "$kvt" || status=$?
kvt=""
exit "$status"
