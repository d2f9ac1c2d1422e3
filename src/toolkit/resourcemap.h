#pragma once
#include "toolkit/function.h"

#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <vector>

namespace Norvak::SwToolkit {

// A bounded cache of shared objects by key. When a miss finds the cache at its
// high mark it drops the least recently used objects that nobody else holds,
// down to the low mark; objects held elsewhere are never dropped.
template <class K, class T> class TResourceMap {
public:
    using Factory = IFunction1<T*, const K&>;

    struct item_type {
        std::shared_ptr<T> object;
        std::uint32_t stamp = 0;
    };

    struct PriorityNode {
        const K* key;
        std::uint32_t stamp;
        // The top of the queue is the smallest stamp.
        bool operator<(const PriorityNode& other) const { return stamp > other.stamp; }
    };

    TResourceMap(std::uint32_t low = 80, std::uint32_t high = 120) : lowMark(low), highMark(high) {}

    void setFactory(Factory* f) { factory = f; }

    std::shared_ptr<T> get(const K& key) {
        auto it = entries.find(key);
        if (it == entries.end()) {
            if (entries.size() >= highMark)
                evict();
            std::shared_ptr<T> created(factory ? (*factory)(key) : nullptr);
            it = entries.emplace(key, item_type{std::move(created), 0}).first;
        }
        it->second.stamp = accessCounter++;
        return it->second.object;
    }

    bool remove(const K& key) { return entries.erase(key) > 0; }
    void clear() { entries.clear(); }
    std::size_t size() const { return entries.size(); }
    bool contains(const K& key) const { return entries.count(key) > 0; }

    void evict() {
        std::priority_queue<PriorityNode> candidates;
        for (const auto& [key, item] : entries)
            if (item.object && item.object.use_count() == 1)
                candidates.push(PriorityNode{&key, item.stamp});
        std::size_t n = std::min<std::size_t>(candidates.size(), highMark - lowMark);
        for (; n > 0; --n) {
            const K key = *candidates.top().key;
            candidates.pop();
            entries.erase(key); // destroying the object writes its changes back
        }
    }

    std::uint32_t lowMark;
    std::uint32_t highMark;
    std::uint32_t accessCounter = 0;
    std::map<K, item_type> entries;
    Factory* factory = nullptr;
};

} // namespace Norvak::SwToolkit
