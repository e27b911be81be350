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

# shellcheck source=scripts/kvt-on-simulator.sh
source scripts/kvt-on-simulator.sh
run_kvt_on_simulator "$simulator_program" "$kvt_program" "$work" "$port" handset "$@"
