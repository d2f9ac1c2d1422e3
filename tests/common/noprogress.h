#pragma once
// A listener for posts whose steps the caller does not look at.
#include "exchange/httpclient.h"

#include <cstdint>

namespace Norvak::Test {

class NoProgress : public Training::IHttpPostProgress {
public:
    void connected() override {}
    void bodySent(std::uint64_t) override {}
};

} // namespace Norvak::Test
