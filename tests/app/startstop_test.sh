#!/bin/bash
# Starts the real program on an empty data folder, starts a second copy while
# it runs, then ends the first one with SIGTERM and reads its error log. Then
# starts it on a data folder that takes no file, on one that cannot be made
# and on a full disk; then without a data folder named, and as a copy with a
# file capability. All from a working folder that holds a log of its own,
# which the program must leave alone.
# Usage: startstop_test.sh PATH_TO_KELVADOZOLT PATH_TO_MARK_STYLE_PLUGIN
set -u

bin=$1
# A style plugin that appends a line to the file ZOLT_STYLE_MARK names when
# a program loads it.
markstyle=$2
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
cwd="$work/cwd"
mkdir "$cwd"
echo "someone else's log" >"$cwd/ErrorLog.txt"
cd "$cwd" || fail "no working folder"

# The working folder holds just what it held before.
check_cwd() {
    [ "$(cat "$cwd/ErrorLog.txt")" = "someone else's log" ] || fail "$1: the working folder's log was changed"
    [ "$(ls -A "$cwd")" = "ErrorLog.txt" ] || fail "$1: files left in the working folder: $(ls -A "$cwd")"
}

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
# The upload's HTTP module lies beside the program and is loaded when an
# upload first needs it: the started program, its window up, maps no part
# of it, nor of libcurl, libproxy or Qt Network.
[ -f "$(dirname "$bin")/kelvadozolt-http.so" ] || fail "no HTTP module beside the program"
http=$(grep -oE "[^/]*(libcurl|libproxy|libQt6Network|kelvadozolt-http)[^/]*$" "/proc/$pid/maps" | sort -u)
[ -z "$http" ] || fail "the start mapped the HTTP libraries: $http"
# Nor does it map libcups, which Qt's print support and the program find when
# they first print.
cups=$(grep -oE "[^/]*(libcups|printersupport)[^/]*$" "/proc/$pid/maps" | sort -u)
[ -z "$cups" ] || fail "the start mapped the printing libraries: $cups"

stop TERM first

expected="Shutdown: log windows
Shutdown: main window
Shutdown: PresentationManager
Shutdown: SelectionManager
Shutdown: AppManager
Shutdown: ApplicationData
Shutdown: DeviceController
Shutdown: BeltManager
Shutdown: MonitorControllerImp
Shutdown: MonitorController
Shutdown: DeviceManager
Shutdown: VrexManager
Shutdown: TrDeviceFactory
Shutdown: TeamVrexConfig
Shutdown: WebvoManager
Shutdown: EmailManager
Shutdown: WindowManager
Shutdown: BackupManager
Shutdown: NDFFileManager
Shutdown: XMLFileManager
Shutdown: UserManager
Shutdown: LogManager
Shutdown: ApplicationPath
Shutdown: TranslationManager
Shutdown: FunctorMgr
Shutdown: PopupMessageManager
Shutdown: LocaleSettings"
actual=$(grep -o "Shutdown: .*" "$data/ErrorLog.txt")
[ "$actual" = "$expected" ] || fail "shut-down order: got
$actual"
! grep -q "VERIFY(" "$data/ErrorLog.txt" || fail "failed checks in the log"
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "lock or socket left behind: $(ls -A "$XDG_RUNTIME_DIR")"

