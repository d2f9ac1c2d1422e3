#include "common/cupsprinters.h"
#include "common/eventloop.h"
#include "common/pdfprinters.h"
#include "common/savedenvironment.h"
#include "common/tempfolder.h"
#include "platform/printercalls.h"
#include "platform/qttestapp.h"
#include "platform/report/printercall.h"
#include "platform/report/printerservice.h"
#include "platform/report/report.h"
#include "platform/scriptedprintserver.h"
#include "sim/webvoserver.h"
#include "toolkit/errorlog.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// What is drawn on a page image of `pixelsPerPoint`, in points.
QRectF inkBoxPoints(const QImage& image, double pixelsPerPoint) {
    const QRect ink = Norvak::Test::inkBox(image);
    return QRectF(QPointF(ink.left(), ink.top()) / pixelsPerPoint, QSizeF(ink.size()) / pixelsPerPoint);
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
    Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const std::size_t before = cups->documents().size();
    EXPECT_EQ(printerService().print(report, "missing", 1, 0), PrintAnswer::NoPrinter);
    EXPECT_EQ(cups->documents().size(), before);
    ASSERT_EQ(printerService().print(report, Norvak::Test::CupsScheduler::BORDERLESS_A4, 2, 3),
              PrintAnswer::Printed);
    const auto some = cups->jobSince(before);
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(cups->queueOf(some), Norvak::Test::CupsScheduler::BORDERLESS_A4);
    EXPECT_EQ(Norvak::Test::pdfPageCount(some), 2);
    const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, some);
    EXPECT_TRUE(text.contains("Page: 2")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page: 3"));
    EXPECT_FALSE(text.contains("Page: 1\n"));
    ASSERT_EQ(printerService().print(report, Norvak::Test::CupsScheduler::OFFICE_A4, 1, 0),
              PrintAnswer::Printed);
    const auto all = cups->jobSince(before + 1);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(cups->queueOf(all), Norvak::Test::CupsScheduler::OFFICE_A4);
    EXPECT_EQ(Norvak::Test::pdfPageCount(all), report.pageCount());
}

// The printers of the test scheduler, as the program finds them.
TEST_F(ReportTest, TheSystemsPrintersAreTheSchedulersQueues) {
    ASSERT_NE(Norvak::Test::CupsScheduler::started(), nullptr);
    const PrinterList printers = printerService().printers();
    EXPECT_TRUE(printers.answered);
    for (const char* queue : Norvak::Test::CupsScheduler::QUEUES)
        EXPECT_TRUE(printers.names.contains(queue))
            << queue << " in " << printers.names.join(", ").toStdString();
    EXPECT_EQ(printers.defaultName, Norvak::Test::CupsScheduler::OFFICE_A4);
    EXPECT_TRUE(printers.paused.isEmpty());
}

// A copy of the prepared pages prints them as they were when it was taken,
// whatever the report does afterwards (the print-out of a page shown goes
// to the printer from another thread); so does a copy of the copy.
TEST_F(ReportTest, ACopyOfThePagesPrintsThemAsTheyWereWhenItWasTaken) {
    build(100);
    report.setJobTitle("Before");
    report.prepare();
    const int pages = report.pageCount();
    ASSERT_GE(pages, 3);
    const std::unique_ptr<Training::PreviewReport> copy = report.copyPages();
    report.setMasterCount(2);
    report.setJobTitle("After");
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    const std::unique_ptr<Training::PreviewReport> again = copy->copyPages();
    for (const Training::PreviewReport* printed : {copy.get(), again.get()}) {
        EXPECT_EQ(printed->pageCount(), pages);
        EXPECT_EQ(printed->jobTitle(), "Before");
        PdfPrinters pdf(dir, {"pdf"});
        ASSERT_EQ(pdf.print(*printed, "pdf", 1, 0), PrintAnswer::Printed);
        EXPECT_EQ(Norvak::Test::pdfPageCount(pdf.pdfOf("pdf")), pages);
        const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf.pdfOf("pdf"));
        EXPECT_TRUE(text.contains("row 100")) << text.toStdString();
    }
}

// A scheduler that does not answer, or does not run: the system's printers
// say that they got no answer, after the wait they were given or at once,
// and sooner when asked to stop; a print sends nothing, also once the
// scheduler answers again.
TEST_F(ReportTest, APrintingSystemThatDoesNotAnswerGivesNoListAndTakesNoPrintOut) {
    using Norvak::Test::CupsScheduler;
    using Clock = std::chrono::steady_clock;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    build(3);
    report.prepare();
    {
        const Norvak::Test::ScopedPrinterAnswerWait wait(std::chrono::milliseconds(300));
        const Norvak::Test::ScopedFrozenScheduler frozen(*cups);
        EXPECT_FALSE(printerService().printers().answered);
        EXPECT_EQ(printerService().print(report, CupsScheduler::OFFICE_A4, 1, 0), PrintAnswer::NoAnswer);
        EXPECT_FALSE(frozen.resumedEarly());
    }
    {
        // A long wait, cut short by a stop.
        const Norvak::Test::ScopedPrinterAnswerWait wait(std::chrono::minutes(10));
        const Norvak::Test::ScopedFrozenScheduler frozen(*cups);
        std::stop_source stop;
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
        EXPECT_FALSE(printerService().printers(stop.get_token()).answered);
        stopper.join();
        EXPECT_FALSE(frozen.resumedEarly()) << "the stop did not end the wait";
    }
    {
        const Norvak::Test::ScopedKilledScheduler killed(*cups);
        const auto start = Clock::now();
        EXPECT_FALSE(printerService().printers().answered);
        EXPECT_EQ(printerService().print(report, CupsScheduler::OFFICE_A4, 1, 0), PrintAnswer::NoAnswer);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5))
            << "a scheduler that is not running was waited for";
    }
    EXPECT_TRUE(printerService().printers().answered);
    EXPECT_EQ(cups->documents().size(), 0u) << "the scheduler kept no job across its restart";
    EXPECT_EQ(printerService().print(report, CupsScheduler::OFFICE_A4, 1, 0), PrintAnswer::Printed);
    EXPECT_FALSE(cups->jobSince(0).empty());
}

