// The hosts that no_proxy exempts from the proxy ALL_PROXY names, as curl
// reads the list: a post to any other host goes through that proxy.
#include "platform/http/noproxy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NoProxyTest, TheListExemptsItsNamesTheNamesBelowThemAndItsAddressRanges) {
    const struct {
        const char* host;
        const char* list;
        bool exempt;
    } cases[] = {
        {"webvo.test", "webvo.test", true},
        {"WebVo.Test", "webvo.TEST", true},
        {"webvo.test.", "webvo.test", true},
        {"upload.webvo.test", "webvo.test", true},
        {"upload.webvo.test", ".webvo.test", true},
        {"webvo.test", ".webvo.test", true},
        {"webvo.test", "webvo.test.", true},
        // Only a whole label matches: "vo.test" is not above "webvo.test".
        {"webvo.test", "vo.test", false},
        {"webvo.test", "upload.webvo.test", false},
        {"webvo.test", "other.test, webvo.test", true},
        {"webvo.test", "other.test webvo.test", true},
        {"webvo.test", " other.test,,\twebvo.test ", true},
        {"webvo.test", "other.test", false},
        {"webvo.test", "*", true},
        {"webvo.test", " * ", true},
        {"webvo.test", "*.test", false},
        {"webvo.test", "", false},
        {"webvo.test", ",", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"10.1.2.3", "10.1.2.0/24", true},
        {"10.1.3.3", "10.1.2.0/24", false},
        {"10.1.2.3", "10.1.2.0/31", false},
        {"10.1.2.3", "10.1.2.2/31", true},
        {"10.1.2.3", "0.0.0.0/0", true},
        {"10.1.2.3", "10.0.0.0/33", false},
        {"10.1.2.3", "10.0.0.0/", false},
        {"10.1.2.3", "10.0.0.0/x", false},
        // An address is no name: "2.3" is not a domain of it.
        {"10.1.2.3", "2.3", false},
        {"[2001:db8::1]", "2001:db8::1", true},
        {"2001:db8::1", "[2001:db8::1]", true},
        {"[2001:db8::1]", "2001:db8:0:0::1", true},
        {"[2001:db8::1]", "2001:db8::/32", true},
        {"[2001:db9::1]", "2001:db8::/32", false},
        {"[2001:db8::1]", "10.0.0.0/8", false},
        {"10.1.2.3", "::/0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in \"" + c.list + "\"");
        EXPECT_EQ(Norvak::Platform::exemptFromProxy(c.host, c.list), c.exempt);
    }
}

} // namespace
