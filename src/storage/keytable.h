#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Norvak::Storage {

// The keys of the records read, each kept once for the whole program: the
// logs of a diary all repeat the same few dozen, which make up most of a
// text part. Bounded, so that foreign files cannot fill it: a key that does
// not fit stays in its record's text. Reading a key takes no lock.
class KeyTable {
public:
    static constexpr std::uint16_t NONE = 0xFFFF;
    static constexpr std::size_t CAPACITY = 4096;

    // Never destroyed: records held by singletons go during the clean-up at exit.
    static KeyTable& get();

    // The id of `key`, NONE when the table is full. `position`, the record's
    // place in its file, finds the id without the lock when the last file
    // this thread read had the same key there, as the logs of a diary do.
    std::uint16_t intern(std::string_view key, std::size_t position);

    std::string_view key(std::uint16_t id) const { return *m_keys[id].load(std::memory_order_acquire); }

    // The id of the key of `name` with `tag`, added when new, NONE when the
    // table is full: a lookup then compares ids. The names asked for are a
    // program's few dozen, so the last id of each stays at hand.
    std::uint16_t idOf(const char* tag, const char* name);

    static bool isKeyOf(std::string_view key, std::string_view tag, std::string_view name) {
        return key.size() == tag.size() + 1 + name.size() && key.compare(0, tag.size(), tag) == 0 &&
               key[tag.size()] == ' ' && key.compare(tag.size() + 1, name.size(), name) == 0;
    }

private:
    std::uint16_t internLocked(std::string_view key);

    std::mutex m_lock;
    std::unordered_map<std::string_view, std::uint16_t> m_ids;
    std::vector<std::unique_ptr<const std::string>> m_owned;
    std::array<std::atomic<const std::string*>, CAPACITY> m_keys{};
};

} // namespace Norvak::Storage
