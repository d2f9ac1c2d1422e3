/*
 * Ties each stored user setting to a named field and puts a model over that field, which is what
 * callers read and change. UserData only forwards: its accessors hand out pointers to the models
 * inside UserDataImp, and save() goes through LogBase to the fields. The web-service password
 * takes a longer way, because its field swaps the plain text for a protected form in flush() and
 * store() and turns it back in load(). A password that could not be protected makes save() return
 * false even when the file itself was written. The codecs at the end fix the byte layout of one
 * log entry and one activity.
 */
#include "storage/userdata.h"

#include "storage/fieldvaluemodel.h"
#include "storage/fixedtext.h"
#include "storage/scalarfieldtextmodel.h"
#include "storage/secretprotector.h"
#include "storage/timecodec.h"
#include "toolkit/verify.h"

namespace Norvak::Training {

// The array is a stored form, so text should be compared through this method: operator== on the
// struct compares all 52 bytes, including any that follow the NUL.
std::string ActivityDataType::nameText() const {
    return Storage::fixedText(name);
}
// The closing NUL takes one of the 52 bytes, which leaves 51 for the text. The limit counts bytes,
// so a name with multi-byte characters fills it sooner.
void ActivityDataType::setName(const std::string& text) {
    Storage::setFixedText(name, text);
}

namespace {

// Holds the plain password in memory and keeps only its protected form in the
// file. A protected value that cannot be decrypted reads as empty. A value
// that cannot be protected is not stored: it stays pending and the save fails.
class ProtectedStringField : public Storage::TScalarField<std::string> {
public:
    using TScalarField::TScalarField;
    // Flushed here, while the protecting store is still this object's. What
    // could not be protected is dropped: the base would store it plain.
    ~ProtectedStringField() override {
        // In a destructor a virtual call stops at the class being destroyed, so this runs the
        // flush() and store() below; by the time the base destructor runs, these overrides are out
        // of reach. Nobody sees a failure here, so a caller that must know whether the password
        // was kept has to call save() first.
        flush();
        m_dirty = false;
    }

    // A plain value from an older file is marked changed, so the next save
    // writes it protected.
    void protectPlainValue() {
        // Reads the file directly instead of the loaded value, because load() turns both forms
        // into plain text and the difference is lost after it. An empty entry is left alone, as
        // there is nothing to protect. ref() is called only for its effect on the changed state;
        // its result is not used.
        std::string stored;
        if (m_file->getString(m_name.c_str(), stored) && !stored.empty() &&
            !Storage::SecretProtector::isProtected(stored))
            ref();
    }

    // Works in two steps: the protected form is made first, and only then may the base flush run,
    // since store() writes whatever m_protected holds. On failure the base flush is skipped, so
    // the field stays changed and the next save tries again.
    void flush() override {
        if (!isDirty())
            return;
        // Needed when the password is emptied: protect() is then not called, and the result of an
        // earlier flush would still be here. After saving "abc" and then setting "", the protected
        // "abc" would be written again.
        m_protected.clear();
        // An empty value skips protect() and does not count as a failure, so clearing the password
        // stores an empty string. The flag is worked out anew at each attempt, so a later success
        // takes back an earlier failure.
        m_failed = !m_value.empty() && !VERIFY(Storage::SecretProtector::protect(m_value, m_protected));
        if (!m_failed) {
            TScalarField::flush();
            return;
        }
        // Never in the clear: a plain value of an older file goes, a protected
        // one stays as it was.
        std::string stored;
        // After a failure the file therefore holds either an empty entry or the previous protected
        // password, while the new one exists only in memory. When the entry is absent, nothing is
        // written.
        if (m_file->getString(m_name.c_str(), stored) && !Storage::SecretProtector::isProtected(stored))
            m_file->setString(m_name.c_str(), std::string());
    }

    // True when the last flush could not protect the value.
    bool failed() const { return m_failed; }

protected:
    // Returns false only when the file has no entry of this name, and m_value is then left
    // untouched. A stored value that cannot be decrypted still counts as loaded.
    bool load() override {
        std::string stored;
        if (!m_file->getString(m_name.c_str(), stored))
            return false;
        // Accepts the plain form too, so a password from an older file stays usable until it is
        // rewritten.
        if (!Storage::SecretProtector::isProtected(stored)) {
            m_value = stored;
        } else if (!Storage::SecretProtector::unprotect(stored, m_value)) {
            // Whatever unprotect() may have left in the value is not used. The field is not marked
            // changed here, so the undecryptable text is not overwritten just because it was read.
            m_value.clear();
        }
        return true;
    }

