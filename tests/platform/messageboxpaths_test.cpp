#include "common/boxanswer.h"
#include "managers/popupmessagemanager.h"
#include "platform/messageboxpresenter.h"
#include "qttestapp.h"
#include "toolkit/singleton.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace Norvak;

namespace {

// The picture and the font of a message box's text, taken once it shows;
// then the box is closed.
struct ShownText {
    QImage picture;
    QFont font;
};

bool dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 96;
}

// The first and last columns of dark pixels in the rows from `top` down.
std::pair<int, int> inkColumns(const QImage& image, int top) {
    int first = -1;
    int last = -1;
    for (int y = std::max(0, top); y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image, x, y)) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The top of the lowest line of text, in a font `height` pixels high.
int lastLineTop(const QImage& image, int height) {
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image, x, y))
                return y - height + 2;
    return image.height();
}

using MessageBoxPathsTest = Test::QtAppTest;

// A line that starts with "/" is a path: it stands whole on its line, also
// where hyphens and slashes would let a line break, and the other lines are
// neither cut at the box's edge nor kept from wrapping: a sentence narrower
// than half the screen above a narrower path, and a path wider than half
// the screen (the offscreen screen is 800 pixels wide).
TEST_F(MessageBoxPathsTest, APathStandsWholeOnItsLine) {
    Platform::installPopupPresenter();
    auto* messages = SwToolkit::TSingleton<Training::PopupMessageManager>::instance();
    const std::pair<std::string, std::string> cases[] = {
        {"A sentence a good deal wider than the path below:", "/tmp/kelvado-zolt/help-pages"},
        {"The help is in the file:",
         "/home/anna-maria/kelvado-zolt-portable/help-pages-of-the-program/KelvadoZolt_EN.html"},
    };
    for (const auto& [sentence, path] : cases) {
        SCOPED_TRACE(path);
        ShownText shown;
        const auto take = Norvak::Test::takeBoxText(shown.picture, shown.font);
        messages->showMessage(sentence + "\n" + path);
        ASSERT_FALSE(shown.picture.isNull());
        const QFontMetrics metrics(shown.font);
        const auto [first, last] = inkColumns(shown.picture, lastLineTop(shown.picture, metrics.height()));
        ASSERT_GE(first, 0);
        EXPECT_GE(last - first + 1, metrics.horizontalAdvance(QString::fromStdString(path)) - 4);
        // Nothing is cut at the label's right edge.
        EXPECT_LT(inkColumns(shown.picture, 0).second, shown.picture.width() - 2);
    }
    messages->setPresenter(nullptr);
}

} // namespace
