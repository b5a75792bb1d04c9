#!/usr/bin/env bash
# Extracts kvarn-cli's texts to translate into a template: extract.sh SOURCE_DIR OUTPUT.pot
set -euo pipefail
cd "$1/cli"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=TrCount:1,2 \
  --package-name=kvarn-cli --sort-by-file --no-wrap -o "$2" ./*.cpp
