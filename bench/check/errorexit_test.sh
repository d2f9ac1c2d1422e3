#!/bin/bash
# A benchmark program ends with a non-zero status when one of the benchmarks
# it ran reported an error, and with 0 when none did.
# Usage: errorexit_test.sh PATH_TO_BENCH_ERROREXIT
set -u
bin=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT

fail() {
    echo "FAIL: $*"
    cat "$out"
    exit 1
}

# run STATUS ARGS...: the program ends with STATUS.
run() {
    local expected=$1
    shift
    "$bin" "$@" >"$out" 2>&1
    local status=$?
    [ "$status" -eq "$expected" ] || fail "$* ended with status $status, not $expected"
}

run 0 --benchmark_filter=BM_Measures
grep -q "BM_Measures" "$out" || fail "the measuring benchmark did not run"
run 1 --benchmark_filter=BM_ReportsAnError
grep -q "the measured work failed" "$out" || fail "the error was not shown"
run 1
grep -q "BM_Measures" "$out" || fail "the other benchmark did not run beside the error"
echo "1 passed, 0 failed"