using Norvak::Test::askedAsTheProgramAsks;
using Norvak::Test::listedAsTheProgramAsks;
using Norvak::Test::printedAsTheProgramAsks;

// An answer of HTTP 200 with a web page, framed as a web server frames it,
// or with a body that is no IPP answer under IPP's own type.
std::string okAnswer(const std::string& type, const std::string& framing, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + framing + "\r\n" + body;
}

const std::string WEB_PAGE = "<!DOCTYPE html>\n<html><head><title>Welcome</title></head>"
                             "<body><h1>It works!</h1></body></html>\n";

using Norvak::Test::ScriptedPrintServer;

// The printing system tells apart what it cannot do: a scheduler without
// printers answers an empty list ("no printer"); a print server that
// answers with an error (no scheduler there, or a failure of its own), with
// a redirect or no content, with "200 OK" and something that is not a
// printer list (a web server's page), or with no HTTP at all, gives none and
// cannot be used, and a print sends nothing; the error log says what the
// server answered. This is told as soon as the answer has come, however it
// is framed, not when the wait runs out, and the server is asked once and
// then no more, whatever it answered.
TEST_F(ReportTest, APrintServerThatAnswersWithSomethingOtherThanAPrinterListCannotBeUsed) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    {
        const Norvak::Test::ScopedDefaultPrinter keepsItsDefault(*cups, CupsScheduler::OFFICE_A4);
        std::vector<std::unique_ptr<Norvak::Test::ScopedRemovedQueue>> removed;
        for (const char* queue : CupsScheduler::QUEUES) {
            removed.push_back(std::make_unique<Norvak::Test::ScopedRemovedQueue>(*cups, queue));
            ASSERT_TRUE(removed.back()->remove()) << queue;
        }
        const PrinterList none = listedAsTheProgramAsks();
        EXPECT_TRUE(none.answered);
        EXPECT_FALSE(none.unusable);
        EXPECT_TRUE(none.names.isEmpty());
    }
    build(2);
    report.prepare();
    const std::string html = "text/html; charset=utf-8";
    const std::string notIpp = "not an IPP answer at all\n";
    const std::string length = "Content-Length: " + std::to_string(WEB_PAGE.size()) + "\r\n";
    const std::string chunked = QByteArray::number(qsizetype(WEB_PAGE.size()), 16).toStdString() + "\r\n" +
                                WEB_PAGE + "\r\n0\r\n\r\n";
    const std::string notAList =
        "Print: the printing system answered with something that is not a printer list (";
    using After = ScriptedPrintServer::After;
    const struct {
        const char* name;
        std::string answer;
        After after;
        std::string told;
    } cases[] = {
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", After::KeepOpen,
         "Print: the printing system answered with an error: Not Found (HTTP 404 Not Found)"},
        {"500", "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         After::Close,
         "Print: the printing system answered with an error: Internal Server Error (HTTP 500 "
         "Internal Server Error)"},
        {"a web page of a given length", okAnswer(html, length, WEB_PAGE), After::KeepOpen,
         notAList + "HTTP 200 OK, Content-Type text/html; charset=utf-8)"},
        {"a web page in chunks", okAnswer(html, "Transfer-Encoding: chunked\r\n", chunked), After::KeepOpen,
         notAList + "HTTP 200 OK, Content-Type text/html; charset=utf-8)"},
        {"a web page that ends as the connection closes", okAnswer(html, "", WEB_PAGE), After::Close,
         notAList + "HTTP 200 OK, Content-Type text/html; charset=utf-8)"},
        {"no IPP answer under IPP's type",
         okAnswer("application/ipp", "Content-Length: " + std::to_string(notIpp.size()) + "\r\n", notIpp),
         After::KeepOpen, notAList + "HTTP 200 OK, Content-Type application/ipp)"},
        {"a permanent redirect to http",
         "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:631/\r\nContent-Length: 0\r\n\r\n",
         After::KeepOpen, notAList + "HTTP 301 Moved Permanently, Location http://127.0.0.1:631/)"},
        {"a permanent redirect to https",
         "HTTP/1.1 301 Moved Permanently\r\nLocation: https://print.example/printers/\r\nContent-Type: "
         "text/html\r\nConnection: close\r\nContent-Length: 5\r\n\r\nmoved",
         After::Close,
         notAList + "HTTP 301 Moved Permanently, Location https://print.example/printers/, Content-Type "
                    "text/html)"},
        {"a redirect to another place",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:631/elsewhere\r\nContent-Length: 0\r\n\r\n",
         After::KeepOpen, notAList + "HTTP 302 Found, Location http://127.0.0.1:631/elsewhere)"},
        // libcups has no name for these: the code stands alone.
        {"a temporary redirect",
         "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:631/\r\nContent-Length: 0\r\n\r\n",
         After::KeepOpen, notAList + "HTTP 307, Location http://127.0.0.1:631/)"},
        {"a permanent redirect that keeps the method",
         "HTTP/1.1 308 Permanent Redirect\r\nLocation: http://127.0.0.1:631/\r\nContent-Length: 0\r\n\r\n",
         After::KeepOpen, notAList + "HTTP 308, Location http://127.0.0.1:631/)"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", After::KeepOpen, notAList + "HTTP 204 No Content)"},
        {"a head line longer than any after the status line",
         "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nX-Padding: " + std::string(40000, 'h'),
         After::KeepOpen,
         "Print: the printing system answered with a head line longer than any HTTP head line (after HTTP "
         "200 "
         "OK)"},
        {"no HTTP at all", "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n", After::KeepOpen,
         "Print: the printing system answered with something that is not an HTTP answer"},
    };
    // The program's own wait: an answer that is no list is told long before.
    const Norvak::Test::ScopedPrinterAnswerWait wait(DEFAULT_PRINTER_ANSWER_WAIT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is looked for in what it logged.
        const std::size_t logged = errorLog().size();
        ScriptedPrintServer server(c.answer, c.after);
        ASSERT_TRUE(server.listen());
        const Norvak::Test::ScopedPrintServer elsewhere(server.address());
        const std::optional<PrinterList> list = askedAsTheProgramAsks<PrinterList>(
            [](std::stop_token stop) { return printerService().printers(stop); });
        EXPECT_TRUE(list.has_value()) << "no answer within the wait";
        EXPECT_FALSE(list && list->answered);
        EXPECT_TRUE(list && list->unusable);
        EXPECT_NE(errorLog().find(c.told, logged), std::string::npos) << errorLog().substr(logged);
        EXPECT_EQ(server.requests(), 1) << "the print server was not asked once";
        // Time for a request sent again to come, if one would.
        Norvak::Test::processFor(std::chrono::milliseconds(300));
        EXPECT_EQ(server.requests(), 1) << "the print server was asked again after the answer";
        const std::optional<PrintAnswer> answer =
            askedAsTheProgramAsks<PrintAnswer>([this](std::stop_token stop) {
                return printerService().print(report, CupsScheduler::OFFICE_A4, 1, 0, PrintControl{stop});
            });
        EXPECT_EQ(answer, PrintAnswer::Unusable);
        const int asked = server.requests();
        Norvak::Test::processFor(std::chrono::milliseconds(300));
        EXPECT_EQ(server.requests(), asked) << "the print server was asked again after the print's answer";
    }
    EXPECT_TRUE(listedAsTheProgramAsks().answered);
}

