#!/usr/bin/env bash
# Builds the Debian package with CPack from the configured and built tree and checks it: its
# control data (dependencies computed from the shared libraries, no maintainer scripts), that
# it holds exactly the installed tree, and that the installed kvt starts. As root it installs
# the package with dpkg -i and removes it again; otherwise, or when a kvt package is already
# installed, it inspects the package with dpkg-deb and runs the programs from its unpacked files.
# Usage: debian_package_test.sh <build tree> <work folder> <staged install tree> <version>
set -uo pipefail
build=$1
work=$2
stage=$3
version=$4
here=$(dirname "$0")
# shellcheck source-path=SCRIPTDIR source=check.sh
. "$here/check.sh"

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
  finish
fi
arch=$(dpkg --print-architecture)
deb=$work/kvt_${version}_${arch}.deb
expect "cpack made $(basename "$deb")" test -f "$deb"

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
expect "the package is named kvt" test "$(field Package)" == kvt
expect "the package has the project's version" test "$(field Version)" == "$version"
expect "the package has a section" test -n "$(field Section)"
expect "the package has a short description" test -n "$(field Description | head -n 1)"
expect "the package has a long description" test "$(field Description | wc -l)" -gt 1
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6widgets6 libqt6printsupport6 libxerces-c3.2 libasound2; do
  expect_output "the dependencies, computed from the shared libraries, name $library" "$library" "$depends"
done
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Ev '^\./(control|md5sums)?$')
expect "the package needs no maintainer scripts${scripts:+: $scripts}" test -z "$scripts"
echo "$info" | sed -n '/Package:/,$p'

# Exactly the installed tree, nothing of the build (tests, tools) besides it.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's#^\./#/#' | sort >"$work/package.list"
(cd "$stage" && find . \( -type f -o -type l \) | sed 's#^\./#/#' | sort) >"$work/stage.list"
expect "the package holds exactly the installed tree" diff "$work/stage.list" "$work/package.list"

check_programs() { # check_programs <bin folder> <how>
  local output
  output=$(env -i PATH=/usr/bin:/bin HOME="$work" "$1/kvt" --version 2>&1)
  expect "kvt --version $2 prints \"kvt $version\" (got \"$output\")" test "$output" == "kvt $version"
  output=$(env -i PATH=/usr/bin:/bin HOME="$work" "$1/KVT" --version 2>&1)
  expect "KVT --version $2 prints \"KVT $version\" (got \"$output\")" test "$output" == "KVT $version"
}

installed_before=$(dpkg-query -W -f='${Status}' kvt 2>/dev/null)
if [[ $(id -u) -eq 0 && "$installed_before" != *"ok installed"* ]]; then
  trap 'dpkg --purge kvt >/dev/null 2>&1' EXIT
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    pass "dpkg -i installed the package"
    check_programs /usr/bin "from the installed package"
    expect_output "dpkg knows the files of kvt" "/usr/share/applications/kvt.desktop" "$(dpkg -L kvt)"
    expect "dpkg --purge removes the package" dpkg --purge kvt
    expect "nothing of kvt is left in /usr/bin" test ! -e /usr/bin/kvt -a ! -e /usr/bin/KVT
  else
    cat "$work/dpkg.log" >&2
    fail "dpkg -i $deb"
  fi
else
  if [[ $(id -u) -ne 0 ]]; then
    echo "NOTE: not root, so the package is not installed: inspected with dpkg-deb and run unpacked"
  else
    echo "NOTE: a kvt package is installed already and stays untouched: inspected with dpkg-deb and run unpacked"
  fi
  dpkg-deb --contents "$deb" >/dev/null || fail "dpkg-deb --contents"
  dpkg-deb -x "$deb" "$work/unpacked"
  check_programs "$work/unpacked/usr/bin" "from the unpacked package"
fi

finish
