#pragma once
// What the chart draws beside its series: colour bands and lines across the
// plot, annotations, and the tips that show a point's mark.
#include "platform/chart/chartmouse.h"
#include "platform/chart/chartseries.h"

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

class QTimer;

namespace Norvak::Platform {

class TChartAxis;
class TChartHost;

// A tool draws on the chart over one axis.
class TChartTool : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ isActive WRITE setActive)

public:
    bool isActive() const { return m_active; }
    void setActive(bool on);
    std::uint32_t colour() const { return m_colour; }
    void setColour(std::uint32_t colour);

protected:
    TChartTool(TChartHost& host, TChartAxis* axis) : m_host(&host), m_axis(axis) {}
    void changed();

    TChartHost* m_host;
    TChartAxis* m_axis;
    bool m_active = true;
    std::uint32_t m_colour = 0x00000000;

private:
    // The chart's calls (chartprotocol_p.h).
    friend class ChartCalls;
    // Places the tool's items on the plot; called in the chart's sync.
    virtual void sync() = 0;
    // Mouse input of an active tool, before the chart pans or clicks series.
    // A press the tool takes (true) is the start of its drag: the moves and
    // the release go to it alone.
    virtual bool mousePress(const TChartMouse& mouse);
    virtual void mouseMove(const TChartMouse& mouse);
    virtual void mouseRelease(const TChartMouse& mouse);
    // The drag in progress ends without its end event.
    virtual void cancelMouse() {}
};

// A band across the plot between two values of its axis, behind the series.
class TColorBandTool : public TChartTool {
    Q_OBJECT
    Q_PROPERTY(double StartValue READ startValue WRITE setStartValue)
    Q_PROPERTY(double EndValue READ endValue WRITE setEndValue)

public:
    TColorBandTool(TChartHost& host, TChartAxis* axis);
    ~TColorBandTool() override;
    double startValue() const { return m_startValue; }
    double endValue() const { return m_endValue; }
    void setStartValue(double value);
    void setEndValue(double value);
    // 0 opaque to 100 invisible.
    int transparency() const { return m_transparency; }
    void setTransparency(int percent);
    // A band in front shades the series under it instead of lying behind them.
    void setInFront(bool on);

private:
    void sync() override;

    double m_startValue = 0.0;
    double m_endValue = 0.0;
    int m_transparency = 0;
    bool m_inFront = false;
    // The band on the plot (charttools.cpp).
    struct Drawing;
    const std::unique_ptr<Drawing> m_drawing;
};

// A line across the plot at one value of its axis, over the series.
class TColorLineTool : public TChartTool {
    Q_OBJECT
    Q_PROPERTY(double Value READ value WRITE setValue)

public:
    TColorLineTool(TChartHost& host, TChartAxis* axis);
    ~TColorLineTool() override;
    double value() const { return m_value; }
    void setValue(double value);
    // The line's width in pixels, 1 at first; the style stays.
    void setPenWidth(int pixels) { setPen(pixels, m_penStyle); }

    // A draggable line follows the left button pressed within 3 pixels of it;
    // dragged() follows each step and dragEnded() the release.
    void setDraggable(bool on);
    bool isDragging() const { return m_dragging; }

    // One crisp solid pixel over the series unless told otherwise.
    void setPen(int width, Qt::PenStyle style);
    bool drawnBehind() const { return m_behind; }
    // Behind the series, with the bands.
    void setDrawBehind(bool on);

signals:
    void dragged();
    void dragEnded();

private:
    void sync() override;
    bool mousePress(const TChartMouse& mouse) override;
    void mouseMove(const TChartMouse& mouse) override;
    void mouseRelease(const TChartMouse& mouse) override;
    void cancelMouse() override { m_dragging = false; }

    double m_value = 0.0;
    bool m_draggable = false;
    bool m_dragging = false;
    int m_penWidth = 1;
    Qt::PenStyle m_penStyle = Qt::SolidLine;
    bool m_behind = false;
    // The line on the plot (charttools.cpp).
    struct Drawing;
    const std::unique_ptr<Drawing> m_drawing;
};

// A text in a framed box at a pixel position of the chart, over the series.
// Made with the chart's addTool(nullptr).
class TAnnotationTool : public TChartTool {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    TAnnotationTool(TChartHost& host, TChartAxis* axis);
    ~TAnnotationTool() override;
    QString text() const { return m_text; }
    void setText(const QString& text);
    // The box's top left corner in the chart's pixels.
    QPoint position() const { return m_position; }
    void setPosition(const QPoint& topLeft);

    // The box is framed in black and filled white, in the plot's font,
    // unless told otherwise; clNone leaves out the frame or the fill.
    void setFont(const QFont& font);
    // The font the text is drawn in.
    QFont font() const;
    void setFrameColour(std::uint32_t colour);
    // 0 opaque to 100 invisible.
    void setFill(std::uint32_t colour, int transparency);
    // The box's size in pixels as drawn with the present text and font.
    QSize boxSize() const;

private:
    void sync() override;

    QString m_text;
    QPoint m_position{10, 10};
    QFont m_font;
    bool m_hasFont = false;
    std::uint32_t m_frameColour = 0x00000000;
    std::uint32_t m_fillColour = 0x00FFFFFF;
    int m_fillTransparency = 0;
    // The box on the plot (charttools.cpp).
    struct Drawing;
    const std::unique_ptr<Drawing> m_drawing;
};

// Shows a point's mark text as a tip once the mouse has rested over the
// point for the delay. Made with the chart's addTool(nullptr). The text is
// shown as it stands: marks carry outside input such as activity names.
class TMarksTipTool : public TChartTool {
    Q_OBJECT

public:
    TMarksTipTool(TChartHost& host, TChartAxis* axis);
    ~TMarksTipTool() override;
    int delay() const { return m_delay; }
    void setDelay(int milliseconds) { m_delay = milliseconds; }
    // The text of the tip shown now, empty when none.
    QString shownText() const { return m_shown; }

private:
    void sync() override {}
    void mouseMove(const TChartMouse& mouse) override;
    void cancelMouse() override;

    void show();
    void hide();

    int m_delay = 500;
    QTimer* m_timer;
    QPointer<TChartSeries> m_series;
    int m_index = -1;
    QPoint m_at;
    QString m_shown;
};

} // namespace Norvak::Platform
