#!/usr/bin/env bash
# Every text that kvarn-cli translates has a Russian translation in po/ru.po, and the
# catalogue's formats match their English texts.
set -euo pipefail
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bash "$src/po/extract.sh" "$src" "$tmp/kvarn-cli.pot"
msgfmt --check -o /dev/null "$src/po/ru.po"
msgcmp "$src/po/ru.po" "$tmp/kvarn-cli.pot"
echo "catalogue: every text translated"
