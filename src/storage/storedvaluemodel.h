#pragma once
#include "storage/storedvalue.h"
#include "toolkit/textbuffer.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"

#include <optional>
#include <string>

namespace Norvak::Storage {

// A model over one value of a record, for records held by the thousand: it
// keeps nothing while clean, so every read goes to the record (which keeps
// its text part packed). A value set waits here until flush() hands it to
// the record, as the record's save does.
class IStoredValue {
public:
    virtual ~IStoredValue() = default;
    virtual void flush() = 0;
    virtual bool isDirty() const = 0;
};

template <class T>
class TStoredValueModel final : public ModelToolkit::TValueModelAbs<T>, public IStoredValue {
public:
    TStoredValueModel(LogFile& file, const char* name, SwToolkit::IFunction1<bool, T>* acceptor = nullptr)
        : ModelToolkit::TValueModelAbs<T>(acceptor), m_file(&file), m_name(name) {}
    ~TStoredValueModel() override { flush(); }

    T get() const override {
        if (m_pending)
            return *m_pending;
        T value{};
        StoredValue<T>::read(*m_file, m_name, value);
        return value;
    }
    void store(const T& v) override { m_pending = v; }

    void flush() override {
        if (!m_pending)
            return;
        StoredValue<T>::write(*m_file, m_name, *m_pending);
        m_pending.reset();
    }
    bool isDirty() const override { return m_pending.has_value(); }

private:
    LogFile* m_file;
    const char* m_name;
    std::optional<T> m_pending;
};

// A stored text shown and edited as text: an accepted text waits to be
// stored; every setText notifies.
class TStoredTextModel final : public ModelToolkit::TTextModelAbs<>, public IStoredValue {
public:
    TStoredTextModel(LogFile& file, const char* name) : m_file(&file), m_name(name) {}
    ~TStoredTextModel() override { flush(); }

    std::string text() const {
        if (m_pending)
            return *m_pending;
        std::string value;
        StoredValue<std::string>::read(*m_file, m_name, value);
        return value;
    }
    void getText(char* buffer, int size) const override { ModelToolkit::copyToBuffer(text(), buffer, size); }
    void setText(const char* typed) override {
        if (typed && acceptText(typed))
            m_pending = std::string(typed);
        notifyObservers();
    }

    void flush() override {
        if (!m_pending)
            return;
        StoredValue<std::string>::write(*m_file, m_name, *m_pending);
        m_pending.reset();
    }
    bool isDirty() const override { return m_pending.has_value(); }

private:
    LogFile* m_file;
    const char* m_name;
    std::optional<std::string> m_pending;
};

} // namespace Norvak::Storage
