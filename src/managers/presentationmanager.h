#pragma once
// The state of the user interface that several views share, each piece in a
// model the views attach to and set. The manager itself decides nothing.
#include "toolkit/selectionmodel.h"
#include "toolkit/valuemodel.h"

#include <memory>

namespace Norvak::Training {

class PresentationManagerImp;

class PresentationManager {
public:
    // The view panel the main window shows.
    enum MainVStat : signed char {
        Training = 0,
        TrainingAlias = 1, // shown as Training
        Settings = 2,
        Connect = 3,
        Reports = 4,
        Grid = 5,
        Welcome = 6,
        Splash = 7,
        About = 8,
        RecycleBin = 9,
        NoPanel = 10,
        PrintPreview = 11,
        Monitoring = 12,
    };

    // How the calendar chart colours the duration bars.
    enum DurVStat : signed char {
        HrZones = 0,
        HrLimits = 1,
        ByActivity = 2,
    };

    // What the training graph of the calendar shows.
    enum TrainVStat : signed char {
        TrainingEffect = 0,
        TimeView = 1,
    };

    PresentationManager();
    // Observers must have detached from every model before.
    ~PresentationManager();
    PresentationManager(const PresentationManager&) = delete;
    PresentationManager& operator=(const PresentationManager&) = delete;

    // The models live as long as the manager; callers never free them.
    ModelToolkit::IValueModel<MainVStat>* getMainView();
    ModelToolkit::ISelectionModel* getDeviceState();
    ModelToolkit::ISelectionModel* getSecondaryView();
    ModelToolkit::IValueModel<bool>* getTestLogFilter();
    ModelToolkit::IValueModel<bool>* getButtonPanelVisible();
    ModelToolkit::IValueModel<DurVStat>* getDurationView();
    ModelToolkit::IValueModel<TrainVStat>* getTrainingView();

private:
    std::unique_ptr<PresentationManagerImp> m_pimpl;
};

} // namespace Norvak::Training
