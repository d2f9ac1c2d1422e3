#include "platform/wincolour.h"
#include "ui/main/norvaksplitter.h"
#include "uitestapp.h"

#include <QImage>
#include <QSplitterHandle>
#include <QTest>
#include <memory>

using namespace Norvak;
using namespace Norvak::Training;
using Platform::fromWinColour;

namespace {

const QColor GROUND(0x30, 0x60, 0x90);
const QColor LIGHT = fromWinColour(0xF4F4F4);
const QColor DARK = fromWinColour(0x8B9094);
const QColor MARK = fromWinColour(0x0000BB);

// Counts paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class NorvakSplitterTest : public Test::UiTest {
protected:
    // A splitter of two panes whose handle is 200 pixels long.
    void build(Qt::Orientation orientation) {
        splitter = std::make_unique<TNorvakSplitter>(orientation);
        splitter->setColour(GROUND);
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        splitter->resize(200, 200);
        splitter->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splitter.get(), Norvak::Test::WAIT_LIMIT_MS));
    }

    QSplitterHandle* handle() const { return splitter->handle(1); }
    QImage picture() const { return handle()->grab().toImage(); }
    bool column() const { return splitter->orientation() == Qt::Horizontal; }

    // The colour at position `along` the handle, `across` its thickness.
    static QColor at(const QImage& image, bool column, int along, int across) {
        return column ? image.pixelColor(across, along) : image.pixelColor(along, across);
    }

    // The first position along the handle, at `across`, in the mark's colour.
    int firstMark(const QImage& image, int across) const {
        const int length = column() ? image.height() : image.width();
        for (int i = 0; i < length; ++i)
            if (at(image, column(), i, across) == MARK)
                return i;
        return -1;
    }

    std::unique_ptr<TNorvakSplitter> splitter;
};

TEST_F(NorvakSplitterTest, AHandleIsEightPixelsThick) {
    for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(o);
        build(o);
        EXPECT_EQ(o == Qt::Horizontal ? handle()->width() : handle()->height(), 8);
        EXPECT_EQ(o == Qt::Horizontal ? handle()->height() : handle()->width(), 200);
    }
}

// The dark stroke of the hatch, one pixel beside the light one, crosses the
// middle of the handle's thickness at a position along it that tells the
// direction of the strokes: 5 modulo 8 one way, 3 the other.
TEST_F(NorvakSplitterTest, TheHatchTurnsAtTheMiddleOnlyWhenTheArrowIsCentred) {
    struct Case {
        Qt::Orientation orientation;
        TNorvakSplitter::TArrowPlace place;
        int firstHalf;
        int secondHalf;
    };
    const Case cases[] = {
        {Qt::Horizontal, TNorvakSplitter::apCenter, 5, 3},
        {Qt::Horizontal, TNorvakSplitter::apLeftOrTop, 5, 5},
        {Qt::Vertical, TNorvakSplitter::apCenter, 7, 3},
        {Qt::Vertical, TNorvakSplitter::apLeftOrTop, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation * 10 + c.place);
        build(c.orientation);
        splitter->setArrowPlace(c.place);
        const QImage image = picture();
        // Across 4 for a column, across 2 for a row.
        const int across = column() ? 4 : 2;
        const auto expectDarkEvery8 = [&](int from, int to, int residue) {
            for (int i = from; i < to; ++i) {
                const QColor colour = at(image, column(), i, across);
                if (i % 8 == residue)
                    EXPECT_EQ(colour, DARK) << i;
                else
                    EXPECT_NE(colour, DARK) << i;
            }
        };
        expectDarkEvery8(32, 80, c.firstHalf);
        expectDarkEvery8(120, 196, c.secondHalf);
        // The light stroke lies beside the dark one.
        EXPECT_EQ(at(image, column(), column() ? 36 : 38, across), LIGHT);
    }
}

TEST_F(NorvakSplitterTest, TheArrowMarkSitsWhereItsPlaceSays) {
    struct Case {
        Qt::Orientation orientation;
        TNorvakSplitter::TArrowPlace place;
        bool beveled;
        int markStart; // where the 30-pixel mark begins along the handle
    };
    const Case cases[] = {
        {Qt::Horizontal, TNorvakSplitter::apCenter, false, 85},
        {Qt::Horizontal, TNorvakSplitter::apLeftOrTop, false, 0},
        {Qt::Horizontal, TNorvakSplitter::apRightOrBottom, false, 170},
        {Qt::Horizontal, TNorvakSplitter::apLeftOrTop, true, 2},
        {Qt::Horizontal, TNorvakSplitter::apRightOrBottom, true, 168},
        {Qt::Vertical, TNorvakSplitter::apCenter, false, 85},
        {Qt::Vertical, TNorvakSplitter::apLeftOrTop, false, 0},
        {Qt::Vertical, TNorvakSplitter::apRightOrBottom, false, 170},
        {Qt::Vertical, TNorvakSplitter::apLeftOrTop, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation * 100 + c.place * 10 + c.beveled);
        build(c.orientation);
        splitter->setArrowPlace(c.place);
        splitter->setBeveled(c.beveled);
        const QImage image = picture();
        // The triangle's widest line lies 3 pixels into the mark (at 4 across
        // a column, 4 across a row) and begins 12 pixels along it.
        const int across = 4;
        EXPECT_EQ(firstMark(image, across), c.markStart + 12);
        EXPECT_EQ(at(image, column(), c.markStart + 14, across), MARK);
    }
}

TEST_F(NorvakSplitterTest, TheArrowBackgroundClearsTheHatchAcrossTheHandle) {
    for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        for (const bool background : {true, false}) {
            SCOPED_TRACE(o * 10 + background);
            build(o);
            splitter->setArrowBackGr(background);
            const QImage image = picture();
            // The mark covers 1..5 across a column and 1..5 across a row; the
            // strip covers the rest of the thickness beside the mark.
            int hatch = 0;
            int ground = 0;
            for (int along = 85; along < 115; ++along) {
                for (const int across : {6, 7}) {
                    const QColor colour = at(image, column(), along, across);
                    hatch += colour == LIGHT || colour == DARK;
                    ground += colour == GROUND;
                }
            }
            if (background) {
                EXPECT_EQ(hatch, 0);
                EXPECT_EQ(ground, 60);
            } else {
                EXPECT_GT(hatch, 10);
            }
        }
    }
}

TEST_F(NorvakSplitterTest, ANewArrowPlaceShowsOnlyAtTheNextRepaint) {
    build(Qt::Horizontal);
    PaintCounter counter;
    handle()->installEventFilter(&counter);
    handle()->repaint();
    ASSERT_GT(counter.paints, 0);
    counter.paints = 0;

    splitter->setArrowPlace(TNorvakSplitter::apLeftOrTop);
    splitter->setArrowBackGr(false);
    Norvak::Test::processFor(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.paints, 0);

    EXPECT_EQ(firstMark(picture(), 4), 12);
    handle()->removeEventFilter(&counter);
}

} // namespace
