#!/usr/bin/env bash
# Installs the build tree with prefix /usr into $DESTDIR (a fresh staging folder).
# Usage: stage_install.sh <build tree> <staging folder, the same as $DESTDIR>
set -euo pipefail
build=$1
stage=$2
[[ "${DESTDIR:-}" == "$stage" ]] || { echo "DESTDIR must be the staging folder" >&2; exit 2; }
rm -rf "$stage"
cmake --install "$build" --prefix /usr
