#pragma once
// Containers as the web service sends them, made with libzip directly, so
// that the program's own container code is checked against them.
#include "common/tempfolder.h"

#include <string>
#include <zip.h>

namespace Norvak::Test {

inline constexpr const char* CONTAINER_PASSWORD = "bromtasi";

// A container of one encrypted entry written to file; its bytes.
inline std::string makeContainer(const std::string& file, const std::string& entryName,
                                 const std::string& content) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE);
    zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                            CONTAINER_PASSWORD);
    zip_close(archive);
    return readFile(file);
}

// The reply of the web service with this error number, in its container.
inline std::string makeReply(const std::string& file, const std::string& number) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<NORVAK><HEADER><ERRNUMBER>" + number +
        "</ERRNUMBER><ERRDESC>Login</ERRDESC><ERRDESC2>failed</ERRDESC2></HEADER>" + "</NORVAK>\n";
    return makeContainer(file, "ResponseData.xml", xml);
}

} // namespace Norvak::Test
