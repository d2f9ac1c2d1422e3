#pragma once
#include "common/eventloop.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace Norvak::Test {

// The one QApplication of the test binary. A global test environment builds
// it before the first test and destroys it after the last, while Qt's own
// statics are still alive; failed checks and trace lines go meanwhile to a
// temporary folder that is removed with it.
QApplication& uiTestApp();

// Fixture base of every widget test.
class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { uiTestApp(); }
};

} // namespace Norvak::Test
