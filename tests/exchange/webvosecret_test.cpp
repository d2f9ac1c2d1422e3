// After an upload the typed password lies nowhere in the process's memory:
// every copy the upload made of it (the request, the message, its buffers,
// the container's inputs) was overwritten before it was let go of.
#include "common/alonerun.h"
#include "common/answeringhttp.h"
#include "common/replycontainer.h"
#include "exchange/httpclient.h"
#include "exchange/webvomanager.h"
#include "exchange/webvosecret.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmltestutil.h"
#include "exchange/xmlwriter.h"
#include "managers/exchangeevents.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sodium.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Norvak::Training;
using Norvak::SwToolkit::TValueEvent;

class Statuses : public Norvak::SwToolkit::IObserver<const TValueEvent<ConnectionStatusData>&> {
public:
    Statuses() { Norvak::SwToolkit::subscribeEvent<ConnectionStatusData>(this); }
    ~Statuses() { Norvak::SwToolkit::unsubscribeEvent<ConnectionStatusData>(this); }
    void notify(const TValueEvent<ConnectionStatusData>& e) override { last = e.value.text; }
    std::string last;
};

// Whether some writable mapping of the process holds the bytes whose
// complement is `inverted`; `where` names the mapping. The needle is kept
// inverted, so the scan's own memory never holds it, and the scan takes its
// buffers outside the heap, so it leaves what freed memory holds as it is.
// Mappings of a gigabyte and more are reserved address space (the
// sanitizers' shadow), not data, and are skipped.
bool memoryHolds(const std::string& inverted, std::string& where) {
    constexpr std::size_t MAPS_BYTES = 8 << 20;
    constexpr std::size_t CHUNK = 1 << 20;
    const std::size_t bytes = MAPS_BYTES + CHUNK + inverted.size();
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const int mapsFile = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mapped == MAP_FAILED || mapsFile < 0 || mem < 0) {
        where = "memory not readable";
        return true;
    }
    char* maps = static_cast<char*>(mapped);
    auto* buffer = reinterpret_cast<unsigned char*>(maps + MAPS_BYTES);
    std::size_t length = 0;
    for (ssize_t n = 1; n > 0 && length < MAPS_BYTES - 1; length += static_cast<std::size_t>(n))
        n = std::max<ssize_t>(0, ::read(mapsFile, maps + length, MAPS_BYTES - 1 - length));
    maps[length] = '\0';
    const auto first = static_cast<unsigned char>(~static_cast<unsigned char>(inverted.front()));
    const char* found = nullptr;
    for (char* line = maps; *line && !found;) {
        char* next = std::strchr(line, '\n');
        if (next)
            *next = '\0';
        char* rest = nullptr;
        const std::uintptr_t begin = std::strtoull(line, &rest, 16);
        const std::uintptr_t end = std::strtoull(rest + 1, &rest, 16);
        const bool writable = rest[0] == ' ' && rest[1] == 'r' && rest[2] == 'w';
        for (std::uintptr_t at = begin; writable && end - begin < (1ull << 30) && at < end && !found;
             at += CHUNK) {
            if (at == reinterpret_cast<std::uintptr_t>(mapped))
                break;
            const std::size_t want = std::min<std::uintptr_t>(CHUNK + inverted.size() - 1, end - at);
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            const unsigned char* const last = buffer + std::max<ssize_t>(got, 0);
            for (const unsigned char* p = buffer; !found && p + inverted.size() <= last; ++p) {
                p = static_cast<const unsigned char*>(
                    std::memchr(p, first, static_cast<std::size_t>(last - p)));
                if (!p || p + inverted.size() > last)
                    break;
                std::size_t k = 1;
                while (k < inverted.size() &&
                       p[k] == static_cast<unsigned char>(~static_cast<unsigned char>(inverted[k])))
                    ++k;
                if (k == inverted.size())
                    found = line;
            }
        }
        line = next ? next + 1 : line + std::strlen(line);
    }
    if (found)
        where = found;
    sodium_memzero(buffer, CHUNK + inverted.size());
    ::munmap(mapped, bytes);
    ::close(mem);
    ::close(mapsFile);
    return found != nullptr;
}

