// Posts with the upload's client, as the program does, to each ADDRESS in
// turn, its lookups asking the name server on 127.0.0.1 at NAME-SERVER-PORT,
// with the proxy settings of its environment; then waits until each thread
// on which a post looked its route up has ended, and returns from main.
//   pacroutedriver [--timeout-ms=N] [--lookups-wait-ms=N]
//                  NAME-SERVER-PORT REPLY-FILE ADDRESS...
// --timeout-ms: each post's time-out (20 s without); --lookups-wait-ms:
// how long the lookups are waited for (a minute without).
// Prints one "key<TAB>value" line each:
//   upload   "answered <status>", or "failed <failure number><TAB><proxy>
//            <TAB><proxy configuration>: <reason>", per post
//   lookups  "ended" once every lookup thread has ended, else "running"
// It returns 0 once the lookups have ended, 3 when they did not within
// their wait, 2 on a wrong call. Run in a process of its own: what a thread
// leaves behind when it ends, and what the program's exit unloads, kill
// the whole process when they go wrong.
#include "common/noprogress.h"
#include "common/testresolver.h"
#include "exchange/httpclient.h"
#include "platform/curlhttpclient.h"
#include "platform/http/httpmodule.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The lookup threads, by their ids.
std::mutex lookupsMutex;
std::vector<pid_t> lookups;

// Points the calling thread's resolver at the tests' name server, alone and
// without search domains, and notes the thread.
void setUpLookup(std::uint16_t nameServerPort) {
    Norvak::Test::askNameServerAt(nameServerPort);
    const std::lock_guard lock(lookupsMutex);
    lookups.push_back(::gettid());
}

// Whether every lookup thread has ended, its thread-specific data freed
// and its exit done: the kernel lists it no more.
bool lookupsEnded() {
    const std::lock_guard lock(lookupsMutex);
    for (const pid_t thread : lookups)
        if (std::filesystem::exists("/proc/self/task/" + std::to_string(thread)))
            return false;
    return true;
}

// The value of the option `name` ("--name=") at argv[at], when it is that option.
std::optional<long> option(char** argv, int at, std::string_view name) {
    const std::string_view argument(argv[at]);
    if (!argument.starts_with(name) || argument.substr(name.size(), 1) != "=")
        return std::nullopt;
    return std::strtol(argv[at] + name.size() + 1, nullptr, 10);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
    std::chrono::milliseconds lookupsWait = std::chrono::minutes(1);
    int first = 1;
    for (; first < argc; ++first) {
        if (const std::optional<long> value = option(argv, first, "--timeout-ms"))
            timeout = std::chrono::milliseconds(*value);
        else if (const std::optional<long> wait = option(argv, first, "--lookups-wait-ms"))
            lookupsWait = std::chrono::milliseconds(*wait);
        else
            break;
    }
    if (argc - first < 3) {
        std::cerr << "usage: pacroutedriver [--timeout-ms=N] [--lookups-wait-ms=N] NAME-SERVER-PORT "
                     "REPLY-FILE ADDRESS...\n";
        return 2;
    }
    const auto nameServerPort = static_cast<std::uint16_t>(std::strtoul(argv[first], nullptr, 10));
    Norvak::Platform::HttpModuleOptions options;
    options.lookupThreadSetUp = [nameServerPort] { setUpLookup(nameServerPort); };
    Norvak::Platform::CurlHttpClient client(options,
                                            Norvak::Platform::CurlHttpClient::modulePlacesOfProgram());
    for (int i = first + 2; i < argc; ++i) {
        Norvak::Training::HttpPost post;
        post.url = argv[i];
        post.contentType = "application/x-www-form-urlencoded";
        post.body = "driver";
        post.replyFile = argv[first + 1];
        post.timeout = timeout;
        Norvak::Test::NoProgress progress;
        const Norvak::Training::HttpPostResult result = client.post(post, progress);
        if (result.outcome == Norvak::Training::HttpPostResult::Outcome::Answered)
            std::cout << "upload\tanswered " << result.httpStatus << '\n';
        else
            std::cout << "upload\tfailed " << static_cast<int>(result.failure) << '\t' << result.proxy << '\t'
                      << result.proxyConfiguration << ": " << result.networkErrorText << '\n';
    }
    const auto giveUp = std::chrono::steady_clock::now() + lookupsWait;
    while (!lookupsEnded() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = lookupsEnded();
    std::cout << "lookups\t" << (ended ? "ended" : "running") << std::endl;
    return ended ? 0 : 3;
}
