#pragma once
#include "storage/rawcodec.h"
#include "toolkit/datetime.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/units.h"
#include "toolkit/valuemodel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training {

// The index entry of one stored log: 40 bytes stored. The reserved bytes are
// kept as read.
struct LogDescriptor {
    std::int32_t logId = 0;
    std::array<unsigned char, 4> reserved1{};
    double trainingEffect = 0;
    std::int32_t recycled = 0; // 1 while the log is in the recycle bin
    SwToolkit::time_type startTime{};
    std::array<unsigned char, 6> reserved2{};

    friend bool operator==(const LogDescriptor&, const LogDescriptor&) = default;
};

// One activity: 60 bytes stored, the name NUL-ended in 52 bytes, the colour as
// 0x00BBGGRR.
struct ActivityDataType {
    std::int32_t id = 0;
    std::array<char, 52> name{};
    std::int32_t colour = 0;

    std::string nameText() const;
    void setName(const std::string& text);

    friend bool operator==(const ActivityDataType&, const ActivityDataType&) = default;
};

class UserDataImp;

// A user's settings, personal data, activities and index of logs, in
// "User.nud" in the user's folder. Changes reach the file at save() or when
// the object goes away. The web-service password is never stored in the clear.
class UserData {
public:
    static constexpr const char* FILE_NAME = "User.nud";

    // The full path of the file.
    explicit UserData(const std::string& path);
    ~UserData();
    UserData(const UserData&) = delete;
    UserData& operator=(const UserData&) = delete;

    ModelToolkit::ITextModel* userName();
    ModelToolkit::IValueModel<int>* languageId();
    ModelToolkit::IValueModel<Units::TLenghtUnit<char, SwToolkit::NullType>::unit_type>* heightUnit();
    ModelToolkit::IValueModel<Units::TWeightUnit<char, SwToolkit::NullType>::unit_type>* weightUnit();
    ModelToolkit::IValueModel<Units::TSpeedUnit<char, SwToolkit::NullType>::unit_type>* speedUnit();
    ModelToolkit::IValueModel<Units::TDistanceUnit<char, SwToolkit::NullType>>* distanceUnit();
    ModelToolkit::IValueModel<bool>* alwaysConfirmDeletions();
    ModelToolkit::IValueModel<bool>* manuallyAcceptIncomingConnections();
    ModelToolkit::IValueModel<int>* nextLogIndex();
    ModelToolkit::IValueModel<std::vector<LogDescriptor>>* logDescriptors();
    ModelToolkit::IValueModel<std::vector<ActivityDataType>>* activities();
    ModelToolkit::IValueModel<int>* nextActivityIndex();
    ModelToolkit::IValueModel<int>* footVrexActivityId();
    ModelToolkit::IValueModel<int>* bikeVrexActivityId();
    ModelToolkit::IValueModel<int>* gpsVrexActivityId();
    ModelToolkit::ITextModel* webvoUserName();
    ModelToolkit::ITextModel* webvoUserPassword();
    ModelToolkit::IValueModel<int>* gender();
    ModelToolkit::IValueModel<SwToolkit::time_type>* birthday();
    ModelToolkit::IValueModel<unsigned char>* hrZone1();
    ModelToolkit::IValueModel<unsigned char>* hrZone2();
    ModelToolkit::IValueModel<unsigned char>* hrZone3();
    ModelToolkit::IValueModel<unsigned char>* hrZone4();
    ModelToolkit::IValueModel<unsigned char>* hrLowLimit();
    ModelToolkit::IValueModel<unsigned char>* hrHighLimit();
    ModelToolkit::IValueModel<unsigned short>* beltId();
    ModelToolkit::IValueModel<unsigned char>* maxHr();

    // False when the file could not be written; the changes stay pending.
    bool save();
    // Why the file could not be written at the last save (an errno value);
    // 0 when the file is on disk.
    int lastSaveError() const;

private:
    std::unique_ptr<UserDataImp> m_pimpl;
};

} // namespace Norvak::Training

// Two activities are the same choice when id, colour and name text agree.
template <> struct Norvak::ModelToolkit::SelectionEquality<Norvak::Training::ActivityDataType> {
    static bool equal(const Training::ActivityDataType& a, const Training::ActivityDataType& b) {
        return a.id == b.id && a.colour == b.colour && a.nameText() == b.nameText();
    }
};

namespace Norvak::Storage {
template <> struct RawCodec<Training::LogDescriptor> {
    static constexpr std::size_t SIZE = 40;
    static void encode(const Training::LogDescriptor& v, unsigned char* p);
    static Training::LogDescriptor decode(const unsigned char* p);
};
template <> struct RawCodec<Training::ActivityDataType> {
    static constexpr std::size_t SIZE = 60;
    static void encode(const Training::ActivityDataType& v, unsigned char* p);
    static Training::ActivityDataType decode(const unsigned char* p);
};
} // namespace Norvak::Storage
