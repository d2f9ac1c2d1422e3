// Saving a LogFile: every record written anew beside the old file and
// renamed over it, and the text just written taken as the new text part.
#include "storage/logfile.h"

#include "storage/keytable.h"
#include "storage/logfilewriter.h"
#include "storage/recordtext.h"
#include "toolkit/verify.h"

#include <bit>
#include <cerrno>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

static_assert(std::endian::native == std::endian::little, "stored arrays are little-endian raw bytes");

namespace Norvak::Storage {

namespace {

using namespace RecordText;

} // namespace

bool LogFile::save() {
    m_lastError = 0;
    if (m_detached || m_fileName.empty() || !m_modified)
        return true;
    // Every array must be in memory before the file is replaced; one that
    // cannot be read back would otherwise be written empty.
    const bool allVectorsRead = preloadAll();
    if (!VERIFY(allVectorsRead)) {
        m_lastError = EIO;
        return false;
    }

    std::string text;
    text.reserve(m_text.size() + 64 * m_apart.size());
    std::vector<unsigned char> binary;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Apart* a = apartOf(i);
        if (!a) {
            // Untouched records go back byte for byte, also those not understood.
            if (m_records[i].key != KeyTable::NONE) {
                text += keyOf(i);
                text.push_back(' ');
            }
            text += recordText(i);
            text.push_back(RS);
            continue;
        }
        text += keyOf(i);
        text.push_back(' ');
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    text += v;
                } else if constexpr (std::is_same_v<V, double>) {
                    text += formatDouble(v);
                } else if constexpr (std::is_same_v<V, bool>) {
                    text.push_back(v ? '1' : '0');
                } else if constexpr (std::is_integral_v<V>) {
                    text += formatInteger(v);
                } else {
                    text += formatInteger(v.count);
                    text.push_back(' ');
                    text += formatInteger(binary.size());
                    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data.data());
                    binary.insert(binary.end(), bytes, bytes + v.data.size() * sizeof(v.data[0]));
                }
            },
            a->value);
        text.push_back(RS);
    }
    if (!writeLogFile(m_fileName, text, binary, m_lastError))
        return false;
    for (Apart& a : m_apart)
        a.changed = false;
    m_modified = false;
    m_loaded = true;
    m_loadError.clear();
    repack(text);
    // Every vector is in memory now: the old file is not needed any more.
    releaseSourceWhenRead();
    return true;
}

void LogFile::repack(const std::string& text) {
    std::string packed;
    std::vector<Record> records = index(text, false, packed);
    // Every record wrote one piece ended by 0x1E; should that not hold, the
    // values simply stay apart.
    if (records.size() != m_records.size())
        return;
    m_text = std::move(packed);
    std::vector<Apart> kept;
    for (Apart& a : m_apart) {
        if (!isVectorTag(m_records[a.record].tag))
            continue;
        records[a.record].apart = true;
        kept.push_back(std::move(a));
    }
    m_records = std::move(records);
    m_apart = std::move(kept);
    m_newKeys.clear();
    m_textRecords = static_cast<std::uint32_t>(m_records.size());
    m_binaryOffset = LogFileHeader::SIZE + text.size();
}

} // namespace Norvak::Storage
