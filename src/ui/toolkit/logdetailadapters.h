#pragma once
#include "storage/traininglog.h"
#include "toolkit/units.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/commitdata.h"

#include <QMetaObject>
#include <QPointer>
#include <QtCore/qnamespace.h>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;

// Adapters of the log windows that compute or list: the average speed of a
// log typed by hand, the activity level picker and the list of laps.
namespace Norvak::Training {

template <class C> class GAManualLogSpeed;

// Distance over duration, shown as the user types either; a commit of its
// scope writes the shown speed into the average-speed model. It does not
// follow the average-speed model itself: that value is computed here.
template <>
class GAManualLogSpeed<QLabel> : public ModelToolkit::IValueModel<double>::Observer,
                                 public BuilderToolkit::ICommitObserver {
public:
    GAManualLogSpeed(QLabel* label, int scope, ModelToolkit::IValueModel<double>* distance,
                     ModelToolkit::IValueModel<double>* duration,
                     ModelToolkit::IValueModel<double>* avgSpeed);
    ~GAManualLogSpeed();
    GAManualLogSpeed(const GAManualLogSpeed&) = delete;
    GAManualLogSpeed& operator=(const GAManualLogSpeed&) = delete;

    void update();
    // Metres per second, 0 while the duration is not above 0.
    double speed() const { return m_speed; }

private:
    void notify(const ModelToolkit::IValueModel<double>::Event&) override { update(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);

    QPointer<QLabel> m_label;
    double m_distance = 0;
    double m_duration = 0;
    double m_speed = 0;
    int m_scope;
    ModelToolkit::IValueModel<double>* m_distanceModel;
    ModelToolkit::IValueModel<double>* m_durationModel;
    ModelToolkit::IValueModel<double>* m_avgSpeedModel;
};

// The athlete's activity level, 1 to 10 in the steps of the fitness tables;
// the long description of the chosen level is the combo's tool tip. The choice
// stays pending until a commit of its scope.
class GALogActivityLevel : public ModelToolkit::IValueModel<double>::Observer,
                           public BuilderToolkit::ICommitObserver {
public:
    GALogActivityLevel(QComboBox* combo, ModelToolkit::IValueModel<double>* model, int scope);
    ~GALogActivityLevel();
    GALogActivityLevel(const GALogActivityLevel&) = delete;
    GALogActivityLevel& operator=(const GALogActivityLevel&) = delete;

    void update();
    double pending() const { return m_pending; }

private:
    void notify(const ModelToolkit::IValueModel<double>::Event&) override { update(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);
    void onComboChange();
    void showHint(int levelId);

    ModelToolkit::IValueModel<double>* m_model;
    QPointer<QComboBox> m_combo;
    std::map<int, std::string> m_levelTexts;
    std::map<int, double> m_levelValues;
    int m_scope;
    double m_pending = 0;
    QMetaObject::Connection m_changeHook;
};

// The laps of a log in a tree: number, split and lap time, average heart
// rate, distance, speed and note. Notes typed into the tree reach the laps
// model only on a commit of its scope. The tree's columns and which of them
// may be edited are its owner's; this adapter fills the rows.
class GALogLapList : public ModelToolkit::IValueModel<std::vector<TrainingLapData>>::Observer,
                     public BuilderToolkit::ICommitObserver,
                     public ModelToolkit::IValueModel<Units::SpeedUnit::unit_type>::Observer,
                     public ModelToolkit::IValueModel<Units::DistanceUnit::unit_type>::Observer {
public:
    using LapsModel = ModelToolkit::IValueModel<std::vector<TrainingLapData>>;
    using SpeedUnitModel = ModelToolkit::IValueModel<Units::SpeedUnit::unit_type>;
    using DistanceUnitModel = ModelToolkit::IValueModel<Units::DistanceUnit::unit_type>;

    enum Column { LAP_NUMBER = 0, SPLIT, LAP_TIME, AVG_HR, DISTANCE, SPEED, NOTES, COLUMN_COUNT };
    // The item data role that holds a row's index into the lap copy.
    static constexpr int LAP_INDEX_ROLE = Qt::UserRole + 1;

    GALogLapList(QTreeWidget* tree, LapsModel* laps, SpeedUnitModel* speedUnit,
                 DistanceUnitModel* distanceUnit, int scope);
    ~GALogLapList();
    GALogLapList(const GALogLapList&) = delete;
    GALogLapList& operator=(const GALogLapList&) = delete;

    void update();
    void refreshSpeeds();
    void refreshDistances();

    const std::vector<TrainingLapData>& laps() const { return m_laps; }

private:
    void notify(const LapsModel::Event&) override { update(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void notify(const SpeedUnitModel::Event&) override { refreshSpeeds(); }
    void notify(const DistanceUnitModel::Event&) override { refreshDistances(); }
    void onCommitData(const BuilderToolkit::CommitData& data);
    void finishEditing();
    const TrainingLapData* lapOf(int row) const;

    LapsModel* m_lapsModel;
    SpeedUnitModel* m_speedUnit;
    DistanceUnitModel* m_distanceUnit;
    QPointer<QTreeWidget> m_tree;
    std::vector<TrainingLapData> m_laps;
    int m_scope;
};

} // namespace Norvak::Training
