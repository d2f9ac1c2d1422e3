#pragma once
#include "common/tempfolder.h"

#include <cstdint>
#include <string>

using Norvak::Test::TempFolderTest;

// The header of a stored file whose text part ends at `offset`.
inline std::string header(std::uint32_t offset) {
    std::string h = "$NLF";
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    return h;
}
