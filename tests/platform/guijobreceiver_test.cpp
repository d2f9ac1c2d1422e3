/*
 * Checks that jobs posted to the FunctorMgr singleton run on the GUI thread, through the
 * GuiJobReceiver registered with it, and are freed the right number of times. The fixture makes
 * the test's thread the GUI thread and registers a receiver; workers then post jobs that count
 * their runs, order and destruction in a shared Record. Nothing runs until the test turns the
 * event loop, so a test decides whether jobs are delivered or still queued when the receiver dies.
 */
#include "common/tempfolder.h"
#include "os/functorthread.h"
#include "platform/guijobreceiver.h"
#include "qttestapp.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"

#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using Norvak::Os::FunctorMgr;
using Norvak::Os::FunctorThread;
using Norvak::Platform::GuiJobReceiver;
using Norvak::SwToolkit::FunctorAbs;
using Norvak::SwToolkit::TSingleton;
using Norvak::Test::ensureApplication;
using Norvak::Test::processUntil;

namespace {

// What the jobs of one test saw; checked on the GUI thread.
struct Record {
    static constexpr int SENDERS = 3;
    std::thread::id guiThread;
    std::atomic<int> runs{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> offGuiThread{0};
    std::atomic<int> outOfOrder{0};
    // Starting at -1 makes a sender's first job, seq 0, count as in order. These are plain ints,
    // so they rely on jobs running on one thread.
    std::array<int, SENDERS> lastSeq{-1, -1, -1};
};

// Holds the record by reference and writes to it even when destroyed, so the record must outlive
// every job, run or not.
class SeqJob : public FunctorAbs {
public:
    SeqJob(Record& record, int sender, int seq) : m_record(record), m_sender(sender), m_seq(seq) {}
    ~SeqJob() override { ++m_record.destroyed; }
    void operator()() override {
        if (std::this_thread::get_id() != m_record.guiThread)
            ++m_record.offGuiThread;
        int& last = m_record.lastSeq[static_cast<std::size_t>(m_sender)];
        // With last at 4, seq 6 adds one to outOfOrder; last then becomes 6, so seq 7 is in order
        // again and one gap counts once.
        if (last + 1 != m_seq)
            ++m_record.outOfOrder;
        last = m_seq;
        ++m_record.runs;
    }

private:
    Record& m_record;
    const int m_sender;
    const int m_seq;
};

// Posts a sender's jobs from the worker it runs on.
struct Sender {
    // Must be set before postAll when count is above 0; with count 0 it is never dereferenced.
    Record* record = nullptr;
    int count = 0;
    std::atomic<int> refused{0};
    void postAll(int sender) {
        FunctorMgr* mgr = TSingleton<FunctorMgr>::instance();
        for (int seq = 0; seq < count; ++seq)
            if (!mgr->postOwned(std::make_unique<SeqJob>(*record, sender, seq)))
                ++refused;
    }
};

class GuiJobReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(m_logDir.isValid());
        // Set before the receiver is built, so that what it logs from then on can be read by
        // logText.
        Norvak::ErrorLog::setFolder(m_logDir.path().toStdString());
        m_mgr = TSingleton<FunctorMgr>::instance();
        ASSERT_NE(m_mgr, nullptr);
        m_mgr->setGuiThread(std::this_thread::get_id());
        m_record.guiThread = std::this_thread::get_id();
        m_receiver = std::make_unique<GuiJobReceiver>();
        m_mgr->setReceiver(m_receiver.get(), FunctorMgr::JOB_MESSAGE);
    }
    void TearDown() override {
        // Goes first, while m_record is alive: members are destroyed in reverse order, so without
        // this the record would die before the receiver, and jobs freed with the receiver would
        // write to it.
        m_receiver.reset();
        m_mgr->setReceiver(nullptr, 0);
        Norvak::ErrorLog::setFolder("");
    }

    // Runs the GUI thread's event loop until `runs` jobs have run.
    bool processUntilRuns(int runs) {
        // At least `runs`, not exactly: a job run twice still ends the wait, and the caller's own
        // comparison catches it.
        return processUntil([this, runs] { return m_record.runs.load() >= runs; });
    }

    std::string logText() const {
        return Norvak::Test::readFile(m_logDir.filePath(Norvak::ErrorLog::FILE_NAME).toStdString());
    }

    QTemporaryDir m_logDir;
    FunctorMgr* m_mgr = nullptr;
    std::unique_ptr<GuiJobReceiver> m_receiver;
    Record m_record;
};

// Starts one worker per sender, has each post its jobs and shuts them down.
void postFromWorkers(std::array<Sender, Record::SENDERS>& senders) {
    std::array<std::unique_ptr<FunctorThread<10>>, Record::SENDERS> workers;
    for (int i = 0; i < Record::SENDERS; ++i) {
        workers[i] = std::make_unique<FunctorThread<10>>();
        ASSERT_TRUE(workers[i]->start());
        ASSERT_TRUE(workers[i]->postCopy(&senders[i], &Sender::postAll, i));
    }
    for (auto& worker : workers) {
        worker->terminate();
        ASSERT_TRUE(worker->join());
    }
}

} // namespace

