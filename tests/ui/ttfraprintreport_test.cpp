#include "common/combopick.h"
#include "common/cupsprinters.h"
#include "common/eventloop.h"
#include "common/pdfprinters.h"
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "platform/frontprintserver.h"
#include "platform/printercalls.h"
#include "platform/report/printerservice.h"
#include "platform/widgets/shapebutton.h"
#include "sim/webvoserver.h"
#include "ui/reports/tfrmpintuserreport.h"
#include "ui/reports/tfrmprintanalyzegrid.h"
#include "ui/reports/ttfraprintreport.h"
#include "uitestapp.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QPageLayout>
#include <QPixmap>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRect>
#include <QScrollBar>
#include <QStringList>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace Norvak::Training {
namespace {

using SwToolkit::TValueEvent;

std::vector<std::vector<std::string>> gridRows(int count) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < TfrmPrintAnalyzeGrid::COLUMNS; ++c)
            row.push_back("r" + std::to_string(i) + "c" + std::to_string(c));
        rows.push_back(row);
    }
    return rows;
}

void request(PreviewReport* report) {
    TValueEvent<PrintPreviewReport> e(PrintPreviewReport{report});
}

// What the preview tells where the printing system cannot be used: for a
// printer chosen in its list, then for Print on office-letter.
std::vector<std::string> toldUnusableForAPrinterAndAPrint() {
    return {"The printing system cannot be used. The cause is written in the program's error log.",
            "The printing system cannot be used. Nothing was sent to the printer office-letter; the cause "
            "is written in the program's error log."};
}

// The preview over the test scheduler's printers, as the program finds them.
class TTfraPrintReportTest : public Norvak::Test::UiTest {
protected:
    void SetUp() override {
        cups = Norvak::Test::CupsScheduler::started();
        ASSERT_NE(cups, nullptr);
        host.resize(1000, 700);
        frame = new TTfraPrintReport(&host);
        frame->resize(1000, 700);
        host.show();
    }

    // Until the preview has its answer from the printing system.
    void settle() {
        EXPECT_TRUE(Norvak::Test::processUntil([this] { return !frame->waiting(); }))
            << "the preview still waits for the printing system";
    }

    void show(PreviewReport* report) {
        request(report);
        settle();
    }

    // Chooses the printer in the preview's list as a user does: the entry
    // that shows its name.
    void choose(const QString& printer) {
        const int row = frame->cmbPrinter()->findText(printer);
        ASSERT_GE(row, 0) << printer.toStdString() << " is not listed";
        Norvak::Test::pickWithMouse(frame->cmbPrinter(), row);
        settle();
    }

    // A one-page grid in the preview, on that printer.
    void previewGridOn(const QString& printer) {
        grid.SetData(gridRows(2));
        show(&grid.QRep());
        choose(printer);
        ASSERT_EQ(frame->cmbPrinter()->currentText(), printer);
    }

    // Clicks Print and answers the document the scheduler keeps of the job,
    // which went to `queue`; empty, with a failure, when no job came.
    std::filesystem::path printedOn(const QString& queue) {
        const std::size_t before = cups->documents().size();
        frame->btnPrint()->click();
        settle();
        const std::filesystem::path pdf = cups->jobSince(before);
        EXPECT_FALSE(pdf.empty()) << "no job reached the scheduler";
        if (!pdf.empty()) {
            EXPECT_EQ(cups->queueOf(pdf), queue.toStdString());
        }
        return pdf;
    }

    // The printers the preview's list offers, in its order.
    QStringList listed() const {
        QStringList names;
        for (int i = 0; i < frame->cmbPrinter()->count(); ++i)
            names << frame->cmbPrinter()->itemText(i);
        return names;
    }

    // The preview told once that `gone` is no longer there, lists it no
    // more, and shows the pages on `chosen`, chosen in the list.
    void expectToldGoneAndOn(const Norvak::Test::FakePresenter& popups, const QString& gone,
                             const QString& chosen) const {
        EXPECT_EQ(popups.shown, (std::vector<std::string>{"The printer " + gone.toStdString() +
                                                          " is no longer there. Choose another printer."}));
        EXPECT_FALSE(listed().contains(gone));
        EXPECT_EQ(frame->cmbPrinter()->currentText(), chosen);
        // The preview shows the pages as the printer now chosen gets them.
        EXPECT_EQ(frame->previewPrinter()->printerName(), chosen);
    }

    Norvak::Test::TempFolder folder;
    Norvak::Test::CupsScheduler* cups = nullptr;
    QWidget host;
    TTfraPrintReport* frame = nullptr;
    TfrmPrintAnalyzeGrid grid;
};

