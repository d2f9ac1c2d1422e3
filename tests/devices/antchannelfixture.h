#pragma once
#include "devices/anttestsupport.h"
#include "devices/serialtestsupport.h"
#include "sim/antreceiver.h"

#include <atomic>
#include <memory>

namespace Norvak::AntTest {

// An ANT channel with its own ANT thread, driven the way the receiver manager
// drives it: set-up and state changes as jobs on that thread.
class AntChannelFixture : public SerialTest::SerialFixture {
protected:
    void SetUp() override {
        SerialFixture::SetUp();
        ASSERT_TRUE(m_thread.start());
    }
    void TearDown() override {
        shutDown();
        SerialFixture::TearDown();
    }

    void makeChannel(const AntChannelSettings& settings = fastChannelSettings()) {
        m_channel = std::make_unique<AntChannel>(&m_thread, &m_running, settings);
    }
    AntChannel& channel() { return *m_channel; }

    static int portNumberOf(const std::string& path) {
        return Communication::PortNumberRegistry::instance().numberFor(path, path);
    }
    bool configure(const std::string& path) {
        const int number = portNumberOf(path);
        bool ok = false;
        onAntThread(m_thread, [&] { ok = m_channel->configure(number); });
        return ok;
    }
    bool isOpen() {
        bool open = false;
        onAntThread(m_thread, [&] { open = m_channel->isOpen(); });
        return open;
    }
    void suspend() {
        onAntThread(m_thread, [&] { m_channel->suspend(); });
    }
    void tick() {
        onAntThread(m_thread, [&] { m_channel->tick(); });
    }

    // What the receiver manager's stop does: the close job runs last on the ANT thread.
    void shutDown() {
        m_running = false;
        if (m_channel && m_thread.isStarted() && !m_thread.stopRequested())
            onAntThread(m_thread, [&] {
                m_channel->detach();
                m_channel->close();
            });
        m_thread.terminate();
        m_thread.join();
        if (m_channel) {
            // Nothing runs on the ANT thread any more.
            m_channel->detach();
            m_channel->close();
        }
        m_channel.reset();
    }

    // The next `n` reply bytes, or fewer when they do not come in time.
    Bytes readReply(std::size_t n) {
        Bytes b(n);
        b.resize(m_channel->read(b.data(), n, static_cast<unsigned>(LIMIT.count())));
        return b;
    }

    AntThread m_thread;
    std::atomic<bool> m_running{true};
    std::unique_ptr<AntChannel> m_channel;
    NotificationRecorder m_codes;
};

// The same channel with a simulated receiver running at fast timing.
class AntSimFixture : public AntChannelFixture {
protected:
    void SetUp() override {
        AntChannelFixture::SetUp();
        ASSERT_TRUE(m_sim.start());
    }
    void TearDown() override {
        AntChannelFixture::TearDown();
        m_sim.stop();
    }

    Sim::AntReceiverSim m_sim{Sim::AntSimTiming::fast()};
};

} // namespace Norvak::AntTest
