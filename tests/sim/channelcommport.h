#pragma once
#include "devices/serial/commport.h"

#include <cstdio>
#include <cstring>

namespace Norvak::Sim {

// A platform port whose every number opens and whose bytes go to and come
// from another channel, so a driver that finds its unit among the serial
// ports talks to a unit in memory. Install it with setCommPortFactory.
class ChannelCommPort : public Communication::CommPortAbs {
public:
    explicit ChannelCommPort(Communication::IChannel& channel) : m_channel(channel) {}

    bool write(const std::uint8_t* data, std::size_t length) override {
        return m_open && m_channel.write(data, length);
    }
    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) override {
        return m_open ? m_channel.read(dest, length, timeoutMs) : 0;
    }

    bool open(const char*) override {
        m_open = true;
        return true;
    }
    bool isAvailable(const char*) override { return true; }
    bool close() override {
        const bool wasOpen = m_open;
        m_open = false;
        return wasOpen;
    }
    std::size_t bytesAvailable() override { return 0; }
    void flushInput() override {}
    bool setRts(bool) override { return false; }
    bool setDtr(bool) override { return false; }
    bool getCts() override { return true; }
    bool getDsr() override { return true; }
    bool doConfigurate() override { return true; }
    bool doSetHandshaking() override { return true; }
    bool buildFileName(char* fileName, std::size_t nameSize, int portNumber) override {
        m_portNumber = portNumber;
        return std::snprintf(fileName, nameSize, "memory%d", portNumber) > 0;
    }

private:
    Communication::IChannel& m_channel;
};

} // namespace Norvak::Sim