TEST_F(TTfraPrintReportTest, PagesArePreparedAfterThePublisherReturnsAndPagedThrough) {
    grid.SetData(gridRows(90));
    request(&grid.QRep());
    // Nothing is prepared while the request is being published.
    EXPECT_TRUE(grid.QRep().pages().empty());
    EXPECT_EQ(frame->report(), &grid.QRep());
    settle();
    ASSERT_EQ(grid.QRep().pageCount(), 3);
    EXPECT_EQ(frame->pageCount(), 3);
    EXPECT_EQ(frame->preview()->pageCount(), 3);
    EXPECT_EQ(frame->preview()->viewMode(), QPrintPreviewWidget::SinglePageView);
    EXPECT_FALSE(frame->pnlPageControls()->isHidden());
    EXPECT_EQ(frame->lblPageCounter()->text(), "1 / 3");
    EXPECT_TRUE(frame->btnLeft()->isHidden());
    EXPECT_FALSE(frame->btnRight()->isHidden());
    if (const char* out = std::getenv("ZOLT_PREVIEW_PNG"))
        frame->grab().save(out);

    frame->btnRight()->click();
    EXPECT_EQ(frame->currentPage(), 2);
    EXPECT_EQ(frame->lblPageCounter()->text(), "2 / 3");
    EXPECT_FALSE(frame->btnLeft()->isHidden());
    EXPECT_FALSE(frame->btnRight()->isHidden());
    frame->btnRight()->click();
    frame->btnRightClick(); // past the last page: stays
    EXPECT_EQ(frame->currentPage(), 3);
    EXPECT_EQ(frame->lblPageCounter()->text(), "3 / 3");
    EXPECT_FALSE(frame->btnLeft()->isHidden());
    EXPECT_TRUE(frame->btnRight()->isHidden());
    frame->btnLeft()->click();
    frame->btnLeft()->click();
    EXPECT_EQ(frame->lblPageCounter()->text(), "1 / 3");
    EXPECT_TRUE(frame->btnLeft()->isHidden());
}

TEST_F(TTfraPrintReportTest, AOnePageReportHidesThePageControls) {
    grid.SetData(gridRows(2));
    show(&grid.QRep());
    EXPECT_EQ(frame->pageCount(), 1);
    EXPECT_TRUE(frame->pnlPageControls()->isHidden());
}

TEST_F(TTfraPrintReportTest, ACloseRequestCancelsAQueuedShowAndHidesTheHost) {
    grid.SetData(gridRows(5));
    request(&grid.QRep());
    request(nullptr);
    Norvak::Test::processFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(frame->waiting());
    EXPECT_TRUE(grid.QRep().pages().empty());
    EXPECT_EQ(frame->pageCount(), 0);
    EXPECT_TRUE(host.isHidden());
    // The report is kept: a later close hides the panel again.
    host.show();
    request(nullptr);
    EXPECT_TRUE(host.isHidden());
}

TEST_F(TTfraPrintReportTest, ACloseRequestBeforeAnyReportChangesNothing) {
    request(nullptr);
    Norvak::Test::processFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(host.isHidden());
    EXPECT_EQ(frame->report(), nullptr);
}

TEST_F(TTfraPrintReportTest, TheCloseButtonHidesTheHost) {
    grid.SetData(gridRows(5));
    show(&grid.QRep());
    frame->btnClose()->click();
    EXPECT_TRUE(host.isHidden());
    EXPECT_EQ(frame->pageCount(), 0);
}

TEST_F(TTfraPrintReportTest, PrintSendsEveryPageToTheChosenPrinterAndTheChoiceHolds) {
    using Norvak::Test::CupsScheduler;
    grid.SetData(gridRows(90), "Log Analyze");
    show(&grid.QRep());
    EXPECT_EQ(listed(), Platform::printerService().printers().names);
    EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_A4); // the default
    choose(CupsScheduler::OFFICE_LETTER);
    const auto pdf = printedOn(CupsScheduler::OFFICE_LETTER);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(cups->titleOf(pdf), "Log Analyze");
    EXPECT_EQ(Norvak::Test::pdfPageCount(pdf), 3);
    const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf);
    EXPECT_EQ(text.count("NORVAK KELVADO ZOLT"), 3);
    EXPECT_EQ(text.count("HR above"), 6);
    EXPECT_TRUE(text.contains("r0c0"));
    EXPECT_TRUE(text.contains("r89c13"));
    EXPECT_TRUE(text.contains("Page: 3"));

    // The next preview keeps the choice; the system default stays.
    show(&grid.QRep());
    EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_LETTER);
    EXPECT_EQ(Platform::printerService().printers().defaultName, CupsScheduler::OFFICE_A4);
}

