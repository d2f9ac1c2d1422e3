// The analysis grid's print-out of 2,000 rows, on the offscreen platform.
//
// - PreparePages: the grid form's report laid out into its pages (every row's
//   band, the wrapping activity measured, headers and footers per page)
//   against TextsOnce: the same 28,000 cell texts drawn once into one picture.
#include "benchapp.h"
#include "platform/widgets/designfont.h"
#include "ui/reports/tfrmprintanalyzegrid.h"

#include <QApplication>
#include <QPainter>
#include <QPicture>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Norvak::Training;

constexpr int ROWS = 2000;

QApplication& app() {
    return Norvak::Bench::application("bench_printgrid");
}

std::vector<std::vector<std::string>> rows() {
    std::vector<std::vector<std::string>> result;
    for (int i = 0; i < ROWS; ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < TfrmPrintAnalyzeGrid::COLUMNS; ++c)
            row.push_back(c == 5 ? (i % 10 == 0 ? "Cross-country skiing with long intervals" : "Running")
                                 : "cell " + std::to_string(i) + "/" + std::to_string(c));
        result.push_back(std::move(row));
    }
    return result;
}

void PreparePages(benchmark::State& state) {
    app();
    TfrmPrintAnalyzeGrid form;
    form.SetData(rows());
    for (auto _ : state) {
        form.QRep().prepare();
        benchmark::DoNotOptimize(form.QRep().pageCount());
    }
    state.counters["pages"] = form.QRep().pageCount();
}
BENCHMARK(PreparePages)->Unit(benchmark::kMillisecond);

void TextsOnce(benchmark::State& state) {
    app();
    const auto data = rows();
    const QFont font = Norvak::Platform::designFont(QStringLiteral("Trebuchet MS"), 11, false);
    for (auto _ : state) {
        QPicture picture;
        QPainter painter(&picture);
        painter.setFont(font);
        double y = 0.0;
        for (const auto& row : data) {
            double x = 0.0;
            for (const auto& cell : row) {
                painter.drawText(QRectF(x, y, 70, 16), Qt::AlignLeft | Qt::AlignVCenter,
                                 QString::fromStdString(cell));
                x += 75;
            }
            y += 18;
        }
        painter.end();
        benchmark::DoNotOptimize(picture.size());
    }
}
BENCHMARK(TextsOnce)->Unit(benchmark::kMillisecond);

} // namespace
