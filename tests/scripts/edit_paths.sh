#!/usr/bin/env bash
# scripts/edit run from another folder with a document named relative to that folder: the editor
# gets a name that finds the document, for the plain open, /p and /pt alike, and the printer name
# unchanged. Runs a copy of the script in a scratch checkout whose install, build and editor are
# stubs, so nothing is installed or built.
#   edit_paths.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
mkdir -p "$checkout/scripts" "$checkout/build-release/bin" "$work/stubs" "$work/user/levels"
cp "$scripts/edit" "$checkout/scripts/edit"
printf '#!/bin/sh\nexit 0\n' >"$checkout/scripts/install-deps"
printf '#!/bin/sh\nexit 0\n' >"$work/stubs/cmake"
# The stub editor writes down where it runs, what it got and whether each name is a file.
cat >"$checkout/build-release/bin/TredlokEditor" <<'STUB'
#!/usr/bin/env bash
for arg in "$@"; do
  if [[ -f $arg ]]; then echo "file $arg"; else echo "word $arg"; fi
done >"$EDIT_PATHS_LOG"
STUB
chmod +x "$checkout/scripts/"* "$work/stubs/cmake" "$checkout/build-release/bin/TredlokEditor"
echo document >"$work/user/levels/first level.tredlok"

failures=0
check() { # expected-log-lines... -- args...
  local expected=() args=()
  while [[ $1 != -- ]]; do expected+=("$1"); shift; done
  shift
  args=("$@")
  local log=$work/log
  rm -f "$log"
  (cd "$work/user" && EDIT_PATHS_LOG=$log PATH="$work/stubs:$PATH" "$checkout/scripts/edit" "${args[@]}")
  local got
  got=$(cat "$log" 2>/dev/null || echo "(the editor did not start)")
  local want
  want=$(printf '%s\n' "${expected[@]}")
  if [[ $got != "$want" ]]; then
    echo "FAIL: edit ${args[*]}"
    echo "  wanted: ${want//$'\n'/ | }"
    echo "  got:    ${got//$'\n'/ | }"
    failures=$((failures + 1))
  fi
}

doc="levels/first level.tredlok"
check "file $doc" -- "$doc"
check "word /p" "file $doc" -- /p "$doc"
check "word /pt" "file $doc" "word Office Printer" -- /pt "$doc" "Office Printer"
check "file $work/user/$doc" -- "$work/user/$doc"

if ((failures > 0)); then
  exit 1
fi
echo "edit_paths: every case passed"