// A print that cannot be sent is told, with the printer's name.
TEST_F(TTfraPrintReportTest, APrintThatFailsIsTold) {
    // A printer whose output folder is not there: nothing can be written.
    auto broken = std::make_shared<Norvak::Test::PdfPrinters>(folder.path() / "gone", QStringList{"pdf"});
    const auto previous = Platform::setPrinterService(broken);
    Norvak::Test::FakePresenter popups;
    grid.SetData(gridRows(2));
    show(&grid.QRep());
    frame->btnPrint()->click();
    settle();
    EXPECT_EQ(broken->jobs(), 1);
    EXPECT_EQ(popups.shown,
              (std::vector<std::string>{"The print-out could not be sent to the printer pdf."}));
    Platform::setPrinterService(previous);
}

// A queue that does not take jobs: Print tells that the print-out could not
// be sent, and the error log says why.
TEST_F(TTfraPrintReportTest, APrintOutTheQueueRefusesIsTold) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    const std::size_t before = cups->documents().size();
    {
        const Norvak::Test::ScopedRefusingQueue refusing(*cups, CupsScheduler::OFFICE_LETTER);
        frame->btnPrint()->click();
        settle();
    }
    EXPECT_EQ(cups->documents().size(), before);
    EXPECT_EQ(popups.shown,
              (std::vector<std::string>{"The print-out could not be sent to the printer office-letter."}));
    const std::string log = folder.errorLog();
    EXPECT_NE(log.find("Print: the printer \"office-letter\" did not take the print-out"), std::string::npos)
        << log;
    EXPECT_NE(log.find("not accepting jobs"), std::string::npos) << log;
}

// A printer removed while the preview is open: Print sends the pages to no
// other printer in its place, says that the printer is gone, and the list
// shows the printers there are, the default chosen; Print then prints there.
TEST_F(TTfraPrintReportTest, APrinterRemovedWhileThePreviewIsOpenIsToldAndNoOtherPrints) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    Norvak::Test::ScopedRemovedQueue letter(*cups, CupsScheduler::OFFICE_LETTER);
    ASSERT_TRUE(letter.remove());
    // The scheduler drops the jobs of a queue it removes: counted from here.
    const std::size_t before = cups->documents().size();
    frame->btnPrint()->click();
    settle();
    EXPECT_EQ(cups->documents().size(), before) << "the pages went to another printer";
    expectToldGoneAndOn(popups, CupsScheduler::OFFICE_LETTER, CupsScheduler::OFFICE_A4);
    if (const char* out = std::getenv("ZOLT_PREVIEW_PNG"))
        frame->grab().save(QStringLiteral("%1-gone.png").arg(out));

    EXPECT_FALSE(printedOn(CupsScheduler::OFFICE_A4).empty());
    EXPECT_EQ(popups.shown.size(), 1u);
}

// A printer removed after the list was filled and then chosen there: the
// printer chosen before stays, and the list no longer offers the gone one.
TEST_F(TTfraPrintReportTest, ChoosingAPrinterRemovedMeanwhileKeepsTheOneBefore) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::BORDERLESS_A4);
    Norvak::Test::ScopedRemovedQueue letter(*cups, CupsScheduler::OFFICE_LETTER);
    ASSERT_TRUE(letter.remove());
    choose(CupsScheduler::OFFICE_LETTER);
    expectToldGoneAndOn(popups, CupsScheduler::OFFICE_LETTER, CupsScheduler::BORDERLESS_A4);
}

// A printing system that stops answering while the preview is open: asking
// for another printer and printing are told as such once the short wait of
// the test is over, while the window's loop goes on turning; the list keeps
// its printers and the one chosen. Once it answers again, Print prints
// without a word, and the print-out given up never comes.
TEST_F(TTfraPrintReportTest, APrintingSystemThatStopsAnsweringIsToldWhileTheWindowGoesOn) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    const QStringList before = listed();
    const std::size_t jobs = cups->documents().size();
    Norvak::Test::LoopTurns turns;
    {
        const Norvak::Test::ScopedPrinterAnswerWait wait(std::chrono::milliseconds(500));
        const Norvak::Test::ScopedFrozenScheduler frozen(*cups);
        Norvak::Test::pickWithMouse(frame->cmbPrinter(),
                                    frame->cmbPrinter()->findText(CupsScheduler::BORDERLESS_A4));
        const int afterPick = turns.count();
        settle();
        EXPECT_GE(turns.count() - afterPick, 5)
            << "the window's loop stood still while it asked for a printer";
        EXPECT_EQ(popups.shown,
                  (std::vector<std::string>{"The printing system does not answer. Try again later."}));
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_LETTER);
        EXPECT_EQ(frame->previewPrinter()->printerName(), CupsScheduler::OFFICE_LETTER);

        frame->btnPrint()->click();
        const int afterClick = turns.count();
        // The print-out is on its way: the preview says so, and Print cannot
        // be pressed again meanwhile.
        EXPECT_EQ(frame->lblStatus()->text(), "Sending the print-out to the printer office-letter...");
        EXPECT_FALSE(frame->btnPrint()->isEnabled());
        if (const char* out = std::getenv("ZOLT_PREVIEW_PNG"))
            frame->grab().save(QStringLiteral("%1-sending.png").arg(out));
        settle();
        EXPECT_GE(turns.count() - afterClick, 5)
            << "the window's loop stood still while the print-out waited";
        EXPECT_FALSE(frozen.resumedEarly()) << "told only once the scheduler answered again";
    }
    ASSERT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(popups.shown[1], "The printing system does not answer. Nothing was sent to the printer "
                               "office-letter; try again later.");
    EXPECT_NE(folder.errorLog().find("Print: the printing system did not answer within 500 ms"),
              std::string::npos)
        << folder.errorLog();
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_LETTER);
    EXPECT_TRUE(frame->btnPrint()->isEnabled());
    EXPECT_TRUE(frame->lblStatus()->text().isEmpty());

    popups.shown.clear();
    EXPECT_FALSE(printedOn(CupsScheduler::OFFICE_LETTER).empty());
    EXPECT_TRUE(popups.shown.empty()) << popups.shown.front();
    // Some time for a print-out given up to come, if it would.
    Norvak::Test::processFor(std::chrono::milliseconds(500));
    EXPECT_EQ(cups->documents().size(), jobs + 1);
}

