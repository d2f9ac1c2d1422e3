/*
 * Forwards the calls on the user manager to a single UserManagerImp, which holds all the state.
 * Actions such as opening a user or checking a device run there, while most getters hand out
 * references to models kept in its parts for activities, units, preferences and device values.
 * Opening a user loads the index, activities, units and preferences from that user's record, but
 * not the device values. The last three getters differ: they point into the record itself, which
 * is replaced with each user opened.
 */
#include "managers/usermanager/usermanager.h"

#include "managers/usermanager/usermanagerimp.h"

namespace Norvak::Training {

// The implementation subscribes its event observers and installs its log factory in the cache
// here, so events can arrive before a user is open.
UserManager::UserManager() : m_pimpl(std::make_unique<UserManagerImp>()) {}
// Defaulted here because unique_ptr needs the complete UserManagerImp to delete it, and the header
// only declares that class.
UserManager::~UserManager() = default;

// Only the raw pointer is kept and later device checks call through it, so the prompt must outlive
// its use here or be replaced with null first.
void UserManager::setPrompt(IUserPrompt* prompt) {
    m_pimpl->setPrompt(prompt);
}
// A refused folder is only traced: the previous user stays open and even the reset is skipped, so
// isUserOpen alone does not prove success.
void UserManager::openUser(std::string folder, bool reset) {
    m_pimpl->openUser(folder, reset);
}
std::shared_ptr<TrainingLog> UserManager::createLog(const NewLogHeader& header) {
    return m_pimpl->createLog(header);
}
int UserManager::storeNewLog(const std::shared_ptr<TrainingLog>& log) {
    return m_pimpl->storeNewLog(log);
}
// Shares createLog's path; an ordinary new log passes -1 as the replaced id.
std::shared_ptr<TrainingLog> UserManager::createReplacement(const NewLogHeader& header, int replacedLogId) {
    return m_pimpl->createLog(header, replacedLogId);
}
// Can change the record: with no gender stored (0) and the program active, the device's birthday
// and gender are adopted and saved without a question. A false does not mean someone was asked, as
// a unit matching the last refused one is turned down silently.
bool UserManager::checkUser(const SwToolkit::time_type& deviceBirthday, bool deviceMale) {
    return m_pimpl->checkUser(deviceBirthday, deviceMale);
}
// Reads the stored record, not the device value models; without an open user it returns false and
// leaves data untouched.
bool UserManager::getMonitorUserData(MonitorUserData& data) {
    return m_pimpl->getMonitorUserData(data);
}
// Does nothing without an open user. The rename event reopens the user, so record pointers fetched
// earlier must be fetched again.
void UserManager::renameUser(std::string name) {
    m_pimpl->renameUser(name);
}
void UserManager::createRandomLogs(int count) {
    m_pimpl->createRandomLogs(count);
}
std::string UserManager::getActivityName(int id) {
    return m_pimpl->getActivityName(id);
}
int UserManager::getActivityColour(int id) {
    return m_pimpl->getActivityColour(id);
}
// Returns a copy, empty until a first user is opened and ending with '/' afterwards.
std::string UserManager::getUserFolder() {
    return m_pimpl->userFolder();
}
bool UserManager::isUserOpen() const {
    return m_pimpl->isUserOpen();
}

// This model belongs to the implementation, not the record, so the reference stays valid when
// another user is opened; only its list is replaced.
ModelToolkit::IValueModel<std::vector<LogDescriptor>>& UserManager::getLogDescriptors() {
    return m_pimpl->m_logDescriptors;
}
ModelToolkit::ISelectionModel& UserManager::getActivityEditor() {
    return m_pimpl->m_activities.editSelection();
}
ModelToolkit::ISelectionModel& UserManager::getFootVrexActivity() {
    return m_pimpl->m_activities.footSelection();
}
ModelToolkit::ISelectionModel& UserManager::getBikeVrexActivity() {
    return m_pimpl->m_activities.bikeSelection();
}
ModelToolkit::ISelectionModel& UserManager::getGpsVrexActivity() {
    return m_pimpl->m_activities.gpsSelection();
}
ModelToolkit::IValueModel<UserManager::ActivityChoices>& UserManager::getActivityChoices() {
    return m_pimpl->m_activities.choices();
}
ModelToolkit::ITextModel& UserManager::getActivityEditName() {
    return m_pimpl->m_activities.editName();
}
ModelToolkit::IValueModel<int>& UserManager::getActivityEditColour() {
    return m_pimpl->m_activities.editColour();
}
ModelToolkit::IValueModel<UserManager::LengthUnit>& UserManager::getLengthUnit() {
    return m_pimpl->m_units.lengthUnit();
}
ModelToolkit::IValueModel<UserManager::WeightUnit>& UserManager::getWeightUnit() {
    return m_pimpl->m_units.weightUnit();
}
ModelToolkit::ISelectionModel& UserManager::getWeightUnitSelection() {
    return m_pimpl->m_units.weightUnitSelection();
}
ModelToolkit::IValueModel<UserManager::SpeedUnit>& UserManager::getSpeedUnit() {
    return m_pimpl->m_units.speedUnit();
}
ModelToolkit::ISelectionModel& UserManager::getSpeedUnitSelection() {
    return m_pimpl->m_units.speedUnitSelection();
}
ModelToolkit::ITextModel& UserManager::getDistanceUnitText() {
    return m_pimpl->m_units.distanceUnitText();
}
ModelToolkit::IValueModel<bool>& UserManager::getConfirmDeletions() {
    return m_pimpl->m_preferences.confirmDeletions();
}
// The device value, which is separate from the birthday in the user's record that checkUser
// compares.
ModelToolkit::IValueModel<SwToolkit::time_type>& UserManager::getBirthday() {
    return m_pimpl->m_deviceValues.birthday();
}
ModelToolkit::IValueModel<int>& UserManager::getMaxHR() {
    return m_pimpl->m_deviceValues.maxHr();
}
ModelToolkit::IValueModel<int>& UserManager::getUpperHRLimit() {
    return m_pimpl->m_deviceValues.upperHrLimit();
}
ModelToolkit::IValueModel<int>& UserManager::getLowerHRLimit() {
    return m_pimpl->m_deviceValues.lowerHrLimit();
}
ModelToolkit::ITextModel& UserManager::getHeightInDevice() {
    return m_pimpl->m_deviceValues.heightInDevice();
}
ModelToolkit::ITextModel& UserManager::getWeightInDevice() {
    return m_pimpl->m_deviceValues.weightInDevice();
}
// The four zone getters map in order to hrZone1 to hrZone4, whatever number their own name
// carries: getHRZone4, for example, returns hrZone3.
ModelToolkit::IValueModel<int>& UserManager::getHRZoneBelow() {
    return m_pimpl->m_deviceValues.hrZone1();
}
ModelToolkit::IValueModel<int>& UserManager::getHRZone3Top() {
    return m_pimpl->m_deviceValues.hrZone2();
}
ModelToolkit::IValueModel<int>& UserManager::getHRZone4() {
    return m_pimpl->m_deviceValues.hrZone3();
}
ModelToolkit::IValueModel<int>& UserManager::getHRZoneAbove() {
    return m_pimpl->m_deviceValues.hrZone4();
}
ModelToolkit::IValueModel<double>& UserManager::getActivityClass() {
    return m_pimpl->m_deviceValues.activityLevel();
}
ModelToolkit::ISelectionModel& UserManager::getActivityClassSelection() {
    return m_pimpl->m_deviceValues.activityClassSelection();
}

// Do not keep this pointer across openUser, which destroys the old record even when the same user
// is reopened.
ModelToolkit::ITextModel* UserManager::getWebvoUserName() {
    return m_pimpl->m_userData ? m_pimpl->m_userData->webvoUserName() : nullptr;
}
ModelToolkit::ITextModel* UserManager::getWebvoPassword() {
    return m_pimpl->m_userData ? m_pimpl->m_userData->webvoUserPassword() : nullptr;
}
ModelToolkit::ITextModel* UserManager::getUserName() {
    return m_pimpl->m_userData ? m_pimpl->m_userData->userName() : nullptr;
}

} // namespace Norvak::Training
