#pragma once
// The history strip above the training calendar: every stored log of the
// current user as a thin bar at its start, whatever the time window, and two
// draggable lines that mark the window's start and end. Dropping a line moves
// that end of the window to a whole day; every other change of the window
// moves the lines. The days outside the window are shaded, and its first and
// last days are written beside the lines. GUI thread only.
#include "managers/selectionmanager.h"
#include "platform/chart/chart.h"
#include "platform/palette.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"
#include "ui/charts/hiddenview.h"

#include <QFrame>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace Norvak::Platform {
class FilledPanel;
}

namespace Norvak::Training {

class TLogBookBarElement;
class TLogBookCharter;

// Binds one chart line to one time model: a change of the model moves the
// line, and commit writes the line's place back into the model.
template <class T> class TFuncAdCursor : public ModelToolkit::IValueModel<SwToolkit::time_type>::Observer {
public:
    using Model = ModelToolkit::IValueModel<SwToolkit::time_type>;

    TFuncAdCursor(T& line, Model& model) : m_line(&line), m_model(&model) { m_model->attach(this); }
    ~TFuncAdCursor() { m_model->detach(this); }
    TFuncAdCursor(const TFuncAdCursor&) = delete;
    TFuncAdCursor& operator=(const TFuncAdCursor&) = delete;

    // The line's place as a time; true when the model holds another time.
    bool pending(SwToolkit::time_type& value) const {
        value = SwToolkit::DateTimeToTimeType(m_line->value());
        return !(value == m_model->get());
    }
    // Writes the line's place into the model when it differs.
    void commit() {
        SwToolkit::time_type value{};
        if (pending(value))
            m_model->set(value);
    }
    // Moves the line to the model's time.
    void update() { m_line->setValue(SwToolkit::TimeTypeToDateTime(m_model->get())); }

    T& line() const { return *m_line; }

private:
    void notify(const Model::Event&) override { update(); }

    T* m_line;
    Model* m_model;
};

// Draws the user's logs from the log index, one bar per log at its start with
// the height of the training effect the log was created with, and widens the
// bottom axis to show them all.
class GADescriptorBar : public ModelToolkit::IValueModel<std::vector<LogDescriptor>>::Observer {
public:
    using TDateTime = SwToolkit::TDateTime;
    using Descriptors = ModelToolkit::IValueModel<std::vector<LogDescriptor>>;

    // Over the current user's log index.
    explicit GADescriptorBar(Platform::TChart& chart);
    GADescriptorBar(Platform::TChart& chart, Descriptors& descriptors);
    ~GADescriptorBar();
    GADescriptorBar(const GADescriptorBar&) = delete;
    GADescriptorBar& operator=(const GADescriptorBar&) = delete;

    void setPeriod(int level);
    void rebuild(const std::vector<LogDescriptor>& descriptors);

    // Whether a log's start can be drawn: a real date and time, not the
    // failure date that an unreadable start became.
    static bool isDrawable(const SwToolkit::time_type& start);

    TLogBookBarElement& element() const { return *m_bar; }

    // Runs after every rebuild.
    std::function<void()> m_onChanged;

private:
    void notify(const Descriptors::Event&) override;

    TDateTime m_windowStart = 0.0;
    Platform::TChartAxis* m_axis;
    Descriptors* m_descriptors;
    std::unique_ptr<TLogBookBarElement> m_bar;
    // A change while the strip is not shown is drawn when it shows.
    HiddenViewGate m_gate;
};

class TTfraHistory : public QFrame {
public:
    static constexpr int FRAME_HEIGHT = 128;
    static constexpr std::uint32_t FRAME_COLOUR = 0xE4E3DF;
    static constexpr std::uint32_t LINE_COLOUR = 0x8F857E;
    static constexpr std::uint32_t SILVER = Platform::Palette::SILVER;
    static constexpr std::uint32_t WHITE = Platform::Palette::WHITE;
    // The filler panels around the chart.
    static constexpr int FILL_SIDE = 70;
    static constexpr int FILL_TOP = 15;
    static constexpr int FILL_BOTTOM = 10;

    explicit TTfraHistory(QWidget* parent = nullptr);
    ~TTfraHistory() override;

    // Once, right after construction: the charter, the bars, and the window
    // of the last fourteen days.
    void InitChart();

    // While a line is dragged, and after every change of the window or of the logs.
    void LineDragged();
    void toolStartEndDragLine();
    void toolEndEndDragLine();
    void OnDescriptorsChanged();
    void OnTimeWindow(const TimeWindowEvent& e);

    Platform::TChart* ChartHistory = nullptr;
    Platform::TColorBandTool* toolBandLeft = nullptr;
    Platform::TColorBandTool* ToolBandRight = nullptr;
    Platform::TColorLineTool* toolStart = nullptr;
    Platform::TColorLineTool* toolEnd = nullptr;
    QLabel* lblStart = nullptr;
    QLabel* lblEnd = nullptr;

    TLogBookCharter* charter() const { return m_charter.get(); }
    GADescriptorBar* descriptorBar() const { return m_descriptorBar.get(); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void layoutControls();
    // The pixel of a day on the bottom axis, in the chart's coordinates.
    double datePixel(double day) const;
    // The labels beside the lines at pixels xs and xe of the chart.
    void placeLabels(int xs, int xe);
    // Rounds the lines to whole days, the later one up only when it is the
    // dropped one, and commits what changed.
    void lineDropped(Platform::TColorLineTool& dropped);

    std::unique_ptr<TLogBookCharter> m_charter;
    std::unique_ptr<GADescriptorBar> m_descriptorBar;
    std::uint8_t m_level = 4;
    std::unique_ptr<TFuncAdCursor<Platform::TColorLineTool>> m_startCursor;
    std::unique_ptr<TFuncAdCursor<Platform::TColorLineTool>> m_endCursor;
    std::unique_ptr<SwToolkit::TValueEventObserverProxy<TTfraHistory, TimeWindowEvent>> m_timeWindowObserver;
    SelectionManager* m_selection = nullptr;
    Platform::FilledPanel* pnlLeft = nullptr;
    Platform::FilledPanel* pnlRight = nullptr;
    Platform::FilledPanel* pnlTop = nullptr;
    Platform::FilledPanel* pnlBottom = nullptr;
};

} // namespace Norvak::Training
