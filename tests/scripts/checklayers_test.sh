#!/bin/bash
# Runs the layer check on a copy of this repository in a temporary folder,
# with only a few of its sources (every header stays): the copy passes, and
# each planted breach is refused, named by its file.
# Usage: checklayers_test.sh PATH_TO_CHECK_LAYERS REPOSITORY
set -u

check=$1
repo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The build files, every header and the sources the build cannot do without.
mkdir "$tree"
tar -C "$repo" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
find "$tree/src" -name '*.cpp' -not -path '*/platform/http/*' -not -path '*/app/main.cpp' \
    -not -path '*/platform/chart/chart.cpp' -delete

# put FILE CONTENT: writes CONTENT (as printf %b reads it) into the tree's FILE,
# or, for a CONTENT of "-> TARGET", makes FILE a link to TARGET.
put() {
    local file="$tree/$1"
    mkdir -p "$(dirname "$file")"
    if [[ $2 == "-> "* ]]; then
        ln -s "${2#-> }" "$file"
    else
        printf '%b\n' "$2" >"$file"
    fi
}

run() {
    out=$("$check" "$tree" 2>&1)
    status=$?
}

# A view that speaks of the plotting library in its comments and literals,
# with a filter that holds "/*", passes.
put src/ui/charts/plotnotes.cpp '// Drawn through QCustomPlot; see QCPAxis.\n/* QCPGraph draws the lines. */\n#include "platform/chart/chart.h"\nconst char* filter = "All (/*)";\n#include "ui/charts/logbookbase.h"\nconst char* name = "QCustomPlot";\nconst char32_t mark = U'"'"'Q'"'"';\nconst auto raw = R"x(QCPBars)x";\nint thousands = 1'"'"'000; // QCPItemText'
run
[ "$status" -eq 0 ] && [ -z "$out" ] || fail "the copy of the repository did not pass (status $status): $out"

