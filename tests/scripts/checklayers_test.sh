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
# The header the build writes from src/toolkit/buildversion.h.in.
put src/toolkit/buildversion.h.in '#pragma once'
put src/os/queue.h '#pragma once' '#include "toolkit/value.h"'
put src/storage/logfile.h '#pragma once' '#include "../os/queue.h"' '#include <QString>'
put src/managers/appmanager.h '#pragma once'
put src/managers/appmanager.cpp '#include "storage/logfile.h"' '#include <QAction>' '#include "buildversion.h"'
put src/devices/sdk/driver.h '#pragma once' '#include "managers/appmanager.h"'
put src/devices/device.cpp '#include "sdk/driver.h"' '// #include "ui/main/form.h"'
put src/monitoring/sdk/sensor.h '#pragma once' '#include "devices/sdk/driver.h"'
put src/platform/prompt.h '#pragma once'
# A source includes the moc of its own Q_OBJECT classes, which the build writes.
put src/platform/prompt.cpp '#include <QWidget>' '#include <QtWidgets/QMessageBox>' '#include "monitoring/sdk/sensor.h"' \
    '#include "prompt.moc"'
put src/ui/toolkit/adapter.h '#pragma once' '#include <QComboBox>'
# From src/ui/ the folder of the file comes first: this is src/ui/toolkit/adapter.h.
put src/ui/form.h '#pragma once'
put src/ui/form.cpp '#include "toolkit/adapter.h"' '#include "platform/prompt.h"' '#include <QMainWindow>'
put src/app/main.cpp '#include "ui/form.h"' '#include <QApplication>'
# The plotting library and the chart's private headers inside the chart only;
# its public headers and the files outside it may speak of the library in
# their comments.
put src/platform/chart/chart.h '#pragma once' '// Drawn through QCustomPlot (chart_p.h).' '#include <QWidget>' \
    '/* Its axes stand over QCPAxis,' '   its series over QCPGraph. */ class TChart;'
put src/platform/chart/chart_p.h '#pragma once' '#include "platform/chart/chart.h"' '#include <qcustomplot.h>' \
    'class QCPAxis;'
put src/platform/chart/chart.cpp '#include "chart_p.h"' '#include "platform/chart/chart_p.h"' '#include <qcustomplot.h>'
put src/platform/report/print.cpp '#include "platform/chart/chart.h"'
put src/ui/chartview.cpp '#include "platform/chart/chart.h"' '// #include "platform/chart/chart_p.h"' \
    '/* The chart keeps its QCustomPlot to itself:' '#include "platform/chart/chart_p.h"' '*/'
# The tests' door to the chart's inside lies beside src/, for tests only.
put tests/common/chartaccess.h '#pragma once' '#include <qcustomplot.h>'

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