// A print server that starts its answer and stops halfway, the connection
// open, or that closes the connection before its answer is whole (at once,
// after "100 Continue", in the middle of the head or of the body): what it
// sent does not count. It is told as not answering, never as unusable, and a
// print sends nothing; the error log says what the server did.
TEST_F(ReportTest, APrintServerThatStopsOrHangsUpBeforeItsAnswerIsWholeDoesNotAnswer) {
    using Norvak::Test::CupsScheduler;
    ASSERT_NE(CupsScheduler::started(), nullptr);
    build(2);
    report.prepare();
    const std::string ippHead = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n";
    // The start of an IPP answer: version 2.0, successful-ok, request 1.
    const std::string ippStart("\x02\x00\x00\x00\x00\x00\x00\x01\x01", 9);
    const std::string late = "Print: the printing system did not answer within 300 ms";
    const std::string cutOff =
        "Print: the printing system closed the connection before the end of its answer";
    using After = ScriptedPrintServer::After;
    const struct {
        const char* name;
        std::string answer;
        After after;
        std::string told;
    } cases[] = {
        {"the head of an IPP answer", ippHead + "Content-Length: 1000\r\n\r\n" + ippStart, After::KeepOpen,
         late},
        {"a web page without its end", okAnswer("text/html", "", WEB_PAGE), After::KeepOpen, late},
        {"no answer, the connection closed", "", After::Close,
         "Print: the printing system closed the connection without an answer"},
        {"100 Continue, then the connection closed", "HTTP/1.1 100 Continue\r\n\r\n", After::Close,
         "Print: the printing system closed the connection after 100 Continue without an answer"},
        {"a head cut off", ippHead + "Content-Len", After::Close,
         "Print: the printing system closed the connection in the middle of its answer"},
        {"an IPP answer of a given length cut off", ippHead + "Content-Length: 1000\r\n\r\n" + ippStart,
         After::Close, cutOff},
        {"an IPP answer in chunks cut off", ippHead + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + ippStart,
         After::Close, cutOff},
        {"an IPP answer cut off by a reset", ippHead + "Content-Length: 1000\r\n\r\n" + ippStart,
         After::Reset, "Connection reset by peer"},
    };
    const Norvak::Test::ScopedPrinterAnswerWait wait(std::chrono::milliseconds(300));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = errorLog().size();
        ScriptedPrintServer server(c.answer, c.after);
        ASSERT_TRUE(server.listen());
        const Norvak::Test::ScopedPrintServer elsewhere(server.address());
        const PrinterList list = listedAsTheProgramAsks();
        EXPECT_FALSE(list.answered);
        EXPECT_FALSE(list.unusable);
        const std::string log = errorLog().substr(logged);
        EXPECT_NE(log.find(c.told), std::string::npos) << log;
        EXPECT_EQ(log.find("Success"), std::string::npos) << log;
        EXPECT_EQ(printedAsTheProgramAsks(report, CupsScheduler::OFFICE_A4), PrintAnswer::NoAnswer);
        EXPECT_GT(server.requests(), 0) << "the print server was not asked";
    }
}

