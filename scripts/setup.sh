#!/usr/bin/env bash
# Installs what building and testing need on Debian (12 or later), only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libgtest-dev googletest
  xvfb xauth xfonts-base xdotool x11-utils imagemagick
  fonts-dejavu-core fonts-liberation
  dpkg-dev file
  lintian desktop-file-utils man-db
  ser2net
  wine64
  gettext locales nlohmann-json3-dev
)

"$(dirname "$0")/install-missing.sh" "${packages[@]}"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# kvarn-cli's tests run it under a Russian locale, generated here (a fresh Debian has none).
if ! locale -a | grep -qx 'ru_RU.utf8'; then
  $sudo sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
