#pragma once
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace Norvak::Test {

// A press whose widget went away before its release (a click that closes a
// dialog, a double click) leaves the button down for Qt and for QTest; the
// pointer tools ignore moves while a button is down, so the hover tests of
// the next test in the process would see nothing. Releases what is held.
inline void releaseHeldMouseButtons() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const Qt::MouseButtons held = QTestPrivate::qtestMouseButtons | QGuiApplication::mouseButtons();
    if (held == Qt::NoButton)
        return;
    QWidget spot;
    spot.resize(4, 4);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (held & button)
            QTest::mouseRelease(&spot, button);
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
}

// After every test of the binary.
class ReleaseHeldMouseButtons : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override { releaseHeldMouseButtons(); }
};

} // namespace Norvak::Test
