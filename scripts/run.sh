#!/usr/bin/env bash
# Installs what is missing, builds, and runs KVT.
#
# By default KVT watches a simulated cellular module drive through LTE and GSM cells: this is
# scripts/run-modem.sh (the module simulator on a pseudo-terminal, KVT on the MODEM interface
# with the pages of examples/modem, in build/run-modem), and the arguments go to the simulator.
#
# With --simulation it runs KVT on the example configuration in examples/ with the Simulation
# backend, which fills every page with random values: the examples are copied to build/run,
# KVT's working directory, and the other arguments go to KVT.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default >/dev/null

simulation=false
arguments=()
for argument in "$@"; do
  if [[ "$argument" == "--simulation" ]]; then
    simulation=true
  else
    arguments+=("$argument")
  fi
done
if [[ "$simulation" == false ]]; then
  exec bash scripts/run-modem.sh "${arguments[@]}"
fi

cmake --build --preset default --target KVT pdscope
work="$root/build/run"
mkdir -p "$work"
cp -r examples/. "$work/"
cd "$work"
exec "$root/build/default/app/KVT" "${arguments[@]}"