// A print server that sends without end, as fast as it can: a head whose
// lines never end is left at the wait, and a body longer than any printer
// list is told as no printer list once it has passed that length. Either way
// the call ends long before the server would end on its own.
TEST_F(ReportTest, APrintServerThatSendsWithoutEndIsLetGo) {
    ASSERT_NE(Norvak::Test::CupsScheduler::started(), nullptr);
    using Pace = Norvak::Sim::EndlessReplyServer::Pace;
    const struct {
        const char* name;
        Pace pace;
        std::uint64_t limit;
        std::chrono::milliseconds wait;
        bool unusable;
        const char* told;
    } cases[] = {
        {"a head without end", Pace::EndlessHead, std::uint64_t(1) << 30, std::chrono::milliseconds(300),
         false, "Print: the printing system did not answer within 300 ms"},
        {"a status line without end", Pace::EndlessStatusLine, std::uint64_t(1) << 30,
         DEFAULT_PRINTER_ANSWER_WAIT, true,
         "Print: the printing system answered with a head line longer than any HTTP head line (before its "
         "status line was whole)"},
        {"a body without end", Pace::Flood, std::uint64_t(64) << 20, DEFAULT_PRINTER_ANSWER_WAIT, true,
         "Print: the printing system answered with something that is not a printer list (HTTP 200 OK, "
         "Content-Type application/octet-stream, more than 16 MiB)"},
        {"a body that trickles on", Pace::Trickle, std::uint64_t(1) << 30, std::chrono::milliseconds(300),
         false, "Print: the printing system did not answer within 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = errorLog().size();
        const Norvak::Test::ScopedPrinterAnswerWait wait(c.wait);
        Norvak::Sim::EndlessReplyServer server(c.pace, c.limit, std::chrono::milliseconds(20));
        ASSERT_TRUE(server.listen());
        const Norvak::Test::ScopedPrintServer elsewhere(server.baseUrl().mid(7).toStdString());
        const PrinterList list = listedAsTheProgramAsks();
        EXPECT_FALSE(list.answered);
        EXPECT_EQ(list.unusable, c.unusable);
        EXPECT_NE(errorLog().find(c.told, logged), std::string::npos) << errorLog().substr(logged);
        EXPECT_LT(server.bodyBytesSent(), c.limit) << "the answer was read to the server's end";
    }
}

// What libcups itself lists (cupsGetDests2, asked on a thread of its own,
// which reads the environment afresh), but for printers it found on the
// network that the scheduler has not set up.
struct LibcupsListing {
    QStringList names;
    QString defaultName;
    QStringList paused;
};

LibcupsListing listedByLibcups() {
    LibcupsListing listing;
    std::thread asker([&listing] {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& dest = dests[i];
            const char* type = cupsGetOption("printer-type", dest.num_options, dest.options);
            if (type && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_DISCOVERED))
                continue;
            const QString name = QString::fromLocal8Bit(dest.name) +
                                 (dest.instance ? "/" + QString::fromLocal8Bit(dest.instance) : QString());
            listing.names << name;
            if (dest.is_default)
                listing.defaultName = name;
            const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
            if (state && std::string(state) == "5")
                listing.paused << name;
        }
        cupsFreeDests(count, dests);
    });
    asker.join();
    return listing;
}

// The list keeps what the user chose on this computer, as the system's
// printing library gives it: the instances and default printer of the
// user's and the system's lpoptions, the default printer that LPDEST or
// PRINTER names (PRINTER=lp names none), the scheduler's default where none
// of these names one, and the paused printers with their instances.
TEST_F(ReportTest, TheListKeepsTheChoicesMadeOnThisComputer) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const Norvak::Test::SavedEnvironment saved({"HOME", "CUPS_SERVERROOT", "LPDEST", "PRINTER"});
    const std::filesystem::path system = dir / "system";
    const std::filesystem::path home = dir / "home";
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(home / ".cups");
    qputenv("CUPS_SERVERROOT", QByteArray::fromStdString(system.string()));
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    // Each asked as the program asks, and as libcups lists it.
    const auto compared = [](const char* what) {
        SCOPED_TRACE(what);
        const PrinterList list = listedAsTheProgramAsks();
        const LibcupsListing listed = listedByLibcups();
        EXPECT_TRUE(list.answered);
        EXPECT_EQ(list.names, listed.names);
        EXPECT_EQ(list.defaultName, listed.defaultName);
        EXPECT_EQ(list.paused, listed.paused);
        return list;
    };
    const struct {
        const char* name;
        std::string systemFile;
        std::string userFile;
        // "VARIABLE=value", blank between two, or nothing.
        std::string environment;
        QString defaultName;
    } cases[] = {
        {"nothing chosen here", "", "", "", CupsScheduler::OFFICE_A4},
        {"the user's default", "", "Default office-mono\n", "", CupsScheduler::OFFICE_MONO},
        {"the system's default", "Default office-letter\n", "", "", CupsScheduler::OFFICE_LETTER},
        {"the user's over the system's", "Default office-letter\n", "Default office-colour\n", "",
         CupsScheduler::OFFICE_COLOUR},
        {"an instance", "", "# a copy\nDest office-a4/draft sides=one-sided\nDefault office-a4/draft\n", "",
         "office-a4/draft"},
        {"LPDEST over the files", "", "Default office-mono\n", "LPDEST=borderless-a4",
         CupsScheduler::BORDERLESS_A4},
        {"LPDEST over PRINTER", "", "", "LPDEST=office-letter PRINTER=office-colour",
         CupsScheduler::OFFICE_LETTER},
        // libcups marks none here: the files' default does not count where
        // the environment names one, and the scheduler's printers have no
        // instances.
        {"LPDEST naming an instance", "", "Dest office-letter/two copies=2\n", "LPDEST=office-letter/two",
         ""},
        {"LPDEST set to nothing", "", "Default office-mono\n", "LPDEST=", ""},
        {"PRINTER", "", "", "PRINTER=office-colour", CupsScheduler::OFFICE_COLOUR},
        {"PRINTER=lp, as login scripts set it", "", "", "PRINTER=lp", CupsScheduler::OFFICE_A4},
        {"a default the scheduler does not have", "", "Dest ghost\nDefault ghost\n", "", ""},
    };
    for (const auto& c : cases) {
        writeBytes((system / "lpoptions").string(), c.systemFile);
        writeBytes((home / ".cups" / "lpoptions").string(), c.userFile);
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        for (const QString& setting : QString::fromStdString(c.environment).split(' ', Qt::SkipEmptyParts)) {
            const qsizetype equals = setting.indexOf('=');
            qputenv(setting.left(equals).toLocal8Bit(), setting.mid(equals + 1).toLocal8Bit());
        }
        const PrinterList list = compared(c.name);
        EXPECT_EQ(list.defaultName, c.defaultName) << c.name;
        EXPECT_FALSE(list.names.contains("ghost")) << c.name;
    }
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    writeBytes((system / "lpoptions").string(), "");
    writeBytes((home / ".cups" / "lpoptions").string(), "Dest office-mono/draft\n");
    const Norvak::Test::ScopedPausedQueue paused(*cups, CupsScheduler::OFFICE_MONO);
    const PrinterList list = compared("a paused printer and its instance");
    EXPECT_EQ(list.paused, (QStringList{"office-mono", "office-mono/draft"}));
}

