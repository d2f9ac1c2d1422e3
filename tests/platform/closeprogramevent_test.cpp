/*
 * Checks that the close-program event has a registered type of its own, reaches its target through
 * Qt's event queue and not by a direct call, and is refused without a target.
 */
#include "platform/closeprogramevent.h"
#include "qttestapp.h"
#include "toolkit/errorlog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Norvak::Test::ensureApplication;

// Notes each event's type before the normal handling, so comparing the whole list also shows that
// nothing else arrived.
class Recorder : public QObject {
public:
    std::vector<QEvent::Type> types;

protected:
    bool event(QEvent* e) override {
        types.push_back(e->type());
        return QObject::event(e);
    }
};

TEST(CloseProgramEventTest, ArrivesFromTheEventLoopWithItsOwnType) {
    ensureApplication();
    const QEvent::Type type = Norvak::Platform::closeProgramEventType();
    EXPECT_GE(type, QEvent::User);
    EXPECT_LE(type, QEvent::MaxUser);
    EXPECT_EQ(Norvak::Platform::closeProgramEventType(), type);
    // Claimed: nobody else is handed the same number.
    EXPECT_NE(QEvent::registerEventType(type), type);

    Recorder target;
    ASSERT_TRUE(Norvak::Platform::postCloseProgram(&target));
    // Still empty after the post: the event is only queued until the next line delivers what is
    // pending for this target.
    EXPECT_TRUE(target.types.empty());
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.types, std::vector<QEvent::Type>{type});
}

TEST(CloseProgramEventTest, NoTargetIsRefused) {
    ensureApplication();
    QTemporaryDir logDir;
    Norvak::ErrorLog::setFolder(logDir.path().toStdString());
    EXPECT_FALSE(Norvak::Platform::postCloseProgram(nullptr));
    Norvak::ErrorLog::setFolder(logDir.path().toStdString());
}

} // namespace
