#!/usr/bin/env bash
# Builds, starts the module simulator on a pseudo-terminal and runs KVT on it through the
# MODEM interface, so that a cellular module's serving cell, neighbours, registration and
# signal can be watched without one. Arguments go to the simulator, e.g.
#   bash scripts/run-modem.sh --dialect simcom-cpsi --urcs
# (see `build/default/sim/kvt-handset-sim --help`); without a --dialect the simulator speaks as
# a Quectel module. With --gps (taken by this script) the simulated drive's route also goes
# through gpsfake into a gpsd on port 29470 that KVT reads its positions from. KVT runs in build/run-modem with the files of examples/modem, KVT_Env.ini's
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
gps=false
simulator_options=()
for argument in "$@"; do
  case "$argument" in
    --help | -h) exec "$simulator_program" --help ;;
    --gps) gps=true; continue ;;
    --dialect | --dialect=*) dialect_given=true ;;
  esac
  simulator_options+=("$argument")
done
if [[ "$dialect_given" == false ]]; then
  simulator_options=(--dialect quectel "${simulator_options[@]}")
fi

work="$root/build/run-modem"
port="$work/modem"
mkdir -p "$work"
cp examples/KVTGuiDefinition.xsd "$work/"
cp -r examples/modem/. "$work/"
PORT="$port" awk '/^PORT=/ { print "PORT=" ENVIRON["PORT"]; next } { print }' \
  examples/modem/KVT_Env.ini >"$work/KVT_Env.ini"

if [[ "$gps" == true ]]; then
  command -v gpsfake >/dev/null || {
    echo "--gps needs gpsfake and gpsd (Debian packages gpsd-clients and gpsd)." >&2
    exit 1
  }
  gps_port=29470
  # The same options give the same drive, so the route is the one the module drives.
  "$simulator_program" "${simulator_options[@]}" --nmea "$work/route.nmea" --nmea-seconds 7200
  # Two sentences a fix, one fix a second; in a session of its own, with its gpsd.
  setsid gpsfake -q -c 0.5 -P "$gps_port" "$work/route.nmea" >/dev/null 2>&1 &
  gpsfake_session=$!
  # KVT starts once gpsd listens, so that its first look finds it there.
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$gps_port") 2>/dev/null && break
    sleep 0.1
  done
  awk -v server="127.0.0.1:$gps_port" \
    '/<\/KVTSettings>/ { print "  <GpsdServer>" server "</GpsdServer>" } { print }' \
    examples/modem/KVT.ini >"$work/KVT.ini"
  # shellcheck disable=SC2317 # called when KVT and the simulator stop
  stop_extra() { kill -TERM -- "-$gpsfake_session" 2>/dev/null || true; }
fi

# shellcheck source=scripts/kvt-on-simulator.sh
source scripts/kvt-on-simulator.sh
run_kvt_on_simulator "$simulator_program" "$kvt_program" "$work" "$port" module "${simulator_options[@]}"
