/*
 * Keeps user interface state in value models and hands out pointers to them, so views exchange
 * state by setting and observing a model. The models sit in PresentationManagerImp, where each
 * number or enum value is paired with an acceptor that holds its range. The device state and the
 * secondary view also carry a list of choices, filled in the constructor from tables of string ids
 * in which an entry's position is its value. The getters return addresses inside the Imp, which is
 * not replaced, so a pointer stays valid until the manager is destroyed.
 */
#include "managers/presentationmanager.h"

#include "managers/validrangeacceptor.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

using ModelToolkit::IValueModel;
using ModelToolkit::TMutableValueSelectionModel;
using ModelToolkit::TValidRangeAcceptor;
using ModelToolkit::TValueModel;

namespace {

using Choices = std::vector<std::pair<int, std::string>>;

// String ids of the secondary view choices, by value.
constexpr int SECONDARY_VIEW_TEXTS[] = {TEXT_NO_OTHER_DATA,      TEXT_DISTANCE, TEXT_TRAINING_EFFECT,
                                        TEXT_RESTING_HR,         TEXT_WEIGHT,   TEXT_FEELING,
                                        TEXT_ENERGY_CONSUMPTION, TEXT_SPEED};

// String ids of the device state lines, by value; 1 and 6 share their text.
constexpr int DEVICE_STATE_TEXTS[] = {
    TEXT_PLUG_IN_VREX,          TEXT_COMMUNICATION_FAILURE, TEXT_ACCEPT_CONNECTION,
    TEXT_DOWNLOADING_SETTINGS,  TEXT_DOWNLOADING_LOGS,      TEXT_WAITING_FOR_CONNECTION,
    TEXT_COMMUNICATION_FAILURE, TEXT_CONNECTION_CANCELLED,  TEXT_TRANSFER_COMPLETED,
    TEXT_WAITING_FOR_HR,        TEXT_RECEIVING_HR,          TEXT_INITIALIZING_VREX};

// N is deduced from the array, so the keys run from 0 to N - 1 without a separate count: the 12
// device state ids give keys 0 to 11. The map sorts by key, so a list made from it keeps the order
// of the table.
template <std::size_t N> std::map<int, std::string> textsByKey(const int (&ids)[N]) {
    std::map<int, std::string> texts;
    for (std::size_t key = 0; key < N; ++key)
        texts[static_cast<int>(key)] = SwToolkit::StringManager::getString(ids[key]);
    return texts;
}

} // namespace

// Each acceptor is declared before the model that uses it and each selection
// model after the two models it attaches to, so construction and destruction
// follow the dependencies.
class PresentationManagerImp {
public:
    using MainVStat = PresentationManager::MainVStat;
    using DurVStat = PresentationManager::DurVStat;
    using TrainVStat = PresentationManager::TrainVStat;

    PresentationManagerImp();
    PresentationManagerImp(const PresentationManagerImp&) = delete;
    PresentationManagerImp& operator=(const PresentationManagerImp&) = delete;

    // The upper bound is the last index of SECONDARY_VIEW_TEXTS, 7 for its 8 entries; a longer
    // table needs a higher bound here too.
    TValidRangeAcceptor<int> m_secondaryViewAcceptor{0, 7, "Secondary view acceptor"};
    TValueModel<int> m_secondaryViewValue{0, &m_secondaryViewAcceptor};
    TValueModel<Choices> m_secondaryViewChoices;
    TMutableValueSelectionModel<int> SecondaryViewModel{&m_secondaryViewValue, &m_secondaryViewChoices};

    // Tied in the same way to DEVICE_STATE_TEXTS: 12 entries, so 11 is the last value.
    TValidRangeAcceptor<int> m_deviceAcceptor{0, 11, "Device acceptor"};
    TValueModel<int> m_deviceStateValue{0, &m_deviceAcceptor};
    TValueModel<Choices> m_deviceStateChoices;
    TMutableValueSelectionModel<int> DeviceStateModel{&m_deviceStateValue, &m_deviceStateChoices};

    // The bounds are the lowest and highest enumerators, 0 and 12. One added after Monitoring
    // stays outside the range until the upper bound moves with it.
    TValidRangeAcceptor<MainVStat> m_mainViewAcceptor{PresentationManager::Training,
                                                      PresentationManager::Monitoring, "Main view acceptor"};
    TValueModel<MainVStat> MainViewModel{PresentationManager::Training, &m_mainViewAcceptor};

    TValueModel<bool> m_testLogFilter{false};
    TValueModel<bool> m_buttonPanelVisible{true};

    TValidRangeAcceptor<DurVStat> m_durationViewAcceptor{
        PresentationManager::HrZones, PresentationManager::ByActivity, "Duration view acceptor"};
    TValueModel<DurVStat> DurationModel{PresentationManager::HrZones, &m_durationViewAcceptor};

    TValidRangeAcceptor<TrainVStat> m_trainingViewAcceptor{
        PresentationManager::TrainingEffect, PresentationManager::TimeView, "Training view acceptor"};
    TValueModel<TrainVStat> TrainingModel{PresentationManager::TrainingEffect, &m_trainingViewAcceptor};
};

PresentationManagerImp::PresentationManagerImp() {
    // Setting a choice list hands it to its selection model, which then
    // selects the entry of the current value, 0.
    auto texts = textsByKey(SECONDARY_VIEW_TEXTS);
    // The strings are moved out of the map while its const keys are copied, so texts must not be
    // read again before it is assigned anew.
    Choices choices(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    m_secondaryViewChoices.set(choices);

    texts = textsByKey(DEVICE_STATE_TEXTS);
    choices.assign(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    m_deviceStateChoices.set(choices);
}

PresentationManager::PresentationManager() : m_pimpl(std::make_unique<PresentationManagerImp>()) {}

// Defined here because unique_ptr needs the complete PresentationManagerImp to delete it, and the
// header only declares that class.
PresentationManager::~PresentationManager() = default;

IValueModel<PresentationManager::MainVStat>* PresentationManager::getMainView() {
    return &m_pimpl->MainViewModel;
}

// The number behind the selection, m_deviceStateValue, has no getter of its own; callers reach it
// through this model.
ModelToolkit::ISelectionModel* PresentationManager::getDeviceState() {
    return &m_pimpl->DeviceStateModel;
}

ModelToolkit::ISelectionModel* PresentationManager::getSecondaryView() {
    return &m_pimpl->SecondaryViewModel;
}

IValueModel<bool>* PresentationManager::getTestLogFilter() {
    return &m_pimpl->m_testLogFilter;
}

IValueModel<bool>* PresentationManager::getButtonPanelVisible() {
    return &m_pimpl->m_buttonPanelVisible;
}

IValueModel<PresentationManager::DurVStat>* PresentationManager::getDurationView() {
    return &m_pimpl->DurationModel;
}

IValueModel<PresentationManager::TrainVStat>* PresentationManager::getTrainingView() {
    return &m_pimpl->TrainingModel;
}

} // namespace Norvak::Training
