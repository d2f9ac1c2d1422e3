#!/bin/bash
# Runs the README's steps that move a diary from build/ into the data folder,
# copied out of the README itself, on made-up checkouts and home folders:
# they move a diary whole, never over one already in the data folder, and
# end with status 0 whenever they did what they say.
# Usage: diarymove_test.sh PATH_TO_README
set -u

readme=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$work/out" ] && { echo "--- output"; cat "$work/out"; }
    exit 1
}

# The code block of the section "Where the diary lives": its lines indented
# by four blanks, without them.
steps=$(awk '/^## /{inside = ($0 == "## Where the diary lives")} inside && /^    /{print substr($0, 5)}' "$readme")
[ -n "$steps" ] || fail "no steps found in the README's section \"Where the diary lives\""
grep -q "KelvadoZolt.nad" <<<"$steps" || fail "the README's steps are not the ones that move a diary: $steps"

# A diary as the program leaves it: the users list naming USERS, the error
# log, and a folder with a user's file and a log for each.
# make_diary FOLDER TAG USERS...
make_diary() {
    local folder=$1 tag=$2
    shift 2
    mkdir -p "$folder"
    printf '$NLF %s %s\n' "$tag" "$*" >"$folder/KelvadoZolt.nad"
    echo "log of $tag" >"$folder/ErrorLog.txt"
    for user in "$@"; do
        mkdir -p "$folder/$user"
        echo "$user of $tag" >"$folder/$user/User.nud"
        echo "a log of $user in $tag" >"$folder/$user/1.tlf"
    done
}

# A listing of a tree with each file's content, to compare before and after.
tree_of() {
    [ -e "$1" ] || { echo "(none)"; return; }
    (cd "$1" && find . -print0 | sort -z | while IFS= read -r -d '' f; do
        if [ -f "$f" ]; then echo "$f: $(cat "$f")"; else echo "$f/"; fi
    done)
}

# run CASE: runs the steps in $work/CASE/checkout with HOME $work/CASE/home,
# from a shell that is not bash, as a person pastes them into any shell.
# XDG_DATA_HOME is set to $xdg where that is not empty.
run() {
    local variables=(HOME="$work/$1/home")
    [ -n "$xdg" ] && variables+=(XDG_DATA_HOME="$xdg")
    (cd "$work/$1/checkout" && env -u XDG_DATA_HOME "${variables[@]}" sh -c "$steps") >"$work/out" 2>&1
}

# expect_nothing_moved CASE: runs the steps where the data folder holds what
# they must not move over; neither build/ nor the data folder changes, and
# the steps say so and end with status 0.
expect_nothing_moved() {
    local data="$work/$1/home/.local/share/kelvadozolt"
    local build_before data_before status
    build_before=$(tree_of "$work/$1/checkout/build")
    data_before=$(tree_of "$data")
    run "$1"
    status=$?
    [ "$status" -eq 0 ] || fail "$1: ended with status $status"
    [ "$(tree_of "$data")" = "$data_before" ] || fail "$1: the data folder changed: $(tree_of "$data")"
    [ "$(tree_of "$work/$1/checkout/build")" = "$build_before" ] || fail "$1: build/ changed"
    grep -q "nothing was moved" "$work/out" || fail "$1: does not say that nothing was moved"
}

# A diary in build/ and none in the data folder: the diary, its log and every
# user's folder move, a name with a blank and one with a leading dot too;
# a folder that holds no user stays.
xdg=
c=fresh
make_diary "$work/$c/checkout/build" build "Alice1" "Bob Smith" ".dotted"
mkdir -p "$work/$c/checkout/build/notauser" "$work/$c/home"
echo program >"$work/$c/checkout/build/kelvadozolt"
before=$(tree_of "$work/$c/checkout/build")
run "$c"
status=$?
[ "$status" -eq 0 ] || fail "$c: ended with status $status"
data="$work/$c/home/.local/share/kelvadozolt"
[ "$(tree_of "$data")" = "$(grep -vE '^\./(notauser|kelvadozolt)' <<<"$before")" ] ||
    fail "$c: the data folder does not hold the diary as it was: $(tree_of "$data")"
