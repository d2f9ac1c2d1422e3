#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Norvak {

// A table from keys to creators of Product. A creator takes the caller's
// parameter (a text, possibly null) and answers a new object or null.
// Registering a key again keeps the last creator.
template <class Product, class Key = std::string> class TFactory {
public:
    using Creator = std::function<std::unique_ptr<Product>(const char* parameter)>;

    void registerCreator(const Key& key, Creator creator) { m_creators[key] = std::move(creator); }

    bool contains(const Key& key) const {
        auto it = m_creators.find(key);
        return it != m_creators.end() && it->second;
    }

    // Null when the key has no creator or the creator made nothing.
    std::unique_ptr<Product> create(const Key& key, const char* parameter) const {
        auto it = m_creators.find(key);
        if (it == m_creators.end() || !it->second)
            return nullptr;
        return it->second(parameter);
    }

private:
    std::map<Key, Creator> m_creators;
};

} // namespace Norvak