// Without the system's printing library (here one that cannot be loaded,
// first on the library path) printing cannot be used, which is told apart
// from a system without printers; the error log says why. Asked by a
// process of its own, which finds the library as the program does.
TEST_F(ReportTest, APrintingLibraryThatCannotBeLoadedLeavesPrintingUnusable) {
    using Norvak::Test::CupsScheduler;
    ASSERT_NE(CupsScheduler::started(), nullptr);
    std::filesystem::create_directories(dir / "lib");
    writeBytes(path("lib/libcups.so.2"), "");
    const struct {
        const char* name;
        bool broken;
        std::string report;
    } cases[] = {
        {"the system's library", false, "answered\t1\nunusable\t0\nprinters\t"},
        {"an empty library first on the path", true, "answered\t0\nunusable\t1\nprinters\t-\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / ErrorLog::FILE_NAME);
        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.broken)
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromStdString(path("lib")));
        driver.setProcessEnvironment(environment);
        driver.start(QStringLiteral(ZOLT_PRINTERS_DRIVER), {QString::fromStdString(dir.string())});
        ASSERT_TRUE(driver.waitForFinished(60000)) << driver.errorString().toStdString();
        const std::string out = driver.readAllStandardOutput().toStdString();
        ASSERT_EQ(driver.exitCode(), 0) << out << driver.readAllStandardError().toStdString();
        EXPECT_EQ(out.substr(0, c.report.size()), c.report) << out;
        const bool told = errorLog().find("Print: CUPS cannot be used: ") != std::string::npos &&
                          errorLog().find("file too short") != std::string::npos;
        EXPECT_EQ(told, c.broken) << errorLog();
    }
}

// A paused printer takes a print-out and keeps it.
TEST_F(ReportTest, APausedPrinterHoldsThePrintOut) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    build(3);
    report.prepare();
    const std::size_t before = cups->documents().size();
    {
        const Norvak::Test::ScopedPausedQueue paused(*cups, CupsScheduler::OFFICE_MONO);
        EXPECT_TRUE(printerService().printers().paused.contains(CupsScheduler::OFFICE_MONO));
        EXPECT_EQ(printerService().print(report, CupsScheduler::OFFICE_MONO, 1, 0), PrintAnswer::Held);
    }
    EXPECT_FALSE(cups->jobSince(before).empty());
    EXPECT_TRUE(printerService().printers().paused.isEmpty());
}

// A page with a frame along its content's edge and a filled square of a
// colour of its own, 150 layout pixels a side.
class SquareReport {
public:
    static constexpr double SIDE = 150.0;
    static inline const QColor COLOUR{20, 60, 230};

    SquareReport(ReportForm::Orientation orientation, double marginMm, const QColor& colour = COLOUR) {
        form.setOrientation(orientation);
        form.setMargins(marginMm, marginMm, marginMm, marginMm);
        const QRectF content = form.contentRect();
        form.setMasterCount(1);
        form.detail().setHeight(content.height());
        form.detail().add<RShape>(QRectF(0, 0, content.width(), content.height()), RShape::Kind::Rectangle,
                                  Qt::black);
        form.detail().add<RShape>(QRectF(40, 40, SIDE, SIDE), RShape::Kind::Rectangle, colour, colour);
        form.detail().add<RLabel>(QRectF(40, 200, 300, 20), "Square", testFont());
        form.prepare();
    }
    ReportForm form;
};