// A print server that answers with an error (no scheduler there) while the
// preview is open: asking for another printer and printing tell that the
// printing system cannot be used, the list keeps its printers, and nothing
// is printed; once the scheduler is back, Print prints without a word.
TEST_F(TTfraPrintReportTest, APrintServerThatAnswersWithAnErrorIsToldAsUnusable) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    const QStringList before = listed();
    const std::size_t jobs = cups->documents().size();
    {
        Norvak::Sim::WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setReply(404, "");
        const Norvak::Test::ScopedPrintServer elsewhere("127.0.0.1:" + std::to_string(server.port()));
        Norvak::Test::pickWithMouse(frame->cmbPrinter(),
                                    frame->cmbPrinter()->findText(CupsScheduler::BORDERLESS_A4));
        settle();
        frame->btnPrint()->click();
        settle();
        EXPECT_FALSE(server.requests().empty()) << "the print server was not asked";
    }
    EXPECT_EQ(popups.shown, toldUnusableForAPrinterAndAPrint());
    EXPECT_NE(
        folder.errorLog().find("Print: the printing system answered with an error: Not Found (HTTP 404"),
        std::string::npos)
        << folder.errorLog();
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_LETTER);
    EXPECT_EQ(cups->documents().size(), jobs);
    popups.shown.clear();
    EXPECT_FALSE(printedOn(CupsScheduler::OFFICE_LETTER).empty());
    EXPECT_TRUE(popups.shown.empty()) << popups.shown.front();
}

// A print server that answers the list of printers as the scheduler does and
// turns into a redirector once the list is in, as a print server set up
// wrongly may for a printer's own questions: choosing another printer in the
// preview, and the preview's Print, say at once that the printing system
// cannot be used, where the printing library would send its request again
// for as long as the program runs. The list and the pages stay, nothing is
// printed, and the server is asked nothing after its answers.
TEST_F(TTfraPrintReportTest, APrintServerThatTurnsOnceItsListIsInIsToldAsUnusableAndAskedNoMore) {
    using Norvak::Test::CupsScheduler;
    using Norvak::Test::FrontAnswer;
    using Norvak::Test::FrontPrintServer;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    const QStringList before = listed();
    const std::size_t jobs = cups->documents().size();
    // The requests of one list, as the program asks it.
    int listRequests = 0;
    {
        FrontPrintServer counting(cups->socketPath());
        ASSERT_TRUE(counting.listen());
        const Norvak::Test::ScopedPrintServer there(counting.address());
        ASSERT_TRUE(Norvak::Test::listedAsTheProgramAsks().answered);
        listRequests = counting.requests();
    }
    std::atomic<int> listFrom = 0;
    FrontPrintServer turning(cups->socketPath(), [&listFrom,
                                                  listRequests](const Norvak::Test::PrintRequestHead& h) {
        if (h.number - listFrom < listRequests)
            return FrontAnswer::fromScheduler();
        return FrontAnswer::scripted("HTTP/1.1 301 Moved Permanently\r\nLocation: https://print.example/\r\n"
                                     "Connection: close\r\nContent-Length: 0\r\n\r\n");
    });
    ASSERT_TRUE(turning.listen());
    {
        const Norvak::Test::ScopedPrintServer there(turning.address());
        Norvak::Test::pickWithMouse(frame->cmbPrinter(),
                                    frame->cmbPrinter()->findText(CupsScheduler::BORDERLESS_A4));
        settle();
        int asked = turning.requests();
        EXPECT_GT(asked, listRequests) << "the printer chosen was not asked for";
        Norvak::Test::processFor(std::chrono::milliseconds(500));
        EXPECT_EQ(turning.requests(), asked) << "the print server was asked again after its answer";
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_LETTER);
        EXPECT_EQ(frame->previewPrinter()->printerName(), CupsScheduler::OFFICE_LETTER);
        listFrom = turning.requests();
        frame->btnPrint()->click();
        settle();
        asked = turning.requests();
        EXPECT_GT(asked, listFrom + listRequests) << "the printer printed on was not asked for";
        Norvak::Test::processFor(std::chrono::milliseconds(500));
        EXPECT_EQ(turning.requests(), asked) << "the print server was asked again after the print's answer";
    }
    EXPECT_EQ(popups.shown, toldUnusableForAPrinterAndAPrint());
    EXPECT_NE(folder.errorLog().find(
                  "Print: the printing system answered with something that is not the attributes "
                  "of the printer \"borderless-a4\" (POST /: HTTP 301 Moved Permanently"),
              std::string::npos)
        << folder.errorLog();
    EXPECT_EQ(cups->documents().size(), jobs);
    popups.shown.clear();
    EXPECT_FALSE(printedOn(CupsScheduler::OFFICE_LETTER).empty());
    EXPECT_TRUE(popups.shown.empty()) << popups.shown.front();
}

