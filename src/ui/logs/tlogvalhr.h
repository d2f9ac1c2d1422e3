#pragma once
#include "ui/logs/tlogvalues.h"

#include <memory>
#include <vector>

class QLabel;

namespace Norvak::ModelToolkit {
class ITextModel;
}

namespace Norvak::BuilderToolkit {
template <class C> class TTextAdapter;
template <class C, class T> class TDurationTextAdapter;
} // namespace Norvak::BuilderToolkit

namespace Norvak::Training {

class TrainingLog;

// The heart rate of a log, read only: average and peak, and the time spent
// above, inside and below the limits and in each zone. A log without any heart
// rate shows no such frame at all.
class TLogValHR : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 335;

    TLogValHR(QWidget* owner, std::shared_ptr<TrainingLog> log);
    ~TLogValHR() override;

    QLabel* lblAvgHR;
    QLabel* lblPeakHR;
    QLabel* lblLimitsAboveLevel;
    QLabel* lblLimitsBelowLevel;
    QLabel* lblLimitAbove;
    QLabel* lblLimitIn;
    QLabel* lblLimBelow;
    QLabel* lblZAboveLevel;
    QLabel* lblZ3Level;
    QLabel* lblZ2Level;
    QLabel* lblZ1Level;
    QLabel* lblZAbove;
    QLabel* lblZ3;
    QLabel* lblZ2;
    QLabel* lblZ1;
    QLabel* lblZBelow;

private:
    void buildControls();
    void bindModels();

    std::shared_ptr<TrainingLog> m_log;
    std::vector<std::unique_ptr<ModelToolkit::ITextModel>> m_textModels;
    std::vector<std::unique_ptr<BuilderToolkit::TTextAdapter<QLabel>>> m_numbers;
    std::vector<std::unique_ptr<BuilderToolkit::TDurationTextAdapter<QLabel, int>>> m_times;
};

} // namespace Norvak::Training
