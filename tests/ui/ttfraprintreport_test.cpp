#include "common/pdfprinters.h"
#include "common/tempfolder.h"
#include "platform/widgets/shapebutton.h"
#include "ui/reports/tfrmprintanalyzegrid.h"
#include "ui/reports/ttfraprintreport.h"
#include "uitestapp.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QPixmap>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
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

class TTfraPrintReportTest : public Norvak::Test::UiTest {
protected:
    void SetUp() override {
        printers = std::make_shared<Norvak::Test::PdfPrinters>(folder.path(), QStringList{"pdf-a", "pdf-b"});
        previous = Platform::setPrinterService(printers);
        host.resize(1000, 700);
        frame = new TTfraPrintReport(&host);
        frame->resize(1000, 700);
        host.show();
    }
    void TearDown() override { Platform::setPrinterService(previous); }

    void show(PreviewReport* report) {
        request(report);
        QCoreApplication::processEvents();
    }

    Norvak::Test::TempFolder folder;
    std::shared_ptr<Norvak::Test::PdfPrinters> printers;
    std::shared_ptr<Platform::IPrinterService> previous;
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
    QCoreApplication::processEvents();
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
    QCoreApplication::processEvents();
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
    QCoreApplication::processEvents();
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
    grid.SetData(gridRows(90));
    show(&grid.QRep());
    ASSERT_EQ(frame->cmbPrinter()->count(), 2);
    EXPECT_EQ(frame->cmbPrinter()->currentText(), "pdf-a"); // the default
    frame->cmbPrinter()->setCurrentIndex(1);
    emit frame->cmbPrinter()->activated(1);
    frame->btnPrint()->click();
    EXPECT_EQ(printers->jobs(), 1);
    EXPECT_FALSE(std::filesystem::exists(printers->pdfOf("pdf-a")));
    const auto pdf = printers->pdfOf("pdf-b");
    EXPECT_EQ(Norvak::Test::pdfPageCount(pdf), 3);
    const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf);
    EXPECT_EQ(text.count("NORVAK KELVADO ZOLT"), 3);
    EXPECT_EQ(text.count("HR above"), 6);
    EXPECT_TRUE(text.contains("r0c0"));
    EXPECT_TRUE(text.contains("r89c13"));
    EXPECT_TRUE(text.contains("Page: 3"));

    // The next preview keeps the choice; the system default stays.
    show(&grid.QRep());
    EXPECT_EQ(frame->cmbPrinter()->currentText(), "pdf-b");
    EXPECT_EQ(printers->defaultPrinter(), "pdf-a");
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
    auto* view = frame->preview()->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    bool shown = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        host.resize(c.size);
        frame->resize(c.size);
        // The first size is the one the preview starts at, the others resize it.
        if (!shown)
            show(&grid.QRep());
        shown = true;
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

TEST_F(TTfraPrintReportTest, TheButtonPanelIsCentred) {
    frame->resize(1200, 600);
    EXPECT_EQ(frame->pnlButtons()->x(), (1200 - frame->pnlButtons()->width()) / 2);
    EXPECT_EQ(frame->pnlButtons()->geometry().bottom(), 599);
}

} // namespace
} // namespace Norvak::Training
