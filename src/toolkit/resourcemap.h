#pragma once
#include "toolkit/function.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Norvak::SwToolkit {

// A bounded cache of shared objects by key. When a miss finds the cache at its
// high mark it drops the least recently used objects that nobody else holds,
// down to the low mark; objects held elsewhere are never dropped.
//
// The entries are also kept in the order of their last use, so an eviction
// looks at the oldest entries first and stops once it found its batch. Entries
// a caller pinned are certainly held (by that caller) and are left out of that
// order until unpinned, so a pass over thousands of keys that holds every
// object it got does not walk them again on each of its misses.
template <class K, class T> class TResourceMap {
public:
    using Factory = IFunction1<T*, const K&>;

    struct item_type {
        std::shared_ptr<T> object;
        std::uint32_t stamp = 0;
        bool pinned = false;
    };

    TResourceMap(std::uint32_t low = 80, std::uint32_t high = 120) : lowMark(low), highMark(high) {}

    void setFactory(Factory* f) { factory = f; }
    Factory* getFactory() const { return factory; }

    std::shared_ptr<T> get(const K& key) {
        auto it = entries.find(key);
        if (it == entries.end()) {
            if (entries.size() >= highMark)
                evict();
            std::shared_ptr<T> created(factory ? (*factory)(key) : nullptr);
            it = entries.emplace(key, item_type{std::move(created), 0, false}).first;
        } else if (!it->second.pinned) {
            m_order.erase({it->second.stamp, key});
        }
        it->second.stamp = accessCounter++;
        if (!it->second.pinned)
            m_order.insert({it->second.stamp, key});
        return it->second.object;
    }

    bool remove(const K& key) {
        auto it = entries.find(key);
        if (it == entries.end())
            return false;
        forget(it);
        return true;
    }

    // Removes the entry when nothing but the cache holds its object.
    bool removeUnused(const K& key) {
        auto it = entries.find(key);
        if (it == entries.end() || !it->second.object || it->second.object.use_count() != 1)
            return false;
        forget(it);
        return true;
    }

    void clear() {
        m_order.clear();
        m_pinned.clear();
        entries.clear();
    }
    std::size_t size() const { return entries.size(); }
    bool contains(const K& key) const { return entries.count(key) > 0; }

    // The caller holds the object of `key` until unpinAll(): evictions need
    // not look at it.
    void pin(const K& key) {
        auto it = entries.find(key);
        if (it == entries.end() || it->second.pinned)
            return;
        m_order.erase({it->second.stamp, key});
        it->second.pinned = true;
        m_pinned.push_back(key);
    }

    void unpinAll() {
        for (const K& key : m_pinned) {
            auto it = entries.find(key);
            if (it == entries.end() || !it->second.pinned)
                continue;
            it->second.pinned = false;
            m_order.insert({it->second.stamp, key});
        }
        m_pinned.clear();
    }

    // Drops up to highMark - lowMark objects that only the cache holds, the
    // least recently used first.
    void evict() {
        const std::size_t batch = highMark - lowMark;
        std::vector<K> victims;
        for (const auto& [stamp, key] : m_order) {
            if (victims.size() >= batch)
                break;
            const item_type& item = entries.find(key)->second;
            if (item.object && item.object.use_count() == 1)
                victims.push_back(key);
        }
        for (const K& key : victims)
            remove(key); // destroying the object writes its changes back
    }

    std::uint32_t lowMark;
    std::uint32_t highMark;
    std::uint32_t accessCounter = 0;

private:
    void forget(typename std::map<K, item_type>::iterator it) {
        if (!it->second.pinned)
            m_order.erase({it->second.stamp, it->first});
        // Out of the map first: the object's destructor may call back in.
        std::shared_ptr<T> object = std::move(it->second.object);
        entries.erase(it);
    }

    std::map<K, item_type> entries;
    Factory* factory = nullptr;
    // The keys of the entries not pinned, the least recently used first.
    std::set<std::pair<std::uint32_t, K>> m_order;
    std::vector<K> m_pinned;
};

} // namespace Norvak::SwToolkit
