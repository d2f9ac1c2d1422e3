// libFuzzer target: any bytes the web service sends back, as a container or
// as the XML inside it, must neither crash the reply reading nor make it read
// beyond its caps; the answer is a code and a text of at least one blank.
//
// Input: [mode] then the bytes. Mode bit 0: the bytes are the container file,
// else the XML text.
#include "exchange/webvocontainer.h"
#include "exchange/webvoreply.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/errorlog.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using Norvak::Fuzz::check;

namespace {

std::string containerFile() {
    static const std::string path = "/tmp/zolt-webvoreply-fuzz-" + std::to_string(::getpid()) + ".zip";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Norvak::ErrorLog::setTraceEnabled(false);
    if (size < 1)
        return 0;
    const bool container = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string xml = bytes;
    if (container) {
        const std::string path = containerFile();
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        const bool read = Norvak::Training::WebvoContainer::readLastEntry(path, "bromtasi", xml);
        std::remove(path.c_str());
        check(xml.size() <= Norvak::Training::WebvoContainer::MAX_ENTRY_SIZE);
        if (!read)
            check(xml.empty());
    }
    const Norvak::Training::WebvoErrMsg reply = Norvak::Training::WebvoReply::read(xml);
    check(reply.text.find(' ') != std::string::npos);
    return 0;
}