    // Relies on flush() having filled m_protected just before. Writing m_value here would put the
    // plain password in the file.
    void store() override { m_file->setString(m_name.c_str(), m_protected); }

private:
    // The text handed from flush() to store(); empty when the password is empty.
    std::string m_protected;
    // Describes the last attempt, not the current value: flush() returns early on an unchanged
    // field and leaves it as it was.
    bool m_failed = false;
};

} // namespace

// Fields in the order they are registered (the order of a save), then one
// model over each; no model of the user data refuses a value.
class UserDataImp : public Storage::LogBase {
public:
    // Members are initialised in the order they are declared, not in the order of this list, so a
    // new setting needs its field among the fields and its model among the models below. The
    // quoted names identify the entries in the file: with a changed name, the password field would
    // no longer find what was stored under the old one.
    explicit UserDataImp(const std::string& path)
        : LogBase(path), m_userNameField(*this, "USERNAME"), m_languageIdField(*this, "LANGUAGEID"),
          m_heightUnitField(*this, "HEIGHTUNIT"), m_weightUnitField(*this, "WEIGHTUNIT"),
          m_speedUnitField(*this, "SPEEDUNIT"), m_distanceUnitField(*this, "DISTANCEUNIT"),
          m_alwaysConfirmDeletionsField(*this, "ALWAYSCONFIRMDELETIONS"),
          m_manuallyAcceptIncomingConnectionsField(*this, "MANUALLYACCEPTINCOMINGCONNECTIONS"),
          m_nextLogIndexField(*this, "NEXTLOGINDEX"), m_logDescriptorsField(*this, "LOGDESCRIPTORS"),
          m_activitiesField(*this, "ACTIVITIES"), m_nextActivityIndexField(*this, "NEXTACTIVITYINDEX"),
          m_footVrexActivityIdField(*this, "FOOTVREXACTIVITYID"),
          m_bikeVrexActivityIdField(*this, "BIKEVREXACTIVITYID"),
          m_gpsVrexActivityIdField(*this, "GPSVREXACTIVITYID"), m_webvoUserNameField(*this, "WEBVOUSERNAME"),
          m_webvoUserPasswordField(*this, "WEBVOUSERPASSWORD"), m_genderField(*this, "GENDER"),
          m_birthdayField(*this, "BIRTHDAY"), m_hrZone1Field(*this, "HRZONE1"),
          m_hrZone2Field(*this, "HRZONE2"), m_hrZone3Field(*this, "HRZONE3"),
          m_hrZone4Field(*this, "HRZONE4"), m_hrLowLimitField(*this, "HRLOWLIMIT"),
          m_hrHighLimitField(*this, "HRHIGHLIMIT"), m_beltIdField(*this, "BELTID"),
          m_maxHrField(*this, "MAXHR"), m_userName(&m_userNameField), m_languageId(&m_languageIdField),
          m_heightUnit(&m_heightUnitField), m_weightUnit(&m_weightUnitField), m_speedUnit(&m_speedUnitField),
          m_distanceUnit(&m_distanceUnitField), m_alwaysConfirmDeletions(&m_alwaysConfirmDeletionsField),
          m_manuallyAcceptIncomingConnections(&m_manuallyAcceptIncomingConnectionsField),
          m_nextLogIndex(&m_nextLogIndexField), m_logDescriptors(&m_logDescriptorsField),
          m_activities(&m_activitiesField), m_nextActivityIndex(&m_nextActivityIndexField),
          m_footVrexActivityId(&m_footVrexActivityIdField), m_bikeVrexActivityId(&m_bikeVrexActivityIdField),
          m_gpsVrexActivityId(&m_gpsVrexActivityIdField), m_webvoUserName(&m_webvoUserNameField),
          m_webvoUserPassword(&m_webvoUserPasswordField), m_gender(&m_genderField),
          m_birthday(&m_birthdayField), m_hrZone1(&m_hrZone1Field), m_hrZone2(&m_hrZone2Field),
          m_hrZone3(&m_hrZone3Field), m_hrZone4(&m_hrZone4Field), m_hrLowLimit(&m_hrLowLimitField),
          m_hrHighLimit(&m_hrHighLimitField), m_beltId(&m_beltIdField), m_maxHr(&m_maxHrField) {
        // Done in the body, when the field is fully built. It only marks the field; the protected
        // form is written at the next flush.
        m_webvoUserPasswordField.protectPlainValue();
    }

