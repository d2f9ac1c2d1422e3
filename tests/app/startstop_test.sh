#!/bin/bash
# Starts the real program on an empty data folder, starts a second copy while
# it runs, then ends the first one with SIGTERM and reads its error log.
# Usage: startstop_test.sh PATH_TO_KELVADOZOLT
set -u

bin=$1
work=$(mktemp -d)
data="$work/data"
pid=

cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$data/ErrorLog.txt" "$work"/*.out; do
        [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    exit 1
}

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
    local limit=$1
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# stop SIGNAL RUN: sends the signal and checks a clean exit.
stop() {
    kill "-$1" "$pid" || fail "$2: not running any more"
    wait_for 60 bash -c "! kill -0 $pid 2>/dev/null" || fail "$2: did not end after SIG$1"
    wait "$pid"
    local status=$?
    pid=
    [ "$status" -eq 0 ] || fail "$2: ended with status $status after SIG$1"
    ! grep -qE "AddressSanitizer|LeakSanitizer|runtime error" "$work/$2.out" || fail "$2: sanitizer report"
}

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# First start on an empty folder.
"$bin" --data-dir "$data" >"$work/first.out" 2>&1 &
pid=$!
wait_for 60 test -s "$data/KelvadoZolt.nad" || fail "no application data file"
[ "$(head -c 4 "$data/KelvadoZolt.nad")" = '$NLF' ] || fail "application data is not a tagged log file"
grep -q "CURRENTUSER 0" "$data/KelvadoZolt.nad" || fail "no current user stored"

# A second copy on the same folder hands over and ends at once.
timeout 30 "$bin" --data-dir "$data" >"$work/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "second copy ended with status $status"
wait_for 30 grep -q "Raise requested" "$data/ErrorLog.txt" || fail "the first copy was not raised"
# The log of the running copy is its own: the second copy never opened it.
grep -q "Started" "$data/ErrorLog.txt" || fail "the first copy's log was emptied"

stop TERM first

expected="Shutdown: log windows
Shutdown: main window
Shutdown: AppManager
Shutdown: ApplicationData
Shutdown: DeviceController
Shutdown: DeviceManager
Shutdown: VrexManager
Shutdown: TrDeviceFactory
Shutdown: WindowManager
Shutdown: UserManager
Shutdown: LogManager
Shutdown: ApplicationPath
Shutdown: TranslationManager
Shutdown: FunctorMgr
Shutdown: PopupMessageManager"
actual=$(grep -o "Shutdown: .*" "$data/ErrorLog.txt")
[ "$actual" = "$expected" ] || fail "shut-down order: got
$actual"
! grep -q "VERIFY(" "$data/ErrorLog.txt" || fail "failed checks in the log"
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "lock or socket left behind: $(ls -A "$XDG_RUNTIME_DIR")"

# A later start finds the file and leaves it as it is.
cp "$data/KelvadoZolt.nad" "$work/before.nad"
rm "$data/ErrorLog.txt"
"$bin" --data-dir "$data" >"$work/again.out" 2>&1 &
pid=$!
wait_for 60 grep -q "Started" "$data/ErrorLog.txt" || fail "the later start wrote no log"
stop INT again
cmp -s "$work/before.nad" "$data/KelvadoZolt.nad" || fail "the application data file was rewritten"
grep -q "Termination signal 2" "$data/ErrorLog.txt" || fail "SIGINT not seen"

echo "1 passed, 0 failed"
