#!/usr/bin/env bash
# Builds, starts the handset simulator on a pseudo-terminal and runs KVT on it through the AT
# command interface ("Tarvik" backend), so that a live handset can be watched without one.
# Arguments go to the simulator, e.g. `bash scripts/run-handset.sh --seed 7 --error-rate 5`
# (see `build/default/sim/kvt-handset-sim --help`). KVT runs in build/run-handset with the
# example files, KVT_Env_AT.ini as KVT_Env.ini pointing at the simulator's link
# build/run-handset/handset, and KVT.ini with "BackendModel" set to "Tarvik".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target KVT kvt-handset-sim

work="$root/build/run-handset"
port="$work/handset"
mkdir -p "$work"
cp -r examples/. "$work/"
sed 's#<BackendModel>[^<]*</BackendModel>#<BackendModel>Tarvik</BackendModel>#' examples/KVT.ini >"$work/KVT.ini"
PORT="$port" awk '/^QUENLOR_PHONE_COMPORT=/ { print "QUENLOR_PHONE_COMPORT=" ENVIRON["PORT"]; next } { print }' \
  examples/KVT_Env_AT.ini >"$work/KVT_Env.ini"

# The simulator prints its device path once the link is in place.
"$root/build/default/sim/kvt-handset-sim" --symlink "$port" "$@" >"$work/handset.path" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s "$work/handset.path" ]] && break
  if ! kill -0 "$simulator" 2>/dev/null; then
    echo "The handset simulator did not start." >&2
    exit 1
  fi
  sleep 0.1
done
[[ -s "$work/handset.path" ]] || { echo "The handset simulator gave no device." >&2; exit 1; }
echo "Handset simulator on $(head -n 1 "$work/handset.path"), linked as $port"

cd "$work"
"$root/build/default/app/KVT"