    // The rest is saved even when the password could not be (its flush has
    // recorded why): the other changes are not lost with it.
    bool save() override {
        // Must come before failed() is asked, because the flush during this save sets that flag.
        // Asked first, it would give the result of the previous save.
        const bool saved = LogBase::save();
        return saved && !m_webvoUserPasswordField.failed();
    }

    // The fields are declared before the models, which hold pointers to them: they are built first
    // and destroyed last. As members they also go before the LogBase part, so the password field's
    // last flush still finds its file.
    Storage::TScalarField<std::string> m_userNameField;
    Storage::TScalarField<int> m_languageIdField;
    Storage::TScalarField<Units::TLenghtUnit<char, SwToolkit::NullType>::unit_type> m_heightUnitField;
    Storage::TScalarField<Units::TWeightUnit<char, SwToolkit::NullType>::unit_type> m_weightUnitField;
    Storage::TScalarField<Units::TSpeedUnit<char, SwToolkit::NullType>::unit_type> m_speedUnitField;
    // Holds the whole unit object, where the height, weight and speed fields hold only a
    // unit_type. The model over it must use the same type.
    Storage::TScalarField<Units::TDistanceUnit<char, SwToolkit::NullType>> m_distanceUnitField;
    Storage::TScalarField<bool> m_alwaysConfirmDeletionsField;
    Storage::TScalarField<bool> m_manuallyAcceptIncomingConnectionsField;
    Storage::TScalarField<int> m_nextLogIndexField;
    Storage::TVectorField<LogDescriptor> m_logDescriptorsField;
    Storage::TVectorField<ActivityDataType> m_activitiesField;
    Storage::TScalarField<int> m_nextActivityIndexField;
    Storage::TScalarField<int> m_footVrexActivityIdField;
    Storage::TScalarField<int> m_bikeVrexActivityIdField;
    Storage::TScalarField<int> m_gpsVrexActivityIdField;
    Storage::TScalarField<std::string> m_webvoUserNameField;
    ProtectedStringField m_webvoUserPasswordField;
    Storage::TScalarField<int> m_genderField;
    Storage::TScalarField<SwToolkit::time_type> m_birthdayField;
    // The zones, limits and maximum are single bytes, 0 to 255. A wider number is cut on
    // conversion without an error: 300 becomes 44.
    Storage::TScalarField<unsigned char> m_hrZone1Field;
    Storage::TScalarField<unsigned char> m_hrZone2Field;
    Storage::TScalarField<unsigned char> m_hrZone3Field;
    Storage::TScalarField<unsigned char> m_hrZone4Field;
    Storage::TScalarField<unsigned char> m_hrLowLimitField;
    Storage::TScalarField<unsigned char> m_hrHighLimitField;
    // Two bytes wide, 0 to 65535; a larger number wraps on conversion, so 70000 becomes 4464.
    Storage::TScalarField<unsigned short> m_beltIdField;
    Storage::TScalarField<unsigned char> m_maxHrField;

