#pragma once
// Variables of the process that a test changes: what they held when it was
// made comes back when it goes, set or not set.
#include <QByteArray>
#include <QtGlobal>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace Norvak::Test {

class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            std::optional<QByteArray> value;
            if (qEnvironmentVariableIsSet(name))
                value = qgetenv(name);
            m_saved.emplace_back(name, std::move(value));
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    // Unsets every variable it keeps.
    void clear() const {
        for (const auto& saved : m_saved)
            qunsetenv(saved.first);
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace Norvak::Test
