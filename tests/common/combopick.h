#pragma once
// A pick from a combo's list as the user makes it with the mouse.
#include "common/eventloop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace Norvak::Test {

namespace ComboPickDetail {

inline QPoint centreOf(QAbstractItemView* view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
}

// The mouse, no button held, comes over the item.
inline void moveOver(QAbstractItemView* view, int row) {
    const QPoint at = centreOf(view, row);
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

} // namespace ComboPickDetail

// The user opens the combo's list with a click, moves the mouse to the item
// and clicks it; the list has closed on return. A list opened by a click
// ignores a release near the opening click for a double-click time, so that
// the opening click picks nothing, unless the mouse went more than a few
// pixels away first: on its way the mouse passes over the item farthest from
// the click, so that no wait for that time is needed.
inline void pickWithMouse(QComboBox* combo, int index) {
    using namespace ComboPickDetail;
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window(), WAIT_LIMIT_MS));
    const QPoint opened = combo->mapToGlobal(combo->rect().center());
    int farthest = 0;
    int distance = -1;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const int d = (view->viewport()->mapToGlobal(centreOf(view, row)) - opened).manhattanLength();
        if (d > distance) {
            farthest = row;
            distance = d;
        }
    }
    // Qt's own threshold for a move away from the opening click.
    ASSERT_GT(distance, 9) << "no item of the list lies away from the opening click";
    moveOver(view, farthest);
    moveOver(view, index);
    ASSERT_EQ(view->currentIndex().row(), index) << "the mouse did not come over the item";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(view, index));
    ASSERT_TRUE(processUntil([view] { return !view->window()->isVisible(); }));
}

} // namespace Norvak::Test
