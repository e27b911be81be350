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

# shellcheck source=scripts/kvt-on-simulator.sh
source scripts/kvt-on-simulator.sh
run_kvt_on_simulator "$simulator_program" "$kvt_program" "$work" "$port" module "${simulator_options[@]}"
