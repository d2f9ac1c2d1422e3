#pragma once
#include "managers/userevents.h"
#include "storage/userdata.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/units.h"
#include "toolkit/valuemodel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

// Makes a new log of the current user (the device download, the import, test
// logs). The cache and the caller share the log.
class ICreateLog {
public:
    virtual std::shared_ptr<TrainingLog> createLog(const NewLogHeader& header) = 0;
    // Writes a log that createLog made to its file and the log index. When
    // either cannot be written the log leaves the index and the cache again,
    // so no view shows it and a later download offers it anew. 0 when both
    // are on disk, else the errno of the write that failed.
    virtual int storeNewLog(const std::shared_ptr<TrainingLog>& log) = 0;

protected:
    ~ICreateLog() = default;
};

// Decides whether a wrist unit belongs to the current user.
class ICheckUser {
public:
    virtual bool checkUser(const SwToolkit::time_type& deviceBirthday, bool deviceMale) = 0;

protected:
    ~ICheckUser() = default;
};

class IGetMonitorUserData {
public:
    virtual bool getMonitorUserData(MonitorUserData& data) = 0;

protected:
    ~IGetMonitorUserData() = default;
};

// What the user manager needs of the person at the screen; the user interface
// installs the real one, tests their own.
class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // One of the program's windows has the focus.
    virtual bool isProgramActive() = 0;
    virtual void bringToFront() = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool askOkCancel(const std::string& caption, const std::string& text) = 0;
    // A date in the user's short date format.
    virtual std::string shortDate(const SwToolkit::time_type& date) = 0;
};

class UserManagerImp;

// The single holder of the current user: the user's data, the models behind
// the settings and the log views, the log index, and the values the last
// wrist unit reported.
class UserManager : public ICreateLog, public ICheckUser, public IGetMonitorUserData {
public:
    using LengthUnit = Units::TLenghtUnit<char, SwToolkit::NullType>::unit_type;
    using WeightUnit = Units::TWeightUnit<char, SwToolkit::NullType>::unit_type;
    using SpeedUnit = Units::TSpeedUnit<char, SwToolkit::NullType>::unit_type;
    using ActivityChoices = std::vector<std::pair<ActivityDataType, std::string>>;

    UserManager();
    virtual ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // The prompt for the pairing question (not owned); null asks nobody and
    // answers every question with Cancel.
    void setPrompt(IUserPrompt* prompt);

    void openUser(std::string folder, bool reset);
    std::shared_ptr<TrainingLog> createLog(const NewLogHeader& header) override;
    int storeNewLog(const std::shared_ptr<TrainingLog>& log) override;
    // As createLog, for a log that is to take the place of the stored log
    // `replacedLogId`: the start that log has is not refused. The old log
    // stays until the caller deletes it, once the new one is stored.
    std::shared_ptr<TrainingLog> createReplacement(const NewLogHeader& header, int replacedLogId);
    bool checkUser(const SwToolkit::time_type& deviceBirthday, bool deviceMale) override;
    bool getMonitorUserData(MonitorUserData& data) override;
    void renameUser(std::string name);
    void createRandomLogs(int count);
    std::string getActivityName(int id);
    int getActivityColour(int id);
    std::string getUserFolder();
    bool isUserOpen() const;

    ModelToolkit::IValueModel<std::vector<LogDescriptor>>& getLogDescriptors();
    ModelToolkit::ISelectionModel& getActivityEditor();
    ModelToolkit::ISelectionModel& getFootVrexActivity();
    ModelToolkit::ISelectionModel& getBikeVrexActivity();
    ModelToolkit::ISelectionModel& getGpsVrexActivity();
    ModelToolkit::IValueModel<ActivityChoices>& getActivityChoices();
    ModelToolkit::ITextModel& getActivityEditName();
    ModelToolkit::IValueModel<int>& getActivityEditColour();
    ModelToolkit::IValueModel<LengthUnit>& getLengthUnit();
    ModelToolkit::IValueModel<WeightUnit>& getWeightUnit();
    ModelToolkit::ISelectionModel& getWeightUnitSelection();
    ModelToolkit::IValueModel<SpeedUnit>& getSpeedUnit();
    ModelToolkit::ISelectionModel& getSpeedUnitSelection();
    ModelToolkit::ITextModel& getDistanceUnitText();
    ModelToolkit::IValueModel<bool>& getConfirmDeletions();
    ModelToolkit::IValueModel<SwToolkit::time_type>& getBirthday();
    ModelToolkit::IValueModel<int>& getMaxHR();
    ModelToolkit::IValueModel<int>& getUpperHRLimit();
    ModelToolkit::IValueModel<int>& getLowerHRLimit();
    ModelToolkit::ITextModel& getHeightInDevice();
    ModelToolkit::ITextModel& getWeightInDevice();
    ModelToolkit::IValueModel<int>& getHRZoneBelow();
    ModelToolkit::IValueModel<int>& getHRZone3Top();
    ModelToolkit::IValueModel<int>& getHRZone4();
    ModelToolkit::IValueModel<int>& getHRZoneAbove();
    ModelToolkit::IValueModel<double>& getActivityClass();
    ModelToolkit::ISelectionModel& getActivityClassSelection();
    // These three reach into the open user's record: null while no user is open.
    ModelToolkit::ITextModel* getWebvoUserName();
    ModelToolkit::ITextModel* getWebvoPassword();
    ModelToolkit::ITextModel* getUserName();

private:
    std::unique_ptr<UserManagerImp> m_pimpl;
};

} // namespace Norvak::Training