// A printing system that is not running at all: Print tells so at once and
// the list keeps its printers. Once it runs again, Print prints without a
// word.
TEST_F(TTfraPrintReportTest, APrintingSystemThatIsNotRunningIsToldAndPrintWorksOnceItIsBack) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    const QStringList before = listed();
    {
        const Norvak::Test::ScopedKilledScheduler killed(*cups);
        frame->btnPrint()->click();
        settle();
        EXPECT_EQ(popups.shown,
                  (std::vector<std::string>{"The printing system does not answer. Nothing was "
                                            "sent to the printer office-letter; try again later."}));
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_LETTER);
        EXPECT_NE(folder.errorLog().find("Print: the printing system cannot be reached"), std::string::npos)
            << folder.errorLog();
    }
    popups.shown.clear();
    EXPECT_FALSE(printedOn(CupsScheduler::OFFICE_LETTER).empty());
    EXPECT_TRUE(popups.shown.empty()) << popups.shown.front();
}

// The preview may go while a print-out waits for a printing system that
// does not answer: the print-out left behind frees what it holds and sends
// nothing, also once the printing system answers again.
TEST_F(TTfraPrintReportTest, APrintOutLeftBehindByThePreviewSendsNothing) {
    using Norvak::Test::CupsScheduler;
    previewGridOn(CupsScheduler::OFFICE_A4);
    const std::size_t before = cups->documents().size();
    {
        const Norvak::Test::ScopedFrozenScheduler frozen(*cups);
        frame->btnPrint()->click();
        ASSERT_TRUE(frame->waiting());
        Norvak::Test::processFor(std::chrono::milliseconds(200));
        delete frame;
        frame = nullptr;
    }
    // Time for a print-out to come, if one would.
    Norvak::Test::processFor(std::chrono::seconds(1));
    EXPECT_EQ(cups->documents().size(), before);
}

// A person's clicks on a widget, as the window system brings them: stamped
// with the times the person pressed and let go, handled by Qt as it handles
// the window system's events (a second press soon after the first is a
// double click there), with the event loop turning in between for at least
// as long as the person took.
class PersonsMouse {
public:
    explicit PersonsMouse(QWidget* target) : m_target(target) { m_since.start(); }
    ~PersonsMouse() { QTest::lastMouseTimestamp = m_time + QTest::mouseDoubleClickInterval; }
    PersonsMouse(const PersonsMouse&) = delete;
    PersonsMouse& operator=(const PersonsMouse&) = delete;

    // Presses `afterMs` after the last press or release, and lets go
    // `heldMs` later.
    void click(int afterMs, int heldMs) {
        send(QEvent::MouseButtonPress, Qt::LeftButton, afterMs);
        send(QEvent::MouseButtonRelease, Qt::NoButton, heldMs);
    }

private:
    void send(QEvent::Type type, Qt::MouseButtons held, int afterMs) {
        Norvak::Test::processUntil([this, afterMs] { return m_since.elapsed() >= afterMs; });
        m_time += afterMs;
        m_since.restart();
        QWindow* window = m_target->window()->windowHandle();
        const QPoint centre = m_target->rect().center();
        qt_handleMouseEvent(window, m_target->mapTo(m_target->window(), centre),
                            m_target->mapToGlobal(centre), held, Qt::LeftButton, type, Qt::NoModifier,
                            m_time);
        QCoreApplication::processEvents();
    }

