#pragma once
#include "ui/logs/logwindowbase.h"

namespace Norvak::Training {

class TLogDetails;

// The window of one log read from a device.
class TLogDetailsForm : public LogWindowBase {
public:
    explicit TLogDetailsForm(std::shared_ptr<TrainingLog> log);
    ~TLogDetailsForm() override;

    TLogDetails* m_details;

protected:
    bool checkRanges(QWidget** firstFailed) override;
    bool refreshAfterSave() const override { return true; }
};

} // namespace Norvak::Training
