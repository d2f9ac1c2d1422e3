#!/bin/bash
# Runs the layer check on small trees in a temporary folder: a clean tree
# passes, and every planted breach is named by its file and line.
# Usage: checklayers_test.sh PATH_TO_CHECK_LAYERS
set -u

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# put FILE LINE...: writes the lines into the tree's FILE.
put() {
    local file="$work/tree/$1"
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}

# What a layer may include: its own and lower layers' headers, by the path
# from src/ or relative to its folder; Qt Core and Gui anywhere; Qt Widgets
# from the platform up.
put src/toolkit/value.h '#pragma once' '#include <string>'
put src/os/queue.h '#pragma once' '#include "toolkit/value.h"'
put src/storage/logfile.h '#pragma once' '#include "../os/queue.h"' '#include <QString>'
put src/managers/appmanager.cpp '#include "storage/logfile.h"' '#include <QAction>' '#include "buildversion.h"'
put src/devices/sdk/driver.h '#pragma once' '#include "managers/appmanager.h"'
put src/devices/device.cpp '#include "sdk/driver.h"' '// #include "ui/main/form.h"'
put src/monitoring/sdk/sensor.h '#pragma once' '#include "devices/sdk/driver.h"'
put src/platform/prompt.cpp '#include <QWidget>' '#include <QtWidgets/QMessageBox>' '#include "monitoring/sdk/sensor.h"'
put src/ui/toolkit/adapter.h '#pragma once' '#include <QComboBox>'
# From src/ui/ the folder of the file comes first: this is src/ui/toolkit/adapter.h.
put src/ui/form.cpp '#include "toolkit/adapter.h"' '#include "platform/prompt.h"' '#include <QMainWindow>'
put src/app/main.cpp '#include "ui/form.h"' '#include <QApplication>'

out=$("$check" "$work/tree" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the clean tree did not pass (status $status): $out"
[ -z "$out" ] || fail "the clean tree printed: $out"

# One upward include and one Qt Widgets include below the platform.
put src/storage/userdata.h '#pragma once' '#include "storage/logfile.h"' '#include "ui/main/form.h"'
put src/devices/serial/port.cpp '#include <QDialog>'

out=$("$check" "$work/tree" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "the planted tree: status $status, not 1"
grep -q '^src/storage/userdata.h:3: .*"ui/main/form.h"' <<<"$out" || fail "the upward include is not named: $out"
grep -q '^src/devices/serial/port.cpp:1: .*<QDialog>' <<<"$out" || fail "the Qt Widgets include is not named: $out"
[ "$(wc -l <<<"$out")" -eq 2 ] || fail "not exactly the two planted includes named: $out"

# Each further kind of breach on its own, on the clean tree.
rm "$work/tree/src/storage/userdata.h" "$work/tree/src/devices/serial/port.cpp"
breach() {
    local file=$1 line=$2 expected=$3
    put "$file" "$line"
    out=$("$check" "$work/tree" 2>&1)
    status=$?
    [ "$status" -eq 1 ] && grep -q "^$expected" <<<"$out" || fail "$file ($line): status $status, printed: $out"
    rm "$work/tree/$file"
}
breach src/toolkit/clock.cpp '#include "../os/queue.h"' 'src/toolkit/clock.cpp:1: '
breach src/platform/help.cpp '  #  include "ui/form.h"' 'src/platform/help.cpp:1: '
breach src/exchange/upload.cpp '#include "platform/prompt.h"' 'src/exchange/upload.cpp:1: '
breach src/managers/menu.cpp '#include <QtWidgets/QMenu>' 'src/managers/menu.cpp:1: '
breach src/monitoring/ui/view.cpp '#include <qwidget.h>' 'src/monitoring/ui/view.cpp:1: '
breach src/reports/report.cpp '#include "toolkit/value.h"' 'src/reports/report.cpp: '

if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    exit 1
fi
