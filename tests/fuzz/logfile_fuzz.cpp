// libFuzzer target: loading any bytes as a tagged log file must neither crash
// nor read or allocate beyond the file.
#include "storage/logfile.h"
#include "toolkit/errorlog.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // Damaged input fails checks on every run; the log would only fill the disk.
    Norvak::ErrorLog::setTraceEnabled(false);
    static const std::string path = "/tmp/zolt-logfile-fuzz-" + std::to_string(::getpid()) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        Norvak::Storage::LogFile log(path);
        int i;
        double d;
        bool b;
        std::string s;
        std::vector<int> iv;
        std::vector<unsigned char> bv;
        log.getInt("AVGHR", i);
        log.getDouble("DISTANCE", d);
        log.getBool("ISTESTLOG", b);
        log.getString("LOGNOTES", s);
        log.getIntVector("IBISAMPLES", iv);
        log.getByteVector("HRSAMPLES", bv);
        log.getByteVector("STARTTIME", bv);
        for (const auto& key : log.keys())
            (void)key.size();
    }
    std::remove(path.c_str());
    return 0;
}