# Each probe: FILE|CONTENT|WHY, WHY a pattern of the line that names FILE;
# a file without a WHY only helps another probe. All are planted together.
probes=(
    # Past the layer rule: a header of a later layer, by its path from src/
    # or relative to the file.
    'src/storage/probeup1.cpp|#include "ui/charts/logbookbase.h"|"ui/charts/logbookbase.h" of the higher layer ui, which storage does not see'
    'src/toolkit/probeup2.cpp|#include "../os/thread.h"|reads src/os/thread.h of the higher layer os'
    'src/platform/probeup3.cpp|  #  include "ui/charts/logbookbase.h"|higher layer ui'
    'src/exchange/probeup4.cpp|#include "platform/guijobreceiver.h"|higher layer platform'
    # Qt below the platform.
    'src/managers/probeqt1.cpp|#include <QtWidgets/QMenu>|"QtWidgets/QMenu", which no include root of managers holds'
    'src/monitoring/sdk/probeqt2.cpp|#include <qwidget.h>|"qwidget.h", which no include root of monitoring holds'
    # A source outside every layer's folder.
    'src/reports/probe.cpp|#include "toolkit/datetime.h"|is compiled by no library'
    # The chart's plot from a view, as the compiler reads the include:
    # after a literal that holds "/*", through a line splice, as a digraph,
    # after a byte-order mark, among form feeds, in lines ended by a lone CR.
    'src/ui/probe1.cpp|const char* filter = "All (/*)";\n#include "../private/platform/chart/chartplot_p.h"|reads the private header src/private/platform/chart/chartplot_p.h'
    'src/ui/probe2.cpp|#include "../private/platform/chart/chart\\\nplot_p.h"|private header src/private/platform/chart/chartplot_p.h'
    'src/ui/probe3.cpp|%:include "../private/platform/chart/chartplot_p.h"|private header src/private/platform/chart/chartplot_p.h'
    'src/ui/probe4.cpp|\xef\xbb\xbf#include "../private/platform/chart/chartplot_p.h"|private header'
    'src/ui/probe5.cpp|\f#\finclude\f"../private/platform/chart/chartplot_p.h"\f|private header'
    'src/ui/probe6.cpp|int before;\r#include "../private/platform/chart/chartplot_p.h"\rint after;|private header'
    # ... in headers of any name.
    'src/ui/probe7.inl|#include "../private/platform/chart/chartplot_p.h"|'
    'src/ui/probe7.cpp|#include "probe7.inl"|private header'
    'src/ui/probe8.hpp|#include "../private/platform/chart/chartplot_p.h"|'
    'src/ui/probe8.cpp|#include "ui/probe8.hpp"|private header'
    'src/ui/probe9.hh|#include "../private/platform/chart/chartplot_p.h"|'
    'src/ui/probe9.cpp|#include "probe9.hh"|private header'
    'src/ui/probe10|#include "../private/platform/chart/chartplot_p.h"|'
    'src/ui/probe10.cpp|#include "probe10"|private header'
    # ... through a public header of the chart and the .inl it includes.
    'src/platform/chart/probedoor.h|#pragma once\n#include "probedoor.inl"|reads the private header src/private/platform/chart/chartplot_p.h: a public header never does'
    'src/platform/chart/probedoor.inl|#include "../../private/platform/chart/chartplot_p.h"|'
    'src/ui/probe11.cpp|#include "platform/chart/probedoor.h"|private header'
    # ... through a link in src/ to a private header.
    'src/ui/plotlink.h|-> ../private/platform/chart/chartplot_p.h|'
    'src/ui/probe12.cpp|#include "ui/plotlink.h"|private header src/private/platform/chart/chartplot_p.h'
    # ... through a path that climbs out of src/ and back in: inside src/,
    # and refused as the private header it is.
    'src/ui/charts/probefold.cpp|#include "../../../src/private/platform/chart/chartplot_p.h"|reads the private header src/private/platform/chart/chartplot_p.h, which only the sources of src/platform/chart/ may read'
    # ... through a macro.
    'src/ui/probe13.cpp|#define CHART_INSIDE "../private/platform/chart/chartplot_p.h"\n#include CHART_INSIDE|private header'
    # The chart's private headers by the names its own sources use.
    'src/ui/probe14.cpp|#include "platform/chart/chart_p.h"|private header "platform/chart/chart_p.h", which only the sources of src/platform/chart/ see'
    'src/ui/probe15.cpp|#include <platform/chart/chartprotocol_p.h>|private header "platform/chart/chartprotocol_p.h"'
    'src/platform/report/probe1.cpp|#include "platform/chart/chart_p.h"|private header "platform/chart/chart_p.h"'
    'src/ui/probe16.cpp|#include "../private/platform/chart/chart_p.h"|private header src/private/platform/chart/chart_p.h'
    # A private header outside src/private/.
    'src/ui/probe17_p.h|#pragma once|'
    'src/ui/probe17.cpp|#include "ui/probe17_p.h"|a private header outside src/private/'
    # The plotting library's header outside the chart or in a public header of it.
    'src/ui/probe18.cpp|#include <qcustomplot.h>|reads the plotting library'"'"'s header /usr/include/qcustomplot.h outside the chart'
    'src/ui/probe19.cpp|#include "qcustomplot.h"|plotting library'
    'src/platform/report/probe2.cpp|#include <qcustomplot.h>|plotting library'
    'src/ui/probe20.cpp|#  include <qcustomplot/qcustomplot.h>|"qcustomplot/qcustomplot.h", which no include root of ui holds'
    'src/platform/chart/probe1.h|#include <qcustomplot.h>|reads the plotting library'"'"'s header /usr/include/qcustomplot.h in a public header of the chart'
    # The tests' door to the chart's inside, and other files outside src/.
    'src/ui/charts/probe21.cpp|#include "../../../tests/common/chartaccess.h"|reads tests/common/chartaccess.h, which lies outside src/'
    'src/ui/probe22.cpp|#include "../tests/common/chartaccess.h"|"../tests/common/chartaccess.h", which no include root of ui holds'
    'src/ui/probe23.cpp|#include <../tests/common/chartaccess.h>|no include root'
    'src/ui/probe24.cpp|#include "common/chartaccess.h"|no include root'
    'src/ui/probe25.cpp|#include "../../tests/sim/simbelt.h"|reads tests/sim/simbelt.h, which lies outside src/'
    "src/ui/probe26.cpp|#include \"$work/elsewhere.h\"|reads $work/elsewhere.h, which lies outside src/ and the system's headers"
    # A source compiled into another.
    'src/ui/probe27.cpp|#include "platform/chart/chart.cpp"|reads src/platform/chart/chart.cpp, which is a source file'
    'src/ui/probe28.cpp|#include <platform/chart/chart.cpp>|source file'
    'src/platform/chart/probe2.cpp|#include "chart.cpp"|source file'
    'src/ui/probe29.cpp|#include "../platform/chart/chart.cc"|no include root'
    'src/ui/probe30.cpp|#include "chartview.moc"|no include root'
    # The plotting library named outside the chart or in a public header of it.
    'src/platform/chart/probe3.h|class QCPAxis;|names QCPAxis, a name of the plotting library, in a public header of the chart'
    'src/platform/chart/probe4.h|    QCustomPlot\\\n& plot() const;|names QCustomPlot, a name of the plotting library, in a public header'
    'src/ui/probe31.h|class QCustomPlot;|names QCustomPlot, a name of the plotting library, outside the chart'
    'src/ui/probe32.cpp|    auto* axis = chart->findChild<QCPAxis*>();|QCPAxis, a name of the plotting library'
    'src/platform/report/probe3.cpp|const auto none = QCP::iNone; /* pan */|QCP, a name of the plotting library'
    'src/ui/probe33.cpp|const char* filter = "(/*)";\n#if QCUSTOMPLOT_VERSION >= 0x020100\n#endif|QCUSTOMPLOT_VERSION'
    'src/toolkit/probe1.h|void draw(QCPPainter* p); // the painter|QCPPainter'
    'src/ui/probe34.cpp|int a = 0; QCustom\\\nPlot* plot;|names QCustomPlot'
    'src/ui/probe35.cpp|int n = 1'"'"'000; QCPAxis* axis; char c = '"'"'x'"'"';|names QCPAxis'
)
printf '#pragma once\nint elsewhere;\n' >"$work/elsewhere.h"
for probe in "${probes[@]}"; do
    IFS='|' read -r file content _ <<<"$probe"
    put "$file" "$content"
