#include "common/pdfprinters.h"
#include "platform/qttestapp.h"
#include "platform/report/printerservice.h"
#include "platform/report/report.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace Norvak::Platform {
namespace {

using Test::PdfPrinters;

QFont testFont() {
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    return font;
}

std::vector<QString> textsOf(const ReportPage& page) {
    std::vector<QString> texts;
    for (const auto& run : page.texts)
        texts.push_back(run.text);
    return texts;
}

const TextRun* findText(const ReportPage& page, const QString& text) {
    for (const auto& run : page.texts)
        if (run.text == text)
            return &run;
    return nullptr;
}

class ReportTest : public Test::QtAppTest {
protected:
    // A header "HEAD", a title with one child, `rows` details of 20 pixels
    // labelled "row N", and a footer with the page number.
    void build(int rows) {
        report.setMargins(10, 10, 10, 10);
        report.pageHeader().setHeight(40);
        report.pageHeader().add<RLabel>(QRectF(0, 0, 200, 20), "HEAD", testFont());
        report.title().setHeight(30);
        report.title().add<RLabel>(QRectF(0, 0, 200, 20), "TITLE", testFont());
        report.title().addChild(25)->add<RLabel>(QRectF(0, 0, 200, 20), "CHILD", testFont());
        report.detail().setHeight(20);
        report.detail().setColour(QColor(Qt::yellow));
        row = report.detail().add<RLabel>(QRectF(0, 0, 200, 20), "", testFont());
        report.detail().beforePrint = [this](ReportBand&, bool&) {
            row->setText(QString("row %1").arg(report.recordNumber()));
        };
        report.pageFooter().setHeight(20);
        report.pageFooter().add<RSysData>(QRectF(0, 0, 200, 20), RSysData::Kind::PageNumber, testFont(),
                                          "Page: ");
        report.setMasterCount(rows);
    }