    ModelToolkit::TScalarFieldTextModel<> m_userName;
    ModelToolkit::TScalarFieldValueModel<int> m_languageId;
    ModelToolkit::TScalarFieldValueModel<Units::TLenghtUnit<char, SwToolkit::NullType>::unit_type>
        m_heightUnit;
    ModelToolkit::TScalarFieldValueModel<Units::TWeightUnit<char, SwToolkit::NullType>::unit_type>
        m_weightUnit;
    ModelToolkit::TScalarFieldValueModel<Units::TSpeedUnit<char, SwToolkit::NullType>::unit_type> m_speedUnit;
    ModelToolkit::TScalarFieldValueModel<Units::TDistanceUnit<char, SwToolkit::NullType>> m_distanceUnit;
    ModelToolkit::TScalarFieldValueModel<bool> m_alwaysConfirmDeletions;
    ModelToolkit::TScalarFieldValueModel<bool> m_manuallyAcceptIncomingConnections;
    ModelToolkit::TScalarFieldValueModel<int> m_nextLogIndex;
    ModelToolkit::TVectorFieldValueModel<LogDescriptor> m_logDescriptors;
    ModelToolkit::TVectorFieldValueModel<ActivityDataType> m_activities;
    ModelToolkit::TScalarFieldValueModel<int> m_nextActivityIndex;
    ModelToolkit::TScalarFieldValueModel<int> m_footVrexActivityId;
    ModelToolkit::TScalarFieldValueModel<int> m_bikeVrexActivityId;
    ModelToolkit::TScalarFieldValueModel<int> m_gpsVrexActivityId;
    ModelToolkit::TScalarFieldTextModel<> m_webvoUserName;
    ModelToolkit::TScalarFieldTextModel<> m_webvoUserPassword;
    ModelToolkit::TScalarFieldValueModel<int> m_gender;
    ModelToolkit::TScalarFieldValueModel<SwToolkit::time_type> m_birthday;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_hrZone1;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_hrZone2;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_hrZone3;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_hrZone4;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_hrLowLimit;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_hrHighLimit;
    ModelToolkit::TScalarFieldValueModel<unsigned short> m_beltId;
    ModelToolkit::TScalarFieldValueModel<unsigned char> m_maxHr;
};

UserData::UserData(const std::string& path) : m_pimpl(std::make_unique<UserDataImp>(path)) {}
// Defined here because unique_ptr needs the complete UserDataImp to delete it, and the header only
// declares that class.
UserData::~UserData() = default;

bool UserData::save() {
    return m_pimpl->save();
}
// Reports the file's error only. When save() returned false just because the password could not be
// protected, the reason does not show here.
int UserData::lastSaveError() const {
    return m_pimpl->file().lastError();
}

// This and the accessors below return pointers to members of the implementation. They belong to
// this object, must not be deleted and are valid only as long as it lives.
ModelToolkit::ITextModel* UserData::userName() {
    return &m_pimpl->m_userName;
}
ModelToolkit::IValueModel<int>* UserData::languageId() {
    return &m_pimpl->m_languageId;
}
ModelToolkit::IValueModel<Units::TLenghtUnit<char, SwToolkit::NullType>::unit_type>* UserData::heightUnit() {
    return &m_pimpl->m_heightUnit;
}
ModelToolkit::IValueModel<Units::TWeightUnit<char, SwToolkit::NullType>::unit_type>* UserData::weightUnit() {
    return &m_pimpl->m_weightUnit;
}
ModelToolkit::IValueModel<Units::TSpeedUnit<char, SwToolkit::NullType>::unit_type>* UserData::speedUnit() {
    return &m_pimpl->m_speedUnit;
}
ModelToolkit::IValueModel<Units::TDistanceUnit<char, SwToolkit::NullType>>* UserData::distanceUnit() {
    return &m_pimpl->m_distanceUnit;
}
ModelToolkit::IValueModel<bool>* UserData::alwaysConfirmDeletions() {
    return &m_pimpl->m_alwaysConfirmDeletions;
}
ModelToolkit::IValueModel<bool>* UserData::manuallyAcceptIncomingConnections() {
    return &m_pimpl->m_manuallyAcceptIncomingConnections;
}
// A separate value: nothing in this class advances it when an entry is added to logDescriptors(),
// so the caller keeps the two in step.
ModelToolkit::IValueModel<int>* UserData::nextLogIndex() {
    return &m_pimpl->m_nextLogIndex;
}
// The whole index is one value of the model; a single entry has no model of its own.
ModelToolkit::IValueModel<std::vector<LogDescriptor>>* UserData::logDescriptors() {
    return &m_pimpl->m_logDescriptors;
}
ModelToolkit::IValueModel<std::vector<ActivityDataType>>* UserData::activities() {
    return &m_pimpl->m_activities;
}
ModelToolkit::IValueModel<int>* UserData::nextActivityIndex() {
    return &m_pimpl->m_nextActivityIndex;
}
ModelToolkit::IValueModel<int>* UserData::footVrexActivityId() {
    return &m_pimpl->m_footVrexActivityId;
}
ModelToolkit::IValueModel<int>* UserData::bikeVrexActivityId() {
    return &m_pimpl->m_bikeVrexActivityId;
}
ModelToolkit::IValueModel<int>* UserData::gpsVrexActivityId() {
    return &m_pimpl->m_gpsVrexActivityId;
}
ModelToolkit::ITextModel* UserData::webvoUserName() {
    return &m_pimpl->m_webvoUserName;
}
// Gives and takes the plain text, as protection happens only on the way to the file. An empty text
// can mean that no password is set or that the stored one could not be decrypted.
ModelToolkit::ITextModel* UserData::webvoUserPassword() {
    return &m_pimpl->m_webvoUserPassword;
}
ModelToolkit::IValueModel<int>* UserData::gender() {
    return &m_pimpl->m_gender;
}
ModelToolkit::IValueModel<SwToolkit::time_type>* UserData::birthday() {
    return &m_pimpl->m_birthday;
}
// The zones and limits are set independently, so a caller that needs an order among them has to
// keep it.
ModelToolkit::IValueModel<unsigned char>* UserData::hrZone1() {
    return &m_pimpl->m_hrZone1;
}
ModelToolkit::IValueModel<unsigned char>* UserData::hrZone2() {
    return &m_pimpl->m_hrZone2;
}
ModelToolkit::IValueModel<unsigned char>* UserData::hrZone3() {
    return &m_pimpl->m_hrZone3;
}
ModelToolkit::IValueModel<unsigned char>* UserData::hrZone4() {
    return &m_pimpl->m_hrZone4;
}
ModelToolkit::IValueModel<unsigned char>* UserData::hrLowLimit() {
    return &m_pimpl->m_hrLowLimit;
}
ModelToolkit::IValueModel<unsigned char>* UserData::hrHighLimit() {
    return &m_pimpl->m_hrHighLimit;
}
ModelToolkit::IValueModel<unsigned short>* UserData::beltId() {
    return &m_pimpl->m_beltId;
}
ModelToolkit::IValueModel<unsigned char>* UserData::maxHr() {
    return &m_pimpl->m_maxHr;
}

} // namespace Norvak::Training