# A later start finds the file and leaves it as it is. It clears the work a
# killed copy left behind (a restore, an upload and an export cut short), but
# not the work of a process that still runs.
cp "$data/KelvadoZolt.nad" "$work/before.nad"
rm "$data/ErrorLog.txt"
bash -c 'exit 0' &
dead=$!
wait "$dead"
mkdir -p "$data/.restore.tmp-$dead-1/sub" "$data/webvo.tmp-$dead-2" "$work/exports" "$data/.restore.tmp-$$-4"
echo partial >"$data/.restore.tmp-$dead-1/User.nud"
echo "<PASSWORD>secret</PASSWORD>" >"$data/webvo.tmp-$dead-2/RequestData.xml"
echo partial >"$work/exports/run.ndf.tmp-$dead-3"
printf '%s' "$work/exports/run.ndf.tmp-$dead-3" >"$data/.outside.tmp-$dead-3"
"$bin" --data-dir "$data" >"$work/again.out" 2>&1 &
pid=$!
wait_for 60 grep -q "Started" "$data/ErrorLog.txt" || fail "the later start wrote no log"
stop INT again
cmp -s "$work/before.nad" "$data/KelvadoZolt.nad" || fail "the application data file was rewritten"
for left in "$data/.restore.tmp-$dead-1" "$data/webvo.tmp-$dead-2" "$data/.outside.tmp-$dead-3" \
    "$work/exports/run.ndf.tmp-$dead-3"; do
    [ ! -e "$left" ] || fail "again: left behind by a killed copy and not cleared: $left"
done
[ -d "$data/.restore.tmp-$$-4" ] || fail "again: the work of a running process was removed"
rmdir "$data/.restore.tmp-$$-4"
grep -q "Termination signal 2" "$data/ErrorLog.txt" || fail "SIGINT not seen"
check_cwd again

# A signal that comes while the main window is being built: the splash paints
# before the event loop runs and may read it there, where quitting does
# nothing. Held at the splash by a debugger, which then resumes the program
# with the signal itself. It calls nothing in the program: a call makes gdb
# save and write back every register of every thread, which it cannot do on
# processors with a large extended register state (with AMX: "Couldn't write
# extended state status"). strace records the debugger's requests, so that
# this holds on any processor: no extended register state is written.
rm "$data/ErrorLog.txt"
# The leak checker does not work under a debugger.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 120 \
    strace -qq -e trace=ptrace -o "$work/early.ptrace" \
    gdb -q -batch -ex "handle SIGINT nostop noprint pass" \
    -ex "break Norvak::Training::TTfrmSplash::TTfrmSplash" -ex "run" \
    -ex "delete" -ex "signal SIGINT" \
    --args "$bin" --data-dir "$data" >"$work/early.out" 2>&1
status=$?
if grep -q "ptrace: Operation not permitted\|Couldn't get registers\|PTRACE_TRACEME.*Operation not permitted" \
    "$work/early.out"; then
    echo "note: no debugger allowed here; the early signal is not checked"
else
    # The tools' own failures are told as such, not as the program's.
    tool=$(grep -E "^(strace: |Couldn't|Cannot|Could not)|No symbol table|not defined" "$work/early.out")
    [ -z "$tool" ] || fail "early: the debugger failed, not the program: $tool"
    [ "$status" -ne 124 ] || fail "early: did not end after a signal during start-up"
    grep -q "Breakpoint 1," "$work/early.out" || fail "early: the splash was never reached"
    grep -q "exited normally" "$work/early.out" || fail "early: did not end cleanly"
    grep -q "Termination signal 2" "$data/ErrorLog.txt" || fail "early: SIGINT not seen"
    ! grep -qE "AddressSanitizer|LeakSanitizer|runtime error" "$work/early.out" || fail "early: sanitizer report"
    ! grep -q "PTRACE_SETREGSET.*NT_X86_XSTATE\|PTRACE_SETFPREGS" "$work/early.ptrace" ||
        fail "early: the debugger wrote the program's extended registers, which fails on some processors"
fi

# A data folder that takes no file: a message that names it and the reason, a
# non-zero status at once, and nothing written.
ro="$work/readonly"
mkdir "$ro"
chmod 555 "$ro"
run_ro=("$bin" --data-dir "$ro")
if touch "$ro/probe" 2>/dev/null; then
    # Mode bits do not stop root; a read-only mount of its own does.
    rm -f "$ro/probe"
    unshare -m true 2>/dev/null || fail "cannot make a folder read-only for root here"
    run_ro=(unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "${@:2}"'
        _ "$ro" "$bin" --data-dir "$ro")
