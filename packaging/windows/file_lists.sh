#!/usr/bin/env bash
# Writes the installer's lists of the staged folder into OUT: install.nsh
# (per folder a SetOutPath and a File per file) and uninstall.nsh (a Delete
# per file, then an RMDir per folder, deepest first, which removes a folder
# only when it is empty). The uninstaller thus removes what was installed and
# nothing else.
#   packaging/windows/file_lists.sh STAGE OUT
set -euo pipefail
stage=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
cd "$stage"
# A name NSIS would read otherwise ($ starts a variable, " ends the string).
if find . | grep -q '["`]'; then
  echo "file_lists: a staged name holds a quote: $(find . | grep '["`]' | head -n 1)" >&2
  exit 1
fi
escape() { local s=${1//\$/\$\$}; printf '%s' "$s"; }
windows() { local s=${1//\//\\}; escape "$s"; }
{
  echo "; Made from the staged folder by packaging/windows/file_lists.sh."
  find . -type d | LC_ALL=C sort | while IFS= read -r dir; do
    rel=${dir#.}
    rel=${rel#/}
    files=$(find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
    [ -n "$files" ] || continue
    if [ -n "$rel" ]; then echo "SetOutPath \"\$INSTDIR\\$(windows "$rel")\""; else echo 'SetOutPath "$INSTDIR"'; fi
    while IFS= read -r file; do echo "File \"$(escape "$stage/${file#./}")\""; done <<<"$files"
  done
} >"$out/install.nsh"
{
  echo "; Made from the staged folder by packaging/windows/file_lists.sh."
  find . -type f | LC_ALL=C sort | while IFS= read -r file; do
    echo "Delete \"\$INSTDIR\\$(windows "${file#./}")\""
  done
  find . -mindepth 1 -type d | LC_ALL=C sort -r | while IFS= read -r dir; do
    echo "RMDir \"\$INSTDIR\\$(windows "${dir#./}")\""
  done
} >"$out/uninstall.nsh"
