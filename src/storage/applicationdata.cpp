/*
 * Keeps the installation's users and current user in one stored record and offers both as value
 * models. A read goes from the model to its field, which loads from the log file on first use; a
 * write changes only the field until a save or destruction flushes it. The path is shared by the
 * whole program, and an object takes it once at construction, so the data folder has to be set
 * before.
 */
#include "storage/applicationdata.h"

#include "storage/fieldvaluemodel.h"
#include "storage/fixedtext.h"

namespace Norvak::Training {
namespace {
std::string& filePathValue() {
    static std::string path;
    return path;
}
} // namespace

std::string ApplicationDataStruct::nameText() const {
    return Storage::fixedText(name);
}
std::string ApplicationDataStruct::folderText() const {
    return Storage::fixedText(folder);
}
void ApplicationDataStruct::setName(const std::string& text) {
    Storage::setFixedText(name, text);
}
void ApplicationDataStruct::setFolder(const std::string& text) {
    Storage::setFixedText(folder, text);
}

class ApplicationDataImp : public Storage::LogBase {
public:
    // Each field registers itself with the base, so save flushes the current user before the list.
    explicit ApplicationDataImp(const std::string& path)
        : LogBase(path), m_currentUserField(*this, "CURRENTUSER"), m_usersField(*this, "ALLUSERS"),
          m_currentUser(&m_currentUserField), m_users(&m_usersField) {}

    ModelToolkit::IValueModel<int>* currentUser() { return &m_currentUser; }
    ModelToolkit::IValueModel<std::vector<ApplicationDataStruct>>* allUsers() { return &m_users; }

private:
    // The models hold pointers to these fields, so the fields are declared first and outlive them.
    // On destruction each field flushes into the file of the base, which goes last.
    Storage::TScalarField<int> m_currentUserField;
    Storage::TVectorField<ApplicationDataStruct> m_usersField;
    ModelToolkit::TScalarFieldValueModel<int> m_currentUser;
    ModelToolkit::TVectorFieldValueModel<ApplicationDataStruct> m_users;
};

// The name is appended without a delimiter: "/data/" gives "/data/KelvadoZolt.nad".
void ApplicationData::setDataFolder(const std::string& folder) {
    // No folder, no file: never one in the working folder.
    filePathValue() = folder.empty() ? std::string() : folder + FILE_NAME;
}
std::string ApplicationData::filePath() {
    return filePathValue();
}

ApplicationData::ApplicationData() : m_pimpl(std::make_unique<ApplicationDataImp>(filePathValue())) {}
ApplicationData::~ApplicationData() = default;

ModelToolkit::IValueModel<int>* ApplicationData::currentUser() {
    return m_pimpl->currentUser();
}
ModelToolkit::IValueModel<std::vector<ApplicationDataStruct>>* ApplicationData::allUsers() {
    return m_pimpl->allUsers();
}
bool ApplicationData::save() {
    return m_pimpl->save();
}
int ApplicationData::lastSaveError() const {
    return m_pimpl->file().lastError();
}

} // namespace Norvak::Training

namespace Norvak::Storage {

// The layout is id at 0, name at 4 and folder at 36, 4 + 32 + 32 = 68 bytes in all, which SIZE and
// decode must match.
void RawCodec<Training::ApplicationDataStruct>::encode(const Training::ApplicationDataStruct& v,
                                                       unsigned char* p) {
    Raw::putI32(p, v.id);
    std::memcpy(p + 4, v.name.data(), 32);
    std::memcpy(p + 36, v.folder.data(), 32);
}

Training::ApplicationDataStruct RawCodec<Training::ApplicationDataStruct>::decode(const unsigned char* p) {
    Training::ApplicationDataStruct v;
    v.id = Raw::getI32(p);
    std::memcpy(v.name.data(), p + 4, 32);
    std::memcpy(v.folder.data(), p + 36, 32);
    return v;
}

} // namespace Norvak::Storage
