#!/usr/bin/env bash
# scripts/check-processes ends a process left running from a build tree, names it and fails;
# with nothing left it passes. ProcessCheckTest.sh <check-processes> <scratch dir>
set -euo pipefail
check="$1"
dir="$2"
rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
"$check" "$dir" || { echo "FAIL: nothing runs from $dir, yet the check failed"; exit 1; }

# A program of the tree left running, as a test's forked child that outlives the test.
cp "$(command -v sleep)" "$dir/left-behind"
"$dir/left-behind" 30 &
pid=$!
if out="$("$check" "$dir" 2>&1)"; then
    echo "FAIL: the check passed while process $pid ran from $dir"
    exit 1
fi
grep -q "process $pid, $dir/left-behind" <<< "$out" || { echo "FAIL: not named: $out"; exit 1; }
status=0
wait "$pid" || status=$?
[[ "$status" -eq 137 ]] || { echo "FAIL: the process was not ended (status $status)"; exit 1; }
"$check" "$dir" || { echo "FAIL: the check failed after the process ended"; exit 1; }
echo "ok"