// Every report comes out on paper as the printer has it and as the page is
// made: its own orientation, A4 where the printer has A4 and the printer's
// own paper where not, never stretched, and all of it inside what the
// printer can print, at its true size where it fits there.
TEST_F(ReportTest, APrintedPageKeepsItsOrientationAndShapeOnEveryPrinter) {
    Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    using O = ReportForm::Orientation;
    struct Case {
        const char* queue;
        O orientation;
        double marginMm;
        QSizeF paper;   // upright, in points
        QMarginsF edge; // what the printer cannot print on the upright sheet
        bool trueSize;
    };
    const QSizeF a4(595, 842);
    const QSizeF letter(612, 792);
    const QMarginsF office(18, 36, 18, 36);
    const Case cases[] = {
        {Norvak::Test::CupsScheduler::BORDERLESS_A4, O::Portrait, 5, a4, {}, true},
        {Norvak::Test::CupsScheduler::BORDERLESS_A4, O::Landscape, 5, a4, {}, true},
        {Norvak::Test::CupsScheduler::OFFICE_A4, O::Landscape, 12.7, a4, office, true},
        {Norvak::Test::CupsScheduler::OFFICE_A4, O::Portrait, 12.7, a4, office, true},
        {Norvak::Test::CupsScheduler::OFFICE_A4, O::Landscape, 5, a4, office, false},
        {Norvak::Test::CupsScheduler::OFFICE_A4, O::Portrait, 5, a4, office, false},
        {Norvak::Test::CupsScheduler::OFFICE_LETTER, O::Portrait, 12.7, letter, office, false},
        {Norvak::Test::CupsScheduler::OFFICE_LETTER, O::Landscape, 5, letter, office, false},
    };
    constexpr int DPI = 72;
    constexpr double PX = DPI / 72.0; // image pixels a point
    for (const Case& c : cases) {
        const bool landscape = c.orientation == O::Landscape;
        SCOPED_TRACE(std::string(c.queue) + (landscape ? " landscape " : " portrait ") +
                     std::to_string(c.marginMm) + " mm");
        SquareReport page(c.orientation, c.marginMm);
        const std::size_t before = cups->documents().size();
        ASSERT_EQ(printerService().print(page.form, c.queue, 1, 0), PrintAnswer::Printed);
        const auto job = cups->jobSince(before);
        ASSERT_FALSE(job.empty());
        EXPECT_EQ(cups->queueOf(job), c.queue);

        const QSizeF paper = landscape ? c.paper.transposed() : c.paper;
        const QSizeF printedSize = Norvak::Test::pdfPageSize(job);
        EXPECT_NEAR(printedSize.width(), paper.width(), 1.0);
        EXPECT_NEAR(printedSize.height(), paper.height(), 1.0);

        const QImage image = Norvak::Test::pdfPageImage(job, DPI, 1, dir);
        ASSERT_FALSE(image.isNull());
        const QRect square = Norvak::Test::colourBox(image, SquareReport::COLOUR);
        ASSERT_FALSE(square.isEmpty());
        EXPECT_NEAR(double(square.width()) / square.height(), 1.0, 0.02) << "the square is stretched";

        // The frame along the content's edge: inside what the printer can
        // print. On a turned sheet an edge may come from either of two.
        const QRectF ink(inkBoxPoints(image, PX));
        const double sides = landscape ? std::max(c.edge.top(), c.edge.bottom()) : c.edge.left();
        const double ends = landscape ? std::max(c.edge.left(), c.edge.right()) : c.edge.top();
        const QRectF printable = QRectF(QPointF(0, 0), paper).adjusted(sides, ends, -sides, -ends);
        EXPECT_GE(ink.left(), printable.left() - 1.5);
        EXPECT_GE(ink.top(), printable.top() - 1.5);
        EXPECT_LE(ink.right(), printable.right() + 1.5);
        EXPECT_LE(ink.bottom(), printable.bottom() + 1.5);
        // Centred on the sheet, and one factor for the square and the page.
        EXPECT_NEAR(ink.center().x(), paper.width() / 2.0, 2.0);
        EXPECT_NEAR(ink.center().y(), paper.height() / 2.0, 2.0);
        const QSizeF content = page.form.contentRectPoints().size();
        const double scale = ink.width() / content.width();
        EXPECT_NEAR(ink.height() / content.height(), scale, 0.01);
        const double sidePoints = SquareReport::SIDE * 72.0 / REPORT_DPI;
        EXPECT_NEAR(square.width() / PX / sidePoints, scale, 0.02);
        if (c.trueSize) {
            EXPECT_NEAR(scale, 1.0, 0.01) << "the page fits and yet is made smaller";
        } else {
            EXPECT_LT(scale, 0.99);
            // As large as the printable part lets it be: it reaches its edge.
            const double gap = std::min({ink.left() - printable.left(), ink.top() - printable.top(),
                                         printable.right() - ink.right(), printable.bottom() - ink.bottom()});
            EXPECT_LT(gap, 2.0) << "the page is smaller than it needs to be";
        }
    }
}