[ "$(tree_of "$work/$c/checkout/build")" = "$(printf './\n./kelvadozolt: program\n./notauser/')" ] ||
    fail "$c: build/ kept more than what is no diary: $(tree_of "$work/$c/checkout/build")"
grep -q "now in $data" "$work/out" || fail "$c: does not say where the diary went"

# The same into the folder XDG_DATA_HOME names; a relative one is ignored,
# as the program ignores it.
for xdg in "$work/xdg/data" "relative/data"; do
    c=xdg-$(tr / - <<<"$xdg")
    make_diary "$work/$c/checkout/build" build "Alice1"
    mkdir -p "$work/$c/home"
    run "$c"
    status=$?
    [ "$status" -eq 0 ] || fail "$c: ended with status $status"
    case $xdg in
    /*) data="$xdg/kelvadozolt" ;;
    *) data="$work/$c/home/.local/share/kelvadozolt" ;;
    esac
    [ -f "$data/Alice1/User.nud" ] && [ -f "$data/KelvadoZolt.nad" ] ||
        fail "$c: the diary is not in $data"
    [ ! -e "$work/$c/checkout/relative" ] || fail "$c: a relative XDG_DATA_HOME was used"
done
xdg=

# The data folder holds a diary already, one with a user of the same name
# among others: nothing moves, neither diary changes, and the steps say so
# and end with status 0.
c=existing
make_diary "$work/$c/checkout/build" build "Alice1" "Carl"
make_diary "$work/$c/home/.local/share/kelvadozolt" installed "Alice1" "Dora"
expect_nothing_moved "$c"

# No diary file there, but a user's folder of the same name: nothing moves.
c=clash
make_diary "$work/$c/checkout/build" build "Alice1" "Carl"
mkdir -p "$work/$c/home/.local/share/kelvadozolt/Carl"
echo "Carl of someone" >"$work/$c/home/.local/share/kelvadozolt/Carl/User.nud"
expect_nothing_moved "$c"

# A diary that holds no user yet, beside a folder that is no user's: the
# diary and its log move, the rest stays, status 0.
c=nouser
make_diary "$work/$c/checkout/build" build
mkdir -p "$work/$c/checkout/build/CMakeFiles" "$work/$c/home"
run "$c"
status=$?
[ "$status" -eq 0 ] || fail "$c: ended with status $status"
data="$work/$c/home/.local/share/kelvadozolt"
[ -f "$data/KelvadoZolt.nad" ] && [ -f "$data/ErrorLog.txt" ] || fail "$c: the diary did not move"
[ "$(ls -A "$work/$c/checkout/build")" = "CMakeFiles" ] || fail "$c: build/ holds $(ls -A "$work/$c/checkout/build")"

# No diary in build/ at all: nothing to do, said so, status 0.
c=none
mkdir -p "$work/$c/checkout/build/CMakeFiles" "$work/$c/home"
run "$c"
status=$?
[ "$status" -eq 0 ] || fail "$c: ended with status $status"
[ ! -e "$work/$c/home/.local" ] || fail "$c: a data folder was made for nothing"
grep -q "holds no diary" "$work/out" || fail "$c: does not say that there is no diary"

# A data folder that cannot be made, a file being in its way: the steps
# fail, and the diary stays where it was.
c=blocked
make_diary "$work/$c/checkout/build" build "Alice1"
mkdir -p "$work/$c/home/.local"
echo "not a folder" >"$work/$c/home/.local/share"
build_before=$(tree_of "$work/$c/checkout/build")
run "$c"
status=$?
[ "$status" -ne 0 ] || fail "$c: a failed move ended with status 0"
[ "$(tree_of "$work/$c/checkout/build")" = "$build_before" ] || fail "$c: build/ changed"

echo "1 passed, 0 failed"