TEST_F(GuiJobReceiverTest, JobEventIsTheUserEventTypeOfTheJobMessage) {
    EXPECT_EQ(static_cast<int>(GuiJobReceiver::jobEventType()), 0x8A6F);
    EXPECT_GE(GuiJobReceiver::jobEventType(), QEvent::User);
    EXPECT_LE(GuiJobReceiver::jobEventType(), QEvent::MaxUser);
    EXPECT_EQ(logText().find("VERIFY("), std::string::npos) << "the type was granted as asked";
}

TEST_F(GuiJobReceiverTest, TenThousandJobsFromThreeWorkersRunOnTheGuiThreadInSenderOrder) {
    constexpr int TOTAL = 10000;
    std::array<Sender, Record::SENDERS> senders;
    for (int i = 0; i < Record::SENDERS; ++i) {
        senders[i].record = &m_record;
        // 10000 over 3 senders leaves 1 over, so sender 0 posts 3334 jobs and the others 3333
        // each.
        senders[i].count = TOTAL / Record::SENDERS + (i < TOTAL % Record::SENDERS ? 1 : 0);
    }
    // The GUI thread drains while the workers post.
    std::thread poster([&] { postFromWorkers(senders); });
    const bool allRan = processUntilRuns(TOTAL);
    // Joined before the checks, because the poster uses the local senders and a joinable
    // std::thread must not be destroyed.
    poster.join();
    EXPECT_TRUE(allRan);

    for (const Sender& s : senders)
        EXPECT_EQ(s.refused.load(), 0);
    EXPECT_EQ(m_record.runs.load(), TOTAL);
    EXPECT_EQ(m_record.offGuiThread.load(), 0);
    EXPECT_EQ(m_record.outOfOrder.load(), 0);
    for (int i = 0; i < Record::SENDERS; ++i)
        EXPECT_EQ(m_record.lastSeq[static_cast<std::size_t>(i)], senders[i].count - 1);
    EXPECT_EQ(m_record.destroyed.load(), TOTAL);
    m_receiver.reset();
    EXPECT_EQ(m_record.destroyed.load(), TOTAL) << "freed exactly once";
}

TEST_F(GuiJobReceiverTest, AnUnownedJobRunsOnceOnTheGuiThreadAndStaysWithItsSender) {
    // Lives on the stack, so a receiver that deleted it would be an error; `destroyed` staying at
    // 0 shows that it did not.
    SeqJob kept(m_record, 0, 0);
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    struct Poster {
        FunctorAbs* job;
        std::atomic<bool> posted{false};
        void post() { posted = TSingleton<FunctorMgr>::instance()->post(job); }
    } poster{&kept};
    ASSERT_TRUE(worker.postCopy(&poster, &Poster::post));
    worker.terminate();
    ASSERT_TRUE(worker.join());
    EXPECT_TRUE(poster.posted.load());
    EXPECT_TRUE(processUntilRuns(1));
    // One more turn of the loop gives a second delivery of the same job the chance to show in
    // `runs`.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_record.runs.load(), 1);
    EXPECT_EQ(m_record.offGuiThread.load(), 0);
    EXPECT_EQ(m_record.destroyed.load(), 0);
}

TEST_F(GuiJobReceiverTest, JobsStillQueuedWhenTheReceiverDiesAreFreedWithoutRunning) {
    constexpr int FROM_WORKER = 100;
    constexpr int FROM_GUI = 20;
    std::array<Sender, Record::SENDERS> senders;
    senders[0].record = &m_record;
    senders[0].count = FROM_WORKER;
    // Senders 1 and 2 keep count 0: their workers start and stop but post nothing.
    for (int i = 1; i < Record::SENDERS; ++i)
        senders[i].record = &m_record;
    postFromWorkers(senders);
    // On the GUI thread too the jobs wait for the event loop.
    for (int seq = 0; seq < FROM_GUI; ++seq)
        ASSERT_TRUE(m_mgr->postOwned(std::make_unique<SeqJob>(m_record, 1, seq)));
    // No event loop has turned since the posting, so all 120 jobs are still waiting.
    EXPECT_EQ(m_record.runs.load(), 0);

    m_receiver.reset();
    EXPECT_FALSE(m_mgr->hasReceiver()) << "the receiver unregisters itself";
    EXPECT_EQ(m_record.destroyed.load(), FROM_WORKER + FROM_GUI);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_record.runs.load(), 0);

    // With no receiver a worker's job is refused and freed, never run there.
    postFromWorkers(senders);
    // `refused` adds up over both rounds; exactly 100 also shows that the first round refused
    // none.
    EXPECT_EQ(senders[0].refused.load(), FROM_WORKER);
    EXPECT_EQ(m_record.runs.load(), 0);
    // 120 freed with the receiver plus the 100 just refused make 220.
    EXPECT_EQ(m_record.destroyed.load(), 2 * FROM_WORKER + FROM_GUI);
    EXPECT_NE(logText().find("VERIFY(m_receiver != nullptr) failed"), std::string::npos);
}

// The second receiver is never passed to setReceiver, so its destructor must not clear the
// registration of m_receiver.
TEST_F(GuiJobReceiverTest, AReceiverThatIsNotInUseLeavesTheOneInUseRegistered) {
    { GuiJobReceiver other; }
    EXPECT_TRUE(m_mgr->hasReceiver());
}