    QWidget* m_target;
    // After every event the test process sent before.
    int m_time = QTest::lastMouseTimestamp + QTest::mouseDoubleClickInterval;
    QElapsedTimer m_since;
};

// A double click on Print sends one print-out, however fast the first went
// out: a press within the double-click time of the one that printed is the
// second click of a double click. A press later than that prints again.
TEST_F(TTfraPrintReportTest, ADoubleClickOnPrintSendsOnePrintOutAndALaterPressAnother) {
    using Norvak::Test::CupsScheduler;
    using namespace std::chrono_literals;
    previewGridOn(CupsScheduler::OFFICE_A4);
    ASSERT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 400);
    constexpr int HELD_MS = 60;
    const struct {
        int apartMs; // from press to press
        std::size_t jobs;
    } cases[] = {{150, 1}, {250, 1}, {380, 1}, {1500, 2}};
    PersonsMouse mouse(frame->btnPrint());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.apartMs) + " ms apart");
        const std::size_t before = cups->documents().size();
        // Well after the last round's presses.
        mouse.click(500, HELD_MS);
        settle();
        // The first print-out went out, and Print may be pressed again,
        // before the second press comes.
        ASSERT_EQ(cups->documents().size(), before + 1);
        ASSERT_TRUE(frame->btnPrint()->isEnabled());
        mouse.click(c.apartMs - HELD_MS, HELD_MS);
        Norvak::Test::processFor(100ms);
        settle();
        EXPECT_EQ(cups->documents().size(), before + c.jobs);
        EXPECT_TRUE(frame->btnPrint()->isEnabled());
    }
}

// A paused printer takes the print-out and keeps it: the user is told that
// it waits there.
TEST_F(TTfraPrintReportTest, APrintOutForAPausedPrinterIsToldToWaitThere) {
    using Norvak::Test::CupsScheduler;
    Norvak::Test::FakePresenter popups;
    previewGridOn(CupsScheduler::OFFICE_LETTER);
    {
        const Norvak::Test::ScopedPausedQueue paused(*cups, CupsScheduler::OFFICE_LETTER);
        EXPECT_FALSE(printedOn(CupsScheduler::OFFICE_LETTER).empty());
    }
    EXPECT_EQ(popups.shown,
              (std::vector<std::string>{"The printer office-letter is paused. The print-out waits "
                                        "there until the printer is resumed."}));
}