done
run
[ "$status" -eq 1 ] || fail "the probes: status $status, not 1: $out"
for probe in "${probes[@]}"; do
    IFS='|' read -r file _ why <<<"$probe"
    [ -z "$why" ] || grep -qF -- "$why" <<<"$(grep -E "^$file(:[0-9]+)?: " <<<"$out")" ||
        fail "$file is not refused for what it does ($why): $(grep -F "$file" <<<"$out")"
done
# Nothing else is named.
while IFS= read -r line; do
    named=0
    for probe in "${probes[@]}"; do
        [[ $line == *"${probe%%|*}"* ]] && named=1 && break
    done
    [ "$named" -eq 1 ] || fail "a line that names no probe: $line"
done <<<"$out"
# The path that climbs out of src/ and back in is not taken for one outside it.
grep "^src/ui/charts/probefold.cpp" <<<"$out" | grep -q "outside src/" && fail "the climbing path is taken for one outside src/: $(grep probefold <<<"$out")"
for probe in "${probes[@]}"; do
    rm "$tree/${probe%%|*}"
done
rm -r "$tree/src/reports"

# What CMake adds to a compile is judged too: a private header forced into
# a view, and src/ itself as an include root of a storage source.
cp "$tree/src/CMakeLists.txt" "$work/CMakeLists.txt"
cat >>"$tree/src/CMakeLists.txt" <<'EOF'
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/ui/probeforced.cpp PROPERTIES COMPILE_OPTIONS
    "-include;${CMAKE_CURRENT_SOURCE_DIR}/private/platform/chart/chartplot_p.h")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/storage/probewide.cpp PROPERTIES INCLUDE_DIRECTORIES
    ${CMAKE_CURRENT_SOURCE_DIR})
EOF
put src/ui/probeforced.cpp 'int forced;'
put src/storage/probewide.cpp '#include "ui/probeplain.h"'
put src/ui/probeplain.h '#pragma once\nint plain;'
run
[ "$status" -eq 1 ] &&
    grep -q '^src/ui/probeforced.cpp: reads the private header src/private/platform/chart/chartplot_p.h' <<<"$out" &&
    grep -q '^src/storage/probewide.cpp: reads src/ui/probeplain.h of the higher layer ui' <<<"$out" ||
    fail "what CMake adds: status $status, printed: $out"
cp "$work/CMakeLists.txt" "$tree/src/CMakeLists.txt"
rm "$tree/src/ui/probeforced.cpp" "$tree/src/storage/probewide.cpp" "$tree/src/ui/probeplain.h"

# A link in src/ to a file outside it.
ln -s ../../../tests/common/chartaccess.h "$tree/src/ui/chartaccess.h"
run
[ "$status" -eq 1 ] && grep -q '^src/ui/chartaccess.h: links to .*outside src/' <<<"$out" &&
    [ "$(wc -l <<<"$out")" -eq 1 ] || fail "the link out of src/: status $status, printed: $out"
rm "$tree/src/ui/chartaccess.h"
run
[ "$status" -eq 0 ] && [ -z "$out" ] || fail "the copy after the probes: status $status, printed: $out"

if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    exit 1
fi
