#pragma once
// What the tests of the upload's curl client share: a client that trusts the
// test CA only, a request for the service's upload page, and a post that
// only its end, or a fault, can stop.
#include "platform/curlhttpclient.h"

#include "common/eventloop.h"
#include "common/noprogress.h"
#include "webvotestutil.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace Norvak::Test {

// A post of `body` to the service's upload page at `base`, its reply kept
// in `replyFile`.
inline Training::HttpPost uploadPost(const std::string& base, const std::string& body,
                                     std::chrono::seconds timeout, const std::string& replyFile) {
    Training::HttpPost r;
    r.url = base + "/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = body;
    r.replyFile = replyFile;
    r.timeout = timeout;
    return r;
}

// Listener: the IHttpPostProgress the posts report to.
template <class Listener> class CurlPostTest : public QtAppTest {
protected:
    Training::HttpPost request(const std::string& base, const std::string& body,
                               std::chrono::seconds timeout) {
        return uploadPost(base, body, timeout, path("reply.dat"));
    }

    Training::HttpPostResult post(const Training::HttpPost& r) {
        const Watchdog watchdog([this] { client.abort(); });
        return client.post(r, progress);
    }

    Platform::CurlHttpClient client{webvoCaBundle()};
    Listener progress;
};

} // namespace Norvak::Test
