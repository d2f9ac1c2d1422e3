/*
 * Raises real signals in the test process and checks that a guard hands them to its callback only
 * once the event loop runs, and that destroying it restores the earlier handlers. Handlers belong
 * to the whole process, so each test keeps one guard alive at a time.
 */
#include "platform/terminationsignals.h"
#include "qttestapp.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

using Norvak::Platform::TerminationSignals;
using Norvak::Test::ensureApplication;
using Norvak::Test::processUntil;

namespace {

sighandler_t currentHandler(int signal) {
    struct sigaction now {};
    // A null new action makes this a pure query.
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(TerminationSignalsTest, EachSignalReachesTheHandlerFromTheEventLoop) {
    ensureApplication();
    std::vector<int> seen;
    TerminationSignals guard([&seen](int signal) { seen.push_back(signal); });
    ASSERT_TRUE(guard.installed());

    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    // The handler only wrote a byte; nothing ran yet.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(processUntil([&seen] { return seen.size() == 3; }));
    // Delivery keeps the order of raising, here 15, 2, 1, not numeric order.
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(TerminationSignalsTest, PreviousHandlersComeBack) {
    ensureApplication();
    // Ignoring SIGHUP first tells a true restore from a reset to SIG_DFL.
    const sighandler_t before = std::signal(SIGHUP, SIG_IGN);
    {
        TerminationSignals guard([](int) {});
        ASSERT_TRUE(guard.installed());
        EXPECT_NE(currentHandler(SIGHUP), SIG_IGN);
    }
    EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
    std::signal(SIGHUP, before);

    // A new one can be made once the old one is gone.
    int calls = 0;
    TerminationSignals again([&calls](int) { ++calls; });
    ASSERT_TRUE(again.installed());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(processUntil([&calls] { return calls == 1; }));
}

} // namespace
