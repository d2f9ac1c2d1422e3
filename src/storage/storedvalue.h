#pragma once
#include "storage/logfile.h"
#include "storage/rawcodec.h"

#include <string>
#include <type_traits>
#include <vector>

namespace Norvak::Storage {

// The bytes of a value on their way to being decoded, kept from read to read:
// views read the start and the laps of thousands of logs in a row. A large
// buffer (a long log index) is not kept.
class ScratchBytes {
public:
    ScratchBytes() : m_bytes(buffer()) {}
    ~ScratchBytes() {
        if (m_bytes.capacity() > KEPT)
            std::vector<unsigned char>().swap(m_bytes);
    }
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    std::vector<unsigned char>& operator*() { return m_bytes; }

private:
    static constexpr std::size_t KEPT = 64 * 1024;
    static std::vector<unsigned char>& buffer() {
        thread_local std::vector<unsigned char> bytes;
        return bytes;
    }
    std::vector<unsigned char>& m_bytes;
};

// How a value of type T stands in a record: ints, doubles, bools and strings
// as text, lists of bytes and ints as vectors, anything else through its
// RawCodec as a byte vector (one value, or records back to back). A value of
// the wrong length reads as absent.
template <class T> struct StoredValue {
    static bool read(LogFile& file, const char* name, T& value) {
        if constexpr (std::is_same_v<T, int>) {
            return file.getInt(name, value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return file.getBool(name, value);
        } else if constexpr (std::is_same_v<T, double>) {
            return file.getDouble(name, value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return file.getString(name, value);
        } else {
            ScratchBytes scratch;
            std::vector<unsigned char>& bytes = *scratch;
            if (!file.getByteVector(name, bytes) || bytes.size() != RawCodec<T>::SIZE)
                return false;
            value = RawCodec<T>::decode(bytes.data());
            return true;
        }
    }

    static void write(LogFile& file, const char* name, const T& value) {
        if constexpr (std::is_same_v<T, int>) {
            file.setInt(name, value);
        } else if constexpr (std::is_same_v<T, bool>) {
            file.setBool(name, value);
        } else if constexpr (std::is_same_v<T, double>) {
            file.setDouble(name, value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            file.setString(name, value);
        } else {
            std::vector<unsigned char> bytes(RawCodec<T>::SIZE);
            RawCodec<T>::encode(value, bytes.data());
            file.setByteVector(name, bytes);
        }
    }
};

template <class T> struct StoredValue<std::vector<T>> {
    static bool read(LogFile& file, const char* name, std::vector<T>& value) {
        if constexpr (std::is_same_v<T, unsigned char>) {
            return file.getByteVector(name, value);
        } else if constexpr (std::is_same_v<T, int>) {
            return file.getIntVector(name, value);
        } else {
            ScratchBytes scratch;
            std::vector<unsigned char>& bytes = *scratch;
            constexpr std::size_t size = RawCodec<T>::SIZE;
            if (!file.getByteVector(name, bytes) || bytes.size() % size != 0)
                return false;
            std::vector<T> records;
            records.reserve(bytes.size() / size);
            for (std::size_t at = 0; at < bytes.size(); at += size)
                records.push_back(RawCodec<T>::decode(bytes.data() + at));
            value = std::move(records);
            return true;
        }
    }

    static void write(LogFile& file, const char* name, const std::vector<T>& value) {
        if constexpr (std::is_same_v<T, unsigned char>) {
            file.setByteVector(name, value);
        } else if constexpr (std::is_same_v<T, int>) {
            file.setIntVector(name, value);
        } else {
            constexpr std::size_t size = RawCodec<T>::SIZE;
            std::vector<unsigned char> bytes(value.size() * size);
            for (std::size_t i = 0; i < value.size(); ++i)
                RawCodec<T>::encode(value[i], bytes.data() + i * size);
            file.setByteVector(name, bytes);
        }
    }
};

} // namespace Norvak::Storage
