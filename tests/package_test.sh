#!/usr/bin/env bash
# The Debian package holds the three programs, the menu entry and the icon, and what it
# installs runs.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/kvarn-print usr/bin/kvarn-cli usr/bin/kvarn-emu \
         usr/share/applications/kvarn-print.desktop \
         usr/share/icons/hicolor/scalable/apps/kvarn-print.svg \
         usr/share/locale/ru/LC_MESSAGES/kvarn-cli.mo; do
  grep -q "\./$f\$" <<<"$contents" || { echo "missing in the package: $f"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "no dependency on Qt"; exit 1; }
dpkg-deb -x "$deb" "$out/root"
for p in kvarn-print kvarn-cli kvarn-emu; do
  "$out/root/usr/bin/$p" --version | grep -q "^$p " || { echo "$p --version failed"; exit 1; }
  "$out/root/usr/bin/$p" --help >/dev/null || { echo "$p --help failed"; exit 1; }
done
help_ru=$(LC_ALL=ru_RU.UTF-8 "$out/root/usr/bin/kvarn-cli" --help)
grep -q "^Использование" <<<"$help_ru" || { echo "kvarn-cli's Russian catalogue does not load"; exit 1; }
echo "package: $(basename "$deb") is complete"