    ReportForm report;
    RLabel* row = nullptr;
};

TEST_F(ReportTest, BandsFollowEachOtherAndTheFooterSitsAtTheBottom) {
    build(2);
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    const ReportPage& page = report.pages()[0];
    EXPECT_EQ(textsOf(page), (std::vector<QString>{"HEAD", "TITLE", "CHILD", "row 1", "row 2", "Page: 1"}));
    const QRectF content = report.contentRect();
    ASSERT_EQ(page.bands.size(), 6u);
    const double expectedTops[] = {content.top(),      content.top() + 40,  content.top() + 70,
                                   content.top() + 95, content.top() + 115, content.bottom() - 20};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(page.bands[i].rect.top(), expectedTops[i]) << i;
    EXPECT_EQ(page.bands[3].colour, QColor(Qt::yellow));
    EXPECT_FALSE(page.bands[0].colour.isValid());
    // A4 portrait with 10 mm margins.
    EXPECT_NEAR(content.width(), mmToReport(190), 1e-9);
    EXPECT_NEAR(report.pageSizePoints().width(), 595.3, 0.1);
}

TEST_F(ReportTest, ABandThatDoesNotFitOpensANewPageUnderTheHeader) {
    build(100);
    report.prepare();
    // Space for details per page: the content height less header, footer.
    const double perPage = report.contentRect().height() - 40 - 20;
    const int first = static_cast<int>((perPage - 55) / 20);
    const int later = static_cast<int>(perPage / 20);
    const int expectedPages = 1 + (100 - first + later - 1) / later;
    ASSERT_EQ(report.pageCount(), expectedPages);
    for (int p = 0; p < report.pageCount(); ++p) {
        const ReportPage& page = report.pages()[static_cast<std::size_t>(p)];
        EXPECT_EQ(page.texts.front().text, "HEAD") << p;
        EXPECT_EQ(page.texts.back().text, QString("Page: %1").arg(p + 1)) << p;
        for (const BandRun& band : page.bands)
            EXPECT_LE(band.rect.bottom(), report.contentRect().bottom() + 1e-9);
    }
    const ReportPage& second = report.pages()[1];
    EXPECT_EQ(second.texts[1].text, QString("row %1").arg(first + 1));
    EXPECT_DOUBLE_EQ(second.bands[1].rect.top(), report.contentRect().top() + 40);
}

TEST_F(ReportTest, BeforePrintSkipsABandOrSetsItsHeight) {
    build(4);
    report.detail().beforePrint = [this](ReportBand& band, bool& print) {
        const int r = report.recordNumber();
        row->setText(QString("row %1").arg(r));
        print = r != 2;
        band.setHeight(r == 3 ? 50 : 20);
    };
    report.prepare();
    const ReportPage& page = report.pages()[0];
    EXPECT_EQ(textsOf(page),
              (std::vector<QString>{"HEAD", "TITLE", "CHILD", "row 1", "row 3", "row 4", "Page: 1"}));
    EXPECT_DOUBLE_EQ(page.bands[4].rect.height(), 50);
    EXPECT_DOUBLE_EQ(page.bands[5].rect.top(), page.bands[4].rect.bottom());
}

TEST_F(ReportTest, AMemoWrapsAndGrowsItsBand) {
    build(2);
    RMemo* memo = report.detail().add<RMemo>(QRectF(210, 2, 60, 16), "", testFont());
    report.detail().beforePrint = [this, memo](ReportBand&, bool&) {
        row->setText(QString("row %1").arg(report.recordNumber()));
        memo->setText(report.recordNumber() == 1 ? "short"
                                                 : "a much longer text that wraps over several lines");
    };
    report.prepare();
    const ReportPage& page = report.pages()[0];
    EXPECT_DOUBLE_EQ(page.bands[3].rect.height(), 20);
    EXPECT_GT(page.bands[4].rect.height(), 50);
    const TextRun* run = findText(page, "a much longer text that wraps over several lines");
    ASSERT_NE(run, nullptr);
    EXPECT_DOUBLE_EQ(run->rect.width(), 60);
    EXPECT_DOUBLE_EQ(page.bands[4].rect.bottom(), run->rect.bottom() + 2);
}

TEST_F(ReportTest, SubDetailsFollowTheirHeaderAfterEachMasterRecord) {
    build(1);
    report.subDetailHeader().setHeight(15);
    report.subDetailHeader().add<RLabel>(QRectF(0, 0, 100, 15), "SUB", testFont());
    RLabel* sub = report.subDetail().add<RLabel>(QRectF(0, 0, 100, 15), "", testFont());
    report.subDetail().setHeight(15);
    report.subDetail().setBottomLine(2);
    report.subDetail().beforePrint = [this, sub](ReportBand&, bool&) {
        sub->setText(QString("sub %1").arg(report.subRecordNumber()));
    };
    report.setSubDetailCount(2);
    report.prepare();
    const ReportPage& page = report.pages()[0];
    EXPECT_EQ(textsOf(page),
              (std::vector<QString>{"HEAD", "TITLE", "CHILD", "row 1", "SUB", "sub 1", "sub 2", "Page: 1"}));
    EXPECT_DOUBLE_EQ(page.bands[5].bottomLine, 2);
}

TEST_F(ReportTest, SubDetailsContinuedOnANewPageComeUnderTheirHeaderAgain) {
    build(1);
    report.subDetailHeader().setHeight(30);
    report.subDetailHeader().add<RLabel>(QRectF(0, 0, 100, 15), "SUB", testFont());
    RLabel* sub = report.subDetail().add<RLabel>(QRectF(0, 0, 100, 20), "", testFont());
    report.subDetail().setHeight(20);
    report.subDetail().beforePrint = [this, sub](ReportBand&, bool&) {
        sub->setText(QString("sub %1").arg(report.subRecordNumber()));
    };
    const double perPage = report.contentRect().height() - 40 - 20;
    struct Case {
        const char* name;
        double detailHeight; // room left on page 1 for the header and the rows
    };
    // Rows that fill several pages; and a header that would be the last
    // band of page 1 (room for itself but not for a row below it).
    const Case cases[] = {{"rows over pages", 20}, {"header alone at the foot", perPage - 55 - 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report.detail().setHeight(c.detailHeight);
        report.setSubDetailCount(c.detailHeight > 20 ? 3 : 80);
        report.prepare();
        ASSERT_GE(report.pageCount(), 2);
        int rows = 0;
        for (int p = 0; p < report.pageCount(); ++p) {
            const ReportPage& page = report.pages()[static_cast<std::size_t>(p)];
            std::vector<ReportBand::Type> types;
            for (const BandRun& band : page.bands)
                types.push_back(band.type);
            const auto firstRow = std::find(types.begin(), types.end(), ReportBand::Type::SubDetail);
            const auto header = std::find(types.begin(), types.end(), ReportBand::Type::SubDetailHeader);
            if (firstRow == types.end()) {
                // A page without rows carries no header either.
                EXPECT_EQ(header, types.end()) << p;
                continue;
            }
            // The rows of every page stand under one header, straight after it.
            EXPECT_NE(header, types.end()) << p;
            if (header == types.end())
                continue;
            EXPECT_EQ(std::count(types.begin(), types.end(), ReportBand::Type::SubDetailHeader), 1) << p;
            EXPECT_EQ(header + 1, firstRow) << p;
            rows += static_cast<int>(std::count(types.begin(), types.end(), ReportBand::Type::SubDetail));
        }
        EXPECT_EQ(rows, c.detailHeight > 20 ? 3 : 80);
    }
}

TEST_F(ReportTest, AWordWiderThanItsLabelBreaksInsideIt) {
    build(1);
    RMemo* memo = report.detail().add<RMemo>(QRectF(210, 2, 60, 16), "", testFont());
    report.detail().beforePrint = [memo](ReportBand&, bool&) {
        memo->setText("Intervalltrainingseinheit am See");
    };
    report.prepare();
    const TextRun* run = findText(report.pages()[0], "Intervalltrainingseinheit am See");
    ASSERT_NE(run, nullptr);
    EXPECT_LE(run->bounds.right(), run->rect.right() + 0.5);
    EXPECT_GE(run->bounds.left(), run->rect.left() - 0.5);
    EXPECT_GT(run->bounds.height(), 2.5 * QFontMetricsF(testFont()).height());
    EXPECT_LE(run->bounds.bottom(), report.pages()[0].bands[3].rect.bottom());
}

TEST_F(ReportTest, AnEmptyReportHasOnePageWithHeaderAndFooter) {
    build(0);
    report.setOrientation(ReportForm::Orientation::Landscape);
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    EXPECT_EQ(textsOf(report.pages()[0]), (std::vector<QString>{"HEAD", "TITLE", "CHILD", "Page: 1"}));
    EXPECT_GT(report.pageSize().width(), report.pageSize().height());
}

TEST_F(ReportTest, APageReplaysItsPictureWithTheBandColour) {
    build(1);
    report.prepare();
    const QSizeF size = report.pageSize();
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    report.paintPage(painter, 0, QRectF(QPointF(0, 0), size));
    painter.end();
    const QRectF band = report.pages()[0].bands[3].rect;
    EXPECT_EQ(image.pixelColor(QPoint(int(band.right()) - 5, int(band.center().y()))), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(QPoint(int(band.right()) - 5, int(band.bottom()) + 5)), QColor(Qt::white));
}

TEST_F(ReportTest, PrintsTheChosenPagesToThePrinter) {
    build(100);
    report.prepare();
    ASSERT_GE(report.pageCount(), 3);
    PdfPrinters printers(dir, {"pdf-a", "pdf-b"});
    EXPECT_FALSE(printers.print(report, "missing", 1, 0));
    ASSERT_TRUE(printers.print(report, "pdf-b", 2, 3));
    EXPECT_EQ(Norvak::Test::pdfPageCount(printers.pdfOf("pdf-b")), 2);
    const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, printers.pdfOf("pdf-b"));
    EXPECT_TRUE(text.contains("Page: 2")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page: 3"));
    EXPECT_FALSE(text.contains("Page: 1\n"));
    ASSERT_TRUE(printers.print(report, "pdf-a", 1, 0));
    EXPECT_EQ(Norvak::Test::pdfPageCount(printers.pdfOf("pdf-a")), report.pageCount());
}

TEST_F(ReportTest, TheInstalledPrinterServiceIsTheOneInUse) {
    auto mine = std::make_shared<PdfPrinters>(dir, QStringList{"only"});
    auto previous = setPrinterService(mine);
    EXPECT_EQ(printerService().defaultPrinter(), "only");
    setPrinterService(previous);
    EXPECT_NE(&printerService(), mine.get());
}

} // namespace
} // namespace Norvak::Platform
