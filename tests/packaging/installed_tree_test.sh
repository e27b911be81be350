#!/usr/bin/env bash
# Checks an installed tree (staged with prefix /usr): every program answers --version from its
# installed place and finds its libraries there, the desktop entry, metainfo, icons and manual
# pages pass the distribution's validators, and the examples are installed whole.
# Usage: installed_tree_test.sh <staging folder> <version> <examples source folder>
set -uo pipefail
stage=$1
version=$2
examples_source=$3
here=$(dirname "$0")
# shellcheck source-path=SCRIPTDIR source=check.sh
. "$here/check.sh"

usr=$stage/usr
bin=$usr/bin
share=$usr/share
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for program in KVT kvt pdscope; do
  expect "bin/$program is installed and executable" test -x "$bin/$program"
done

# Every program in bin/, whoever added it: run from the installed place with a bare
# environment (no display, no library path), so it must find its libraries through its RPATH.
for program in "$bin"/*; do
  name=$(basename "$program")
  output=$(cd "$scratch" && env -i PATH=/usr/bin:/bin HOME="$scratch" "$program" --version 2>&1)
  status=$?
  expect "$name --version exits with 0 (got $status)" test $status -eq 0
  expect_output "$name --version names the version" "$version" "$output"
done

# ELF files carry only install-relative search paths, never a folder of the build tree, and
# every library they need is found.
while IFS= read -r file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
  name=${file#"$usr"/}
  runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  IFS=: read -ra entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
    [[ "$entry" == '$ORIGIN'* ]] || fail "$name searches libraries outside the installed tree: $entry"
  done
  missing=$(env -i ldd "$file" 2>&1 | grep 'not found')
  expect "$name finds every library it needs${missing:+: $missing}" test -z "$missing"
done < <(find "$usr" -type f \( -path "$bin/*" -o -name '*.so*' \))

desktop=$share/applications/kvt.desktop
expect "kvt.desktop passes desktop-file-validate" desktop-file-validate "$desktop"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
expect "the desktop entry starts an installed program ($exec_program)" test -x "$bin/$exec_program"

metainfo=$(find "$share/metainfo" -name '*.metainfo.xml' | head -n 1)
expect "a metainfo file is installed" test -n "$metainfo"
expect "the metainfo passes appstreamcli validate --no-net" appstreamcli validate --no-net "$metainfo"
expect_output "the metainfo names this release" "<release version=\"$version\"" "$(cat "$metainfo")"
expect_output "the metainfo launches the installed desktop entry" \
  '<launchable type="desktop-id">kvt.desktop</launchable>' "$(cat "$metainfo")"

# The sizes the hicolor theme looks for, each a PNG of its size, and the scalable one.
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
  expect_output "icon $icon at $size pixels" "PNG image data, $size x $size" "$(file "$png" 2>&1)"
done
svg=$share/icons/hicolor/scalable/apps/$icon.svg
expect_output "scalable icon $icon" "<svg" "$(cat "$svg" 2>&1)"

for page in kvt pdscope kvtexport; do
  manual=$share/man/man1/$page.1.gz
  rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$manual" 2>"$scratch/man-warnings")
  status=$?
  expect "man -l renders $page(1) (exit $status)" test $status -eq 0
  expect "$page(1) renders without warnings: $(head -c 300 "$scratch/man-warnings")" \
    test ! -s "$scratch/man-warnings"
  expect_output "$page(1) names the version" "$version" "$rendered"
  expect_output "$page(1) documents --version" "--version" "$rendered"
done
expect_output "kvt(1) documents --workdir" "--workdir" "$(MANWIDTH=80 man -l "$share/man/man1/kvt.1.gz" 2>/dev/null)"
expect_output "kvt(1) documents KVT_HISTORY_MIRROR" "KVT_HISTORY_MIRROR" \
  "$(MANWIDTH=80 man -l "$share/man/man1/kvt.1.gz" 2>/dev/null)"

expect "the examples are installed whole" diff -r "$examples_source" "$share/kvt/examples"

finish