fi
timeout 60 "${run_ro[@]}" >"$work/readonly.out" 2>&1
status=$?
[ "$status" -ne 124 ] || fail "read-only folder: the program did not end"
[ "$status" -eq 1 ] || fail "read-only folder: ended with status $status"
grep -Fxq "The data folder \"$ro\" cannot be written: Permission denied." "$work/readonly.out" ||
    grep -Fxq "The data folder \"$ro\" cannot be written: Read-only file system." "$work/readonly.out" ||
    fail "read-only folder: no message naming the folder and the reason"
! grep -qE "AddressSanitizer|LeakSanitizer|runtime error" "$work/readonly.out" || fail "read-only folder: sanitizer report"
[ -z "$(ls -A "$ro")" ] || fail "read-only folder: files written: $(ls -A "$ro")"
check_cwd readonly

# A data folder that cannot be made, a file being in its way: the message
# names it and the reason, as above.
echo "not a folder" >"$work/afile"
timeout 60 "$bin" --data-dir "$work/afile/data" >"$work/afile.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "data folder under a file: ended with status $status"
grep -Fxq "The data folder \"$work/afile/data\" cannot be created: Not a directory." "$work/afile.out" ||
    fail "data folder under a file: no message naming the folder and the reason"
check_cwd afile

# A data folder on a disk that takes no more bytes: a file may grow to 16 KiB
# at most, and a write past that fails as on a full disk (the signal that
# would end the process is ignored, as a full disk sends none). The program
# says so at its start, then starts all the same.
full="$work/full"
mkdir "$full"
bash -c 'trap "" XFSZ; ulimit -f 16 && exec "$@"' _ "$bin" --data-dir "$full" >"$work/full.out" 2>&1 &
pid=$!
wait_for 60 test -s "$full/KelvadoZolt.nad" || fail "full disk: the program did not start"
stop TERM full
grep -Fxq "The disk of the data folder \"$full\" is full. Changes cannot be stored until space is freed on it." \
    "$work/full.out" || fail "full disk: no warning naming the folder"
check_cwd full

# Started without a data folder named, a copy of the program keeps its
# diary in the user's data folder and writes nothing beside itself: a build
# folder is deleted by a clean build. A diary already kept beside the
# program (a portable copy, or an earlier version's) is still found there.
prog="$work/prog"
mkdir "$prog"
cp "$bin" "$prog/kelvadozolt"
home="$work/home"
mkdir "$home"
xdg_data="$home/.local/share/kelvadozolt"

# start_unnamed RUN FOLDER: starts the copy in a session that names no data
# folder and checks that it keeps its diary in FOLDER.
start_unnamed() {
    (
        unset KELVADOZOLT_DATA XDG_DATA_HOME
        export HOME="$home" XDG_CONFIG_HOME="$home/.config"
        exec "$prog/kelvadozolt"
    ) >"$work/$1.out" 2>&1 &
    pid=$!
    data=$2
    wait_for 60 test -s "$2/KelvadoZolt.nad" || fail "$1: no diary in $2"
    wait_for 60 grep -q "Started" "$2/ErrorLog.txt" || fail "$1: no log in $2"
    grep -Fq "in $2" "$2/ErrorLog.txt" || fail "$1: the log names another data folder"
    stop TERM "$1"
    check_cwd "$1"
}

start_unnamed home "$xdg_data"
[ "$(ls -A "$prog")" = "kelvadozolt" ] || fail "home: files written beside the program: $(ls -A "$prog")"

cp "$xdg_data/KelvadoZolt.nad" "$prog/"
rm "$xdg_data/ErrorLog.txt"
start_unnamed portable "$prog"
[ ! -e "$xdg_data/ErrorLog.txt" ] || fail "portable: the user's data folder was used as well"

