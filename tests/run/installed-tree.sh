#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs:
# the layout of `cmake --install BUILD --prefix P`, and a sample catalog
# loaded by the installed zorvan into databases set up by the installed
# zorvan-admin.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "installed-tree: $*" >&2; exit 1; }
for file in bin/zorvan bin/zorvan-admin share/man/man1/zorvan.1 share/man/man1/zorvan-admin.1 \
  share/applications/zorvan.desktop share/icons/hicolor/scalable/apps/zorvan.svg \
  share/zorvan/help/en/index.html share/zorvan/help/de/index.html share/zorvan/help/en/toc.hhc; do
  [ -e "$prefix/$file" ] || fail "missing $file"
done
if command -v chmcmd >/dev/null; then
  for lcid in 1033 1031; do [ -s "$prefix/share/zorvan/zorvan_$lcid.chm" ] || fail "missing zorvan_$lcid.chm"; done
fi
[ -z "$(find "$prefix/bin" -name '*.chm')" ] || fail "help files belong under share/zorvan, not bin"

# The man pages render without a warning.
for page in zorvan zorvan-admin; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man page $page.1: $warnings"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/zorvan.desktop" || fail "the desktop entry is not valid"
fi

"$prefix/bin/zorvan" --version | grep -q '^zorvan [0-9]' || fail "zorvan --version"
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
export DRAVIK_CONFIG=$work/Dravik.ini XDG_DATA_HOME=$work/data LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM LC_ALL LC_MESSAGES
"$prefix/bin/zorvan-admin" init --force >/dev/null
"$prefix/bin/zorvan-admin" partner add --name "Kontorwaren Beispiel GmbH" --duns 314159265 >/dev/null
"$prefix/bin/zorvan" /f "$source/examples/sample-catalog.xml" /l "$work/run.log" >"$work/out" 2>"$work/err" ||
  fail "the installed zorvan did not commit the sample catalog: $(cat "$work/err")"
grep -q 'committed' "$work/out" || fail "no summary line: $(cat "$work/out")"
echo "installed-tree: ok"
