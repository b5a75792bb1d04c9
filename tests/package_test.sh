#!/usr/bin/env bash
# The Debian package holds the three programs, their manual pages, the bash completion,
# the menu entry, the icon, the copyright and the changelog; lintian finds no error and no
# warning in it; what it installs runs and the completion completes.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  echo "$*"
  exit 1
}

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || fail "cpack: $(cat "$out/cpack.log")"
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
doc=usr/share/doc/kvarn-print
for f in usr/bin/kvarn-print usr/bin/kvarn-cli usr/bin/kvarn-emu \
         usr/share/applications/kvarn-print.desktop \
         usr/share/icons/hicolor/scalable/apps/kvarn-print.svg \
         usr/share/man/man1/kvarn-print.1.gz usr/share/man/man1/kvarn-cli.1.gz \
         usr/share/man/man1/kvarn-emu.1.gz \
         usr/share/bash-completion/completions/kvarn-cli \
         usr/share/locale/ru/LC_MESSAGES/kvarn-cli.mo \
         $doc/copyright $doc/changelog.Debian.gz $doc/README.md; do
  grep -q "\./$f\$" <<<"$contents" || fail "missing in the package: $f"
done

# Owned by root, directories and programs 0755, everything else 0644.
while read -r mode owner _ _ _ path _; do
  case $path in
    */) want=drwxr-xr-x ;;
    ./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path: mode $mode, not $want"
  [ "$owner" = root/root ] || fail "$path: owner $owner, not root/root"
done <<<"$contents"

field() { dpkg-deb -f "$deb" "$1"; }
field Depends | grep -q libqt6widgets6 || fail "no dependency on Qt"
[ "$(field Section)" = utils ] || fail "section $(field Section), not utils"
[ "$(field Priority)" = optional ] || fail "priority $(field Priority), not optional"
[ "$(field Description | wc -l)" -gt 3 ] || fail "no long description"

dpkg-deb -x "$deb" "$out/root"
root=$out/root
for p in kvarn-print kvarn-cli kvarn-emu; do
  "$root/usr/bin/$p" --version | grep -q "^$p " || fail "$p --version failed"
  "$root/usr/bin/$p" --help >/dev/null || fail "$p --help failed"
  file "$root/usr/bin/$p" | grep -q ', stripped' || fail "$p is not stripped"
  # Position-independent, read-only relocations bound at start: the hardening flags.
  readelf -h "$root/usr/bin/$p" | grep -q 'Type: *DYN' || fail "$p is not position-independent"
  readelf -lW "$root/usr/bin/$p" | grep -q GNU_RELRO || fail "$p has no read-only relocations"
  readelf -dW "$root/usr/bin/$p" | grep -q 'FLAGS.*BIND_NOW' || fail "$p is not bound at start"
done

# The changelog's newest entry is this package's version.
zcat "$root/$doc/changelog.Debian.gz" >"$out/changelog"
logged=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[ "$logged" = "$(field Version)" ] || fail "changelog names $logged, the package is $(field Version)"
head -1 "$root/$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"

for page in kvarn-print kvarn-cli kvarn-emu; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
# Hints too: two main categories put the program twice in the menu.
entry=$root/usr/share/applications/kvarn-print.desktop
hints=$(desktop-file-validate "$entry" 2>&1) || fail "menu entry: $hints"
[ -z "$hints" ] || fail "menu entry: $hints"
grep -q '^Name\[ru\]=' "$entry" || fail "the menu entry has no Russian name"
grep -q '^Keywords\[ru\]=' "$entry" || fail "the menu entry has no Russian keywords"

# Completion: the words bash offers for a command line whose last word is being typed.
# Bash hands "--port=C" over split as "--port" "=" "C".
completion=$root/usr/share/bash-completion/completions/kvarn-cli
completes() {
  local expected=$1
  shift
  local got errors
  got=$(PATH="$bin:$PATH" bash --norc --noprofile -c '
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kvarn_cli
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" 2>"$out/errors" | LC_ALL=C sort | xargs)
  expected=$(xargs -n1 <<<"$expected" | LC_ALL=C sort | xargs)
  errors=$(cat "$out/errors")
  [ -z "$errors" ] || fail "completing '$*': $errors"
  [ "$got" = "$expected" ] || fail "completing '$*': got '$got', expected '$expected'"
}
coms="COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9"

bin=$root/usr/bin
completes "search set-date set-params set-time" kvarn-cli se
completes "--port" kvarn-cli --po
completes "cut" kvarn-cli --speed 9600 -p COM3 cu
completes "cut" kvarn-cli --port = COM3 cu
completes "--trace" kvarn-cli status --tr
completes "115200 19200" kvarn-cli -s 1
completes "115200 19200" kvarn-cli set-params 1
completes "" kvarn-cli feed ""
touch "$out/receipt.txt" "$out/kvarn-link"
completes "$out/receipt.txt" kvarn-cli -p COM3 print "$out/rec"
completes "$out/kvarn-link" kvarn-cli -p "$out/kvarn-l"
# The ports of the program that was built, whether it has the command "ports" or not.
real=$(PATH="$bin:$PATH" bash --norc -c 'source "$0"; COMP_WORDS=(kvarn-cli -p ""); COMP_CWORD=2
  _kvarn_cli; printf "%s\n" "${COMPREPLY[@]}"' "$completion" 2>&1)
for c in $coms; do grep -qx "$c" <<<"$real" || fail "-p completes no $c: $real"; done

# "ports" listing devices, failing, and hanging (given up on after its deadline).
bin=$out/stub
mkdir "$bin"
stub() {
  cat >"$bin/kvarn-cli"
  chmod +x "$bin/kvarn-cli"
}
stub <<'EOF'
#!/bin/sh
[ "$1" = ports ] || exit 2
echo "/dev/ttyUSB7  USB serial"
echo "/dev/ttyS0"
echo "COM12  /dev/ttyACM0  [Ports]"
EOF
completes "$coms /dev/ttyS0 /dev/ttyUSB7 COM12" kvarn-cli -p ""
completes "COM1 COM12" kvarn-cli --port = COM1
completes "COM1 COM12" kvarn-cli status --port=COM1
stub <<'EOF'
#!/bin/sh
echo "kvarn-cli: unknown command $1" >&2
exit 2
EOF
completes "$coms" kvarn-cli -p ""
stub <<'EOF'
#!/bin/sh
exec sleep 60
EOF
completes "$coms" kvarn-cli -p C

# lintian: no error and no warning; what it only notes is shown.
lintian --version >/dev/null || fail "lintian is missing (scripts/setup.sh installs it)"
if ! findings=$(lintian --display-info --fail-on error,warning "$deb" 2>&1); then
  echo "lintian:"
  grep -E '^[EW]: ' <<<"$findings" || echo "$findings"
  exit 1
fi
if [ -n "$findings" ]; then
  echo "lintian notes:"
  echo "$findings"
fi
help_ru=$(LC_ALL=ru_RU.UTF-8 "$root/usr/bin/kvarn-cli" --help)
grep -q "^Использование" <<<"$help_ru" || fail "kvarn-cli's Russian catalogue does not load"
echo "package: $(basename "$deb") is complete"
