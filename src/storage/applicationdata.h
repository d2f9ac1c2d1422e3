#pragma once
#include "storage/rawcodec.h"
#include "toolkit/valuemodel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training {

// One user of the list: id, name and folder name, each text NUL-ended in a
// 32-byte field. The bytes after the NUL are kept as read.
struct ApplicationDataStruct {
    std::int32_t id = 0;
    std::array<char, 32> name{};
    std::array<char, 32> folder{};

    std::string nameText() const;
    std::string folderText() const;
    // Cut to 31 bytes (at a character boundary) and NUL-ended.
    void setName(const std::string& text);
    void setFolder(const std::string& text);

    friend bool operator==(const ApplicationDataStruct&, const ApplicationDataStruct&) = default;
};

class ApplicationDataImp;

// The one record of the installation: the list of users and the current user,
// in "KelvadoZolt.nad" in the data folder.
class ApplicationData {
public:
    static constexpr const char* FILE_NAME = "KelvadoZolt.nad";

    // The folder, ending with a path delimiter; until it is set (and after it
    // is set empty) the path is empty and the record is never read or written.
    static void setDataFolder(const std::string& folder);
    static std::string filePath();

    ApplicationData();
    ~ApplicationData();
    ApplicationData(const ApplicationData&) = delete;
    ApplicationData& operator=(const ApplicationData&) = delete;

    ModelToolkit::IValueModel<int>* currentUser();
    ModelToolkit::IValueModel<std::vector<ApplicationDataStruct>>* allUsers();
    // False when the file could not be written; the changes stay pending.
    bool save();
    // Why the file could not be written at the last save (an errno value);
    // 0 when the file is on disk.
    int lastSaveError() const;

private:
    std::unique_ptr<ApplicationDataImp> m_pimpl;
};

} // namespace Norvak::Training

namespace Norvak::Storage {
template <> struct RawCodec<Training::ApplicationDataStruct> {
    static constexpr std::size_t SIZE = 68;
    static void encode(const Training::ApplicationDataStruct& v, unsigned char* p);
    static Training::ApplicationDataStruct decode(const unsigned char* p);
};
} // namespace Norvak::Storage