// Where the sheets of paper lie in the preview's view, in the view's
// pixels, the first page first. Each page is drawn with a margin for its
// shadow around the sheet, which stands at the page's place.
std::vector<QRectF> pagesInView(const QGraphicsView& view) {
    std::vector<QRectF> pages;
    for (const QGraphicsItem* item : view.items()) {
        const QRectF drawn = item->sceneBoundingRect();
        const QPointF margin = item->pos() - drawn.topLeft();
        const QRectF sheet = drawn.adjusted(margin.x(), margin.y(), -margin.x(), -margin.y());
        pages.push_back(view.viewportTransform().mapRect(sheet));
    }
    std::sort(pages.begin(), pages.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    return pages;
}

// The preview shows a landscape page as wide as its view lets it be, from
// the frame's least size to the program's window on a small screen: no part
// of it needs a scroll to the side, also after a resize. A view wider than
// the page as printed shows it at that size.
TEST_F(TTfraPrintReportTest, ThePageFitsTheWidthOfTheView) {
    grid.SetData(gridRows(90));
    struct Case {
        QSize size;
        bool printedSize;
    };
    const Case cases[] = {
        {{1100, 640}, false}, // about the main window's view on a 1366 x 768 screen
        {{900, 500}, false},  // the frame's least
        {{1800, 1000}, true},
        {{1000, 700}, false},
    };
    QGraphicsView* view = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        host.resize(c.size);
        frame->resize(c.size);
        // The first size is the one the preview starts at, the others resize it.
        if (!view) {
            show(&grid.QRep());
            ASSERT_NE(frame->preview(), nullptr);
            view = frame->preview()->findChild<QGraphicsView*>();
            ASSERT_NE(view, nullptr);
        }
        QCoreApplication::processEvents();
        const std::vector<QRectF> pages = pagesInView(*view);
        ASSERT_EQ(pages.size(), 3u);
        const QRectF& page = pages.front();
        const QRect room = view->viewport()->rect();
        // The page shown stays the first, in view from its top.
        EXPECT_EQ(frame->preview()->currentPage(), 1);
        EXPECT_GE(page.top(), 0.0);
        EXPECT_LT(page.top(), room.height() / 4);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the page needs a scroll to the side";
        // Within the part of a pixel the view rounds its scroll position to.
        EXPECT_GT(page.left(), -1.0);
        EXPECT_LT(page.right(), room.width() + 1.0);
        if (c.printedSize) {
            EXPECT_DOUBLE_EQ(frame->preview()->zoomFactor(), 1.0);
            EXPECT_LT(page.width(), room.width() - 100);
        } else {
            EXPECT_LT(frame->preview()->zoomFactor(), 1.0);
            // The sheet and the margins of its shadow fill the width.
            EXPECT_GE(page.width(), room.width() * 0.85) << "the page is not as wide as the view";
        }
        if (const char* out = std::getenv("ZOLT_PREVIEW_PNG"))
            frame->grab().save(QStringLiteral("%1-%2.png").arg(out).arg(c.size.width()));
    }
    // Paging keeps the fit.
    frame->btnRight()->click();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

// The monthly report with an activities pie of red and green slices.
void fillReport(TfrmPintUserReport& form) {
    const PrintSeries te{{1800, 0, 3600, 0, 0},
                         {1, 2, 3, 4, 5},
                         {"1  logs", "", "2  logs", "", ""},
                         {15850956, 14592896, 13732173, 12474112, 6579455}};
    const PrintSeries zones{{0, 1, 2, 3, 4},
                            {600, 3600, 7200, 1800, 900},
                            {"HR Below", "Zone 1", "Zone 2", "Zone 3", "HR Above"},
                            {0x00BE5700, 0x0072DC9A, 0x0034A94E, 0x00096309, 0x000000CC}};
    const PrintSeries activities{{0, 1}, {300, 120}, {"Running", "Cycling"}, {0x000000FF, 0x0000FF00}};
    form.SetData("Monthly report for March 2007", te, zones, activities, {{0, "3"}, {7, "km"}});
}

// What the preview shows of its page: the sheet's proportions (wide against
// high) and the pie's, in the view's pixels.
struct ShownPage {
    double sheet = 0.0;
    double pie = 0.0;
};

// The preview draws the page as the printer chosen in its list gets it: the
// paper that printer takes, turned as the page is made, and the page on it
// never stretched, so the pie stays round. Another printer chosen in the
// list: the preview follows it.
TEST_F(TTfraPrintReportTest, ThePreviewShowsThePageAsTheChosenPrinterGetsIt) {
    using Norvak::Test::CupsScheduler;
    TfrmPintUserReport report;
    fillReport(report);
    host.resize(1200, 700);
    frame->resize(1200, 700);
    show(&report.QRep());
    // The view of the preview that shows the pages now: another printer
    // gets a preview of its own.
    const auto view = [this] {
        QGraphicsView* found = frame->preview() ? frame->preview()->findChild<QGraphicsView*>() : nullptr;
        EXPECT_NE(found, nullptr);
        return found;
    };
    ASSERT_NE(view(), nullptr);
    const auto shown = [&] {
        QCoreApplication::processEvents();
        ShownPage page;
        const std::vector<QRectF> sheets = pagesInView(*view());
        EXPECT_EQ(sheets.size(), 1u);
        if (sheets.empty())
            return page;
        page.sheet = sheets.front().width() / sheets.front().height();
        const QImage seen = view()->viewport()->grab().toImage();
        const QRect pie =
            Norvak::Test::largestPatch(seen, Norvak::Test::nearAny({QColor(255, 0, 0), QColor(0, 255, 0)}));
        EXPECT_GT(pie.width(), 40) << "no pie in the preview";
        page.pie = pie.height() > 0 ? double(pie.width()) / pie.height() : 0.0;
        return page;
    };
    EXPECT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_A4);
    EXPECT_EQ(frame->pageCount(), 1);
    const ShownPage onA4 = shown();
    EXPECT_NEAR(onA4.sheet, 842.0 / 595.0, 0.015) << "not A4 turned";
    EXPECT_NEAR(onA4.pie, 1.0, 0.04) << "the pie is not round";
    EXPECT_EQ(frame->previewPrinter()->pageLayout().orientation(), QPageLayout::Landscape);
    if (const char* out = std::getenv("ZOLT_PREVIEW_PNG"))
        frame->grab().save(QStringLiteral("%1-a4.png").arg(out));

    choose(CupsScheduler::OFFICE_LETTER);
    const ShownPage onLetter = shown();
    EXPECT_NEAR(onLetter.sheet, 792.0 / 612.0, 0.015) << "not US Letter turned";
    EXPECT_NEAR(onLetter.pie, 1.0, 0.04) << "the pie is not round";
    EXPECT_EQ(frame->pageCount(), 1);
    EXPECT_EQ(frame->lblPageCounter()->text(), "1 / 1");
    if (const char* out = std::getenv("ZOLT_PREVIEW_PNG"))
        frame->grab().save(QStringLiteral("%1-letter.png").arg(out));

    // A multi-page report keeps its page count and the page shown.
    grid.SetData(gridRows(90));
    show(&grid.QRep());
    frame->btnRight()->click();
    ASSERT_EQ(frame->currentPage(), 2);
    choose(CupsScheduler::BORDERLESS_A4);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->preview()->pageCount(), 3);
    EXPECT_EQ(frame->currentPage(), 2);
    EXPECT_EQ(frame->lblPageCounter()->text(), "2 / 3");
    ASSERT_NE(view(), nullptr);
    const std::vector<QRectF> sheets = pagesInView(*view());
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_NEAR(sheets.front().width() / sheets.front().height(), 842.0 / 595.0, 0.015);
}

