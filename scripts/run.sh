#!/usr/bin/env bash
# Installs what is missing, builds, and runs on the example configuration in examples/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
work="$root/build/run"
mkdir -p "$work"
cp -r examples/. "$work/"
cd "$work"
"$root/build/default/pdscope/pdscope" example_trace.txt < /dev/null
echo
echo "Decoded trace written to $work/example_trace_d.txt:"
head -n 40 example_trace_d.txt