// Into a target of other proportions than the page's, a page is drawn as
// large as it fits, at one scale for both directions, and centred.
TEST_F(ReportTest, APageIsDrawnAtOneScaleCentredInItsTarget) {
    using O = ReportForm::Orientation;
    const struct {
        O orientation;
        QSize target;
    } cases[] = {{O::Portrait, {1200, 500}},
                 {O::Portrait, {400, 1000}},
                 {O::Landscape, {700, 900}},
                 {O::Landscape, {1500, 400}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.width());
        SquareReport page(c.orientation, 10);
        QImage image(c.target, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page.form.paintPage(painter, 0, QRectF(QPointF(0, 0), QSizeF(c.target)));
        painter.end();
        const QRect square = Norvak::Test::colourBox(image, SquareReport::COLOUR);
        ASSERT_FALSE(square.isEmpty());
        EXPECT_NEAR(double(square.width()) / square.height(), 1.0, 0.03);
        const QSizeF size = page.form.pageSize();
        const double scale = std::min(c.target.width() / size.width(), c.target.height() / size.height());
        const QRect ink = Norvak::Test::inkBox(image);
        EXPECT_NEAR(ink.width(), page.form.contentRect().width() * scale, 2.0);
        EXPECT_NEAR(ink.height(), page.form.contentRect().height() * scale, 2.0);
        EXPECT_NEAR(ink.center().x(), c.target.width() / 2.0, 2.0);
        EXPECT_NEAR(ink.center().y(), c.target.height() / 2.0, 2.0);
    }
}

// A printer chosen by name prints in its own colours, whatever printer is
// the system's default: a colour printer prints a red square red also while
// a black-and-white printer is the default, and a black-and-white one grey.
TEST_F(ReportTest, APrinterChosenByNamePrintsInItsOwnColours) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const struct {
        const char* defaultQueue;
        const char* queue;
        bool colour;
    } cases[] = {{CupsScheduler::OFFICE_MONO, CupsScheduler::OFFICE_COLOUR, true},
                 {CupsScheduler::OFFICE_COLOUR, CupsScheduler::OFFICE_COLOUR, true},
                 {CupsScheduler::OFFICE_COLOUR, CupsScheduler::OFFICE_MONO, false},
                 {CupsScheduler::OFFICE_MONO, CupsScheduler::OFFICE_MONO, false}};
    const QColor red(255, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " with " + c.defaultQueue + " the default");
        const Norvak::Test::ScopedDefaultPrinter chosen(*cups, c.defaultQueue);
        ASSERT_EQ(printerService().printers().defaultName, c.defaultQueue);
        SquareReport page(ReportForm::Orientation::Portrait, 12.7, red);
        const std::size_t before = cups->documents().size();
        ASSERT_EQ(printerService().print(page.form, c.queue, 1, 0), PrintAnswer::Printed);
        const auto job = cups->jobSince(before);
        ASSERT_FALSE(job.empty());
        EXPECT_EQ(cups->queueOf(job), c.queue);
        const QImage sheet = Norvak::Test::pdfPageImage(job, 72, 1, dir);
        ASSERT_FALSE(sheet.isNull());
        int reds = 0;
        int greys = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QRgb p = sheet.pixel(x, y);
                reds += Norvak::Test::nearAny({red})(p) ? 1 : 0;
                // The grey red turns into; the black frame and text stay apart.
                greys +=
                    qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 40 && qRed(p) < 200 ? 1 : 0;
            }
        // The square is 112.5 points a side at its true size.
        const int square = 110 * 110;
        if (c.colour) {
            EXPECT_GT(reds, square) << greys << " grey pixels";
            EXPECT_LT(greys, square / 10);
        } else {
            EXPECT_EQ(reds, 0);
            EXPECT_GT(greys, square);
        }
        if (const char* out = std::getenv("ZOLT_PRINT_PNG"))
            sheet.save(QStringLiteral("%1-%2-%3.png").arg(out, c.queue, c.defaultQueue));
    }
}

// A queue that does not accept jobs: the print is not taken for done, and
// the error log gives the scheduler's reason. Once it takes jobs again, the
// next print is done.
TEST_F(ReportTest, AJobTheQueueRefusesIsNotTakenForPrinted) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    SquareReport page(ReportForm::Orientation::Portrait, 12.7);
    const std::size_t before = cups->documents().size();
    {
        const Norvak::Test::ScopedRefusingQueue refusing(*cups, CupsScheduler::OFFICE_COLOUR);
        EXPECT_EQ(printerService().print(page.form, CupsScheduler::OFFICE_COLOUR, 1, 0),
                  PrintAnswer::NotTaken);
        EXPECT_EQ(cups->documents().size(), before);
        const std::string log = errorLog();
        EXPECT_NE(log.find("Print: the printer \"office-colour\" did not take the print-out"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("not-accepting-jobs"), std::string::npos) << log;
    }
    ASSERT_EQ(printerService().print(page.form, CupsScheduler::OFFICE_COLOUR, 1, 0), PrintAnswer::Printed);
    const auto job = cups->jobSince(before);
    ASSERT_FALSE(job.empty());
    EXPECT_EQ(cups->queueOf(job), CupsScheduler::OFFICE_COLOUR);
}

// A job carries the report's title as the scheduler lists it; a report
// without one, the program's name.
TEST_F(ReportTest, AJobCarriesTheTitleOfWhatItPrints) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const std::pair<QString, std::string> cases[] = {
        {"Monthly report for März 2007", "Monthly report for März 2007"},
        {"", "Norvak Kelvado Zolt"},
        {"  ", "Norvak Kelvado Zolt"}};
    for (const auto& [title, listed] : cases) {
        SCOPED_TRACE(listed);
        SquareReport page(ReportForm::Orientation::Landscape, 12.7);
        page.form.setJobTitle(title);
        const std::size_t before = cups->documents().size();
        ASSERT_EQ(printerService().print(page.form, CupsScheduler::OFFICE_A4, 1, 0), PrintAnswer::Printed);
        const auto job = cups->jobSince(before);
        ASSERT_FALSE(job.empty());
        EXPECT_EQ(cups->titleOf(job), listed);
    }
}