# A copy that a file capability lets raise priorities, started by an ordinary
# user: Qt would load plugins from folders that user names in the
# environment and run them with the capability. The kernel marks such a
# start as a secure execution, and the program refuses it, saying why,
# before any plugin is loaded: the user names a style plugin of their own,
# which leaves a mark when it is loaded. The same copy without the
# capability loads it, so a missing mark means something.
if [ "$(id -u)" -ne 0 ]; then
    echo "note: not root: no file capability can be given here; the secure start is not checked"
else
    secure="$work/secure"
    user=65534
    chmod 711 "$work"
    mkdir -m 755 "$secure"
    mkdir -m 700 "$secure/data" "$secure/home" "$secure/runtime" "$secure/mark"
    chown "$user:$user" "$secure/data" "$secure/home" "$secure/runtime" "$secure/mark"
    mkdir -p -m 755 "$secure/plugins/styles"
    [ -f "$markstyle" ] || fail "secure: no style plugin at $markstyle"
    install -m 755 "$markstyle" "$secure/plugins/styles/"
    mark="$secure/mark/loaded"
    cp "$bin" "$secure/kelvadozolt"
    # A control that reads back what the kernel made of such a start.
    cp "$(command -v cat)" "$secure/cat"
    chmod 755 "$secure/kelvadozolt" "$secure/cat"
    setcap cap_sys_nice+ep "$secure/kelvadozolt" 2>"$work/setcap.out" &&
        setcap cap_sys_nice+ep "$secure/cat" 2>>"$work/setcap.out" ||
        fail "secure: setcap could not give a file capability here (the tool, not the program): $(cat "$work/setcap.out")"
    # setpriv starts the program itself: a start in between would change what
    # the kernel lets the program read of itself.
    as_user=(env -i PATH="$PATH" HOME="$secure/home" XDG_RUNTIME_DIR="$secure/runtime"
        XDG_CONFIG_HOME="$secure/home/.config" QT_QPA_PLATFORM=offscreen
        QT_PLUGIN_PATH="$secure/plugins" QT_STYLE_OVERRIDE=zoltmark ZOLT_STYLE_MARK="$mark"
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
        setpriv --reuid="$user" --regid="$user" --clear-groups --)
    # AT_SECURE is entry 23 of the auxiliary vector.
    if ! "${as_user[@]}" "$secure/cat" /proc/self/auxv | od -An -tu8 -w16 -v | grep -qE '^ +23 +1$'; then
        fail "secure: the kernel does not mark a start with a file capability as secure here (a nosuid mount?): the machine, not the program"
    fi
    data="$secure/data"
    timeout 30 "${as_user[@]}" "$secure/kelvadozolt" --data-dir "$secure/data" >"$work/secure.out" 2>&1
    status=$?
    [ "$status" -ne 124 ] || fail "secure: the program started with a file capability"
    [ "$status" -eq 1 ] || fail "secure: ended with status $status"
    grep -q "does not run with raised privileges" "$work/secure.out" || fail "secure: no message saying why"
    [ -z "$(ls -A "$secure/data")" ] || fail "secure: files written: $(ls -A "$secure/data")"
    [ ! -e "$mark" ] || fail "secure: the plugin the user named was loaded: $(cat "$mark")"
    # The same copy without the capability starts for the same user: the
    # refusal comes from the capability alone.
    setcap -r "$secure/kelvadozolt" || fail "secure: setcap could not take the capability back (the tool)"
    "${as_user[@]}" "$secure/kelvadozolt" --data-dir "$secure/data" >"$work/plain.out" 2>&1 &
    pid=$!
    wait_for 60 test -s "$secure/data/KelvadoZolt.nad" || fail "plain: the copy without a capability did not start"
    stop TERM plain
    grep -qx "style zoltmark" "$mark" 2>/dev/null ||
        fail "plain: the style plugin named in the environment left no mark: the secure start's check proves nothing"
    check_cwd secure
fi

echo "1 passed, 0 failed"
