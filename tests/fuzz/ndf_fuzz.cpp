// libFuzzer target: reading any bytes as a text data file, and walking its
// rows as the import does, must neither crash nor read or allocate beyond
// the limits of the format.
#include "exchange/norvakfileformat.h"
#include "toolkit/errorlog.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    Norvak::ErrorLog::setTraceEnabled(false);
    Norvak::Training::TNorvakFileFormat file;
    const int rows = file.ReadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (rows > 0) {
        do {
            std::string text;
            double real = 0;
            int number = 0;
            Norvak::SwToolkit::TDateTime when = 0;
            file.ReadValue(text);
            file.ReadDateTime(when);
            file.ReadDateTime(when);
            file.ReadValue(real);
            file.ReadValue(text);
            file.ReadValue(number);
        } while (file.NextRow() > 0);
    }
    // What was read must write again.
    (void)file.toBytes();
    return 0;
}
