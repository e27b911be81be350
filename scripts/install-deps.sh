#!/usr/bin/env bash
# Installs the Debian packages that KVT needs to build, test, benchmark, fuzz and package
# (desktop-file-utils, appstream, man-db and dpkg-dev check the installed tree and the .deb;
# gpsd and gpsd-clients run the GPS daemon that the position tests talk to).
# Quiet and quick when everything is present; runs apt-get update only when it must install.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libasound2-dev
  qt6-charts-dev libqt6opengl6-dev  # Qt Charts' CMake package needs the OpenGL one
  libxerces-c-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-14 libclang-rt-14-dev
  libxcb1-dev clang-format
  xvfb xdotool imagemagick poppler-utils fonts-dejavu-core
  at-spi2-core python3-pyatspi dbus
  locales
  desktop-file-utils appstream man-db groff-base dpkg-dev file
  gpsd gpsd-clients  # the position tests replay a simulated route into a real gpsd with gpsfake
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The number-reading tests run under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
