/*
 * Turns record keys into small ids, so that repeated keys share one string and lookups compare
 * numbers. Both ways in first try a memory of their own thread and check its answer against the
 * key's text; only a miss goes on to the locked table.
 */
#include "storage/keytable.h"

namespace Norvak::Storage {

KeyTable& KeyTable::get() {
    static KeyTable* table = new KeyTable;
    return *table;
}

std::uint16_t KeyTable::intern(std::string_view key, std::size_t position) {
    thread_local std::vector<std::uint16_t> lastAt;
    if (position < lastAt.size() && lastAt[position] != NONE && this->key(lastAt[position]) == key)
        return lastAt[position];
    const std::uint16_t id = internLocked(key);
    // Remembering just the first 256 places bounds each thread's list; later ones always take the
    // lock.
    if (position < 256) {
        if (lastAt.size() <= position)
            lastAt.resize(position + 1, NONE);
        lastAt[position] = id;
    }
    return id;
}

std::uint16_t KeyTable::idOf(const char* tag, const char* name) {
    struct Hit {
        const char* tag = nullptr;
        const char* name = nullptr;
        std::uint16_t id = NONE;
    };
    thread_local std::array<Hit, 64> hits;
    Hit& hit = hits[(reinterpret_cast<std::uintptr_t>(name) >> 3) % hits.size()];
    // A name at the same address may be another text by now: the key tells.
    if (hit.tag == tag && hit.name == name && hit.id != NONE && isKeyOf(key(hit.id), tag, name))
        return hit.id;
    const std::uint16_t id = internLocked(std::string(tag) + " " + name);
    hit = Hit{tag, name, id};
    return id;
}

std::uint16_t KeyTable::internLocked(std::string_view key) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (const auto found = m_ids.find(key); found != m_ids.end())
        return found->second;
    // Ids run from 0 to 4095, so none can equal NONE.
    if (m_owned.size() >= CAPACITY)
        return NONE;
    const auto id = static_cast<std::uint16_t>(m_owned.size());
    // The map's key is a view of this string, whose heap address stays put when the vector grows.
    m_owned.push_back(std::make_unique<const std::string>(key));
    m_ids.emplace(*m_owned.back(), id);
    m_keys[id].store(m_owned.back().get(), std::memory_order_release);
    return id;
}

} // namespace Norvak::Storage