// A colour printer chosen in the list prints in colour while a
// black-and-white printer is the system's default: the pie's red slice
// comes out red, as the preview shows it.
TEST_F(TTfraPrintReportTest, AColourPrinterChosenInTheListPrintsInColour) {
    using Norvak::Test::CupsScheduler;
    const Norvak::Test::ScopedDefaultPrinter mono(*cups, CupsScheduler::OFFICE_MONO);
    TfrmPintUserReport report;
    fillReport(report);
    show(&report.QRep());
    ASSERT_EQ(frame->cmbPrinter()->currentText(), CupsScheduler::OFFICE_MONO);
    choose(CupsScheduler::OFFICE_COLOUR);
    const auto pdf = printedOn(CupsScheduler::OFFICE_COLOUR);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(cups->titleOf(pdf), "Monthly report for March 2007");
    const QImage sheet = Norvak::Test::pdfPageImage(pdf, 72, 1, folder.path());
    ASSERT_FALSE(sheet.isNull());
    if (const char* out = std::getenv("ZOLT_PRINT_PNG"))
        sheet.save(out);
    const QRect red = Norvak::Test::largestPatch(sheet, Norvak::Test::nearAny({QColor(255, 0, 0)}));
    EXPECT_GT(red.width(), 40) << "no red slice on the page";
}

// The printer list and the buttons keep their places whether the page
// buttons show or not, and whichever of them shows.
TEST_F(TTfraPrintReportTest, ThePrinterListStaysInPlaceAsThePageButtonsComeAndGo) {
    struct Places {
        QRect list, print, close, counter;
        bool operator==(const Places&) const = default;
    };
    const auto places = [this] {
        const auto in = [this](const QWidget* w) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); };
        return Places{in(frame->cmbPrinter()), in(frame->btnPrint()), in(frame->btnClose()),
                      in(frame->lblPageCounter())};
    };
    const auto print = [](const Places& p) {
        return "list " + std::to_string(p.list.x()) + "+" + std::to_string(p.list.width()) + ", print " +
               std::to_string(p.print.x()) + ", close " + std::to_string(p.close.x()) + ", counter " +
               std::to_string(p.counter.x());
    };
    const char* out = std::getenv("ZOLT_PREVIEW_PNG");
    grid.SetData(gridRows(2));
    show(&grid.QRep());
    ASSERT_TRUE(frame->pnlPageControls()->isHidden());
    const Places onePage = places();
    if (out)
        frame->grab().save(QStringLiteral("%1-one.png").arg(out));
    grid.SetData(gridRows(90));
    show(&grid.QRep());
    ASSERT_EQ(frame->pageCount(), 3);
    const QRect counter = places().counter;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(frame->currentPage(), page);
        const Places now = places();
        EXPECT_EQ(now.list, onePage.list) << print(now) << " against " << print(onePage);
        EXPECT_EQ(now.print, onePage.print) << print(now) << " against " << print(onePage);
        EXPECT_EQ(now.close, onePage.close) << print(now) << " against " << print(onePage);
        EXPECT_EQ(now.counter, counter) << print(now);
        if (out)
            frame->grab().save(QStringLiteral("%1-page%2.png").arg(out).arg(page));
        frame->btnRightClick();
    }
    // Every control lies wholly on the panel.
    for (QWidget* control : std::initializer_list<QWidget*>{frame->cmbPrinter(), frame->btnPrint(),
                                                            frame->btnClose(), frame->pnlPageControls()})
        EXPECT_TRUE(frame->pnlButtons()->rect().contains(
            QRect(control->mapTo(frame->pnlButtons(), QPoint(0, 0)), control->size())))
            << control->objectName().toStdString();
}

TEST_F(TTfraPrintReportTest, TheButtonPanelIsCentred) {
    frame->resize(1200, 600);
    EXPECT_EQ(frame->pnlButtons()->x(), (1200 - frame->pnlButtons()->width()) / 2);
    EXPECT_EQ(frame->pnlButtons()->geometry().bottom(), 599);
}

} // namespace
} // namespace Norvak::Training
