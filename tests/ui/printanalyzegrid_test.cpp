/*
 * Checks the printed grid report from its rows to the paper. SetData hands the rows to the form,
 * QRep().prepare() lays them out, and the tests then read the bands and text runs of the resulting
 * pages, so prepare() has to follow SetData before a page is read. Column widths are read right
 * after SetData. Two tests go on to print through a CUPS scheduler and examine the PDF, and one
 * paints a page into an image and probes its pixels.
 */
#include "common/cupsprinters.h"
#include "common/pdfprinters.h"
#include "common/tempfolder.h"
#include "managers/analysis/gridrows.h"
#include "toolkit/localetestutil.h"
#include "toolkit/timelocale.h"
#include "ui/reports/tfrmprintanalyzegrid.h"
#include "uitestapp.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <gtest/gtest.h>

namespace Norvak::Training {
namespace {

using Test::bandsOf;
using Test::countText;

using Platform::BandRun;
using Platform::ReportBand;
using Platform::ReportPage;

// Each cell is named by its row and column, such as r2c3, so a text found on a page tells where it
// came from. Column 5 is the exception and takes the activity.
std::vector<std::string> gridRow(int i, const std::string& activity = "Running") {
    std::vector<std::string> row;
    for (int c = 0; c < TfrmPrintAnalyzeGrid::COLUMNS; ++c)
        row.push_back(c == 5 ? activity : "r" + std::to_string(i) + "c" + std::to_string(c));
    return row;
}

class PrintAnalyzeGridTest : public Test::UiTest {
protected:
    const ReportPage& page(int i) { return form.QRep().pages().at(static_cast<std::size_t>(i)); }
    TfrmPrintAnalyzeGrid form;
};

TEST_F(PrintAnalyzeGridTest, AnEmptyGridPrintsOnePageWithHeaderAndFooter) {
    form.SetData({});
    form.QRep().prepare();
    ASSERT_EQ(form.QRep().pageCount(), 1);
    EXPECT_TRUE(form.QRep().landscape());
    const ReportPage& p = page(0);
    EXPECT_EQ(countText(p, "NORVAK KELVADO ZOLT"), 1);
    EXPECT_EQ(countText(p, "Page: 1"), 1);
    for (const char* caption : TfrmPrintAnalyzeGrid::CAPTIONS)
        EXPECT_EQ(countText(p, caption), 2) << caption; // header and footer
    EXPECT_TRUE(bandsOf(p, ReportBand::Type::Detail).empty());
    ASSERT_EQ(bandsOf(p, ReportBand::Type::PageFooter).size(), 1u);
    // With no rows above it the footer still ends at the bottom of the content area, so its place
    // does not depend on the rows.
    EXPECT_NEAR(bandsOf(p, ReportBand::Type::PageFooter)[0].rect.bottom(), form.QRep().contentRect().bottom(),
                1e-9);
    EXPECT_DOUBLE_EQ(bandsOf(p, ReportBand::Type::PageHeader)[0].bottomLine, 2.0);
}

TEST_F(PrintAnalyzeGridTest, RowsAlternateFromSilverWithTheCellsInColumnOrder) {
    // Row 2 loses its activity through the resize below, so Running stands on the page once and
    // can be looked up by its text alone.
    std::vector<std::vector<std::string>> rows = {gridRow(0, "Running"), gridRow(1, "Cycling"), gridRow(2)};
    rows[2].resize(3); // a short row prints its missing cells empty
    form.SetData(rows);
    form.QRep().prepare();
    const auto details = bandsOf(page(0), ReportBand::Type::Detail);
    ASSERT_EQ(details.size(), 3u);
    const QColor silver(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(form.rowColor(), silver);
    EXPECT_EQ(details[0].colour, silver);
    EXPECT_EQ(details[1].colour, QColor(Qt::white));
    EXPECT_EQ(details[2].colour, silver);
    // Each cell's text stands in its row, left to right in column order and
    // under its caption.
    for (int r = 0; r < 2; ++r) {
        // Starts left of the page, so column 0 passes the check for growing positions too.
        double lastX = -1.0;
        for (int c = 0; c < TfrmPrintAnalyzeGrid::COLUMNS; ++c) {
            const QString text =
                QString::fromStdString(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            const Platform::TextRun* cell = nullptr;
            const Platform::TextRun* caption = nullptr;
            for (const auto& run : page(0).texts) {
                if (run.text == text && !cell)
                    cell = &run;
                // The first match is kept, since each caption stands both in the header and in the
                // footer.
                if (run.text == TfrmPrintAnalyzeGrid::CAPTIONS[static_cast<std::size_t>(c)] && !caption)
                    caption = &run;
            }
            ASSERT_NE(cell, nullptr) << r << "," << c;
            EXPECT_TRUE(details[static_cast<std::size_t>(r)].rect.contains(cell->rect.center()))
                << r << "," << c;
            EXPECT_GT(cell->rect.left(), lastX);
            EXPECT_DOUBLE_EQ(cell->rect.left(), caption->rect.left());
            lastX = cell->rect.left();
        }
    }
    // The first of the cells cut from row 2.
    EXPECT_EQ(countText(page(0), "r2c3"), 0);
}

TEST_F(PrintAnalyzeGridTest, ALongActivityWrapsAndItsRowGrows) {
    const std::string longActivity = "Cross-country skiing with intervals and a long cool-down, then "
                                     "stretching by the cabin, a sauna and a swim in the lake before dinner "
                                     "with the whole team";
    form.SetData({gridRow(0), gridRow(1, longActivity), gridRow(2)});
    form.QRep().prepare();
    const auto details = bandsOf(page(0), ReportBand::Type::Detail);
    ASSERT_EQ(details.size(), 3u);
    // Growth stays with the one row: its neighbours keep the single-line height, and row 2 starts
    // exactly where row 1 ends.
    EXPECT_DOUBLE_EQ(details[0].rect.height(), details[2].rect.height());
    EXPECT_GT(details[1].rect.height(), 2.5 * details[0].rect.height());
    EXPECT_DOUBLE_EQ(details[2].rect.top(), details[1].rect.bottom());
    for (const auto& run : page(0).texts)
        if (run.text == QString::fromStdString(longActivity)) {
            EXPECT_LE(run.rect.width(), form.columnWidths()[5]);
            EXPECT_TRUE(details[1].rect.contains(run.rect));
        }
}

TEST_F(PrintAnalyzeGridTest, AHundredRowsCarryTheCaptionsOnEveryPage) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back(gridRow(i));
    form.SetData(rows);
    form.QRep().prepare();
    ASSERT_GE(form.QRep().pageCount(), 3);
    // Counts on over the page breaks, so the colours must too: were 33 rows on the first page, row
    // 33 would open the second in white.
    int printed = 0;
    for (int p = 0; p < form.QRep().pageCount(); ++p) {
        EXPECT_EQ(countText(page(p), "Name"), 2) << p;
        EXPECT_EQ(countText(page(p), "HR above"), 2) << p;
        EXPECT_EQ(countText(page(p), QString("Page: %1").arg(p + 1)), 1) << p;
        const auto details = bandsOf(page(p), ReportBand::Type::Detail);
        for (const auto& band : details) {
            EXPECT_EQ(band.colour, printed % 2 == 0 ? form.rowColor() : QColor(Qt::white)) << printed;
            EXPECT_EQ(countText(page(p), QString("r%1c0").arg(printed)), 1) << printed;
            ++printed;
        }
        EXPECT_LE(details.back().rect.bottom(), bandsOf(page(p), ReportBand::Type::PageFooter)[0].rect.top());
    }
    EXPECT_EQ(printed, 100);
    // Fewer rows later: the report lays out again from the new data.
    form.SetData({gridRow(0)});
    form.QRep().prepare();
    EXPECT_EQ(form.QRep().pageCount(), 1);
}

// Rows as the grid writes them in the user's locale, the date with its time.
TEST_F(PrintAnalyzeGridTest, DatesAndTimesPrintWholeInTheirOwnColumns) {
    struct Case {
        const char* locale;
        const char* printedDate; // 18 November 2026, 07:04:25
    };
    const Case cases[] = {{"en_US.utf8", "11/18/2026 07:04:25 AM"}, {"de_DE.utf8", "18.11.2026 07:04:25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // A locale that the system lacks is skipped, so the test covers those of the two that are
        // installed.
        if (!SwToolkit::Testing::ScopedLocaleEnv::installed(c.locale))
            continue;
        // Put in force before the TimeLocale is made and the form gets its rows, so that the texts
        // and the column widths belong to the same locale.
        SwToolkit::Testing::ScopedLocaleEnv locale(c.locale);
        const SwToolkit::TimeLocale time;
        auto date = [&](std::int16_t month, std::int16_t day, std::int16_t h, std::int16_t m,
                        std::int16_t sec) {
            return Grid::dateText(time, SwToolkit::TimeTypeToDateTime({2026, month, day, h, m, sec, 0}));
        };
        std::vector<std::vector<std::string>> rows;
        // A morning and a late evening time with two-digit days and months, midnight on a day with
        // one-digit fields, and a text that is no date.
        const std::string dates[] = {date(11, 18, 7, 4, 25), date(12, 28, 22, 58, 58), date(1, 2, 0, 0, 0),
                                     "12 logs"};
        for (const std::string& d : dates)
            rows.push_back({"Morning run by the lake", d, "3.5", "01:23:45,6", "12.34 km", "Running",
                            "10.12 km/h", "18.50 km/h", "650 kcal", "140 bpm", "171 bpm", "00:10", "01:05",
                            "00:08"});
        ASSERT_EQ(rows[0][1], c.printedDate);
        // A short date alone: the column still holds the locale's longest.
        form.SetData({rows[2]});
        const double shortOnly = form.columnWidths()[1];
        form.SetData(rows);
        // Equal widths show that the column is not measured from the rows it happens to get.
        EXPECT_DOUBLE_EQ(form.columnWidths()[1], shortOnly);
        form.QRep().prepare();

        // Each text inside its column, clear of its neighbours.
        const double left = form.QRep().contentRect().left();
        // Height of the Date caption, the measure for one line; the check after the loop makes
        // sure the caption was found.
        double oneLine = 0.0;
        for (const auto& run : page(0).texts)
            if (run.text == "Date")
                oneLine = run.bounds.height();
        ASSERT_GT(oneLine, 0.0);
        const auto details = bandsOf(page(0), ReportBand::Type::Detail);
        ASSERT_EQ(details.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // x walks along the column edges: with widths of 100 and 80, column 1 would reach from
            // left + 100 to left + 180. After the last column it is the grid's right edge, which
            // must lie within the page's content.
            double x = left;
            for (std::size_t col = 0; col < rows[r].size(); ++col) {
                const double right = x + form.columnWidths()[col];
                const QString text = QString::fromStdString(rows[r][col]);
                bool found = false;
                // Most cells hold the same text in each row, so the row's band decides which run
                // is meant.
                for (const auto& run : page(0).texts)
                    if (run.text == text && details[r].rect.contains(run.rect.center())) {
                        found = true;
                        EXPECT_GE(run.bounds.left(), x) << r << "," << col;
                        EXPECT_LE(run.bounds.right(), right) << r << "," << col;
                        // On one line, as high as a caption: nothing had to wrap.
                        EXPECT_LE(run.bounds.height(), oneLine + 1.0) << r << "," << col;
                    }
                EXPECT_TRUE(found) << r << "," << col;
                x = right;
            }
            EXPECT_LE(x, form.QRep().contentRect().right() + 1e-6);
        }
        // On paper: the whole date with its time.
        Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
        ASSERT_NE(cups, nullptr);
        // Jobs from before this print are counted first, so jobSince() can pick out the new one.
        const std::size_t before = cups->documents().size();
        ASSERT_EQ(Platform::printerService().print(form.QRep(), Norvak::Test::CupsScheduler::OFFICE_A4, 1, 0),
                  Platform::PrintAnswer::Printed);
        const auto pdf = cups->jobSince(before);
        ASSERT_FALSE(pdf.empty());
        const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf);
        // Found in one piece, the date was not split over lines on paper.
        EXPECT_TRUE(text.contains(c.printedDate)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(rows[1][1]))) << text.toStdString();
        // With this variable set, the PDF is kept for viewing, one for each locale. QFile::copy
        // does not replace an existing file, so an earlier copy of the same name stays.
        if (const char* out = std::getenv("ZOLT_PRINT_PDF"))
            QFile::copy(QString::fromStdString(pdf.string()), QStringLiteral("%1-%2.pdf").arg(out, c.locale));
    }
}

TEST_F(PrintAnalyzeGridTest, APreparedPageDrawsTheSilverRows) {
    form.SetData({gridRow(0), gridRow(1)});
    form.QRep().prepare();
    const QSizeF size = form.QRep().pageSize();
    // One pixel for each unit of the page, so the band rects serve as pixel positions below.
    QImage image(size.toSize(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the paper has to be made white before the page is
    // painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    form.QRep().paintPage(painter, 0, QRectF(QPointF(0, 0), size));
    painter.end();
    if (const char* out = std::getenv("ZOLT_PRINT_PNG"))
        image.save(out);
    const auto details = bandsOf(page(0), ReportBand::Type::Detail);
    const QPoint silverProbe(int(details[0].rect.right()) - 3, int(details[0].rect.top()) + 2);
    const QPoint whiteProbe(int(details[1].rect.right()) - 3, int(details[1].rect.top()) + 2);
    EXPECT_EQ(image.pixelColor(silverProbe), form.rowColor());
    EXPECT_EQ(image.pixelColor(whiteProbe), QColor(Qt::white));
}

// On an office printer, which cannot print the outer quarter or half inch,
// and on one with US paper only: the grid comes out turned, as it is made,
// on A4 where the printer has it and on its own paper where not, and its
// rows keep their shape.
TEST_F(PrintAnalyzeGridTest, ThePrintedGridIsTurnedAndItsRowsKeepTheirShape) {
    Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    Norvak::Test::TempFolder folder;
    form.SetData({gridRow(0), gridRow(1), gridRow(2)});
    form.QRep().prepare();
    // Kept as a copy: the band as laid out, whose proportions the paper is measured against.
    const BandRun row = bandsOf(page(0), ReportBand::Type::Detail).at(0);
    const struct {
        const char* queue;
        // In points and wider than high, as the sheet comes turned: A4 is 842 by 595, Letter 792
        // by 612.
        QSizeF paper;
    } cases[] = {{Norvak::Test::CupsScheduler::OFFICE_A4, {842, 595}},
                 {Norvak::Test::CupsScheduler::OFFICE_LETTER, {792, 612}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        const std::size_t before = cups->documents().size();
        ASSERT_EQ(Platform::printerService().print(form.QRep(), c.queue, 1, 0),
                  Platform::PrintAnswer::Printed);
        const auto pdf = cups->jobSince(before);
        ASSERT_FALSE(pdf.empty());
        const QSizeF paper = Norvak::Test::pdfPageSize(pdf);
        EXPECT_NEAR(paper.width(), c.paper.width(), 1.0);
        EXPECT_NEAR(paper.height(), c.paper.height(), 1.0);
        const QImage sheet = Norvak::Test::pdfPageImage(pdf, 144, 1, folder.path());
        ASSERT_FALSE(sheet.isNull());
        // A silver row: as wide against its height as the band it prints.
        const QRect printed = Norvak::Test::largestPatch(sheet, Norvak::Test::nearAny({form.rowColor()}, 8));
        // Rules out a stray speck before the proportions are taken.
        ASSERT_GT(printed.width(), 100);
        // Proportions are compared, not sizes, since the page may be scaled to fit the printer.
        // The allowance is 6 percent: a band of 780 by 15 has a ratio of 52, so 48.88 to 55.12
        // would pass.
        EXPECT_NEAR(double(printed.width()) / printed.height(), row.rect.width() / row.rect.height(),
                    0.06 * row.rect.width() / row.rect.height());
    }
}

} // namespace
} // namespace Norvak::Training
