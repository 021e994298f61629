#!/usr/bin/env bash
# docs/commands.md is what the binary's --help-all prints: the command
# reference is made from the declarations, so it cannot drift from them.
set -euo pipefail
server=$1
reference=$2
if ! diff -u "$reference" <("$server" --help-all); then
  echo "docs/commands.md is out of date: run  $server --help-all > docs/commands.md" >&2
  exit 1
fi
