#pragma once
#include "storage/logfile.h"
#include "storage/storedvalue.h"

#include <string>
#include <vector>

namespace Norvak::Storage {

class LogBase;

// A stored value of a record; writes itself into the record's file when changed.
class ILogField {
public:
    virtual void flush() = 0;

protected:
    ~ILogField() = default;
};

// The base of every stored record: owns the record's file and knows its fields
// in the order the record declared them.
class LogBase {
public:
    explicit LogBase(const std::string& path) : m_file(path) {}
    virtual ~LogBase() = default;
    LogBase(const LogBase&) = delete;
    LogBase& operator=(const LogBase&) = delete;

    // Flushes every field in registration order, then writes the file when it
    // changed. False when the file could not be written; the changes stay pending.
    virtual bool save() {
        for (ILogField* f : m_fields)
            f->flush();
        return m_file.save();
    }

    LogFile& file() { return m_file; }
    const LogFile& file() const { return m_file; }
    void registerField(ILogField* field) { m_fields.push_back(field); }

private:
    LogFile m_file; // declared first: destroyed after the fields flushed into it
    std::vector<ILogField*> m_fields;
};

// Reads its value from the file on first use, keeps it, and writes it back
// only when it was written through ref. A field that does not find its entry
// stays not loaded, so the next read looks again.
template <class V> class TFieldBase : public ILogField {
public:
    TFieldBase(LogBase& owner, const char* name) : m_file(&owner.file()), m_name(name) {
        owner.registerField(this);
    }
    TFieldBase(const TFieldBase&) = delete;
    TFieldBase& operator=(const TFieldBase&) = delete;

    const V& get() {
        if (!m_loaded || stale())
            m_loaded = takeFromFile();
        return m_value;
    }

    V& ref() {
        if (!m_loaded || stale())
            takeFromFile();
        m_loaded = true;
        m_dirty = true;
        return m_value;
    }

    // A clean field does nothing: one never read must still find its entry later.
    void flush() override {
        if (!m_dirty)
            return;
        store();
        m_dirty = false;
        m_loaded = true;
    }

    bool isLoaded() const { return m_loaded; }
    bool isDirty() const { return m_dirty; }
    const std::string& name() const { return m_name; }

private:
    // A clean value read before the record was read again from a replaced
    // file is the old version's; a changed one is the user's and stays.
    bool stale() const { return !m_dirty && m_version != m_file->version(); }
    bool takeFromFile() {
        m_version = m_file->version();
        return load();
    }

protected:
    // Each concrete field flushes in its own destructor, while its store is
    // still the one that runs.
    virtual ~TFieldBase() = default;
    virtual bool load() = 0;
    virtual void store() = 0;

    LogFile* m_file;
    std::string m_name;
    bool m_loaded = false;
    // The version of the file the value was taken from.
    unsigned m_version = 0;
    V m_value{};
    bool m_dirty = false;
};

template <class T> class TScalarField : public TFieldBase<T> {
public:
    using TFieldBase<T>::TFieldBase;
    ~TScalarField() override { this->flush(); }

protected:
    using TFieldBase<T>::m_file;
    using TFieldBase<T>::m_name;
    using TFieldBase<T>::m_value;

    bool load() override { return StoredValue<T>::read(*m_file, m_name.c_str(), m_value); }
    void store() override { StoredValue<T>::write(*m_file, m_name.c_str(), m_value); }
};

// A list: bytes, ints, or fixed-size records back to back.
template <class T> class TVectorField : public TFieldBase<std::vector<T>> {
public:
    using TFieldBase<std::vector<T>>::TFieldBase;
    ~TVectorField() override { this->flush(); }

protected:
    using TFieldBase<std::vector<T>>::m_file;
    using TFieldBase<std::vector<T>>::m_name;
    using TFieldBase<std::vector<T>>::m_value;

    bool load() override { return StoredValue<std::vector<T>>::read(*m_file, m_name.c_str(), m_value); }
    void store() override { StoredValue<std::vector<T>>::write(*m_file, m_name.c_str(), m_value); }
};

} // namespace Norvak::Storage
