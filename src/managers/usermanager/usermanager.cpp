#include "managers/usermanager/usermanager.h"

#include "managers/usermanager/usermanagerimp.h"

namespace Norvak::Training {

UserManager::UserManager() : m_pimpl(std::make_unique<UserManagerImp>()) {}
UserManager::~UserManager() = default;

void UserManager::setPrompt(IUserPrompt* prompt) {
    m_pimpl->m_prompt = prompt;
}
void UserManager::openUser(std::string folder, bool reset) {
    m_pimpl->openUser(folder, reset);
}
std::shared_ptr<TrainingLog> UserManager::createLog(const NewLogHeader& header) {
    return m_pimpl->createLog(header);
}
bool UserManager::checkUser(const SwToolkit::time_type& deviceBirthday, bool deviceMale) {
    return m_pimpl->checkUser(deviceBirthday, deviceMale);
}
bool UserManager::getMonitorUserData(MonitorUserData& data) {
    return m_pimpl->getMonitorUserData(data);
}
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
std::string UserManager::getUserFolder() {
    return m_pimpl->m_userFolder;
}
bool UserManager::isUserOpen() const {
    return m_pimpl->m_userData != nullptr;
}

ModelToolkit::IValueModel<std::vector<LogDescriptor>>& UserManager::getLogDescriptors() {
    return m_pimpl->m_logDescriptors;
}
ModelToolkit::ISelectionModel& UserManager::getActivityEditor() {
    return m_pimpl->m_editActivitySelection;
}
ModelToolkit::ISelectionModel& UserManager::getFootVrexActivity() {
    return m_pimpl->m_footVrexActivitySelection;
}
ModelToolkit::ISelectionModel& UserManager::getBikeVrexActivity() {
    return m_pimpl->m_bikeVrexActivitySelection;
}
ModelToolkit::ISelectionModel& UserManager::getGpsVrexActivity() {
    return m_pimpl->m_gpsVrexActivitySelection;
}
ModelToolkit::IValueModel<UserManager::ActivityChoices>& UserManager::getActivityChoices() {
    return m_pimpl->m_activityChoices;
}
ModelToolkit::ITextModel& UserManager::getActivityEditName() {
    return m_pimpl->m_editActivityName;
}
ModelToolkit::IValueModel<int>& UserManager::getActivityEditColour() {
    return m_pimpl->m_editActivityColour;
}
ModelToolkit::IValueModel<UserManager::LengthUnit>& UserManager::getLengthUnit() {
    return m_pimpl->m_lengthUnit;
}
ModelToolkit::IValueModel<UserManager::WeightUnit>& UserManager::getWeightUnit() {
    return m_pimpl->m_weightUnit;
}
ModelToolkit::ISelectionModel& UserManager::getWeightUnitSelection() {
    return m_pimpl->m_weightUnitSelection;
}
ModelToolkit::IValueModel<UserManager::SpeedUnit>& UserManager::getSpeedUnit() {
    return m_pimpl->m_speedUnit;
}
ModelToolkit::ISelectionModel& UserManager::getSpeedUnitSelection() {
    return m_pimpl->m_speedUnitSelection;
}
ModelToolkit::ITextModel& UserManager::getDistanceUnitText() {
    return m_pimpl->m_distanceUnitText;
}
ModelToolkit::IValueModel<bool>& UserManager::getConfirmDeletions() {
    return m_pimpl->m_confirmDeletions;
}
ModelToolkit::IValueModel<SwToolkit::time_type>& UserManager::getBirthday() {
    return m_pimpl->m_birthday;
}
ModelToolkit::IValueModel<int>& UserManager::getMaxHR() {
    return m_pimpl->m_maxHr;
}
ModelToolkit::IValueModel<int>& UserManager::getUpperHRLimit() {
    return m_pimpl->m_upperHrLimit;
}
ModelToolkit::IValueModel<int>& UserManager::getLowerHRLimit() {
    return m_pimpl->m_lowerHrLimit;
}
ModelToolkit::ITextModel& UserManager::getHeightInDevice() {
    return m_pimpl->m_heightInDevice;
}
ModelToolkit::ITextModel& UserManager::getWeightInDevice() {
    return m_pimpl->m_weightInDevice;
}
ModelToolkit::IValueModel<int>& UserManager::getHRZoneBelow() {
    return m_pimpl->m_hrZone1;
}
ModelToolkit::IValueModel<int>& UserManager::getHRZone3Top() {
    return m_pimpl->m_hrZone2;
}
ModelToolkit::IValueModel<int>& UserManager::getHRZone4() {
    return m_pimpl->m_hrZone3;
}
ModelToolkit::IValueModel<int>& UserManager::getHRZoneAbove() {
    return m_pimpl->m_hrZone4;
}
ModelToolkit::IValueModel<double>& UserManager::getActivityClass() {
    return m_pimpl->m_activityLevel;
}
ModelToolkit::ISelectionModel& UserManager::getActivityClassSelection() {
    return m_pimpl->m_activityClassSelection;
}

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