# Probes that reach past the chart, planted together on the clean tree: the
# plotting library's header in any spelling outside the chart or in a public
# header of the chart, a private header from another folder, and a type of
# the library named in a public header of the chart. Each is named.
probes=(
    'src/ui/probe1.cpp|#include <qcustomplot.h>|plotting library'
    'src/ui/probe2.cpp|#include "qcustomplot.h"|plotting library'
    'src/ui/probe3.cpp|#  include <qcustomplot/qcustomplot.h>|plotting library'
    'src/ui/probe4.cpp|#include "../../usr/include/QCustomPlot.h"|plotting library'
    'src/platform/report/probe1.cpp|#include <qcustomplot.h>|plotting library'
    'src/ui/probe5.cpp|#include "platform/chart/chart_p.h"|private header'
    'src/ui/probe6.cpp|#include "../platform/chart/chart_p.h"|private header'
    'src/ui/probe7.cpp|#include <platform/chart/chart_p.h>|private header'
    'src/ui/probe8.cpp|#include "platform/chart/chartprotocol_p.h"|private header'
    'src/platform/report/probe2.cpp|#include "platform/chart/chart_p.h"|private header'
    'src/platform/chart/probe1.h|#include <qcustomplot.h>|plotting library'
    'src/platform/chart/probe2.h|class QCPAxis;|name of the plotting library'
    'src/platform/chart/probe3.h|    QCustomPlot& plot() const;|name of the plotting library'
    # Past the chart's door by a file outside src/: the tests' door itself,
    # by a path from the view's folder, from src/, or absolute, found or not.
    'src/ui/charts/probe1.cpp|#include "../../../tests/common/chartaccess.h"|outside src/'
    'src/ui/probe9.cpp|#include "../tests/common/chartaccess.h"|outside src/'
    'src/ui/probe10.cpp|#include <../tests/common/chartaccess.h>|outside src/'
    'src/ui/probe11.cpp|#include "common/chartaccess.h"|no file of src/'
    'src/ui/probe12.cpp|#include "/home/me/zolt/tests/common/chartaccess.h"|outside src/\|no file of src/'
    'src/ui/probe13.cpp|#include "../../../../../tests/common/chartaccess.h"|no file of src/'
    # A source of the chart compiled into a view, by any path or name.
    'src/ui/probe14.cpp|#include "platform/chart/chart.cpp"|source file'
    'src/ui/probe15.cpp|#include <platform/chart/chart.cpp>|source file'
    'src/ui/probe16.cpp|#include "../platform/chart/chart.cc"|source file'
    'src/platform/chart/probe4.cpp|#include "chart.cpp"|source file'
    'src/ui/probe17.cpp|#include "chartview.moc"|source file'
    # A public header of the chart that carries a private one to every view.
    'src/platform/chart/probe5.h|#include "chart_p.h"|private header .* in a public header'
    'src/platform/chart/probe6.h|#include "platform/chart/chart_p.h"|private header .* in a public header'
    'src/ui/probe18.h|#include "probe18_p.h"|private header .* in a public header'
    # The plotting library named outside the chart.
    'src/ui/probe19.h|class QCustomPlot;|QCustomPlot, a name of the plotting library, outside the chart'
    'src/ui/probe20.cpp|    auto* axis = chart->findChild<QCPAxis*>();|QCPAxis, a name of the plotting library'
    'src/platform/report/probe3.cpp|const auto none = QCP::iNone; /* pan */|QCP, a name of the plotting library'
    'src/ui/probe21.cpp|#if QCUSTOMPLOT_VERSION >= 0x020100|QCUSTOMPLOT_VERSION'
    'src/toolkit/probe1.h|void draw(QCPPainter* p); // the painter|QCPPainter'
    # An include that a macro names.
    'src/ui/probe22.cpp|#include CHART_INSIDE|macro CHART_INSIDE'
)
for probe in "${probes[@]}"; do
    IFS='|' read -r file line _ <<<"$probe"
    put "$file" "$line"
done
out=$("$check" "$work/tree" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "the probes: status $status, not 1"
for probe in "${probes[@]}"; do
    IFS='|' read -r file line what <<<"$probe"
    grep -q "^$file:1: .*$what" <<<"$out" || fail "$file ($line) is not named: $out"
    rm "$work/tree/$file"
done
[ "$(wc -l <<<"$out")" -eq "${#probes[@]}" ] || fail "not exactly the probes named: $out"

# A link in src/ to the tests' door, which a view would include by a name in src/.
ln -s ../../../tests/common/chartaccess.h "$work/tree/src/ui/chartaccess.h"
out=$("$check" "$work/tree" 2>&1)
status=$?
[ "$status" -eq 1 ] && grep -q '^src/ui/chartaccess.h: links to .*outside src/' <<<"$out" &&
    [ "$(wc -l <<<"$out")" -eq 1 ] || fail "the link out of src/: status $status, printed: $out"
rm "$work/tree/src/ui/chartaccess.h"
out=$("$check" "$work/tree" 2>&1)
[ $? -eq 0 ] && [ -z "$out" ] || fail "the clean tree after the probes: $out"

if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    exit 1
fi
