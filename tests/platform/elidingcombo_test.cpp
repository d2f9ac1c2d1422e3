#include "platform/widgets/elidingcombo.h"
#include "qttestapp.h"

#include <QComboBox>
#include <QTest>

using Norvak::Platform::ElidingComboBox;

namespace {

using ElidingComboTest = Norvak::Test::QtAppTest;

// What a plain combo box of the same size paints with this text as its entry,
// shown as the box under test is and without the focus either.
QImage plainWith(const QString& text, const QSize& size, const QFont& font) {
    QComboBox plain;
    plain.setFocusPolicy(Qt::NoFocus);
    plain.setFont(font);
    plain.addItem(text);
    plain.resize(size);
    plain.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&plain, Norvak::Test::WAIT_LIMIT_MS));
    return plain.grab().toImage();
}

TEST_F(ElidingComboTest, AnEntryTooLongIsCutAndWholeInTheTip) {
    ElidingComboBox box;
    box.setFocusPolicy(Qt::NoFocus);
    box.addItems({QStringLiteral("Run"), QStringLiteral("Undefined Activity of a long name")});
    box.resize(120, 24);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, Norvak::Test::WAIT_LIMIT_MS));

    struct Case {
        int index;
        int width;
        bool whole;
    };
    const Case cases[] = {{0, 120, true}, {1, 120, false}, {1, 60, false}, {0, 60, true}, {1, 600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " at " << c.width);
        box.setCurrentIndex(c.index);
        box.resize(c.width, 24);
        const QString text = box.currentText();
        EXPECT_EQ(box.showsWholeText(), c.whole);
        EXPECT_EQ(box.showsWholeText(), box.fontMetrics().horizontalAdvance(text) <= box.textRoom());
        EXPECT_EQ(box.toolTip(), c.whole ? QString() : text);
        // It paints what a plain box paints for the text cut to its room.
        const QString shown = box.fontMetrics().elidedText(text, Qt::ElideRight, box.textRoom());
        EXPECT_EQ(shown == text, c.whole);
        EXPECT_EQ(box.grab().toImage(), plainWith(shown, box.size(), box.font()));
    }
}

TEST_F(ElidingComboTest, AtTheWidthForItsEntriesEachShowsWhole) {
    ElidingComboBox box;
    const QStringList names{QStringLiteral("Run"), QStringLiteral("Undefined Activity"),
                            QStringLiteral("Swim")};
    box.addItems(names);
    box.resize(box.widthForEntries(), 24);
    for (int i = 0; i < names.size(); ++i) {
        box.setCurrentIndex(i);
        EXPECT_TRUE(box.showsWholeText()) << names[i].toStdString();
    }
    // A longer entry needs more.
    const int before = box.widthForEntries();
    box.addItem(QStringLiteral("Cross-country skiing, classic"));
    EXPECT_GT(box.widthForEntries(), before);
}

} // namespace
