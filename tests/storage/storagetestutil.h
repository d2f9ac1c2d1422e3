#pragma once
#include "common/tempfolder.h"
#include "storage/logfile.h"
#include "storage/logfilesource.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using Norvak::Test::TempFolderTest;

// The header of a stored file whose text part ends at `offset`.
inline std::string header(std::uint32_t offset) {
    std::string h = "$NLF";
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    return h;
}

// Opens as many logs with arrays not read yet as all logs together keep
// descriptors for, so every log opened before has given its descriptor up.
// Their files lie in `folder`; the logs stay open while the result lives.
inline std::vector<std::unique_ptr<Norvak::Storage::LogFile>> crowdOutDescriptors(const std::string& folder) {
    using Norvak::Storage::LogFile;
    const std::string p = folder + "/crowd-template.dat";
    {
        LogFile f(p);
        f.setByteVector("V", {1, 2, 3});
    }
    std::vector<std::unique_ptr<LogFile>> crowd;
    for (std::size_t i = 0; i < Norvak::Storage::LogFileSource::MAX_OPEN; ++i) {
        const std::string copy = folder + "/crowd-" + std::to_string(i) + ".dat";
        std::filesystem::copy_file(p, copy, std::filesystem::copy_options::overwrite_existing);
        crowd.push_back(std::make_unique<LogFile>(copy));
    }
    return crowd;
}