// A print engine that takes every setting but one it is told to refuse, and
// counts what is painted on it: a printer that refuses part of a page
// set-up, as none of the scheduler's queues does.
class RefusingEngine : public QPaintEngine, public QPrintEngine {
public:
    explicit RefusingEngine(std::optional<PrintEnginePropertyKey> refused)
        : QPaintEngine(QPaintEngine::AllFeatures), m_refused(refused) {
        // Unlike the report's page in every respect the set-up touches.
        m_layout =
            QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    }

    bool begin(QPaintDevice*) override {
        ++begun;
        m_state = QPrinter::Active;
        return true;
    }
    bool end() override {
        m_state = QPrinter::Idle;
        return true;
    }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    Type type() const override { return QPaintEngine::User; }

    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override {
        if (key == m_refused)
            return;
        switch (key) {
        case PPK_QPageSize:
            m_layout.setPageSize(value.value<QPageSize>());
            break;
        case PPK_Orientation:
            m_layout.setOrientation(static_cast<QPageLayout::Orientation>(value.toInt()));
            break;
        case PPK_FullPage:
            m_layout.setMode(value.toBool() ? QPageLayout::FullPageMode : QPageLayout::StandardMode);
            break;
        case PPK_QPageLayout:
            m_layout = value.value<QPageLayout>();
            break;
        case PPK_DocumentName:
            title = value.toString();
            break;
        default:
            break;
        }
    }
    QVariant property(PrintEnginePropertyKey key) const override {
        switch (key) {
        case PPK_QPageLayout:
            return QVariant::fromValue(m_layout);
        case PPK_FullPage:
            return m_layout.mode() == QPageLayout::FullPageMode;
        case PPK_Orientation:
            return static_cast<int>(m_layout.orientation());
        case PPK_Resolution:
            return DPI;
        case PPK_DocumentName:
            return title;
        default:
            return {};
        }
    }
    bool newPage() override {
        ++newPages;
        return true;
    }
    bool abort() override { return false; }
    int metric(QPaintDevice::PaintDeviceMetric metric) const override {
        const QRect sheet = m_layout.fullRectPixels(DPI);
        switch (metric) {
        case QPaintDevice::PdmWidth:
            return sheet.width();
        case QPaintDevice::PdmHeight:
            return sheet.height();
        case QPaintDevice::PdmWidthMM:
            return qRound(m_layout.fullRect(QPageLayout::Millimeter).width());
        case QPaintDevice::PdmHeightMM:
            return qRound(m_layout.fullRect(QPageLayout::Millimeter).height());
        case QPaintDevice::PdmDpiX:
        case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX:
        case QPaintDevice::PdmPhysicalDpiY:
            return DPI;
        case QPaintDevice::PdmDepth:
            return 32;
        case QPaintDevice::PdmNumColors:
            return INT_MAX;
        case QPaintDevice::PdmDevicePixelRatio:
            return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    QPrinter::PrinterState printerState() const override { return m_state; }

    static constexpr int DPI = 72;
    int begun = 0;
    int newPages = 0;
    QString title;

private:
    std::optional<PrintEnginePropertyKey> m_refused;
    QPageLayout m_layout;
    QPrinter::PrinterState m_state = QPrinter::Idle;
};

// A printer that prints through an engine of its own (not owned).
class EnginePrinter : public QPrinter {
public:
    explicit EnginePrinter(RefusingEngine& engine) { setEngines(&engine, &engine); }
};

// Each part of the page set-up a printer refuses is told: the print stops
// before a page is painted, with an error-log line naming the set-up. A
// printer that takes it all gets every page.
TEST_F(ReportTest, APageSetUpThePrinterRefusesIsTold) {
    build(100);
    report.setOrientation(ReportForm::Orientation::Landscape);
    report.prepare();
    ASSERT_GE(report.pageCount(), 2);
    const struct {
        const char* name;
        std::optional<QPrintEngine::PrintEnginePropertyKey> refused;
    } cases[] = {{"orientation", QPrintEngine::PPK_Orientation},
                 {"paper", QPrintEngine::PPK_QPageSize},
                 {"whole sheet", QPrintEngine::PPK_FullPage},
                 {"nothing", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = errorLog().size();
        RefusingEngine engine(c.refused);
        EnginePrinter printer(engine);
        const bool printed = printReport(report, printer, 1, 0);
        const std::string log = errorLog().substr(logged);
        if (!c.refused) {
            EXPECT_TRUE(printed);
            EXPECT_EQ(engine.begun, 1);
            EXPECT_EQ(engine.newPages, report.pageCount() - 1);
            EXPECT_EQ(log.find("refused"), std::string::npos) << log;
            continue;
        }
        EXPECT_FALSE(printed);
        EXPECT_EQ(engine.begun, 0) << "a page was painted on a set-up the printer refused";
        EXPECT_NE(log.find("refused the page set-up A4 landscape"), std::string::npos) << log;
    }
}

TEST_F(ReportTest, TheInstalledPrinterServiceIsTheOneInUse) {
    auto mine = std::make_shared<PdfPrinters>(dir, QStringList{"only"});
    auto previous = setPrinterService(mine);
    EXPECT_EQ(printerService().printers().defaultName, "only");
    setPrinterService(previous);
    EXPECT_NE(&printerService(), mine.get());
}

} // namespace
} // namespace Norvak::Platform
