#!/usr/bin/env bash
# Installs what is missing, builds, and runs KVT on the example configuration in examples/
# (the simulation backend). The examples are copied to build/run, KVT's working directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target KVT pdscope
work="$root/build/run"
mkdir -p "$work"
cp -r examples/. "$work/"
cd "$work"
exec "$root/build/default/app/KVT" "$@"
