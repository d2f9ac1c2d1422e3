#pragma once
// An HTTP client that answers every post at once with a 200 and the reply it
// was given, all in memory: for uploads whose network is not the question.
#include "exchange/httpclient.h"

#include <fstream>
#include <string>
#include <utility>

namespace Norvak::Test {

class AnsweringHttp final : public Training::IHttpClient {
public:
    explicit AnsweringHttp(std::string reply) : m_reply(std::move(reply)) {}
    Training::HttpPostResult post(const Training::HttpPost& request,
                                  Training::IHttpPostProgress& progress) override {
        progress.connected();
        progress.bodySent(request.body.size());
        std::ofstream(request.replyFile, std::ios::binary) << m_reply;
        ++posts;
        Training::HttpPostResult result;
        result.outcome = Training::HttpPostResult::Outcome::Answered;
        result.httpStatus = 200;
        return result;
    }
    bool busy() const override { return false; }
    void abort() override {}
    int posts = 0;

private:
    std::string m_reply;
};

} // namespace Norvak::Test