namespace Norvak::Storage {

// Writes field by field at fixed offsets, so padding in the struct never reaches the file: id at
// 0, reserved at 4, effect at 8, recycled at 16, time at 20, reserved at 34. The time has 14 bytes
// (20 to 33) and the last 6 bytes end the record at 40. The caller must provide SIZE bytes, as no
// length is checked.
void RawCodec<Training::LogDescriptor>::encode(const Training::LogDescriptor& v, unsigned char* p) {
    Raw::putI32(p, v.logId);
    std::memcpy(p + 4, v.reserved1.data(), 4);
    Raw::putF64(p + 8, v.trainingEffect);
    Raw::putI32(p + 16, v.recycled);
    RawCodec<SwToolkit::time_type>::encode(v.startTime, p + 20);
    std::memcpy(p + 34, v.reserved2.data(), 6);
}

// Mirrors encode(); an offset changed in one must change in the other, and files already stored
// would then be misread. The reserved bytes are carried over so that a rewritten entry keeps them.
Training::LogDescriptor RawCodec<Training::LogDescriptor>::decode(const unsigned char* p) {
    Training::LogDescriptor v;
    v.logId = Raw::getI32(p);
    std::memcpy(v.reserved1.data(), p + 4, 4);
    v.trainingEffect = Raw::getF64(p + 8);
    v.recycled = Raw::getI32(p + 16);
    v.startTime = RawCodec<SwToolkit::time_type>::decode(p + 20);
    std::memcpy(v.reserved2.data(), p + 34, 6);
    return v;
}

void RawCodec<Training::ActivityDataType>::encode(const Training::ActivityDataType& v, unsigned char* p) {
    Raw::putI32(p, v.id);
    // Copies the whole array, not just the text up to the NUL: 4 + 52 puts the colour at 56, and
    // its 4 bytes end the record at 60.
    std::memcpy(p + 4, v.name.data(), 52);
    Raw::putI32(p + 56, v.colour);
}

Training::ActivityDataType RawCodec<Training::ActivityDataType>::decode(const unsigned char* p) {
    Training::ActivityDataType v;
    v.id = Raw::getI32(p);
    // The bytes are taken as they are, without checking that a NUL is among them.
    std::memcpy(v.name.data(), p + 4, 52);
    v.colour = Raw::getI32(p + 56);
    return v;
}

} // namespace Norvak::Storage
