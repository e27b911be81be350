#!/usr/bin/env bash
# The launcher kvt of an installed tree: its own options; the working folder made from the
# examples on the first start, with KVT really running in it; the user's files kept on later
# starts; --workdir; and a clear message with exit code 1 for a folder it cannot use.
# Usage: launcher_test.sh <staging folder> <version>
set -uo pipefail
stage=$1
version=$2
here=$(dirname "$0")
# shellcheck source-path=SCRIPTDIR source=check.sh
. "$here/check.sh"

kvt=$stage/usr/bin/kvt
examples=$stage/usr/share/kvt/examples
scratch=$(mktemp -d)
chmod 755 "$scratch" # other users must reach the copies for the unwritable-folder checks
home=$scratch/home
config=$scratch/config
mkdir -p "$home"
kvt_pid=
cleanup() {
  [[ -n "$kvt_pid" ]] && kill -KILL "$kvt_pid" 2>/dev/null
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Runs a command with the bare environment of a desktop user; NAME=value words may come first.
as_desktop_user() {
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen "$@"
}

# start_and_close <folder KVT must run in> <launcher arguments...>: starts the launcher, waits
# until KVT has read the settings there and started its backend, checks the process and its
# folder, then closes it as a desktop session does. Prints KVT's exit status.
start_and_close() {
  local folder=$1
  shift
  local mirror=$scratch/history.txt
  rm -f "$mirror"
  # Started directly, not through a function, so that the pid is the one env, the launcher and
  # KVT take over in turn by exec.
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$config" \
    KVT_HISTORY_MIRROR="$mirror" "$kvt" "$@" >"$scratch/kvt.log" 2>&1 &
  kvt_pid=$!
  for _ in $(seq 300); do
    grep -q 'BackendSimulation::initialize()' "$mirror" 2>/dev/null && break
    kill -0 "$kvt_pid" 2>/dev/null || break
    sleep 0.1
  done
  expect "KVT started its backend from the settings in $folder" \
    grep -q 'BackendSimulation::initialize()' "$mirror"
  expect "the launcher became KVT itself" test "$(readlink "/proc/$kvt_pid/exe")" -ef "$stage/usr/bin/KVT"
  expect "KVT runs in $folder" test "$(readlink "/proc/$kvt_pid/cwd")" -ef "$folder"
  kill -TERM "$kvt_pid" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$kvt_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$kvt_pid" 2>/dev/null
  wait "$kvt_pid"
  local status=$?
  kvt_pid=
  expect "KVT closed with exit code 0 (got $status; its output: $(head -c 400 "$scratch/kvt.log"))" \
    test $status -eq 0
}

# Its own options, answered without making any folder.
output=$(as_desktop_user "$kvt" --help)
expect "kvt --help exits with 0" test $? -eq 0
expect_output "kvt --help shows the usage" "Usage: kvt [--workdir FOLDER]" "$output"
output=$(as_desktop_user "$kvt" --version)
expect "kvt --version exits with 0 and prints \"kvt $version\"" test "$output" == "kvt $version"
expect "--help and --version make no folder" test ! -e "$home/.config"

# First start: the folder is made from the examples and KVT runs in it.
workdir=$config/kvt
start_and_close "$workdir"
expect "the first start made the folder from the examples" diff -r "$examples" "$workdir"

# Second start: what the user changed stays. The user renamed the GUI definition; had the
# examples been copied again, the old name would be back and KVT.ini would name it again.
mv "$workdir/KVTGuiDefinition.xml" "$workdir/Mine.xml"
sed -i 's#<GuiDefinitionFile>[^<]*</GuiDefinitionFile>#<GuiDefinitionFile>Mine.xml</GuiDefinitionFile>#' \
  "$workdir/KVT.ini"
cp "$workdir/KVT.ini" "$scratch/users-KVT.ini"
start_and_close "$workdir"
expect "the second start kept the user's KVT.ini" cmp -s "$scratch/users-KVT.ini" "$workdir/KVT.ini"
expect "the second start copied nothing again" test ! -e "$workdir/KVTGuiDefinition.xml"

# Without XDG_CONFIG_HOME the folder is ~/.config/kvt; everything after -- goes to KVT.
output=$(as_desktop_user "$kvt" -- --version)
expect "kvt -- --version reaches KVT (\"$output\")" test "$output" == "KVT $version"
expect "without XDG_CONFIG_HOME the folder is made in ~/.config" diff -r "$examples" "$home/.config/kvt"

# --workdir: another folder, used as it is.
other=$scratch/drive-test
mkdir "$other"
cp -r "$examples/." "$other/"
start_and_close "$other" --workdir "$other"
expect "--workdir copies nothing into the folder" diff -r "$examples" "$other"

output=$(as_desktop_user "$kvt" --workdir "$scratch/missing" 2>&1)
status=$?
expect "a missing --workdir folder ends with exit code 1 (got $status)" test $status -eq 1
expect_output "a missing --workdir folder is named in the message" \
  "kvt: the working folder $scratch/missing does not exist" "$output"
expect "a missing --workdir folder is not made" test ! -e "$scratch/missing"
output=$(as_desktop_user "$kvt" --workdir 2>&1)
status=$?
expect "--workdir without a folder ends with exit code 1 (got $status)" test $status -eq 1
expect_output "--workdir without a folder says so" "--workdir needs a folder" "$output"

# Unwritable folders. Permissions do not bind root, so as root these run as the user nobody,
# on a copy of the launcher and the examples that every user can read.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    as_user=(skip)
  fi
fi
if [[ "${as_user[0]:-}" == skip ]]; then
  echo "SKIPPED: the unwritable-folder checks (running as root, and setpriv cannot drop to nobody)"
else
  copy=$scratch/copy
  mkdir -p "$copy/usr/bin" "$copy/usr/share/kvt"
  cp "$kvt" "$copy/usr/bin/kvt"
  cp -r "$examples" "$copy/usr/share/kvt/examples"
  chmod -R a+rX "$copy"
  locked=$scratch/locked
  mkdir -p "$locked/kvt"
  chmod 555 "$locked/kvt" "$locked"
  # run_locked <XDG_CONFIG_HOME> <launcher arguments...>: prints "status|message".
  run_locked() {
    local xdg=$1
    shift
    local message
    message=$(env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$xdg" \
      "${as_user[@]}" "$copy/usr/bin/kvt" "$@" 2>&1)
    echo "$?|$message"
  }
  expect_output "an unwritable --workdir folder ends with 1 and says so" \
    "1|kvt: the working folder $locked/kvt is not writable" "$(run_locked "$config" --workdir "$locked/kvt")"
  expect_output "an unwritable default folder ends with 1 and says so" \
    "1|kvt: the working folder $locked/kvt is not writable" "$(run_locked "$locked")"
  chmod 755 "$locked"
  rmdir "$locked/kvt"
  chmod 555 "$locked"
  expect_output "a default folder that cannot be made ends with 1 and says so" \
    "1|kvt: cannot create the working folder $locked/kvt" "$(run_locked "$locked")"
  expect "nothing was left behind in the locked folder" test -z "$(ls -A "$locked")"
fi

finish
