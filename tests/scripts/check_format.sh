#!/usr/bin/env bash
# scripts/check-format in a scratch checkout: it lists exactly the tracked C++ files clang-format
# would change and fails, passes once they are laid out, ignores untracked files and names a file
# that is not there as an error of its own.
#   check_format.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
mkdir -p "$checkout/scripts" "$checkout/a dir"
cp "$scripts/check-format" "$checkout/scripts/"
cp "$scripts/../.clang-format" "$checkout/"
cd "$checkout"
printf 'int Good()\n{\n    return 1;\n}\n' >good.cpp
printf 'int  Bad() { return 2; }\n' >bad.h
printf 'struct Spaced{int x;};\n' >"a dir/with space.cpp"
printf 'int  Untracked;\n' >untracked.cpp
git init -q . && git add good.cpp bad.h "a dir/with space.cpp" .clang-format scripts

failures=0
check() { # name expected-status expected-listed-files(newline separated) -- args...
  local name=$1 want_status=$2 want_listed=$3
  shift 4
  local status=0 output
  output=$(bash scripts/check-format "$@" 2>&1) || status=$?
  local listed
  listed=$(sed -n 's/^  //p' <<<"$output")
  if [[ $status != "$want_status" || $listed != "$want_listed" ]]; then
    echo "FAIL $name: status $status (want $want_status), listed:"$'\n'"$listed"$'\n'"want:"$'\n'"$want_listed"$'\n'"output: $output"
    failures=$((failures + 1))
  fi
}

check "every tracked file" 1 $'a dir/with space.cpp\nbad.h' --
check "a laid-out file" 0 "" -- good.cpp
check "named files" 1 "bad.h" -- good.cpp bad.h
check "no such file" 2 "" -- good.cpp missing.cpp
clang-format -i bad.h "a dir/with space.cpp"
check "after laying them out" 0 "" --
exit $((failures > 0))