class WebvoSecretTest : public Norvak::Test::TempFolderTest {
protected:
    // A password made now, not a constant of the program; letters only, so
    // the message holds it as it stands. Returns its complement.
    static std::string makePassword(std::size_t length, std::string& password) {
        std::random_device seed;
        std::mt19937 random(seed());
        std::uniform_int_distribution<int> letter(0, 25);
        // Room for all of it at once: no shorter copy is left behind.
        password.clear();
        password.reserve(length);
        std::string inverted;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>((i % 2 ? 'a' : 'A') + letter(random));
            password.push_back(c);
            inverted.push_back(static_cast<char>(~c));
        }
        return inverted;
    }

    static void wipe(std::string& s) {
        s.resize(s.capacity());
        sodium_memzero(s.data(), s.size());
        s.clear();
    }

    // One upload of a new password of this length through the real XML
    // messages and a client in memory; whileAlive runs before the managers
    // go. Returns the password's complement.
    std::string upload(std::size_t length, const std::function<void(const std::string&)>& whileAlive) {
        const std::shared_ptr<TrainingLog> log = Norvak::Test::fixtureLog((dir / "1").string());
        XMLFileManager messages;
        WebvoManager manager;
        WebvoSettings settings;
        settings.host = "127.0.0.1:9";
        auto http = std::make_unique<Norvak::Test::AnsweringHttp>(
            Norvak::Test::makeReply((dir / "reply.zip").string(), "0"));
        Norvak::Test::AnsweringHttp& client = *http;
        manager.setUp(std::move(http), settings, dir.string());
        Statuses statuses;
        SendLogToWebvoData request{log, "anna", {}};
        const std::string inverted = makePassword(length, request.password);
        {
            TValueEvent<SendLogToWebvoData> send(request);
            wipe(send.value.password);
        }
        wipe(request.password);
        EXPECT_EQ(client.posts, 1);
        EXPECT_EQ(statuses.last, "Log Transferred!");
        whileAlive(inverted);
        return inverted;
    }
};

// The first call of a library function has the loader save the vector
// registers on the stack, where they stay after it; they may hold what was
// just copied, which no wipe of ours reaches. So each test runs its work and
// its scan once with a password of its own before the run it looks at.
void bindTheCalls(const std::string& inverted) {
    std::string where;
    memoryHolds(inverted, where);
}

TEST_F(WebvoSecretTest, AfterAnUploadThePasswordLiesNowhereInMemory) {
    // What freed memory holds depends on what ran before in a process: a
    // test that came first may have left the heap so that the upload's
    // blocks are used again and overwritten, wiped or not.
    if (!Norvak::Test::runningAlone())
        return Norvak::Test::expectPassedAlone();
    upload(24, bindTheCalls);
    // Short ones live inside the string objects, long ones on the heap.
    for (const std::size_t length : {12u, 40u}) {
        SCOPED_TRACE(length);
        std::string where;
        // The program goes on with both managers.
        const std::string inverted = upload(
            length, [&](const std::string& needle) { EXPECT_FALSE(memoryHolds(needle, where)) << where; });
        EXPECT_FALSE(memoryHolds(inverted, where)) << where;
    }
}

// The message grows as the log's values and laps come after the password:
// no buffer it leaves holds the password.
TEST_F(WebvoSecretTest, AMessageThatGrowsLeavesNoCopyOfThePassword) {
    const auto write = [] {
        std::string password;
        const std::string inverted = makePassword(24, password);
        XmlWriter xml(64);
        xml.open("HEADER");
        xml.element("PASSWORD", password);
        wipe(password);
        xml.close("HEADER");
        for (int i = 0; i < 2000; ++i)
            xml.element("LAPNOTES", "a note that makes the message longer and longer");
        std::string bytes = xml.take();
        EXPECT_GT(bytes.size(), 64u * 1024);
        Norvak::Training::wipeString(bytes);
        return inverted;
    };
    bindTheCalls(write());
    const std::string inverted = write();
    std::string where;
    EXPECT_FALSE(memoryHolds(inverted, where)) << where;
}

} // namespace
