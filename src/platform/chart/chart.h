#pragma once
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPAbstractPlottable;
class QCPBarsGroup;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QTimer;
class QCPLayer;
class QCPLayoutGrid;

namespace Norvak::Platform {

class TChart;
class TChartSeries;

// Colours are 0x00BBGGRR values. A point coloured clNone is a null point: it
// is kept in the list but not drawn (a gap in a line, no bar). clDefault
// draws the point in its series' colour.
inline constexpr std::uint32_t clNone = 0x1FFFFFFF;
inline constexpr std::uint32_t clDefault = 0x20000000;

// Writes a number by a format such as "##0 %" or "#,##0.###": '0' is a digit
// always written, '#' a digit written when it is significant, ',' anywhere
// among the integer digits groups the thousands, '.' the decimal point (the
// locale's separators are written); other characters before or after the
// digits stand as they are. The value is rounded to the decimals given and
// is not scaled ('%' is plain text).
QString formatFloat(double value, const QString& format);

// A mouse event over the chart: the button that changed (none for a move),
// the buttons held, the modifiers and the pixel in the chart's coordinates.
struct TChartMouse {
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    int x = 0;
    int y = 0;
};

struct TChartPoint {
    double x = 0.0;
    double y = 0.0;
    QString label;
    std::uint32_t colour = clDefault;

    bool isNull() const { return colour == clNone; }
};

// An axis of the chart. It may cover only part of the plot: start and end are
// fractions of the plot height from the top (of the width from the left for a
// horizontal axis), and the axis' [minimum, maximum] is drawn between them,
// ticks, labels and grid included; outside that part it draws nothing.
class TChartAxis : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Maximum READ maximum WRITE setMaximum)

public:
    enum class Side { Left, Right, Bottom, Top };

    // Asked for label number `index` with `value` the previous label's value
    // (the axis minimum for the first). Set `value` to this label's value and
    // clear `stop` to draw it; `stop` left set ends the labels, and on the
    // first label keeps the axis' own labels.
    using NextLabel = std::function<void(TChartAxis& axis, int index, double& value, bool& stop)>;
    // The text of the label at `value`; `text` comes in with the default text.
    using LabelText = std::function<void(TChartAxis& axis, double value, QString& text)>;

    // The most labels one axis draws; a callback that never stops ends here.
    static constexpr int MAX_LABELS = 1000;

    Side side() const { return m_side; }
    bool isHorizontal() const { return m_side == Side::Bottom || m_side == Side::Top; }

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // Fixes the range and ends automatic scaling.
    void setMinMax(double minimum, double maximum);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    bool automatic() const { return m_automatic; }
    // Automatic scaling takes the range from the active series drawn on the axis.
    void setAutomatic(bool on);
    // Automatic scaling of the maximum only, over a minimum that stays.
    void setAutomaticMaximum(double minimum);
    bool automaticMinimum() const { return m_automatic && m_automaticMinimum; }

    double startPosition() const { return m_start; }
    double endPosition() const { return m_end; }
    void setPosition(double start, double end);

    // Pixels kept free inside the axis' part of the plot before its minimum
    // and after its maximum, so that what stands at its ends (a bar's
    // outline) is drawn whole; 0 at first.
    void setPadding(int low, int high);

    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    bool gridVisible() const { return m_grid; }
    void setGridVisible(bool on);
    // The text drawn along the axis; empty for none.
    QString title() const { return m_title; }
    void setTitle(const QString& title);

    NextLabel onNextLabel;
    LabelText onLabelText;

    // With a series set, the axis labels that series' points: a label at
    // each drawn point's x (its y for a vertical axis) with the point's
    // label as text, in place of the value labels; nullptr goes back.
    TChartSeries* labelSeries() const { return m_labelSeries; }
    void setLabelSeries(TChartSeries* series);

    // The least step in the axis' values between labels as long as `widest`
    // (as high, on a vertical axis) that keeps them a blank apart, as the
    // axis was last laid out; infinite when it has no length. Label
    // callbacks choose their step by it while the chart lays out (for the
    // screen or a print): it does not lay out itself.
    double labelSpacing(const QString& widest) const;

    // Pixel of a value in chart coordinates; the chart lays out first
    // (without drawing).
    double valueToPixel(double value) const;
    double pixelToValue(double pixel) const;

    TChart& chart() const { return *m_chart; }
    QCPAxis* plotAxis() const { return m_axis; }

private:
    friend class TChart;
    TChartAxis(TChart& chart, QCPAxis* axis, Side side);
    void changed();

    TChart* m_chart;
    QCPAxis* m_axis;
    Side m_side;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    bool m_automatic = true;
    bool m_automaticMinimum = true;
    double m_start = 0.0;
    double m_end = 1.0;
    int m_padLow = 0;
    int m_padHigh = 0;
    bool m_visible = true;
    bool m_grid = true;
    QString m_title;
    QPointer<TChartSeries> m_labelSeries;
};

// A list of points in insertion order; a point's index stays its own until the
// list is cleared. The series draws on its chart's default axes unless given
// its own.
class TChartSeries : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ isActive WRITE setActive)

public:
    ~TChartSeries() override;

    int addXY(double x, double y, const QString& label = {}, std::uint32_t colour = clDefault);
    int addNullXY(double x, double y, const QString& label = {});
    void clear();
    int count() const { return static_cast<int>(m_points.size()); }
    const TChartPoint& point(int index) const { return m_points.at(static_cast<std::size_t>(index)); }
    void setX(int index, double x);
    void setY(int index, double y);
    void setLabel(int index, const QString& label);
    void setPointColour(int index, std::uint32_t colour);

    std::uint32_t colour() const { return m_colour; }
    void setColour(std::uint32_t colour);
    bool isActive() const { return m_active; }
    void setActive(bool on);
    // The series' name in a legend of series.
    QString title() const { return m_title; }
    void setTitle(const QString& title);

    TChartAxis* horizontalAxis() const;
    TChartAxis* verticalAxis() const;
    void setHorizontalAxis(TChartAxis* axis);
    void setVerticalAxis(TChartAxis* axis);

    TChart& chart() const { return *m_chart; }
    // The drawn colour of a point: its own, or the series' for clDefault.
    QColor pointColour(int index) const;

    // A point was clicked (raised on the press) or double clicked.
    using ClickEvent = std::function<void(TChartSeries& series, int index, const TChartMouse& mouse)>;
    // The text of a point's mark; `text` comes in with the default text.
    using MarkTextEvent = std::function<void(TChartSeries& series, int index, QString& text)>;
    ClickEvent onClick;
    ClickEvent onDblClick;
    MarkTextEvent onGetMarkText;

    // What a point's mark shows: its y, its share of the series' total of
    // absolute values (in percent, as the percent format writes it), or its
    // label (its y when it has none).
    enum class MarkStyle { Value, Percent, Label };
    // The mark's text in the series' mark style, or in `style`, as
    // onGetMarkText leaves it.
    QString markText(int index);
    QString markText(int index, MarkStyle style);

    // Marks are texts drawn at the points (bar series draw them over their
    // bars). A transparent mark has no box behind its text.
    bool marksVisible() const { return m_marksVisible; }
    void setMarksVisible(bool on);
    bool marksTransparent() const { return m_marksTransparent; }
    // The box behind a mark's text, light yellow.
    static constexpr std::uint32_t MARKS_COLOUR = 0x00C0FFFF;
    void setMarksTransparent(bool on);
    MarkStyle markStyle() const { return m_markStyle; }
    void setMarkStyle(MarkStyle style);
    // Number formats in the form "#,##0.##": see formatFloat.
    QString valueFormat() const { return m_valueFormat; }
    void setValueFormat(const QString& format);
    QString percentFormat() const { return m_percentFormat; }
    void setPercentFormat(const QString& format);
    // The index of the point drawn at `pixel` (the last drawn of several), -1
    // for none or when the series is not drawn. The chart lays out first.
    int clicked(const QPoint& pixel);
    // Where point `index`'s mark was last drawn, in the pixels of that
    // drawing (the widget's, or a print's); empty when it was not drawn.
    virtual QRectF markRect(int index) const;

protected:
    explicit TChartSeries(TChart& chart);
    void changed();
    // The hit test on the laid-out plot: by default within 4 pixels of a point.
    virtual int hitTest(const QPointF& pixel) const;
    // The drawing object of the last sync; nullptr when the series is not drawn.
    QCPAbstractPlottable* plottable() const;

    // Creates the drawing object on the plot over the given axes.
    virtual QCPAbstractPlottable* createPlottable(QCPAxis* key, QCPAxis* value) = 0;
    // Copies the points and looks into the drawing object.
    virtual void fill(QCPAbstractPlottable* plottable) = 0;
    // The x values the series covers, for automatic scaling; false when it draws none.
    virtual bool xRange(double& low, double& high) const;
    // The least upper end of its value axis' range [low, high], `pixels`
    // long, that keeps the marks beyond the points inside the plot.
    virtual double upperForMarks(double low, double high, double pixels);

private:
    friend class TChart;
    TChart* m_chart;
    std::vector<TChartPoint> m_points;
    std::uint32_t m_colour = 0x00FF0000; // blue
    bool m_active = true;
    bool m_marksVisible = false;
    bool m_marksTransparent = false;
    MarkStyle m_markStyle = MarkStyle::Label;
    QString m_valueFormat = QStringLiteral("#,##0.###");
    QString m_percentFormat = QStringLiteral("##0.## %");
    QString m_title;
    TChartAxis* m_horizontal = nullptr;
    TChartAxis* m_vertical = nullptr;
    QPointer<QCPAbstractPlottable> m_plottable;
};

// Points joined by a line in x order; a null point leaves a gap.
class TLineSeries : public TChartSeries {
    Q_OBJECT

public:
    explicit TLineSeries(TChart& chart) : TChartSeries(chart) {}

    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int pixels);

    // A marker drawn at each point, filled in the point's colour.
    enum class PointerStyle { Rectangle, Circle, Triangle, Diamond };
    struct Pointer {
        bool visible = false;
        int horizontalSize = 4; // half widths in pixels
        int verticalSize = 4;
        std::uint32_t frameColour = 0; // black
        PointerStyle style = PointerStyle::Rectangle;
    };
    const Pointer& pointer() const { return m_pointer; }
    void setPointer(const Pointer& pointer);

    // Stairs: each value holds until the next point, then the line steps.
    bool stairs() const { return m_stairs; }
    void setStairs(bool on);

protected:
    QCPAbstractPlottable* createPlottable(QCPAxis* key, QCPAxis* value) override;
    void fill(QCPAbstractPlottable* plottable) override;
    int m_lineWidth = 1;
    Pointer m_pointer;
    bool m_stairs = false;
};

// A line whose area down to zero is filled in the series' colour.
class TAreaSeries : public TLineSeries {
    Q_OBJECT

public:
    explicit TAreaSeries(TChart& chart) : TLineSeries(chart) {}

protected:
    void fill(QCPAbstractPlottable* plottable) override;
};

// Vertical bars from zero, each in its point's colour.
class TBarSeries : public TChartSeries {
    Q_OBJECT

public:
    enum class WidthUnit { Percent, Pixels };
    explicit TBarSeries(TChart& chart) : TChartSeries(chart) {}

    // Percent: of the smallest step between the series' x values (of 1 when
    // it has one x), shared by the bars side by side. Pixels: each bar's width.
    void setBarWidth(double width, WidthUnit unit);
    double barWidth() const { return m_width; }
    WidthUnit barWidthUnit() const { return m_unit; }

    // Horizontal bars run from zero along the horizontal axis to the point's
    // x and stand at its y; vertical ones (the default) the other way round.
    bool isHorizontal() const { return m_horizontal; }
    void setHorizontal(bool on);

    // 0 a flat rectangle; 8 a bevelled bar, lit from the top left: a lighter
    // edge along the top and left, a darker one along the bottom and right.
    // Other numbers draw flat rectangles.
    static constexpr int BAR_STYLE_BEVEL = 8;
    int barStyle() const { return m_style; }
    void setBarStyle(int style);
    // The width of a bevel edge in pixels.
    static constexpr int BEVEL_PIXELS = 2;

    // The colour of the bars' outline (0x00BBGGRR); black at first.
    std::uint32_t penColour() const { return m_penColour; }
    void setPenColour(std::uint32_t colour);

    // A mark stands beyond its bar's end; the automatic value axis leaves
    // room for the marks of the longest bars.
    QRectF markRect(int index) const override;

protected:
    QCPAbstractPlottable* createPlottable(QCPAxis* key, QCPAxis* value) override;
    void fill(QCPAbstractPlottable* plottable) override;
    bool xRange(double& low, double& high) const override;
    double upperForMarks(double low, double high, double pixels) override;
    // Inside a bar's rectangle, as drawn (stacked and side by side included).
    int hitTest(const QPointF& pixel) const override;

private:
    // The smallest step between the places of the drawn bars, 1 without one.
    double xStep() const;
    // Where a bar stands: x for vertical bars, y for horizontal ones.
    double keyOf(int index) const;

    bool m_horizontal = false;
    int m_style = 0;
    std::uint32_t m_penColour = 0;
    double m_width = 70.0;
    WidthUnit m_unit = WidthUnit::Percent;
};

// A tool draws on the chart over one axis.
class TChartTool : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ isActive WRITE setActive)

public:
    bool isActive() const { return m_active; }
    void setActive(bool on);
    TChartAxis* axis() const { return m_axis; }
    void setAxis(TChartAxis* axis);
    std::uint32_t colour() const { return m_colour; }
    void setColour(std::uint32_t colour);

protected:
    TChartTool(TChart& chart, TChartAxis* axis) : m_chart(&chart), m_axis(axis) {}
    void changed();
    QCPLayer* backLayer() const;
    QCPLayer* frontLayer() const;
    friend class TChart;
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

    TChart* m_chart;
    TChartAxis* m_axis;
    bool m_active = true;
    std::uint32_t m_colour = 0x00000000;
};

// A band across the plot between two values of its axis, behind the series.
class TColorBandTool : public TChartTool {
    Q_OBJECT
    Q_PROPERTY(double StartValue READ startValue WRITE setStartValue)
    Q_PROPERTY(double EndValue READ endValue WRITE setEndValue)

public:
    TColorBandTool(TChart& chart, TChartAxis* axis);
    ~TColorBandTool() override;
    double startValue() const { return m_startValue; }
    double endValue() const { return m_endValue; }
    void setStartValue(double value);
    void setEndValue(double value);
    // 0 opaque to 100 invisible.
    int transparency() const { return m_transparency; }
    void setTransparency(int percent);
    // A band in front shades the series under it instead of lying behind them.
    bool inFront() const { return m_inFront; }
    void setInFront(bool on);

protected:
    void sync() override;

private:
    double m_startValue = 0.0;
    double m_endValue = 0.0;
    int m_transparency = 0;
    bool m_inFront = false;
    QPointer<QCPItemRect> m_item;
};

// A line across the plot at one value of its axis, over the series.
class TColorLineTool : public TChartTool {
    Q_OBJECT
    Q_PROPERTY(double Value READ value WRITE setValue)

public:
    using LineEvent = std::function<void(TColorLineTool& line)>;

    TColorLineTool(TChart& chart, TChartAxis* axis);
    ~TColorLineTool() override;
    double value() const { return m_value; }
    void setValue(double value);
    // The line's width in pixels, 1 at first; the style stays.
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int pixels) { setPen(pixels, m_penStyle); }

    // A draggable line follows the left button pressed within 3 pixels of it;
    // onDrag follows each step and onEndDrag the release.
    bool isDraggable() const { return m_draggable; }
    void setDraggable(bool on);
    bool isDragging() const { return m_dragging; }
    LineEvent onDrag;
    LineEvent onEndDrag;

    // One crisp solid pixel over the series unless told otherwise.
    void setPen(int width, Qt::PenStyle style);
    bool drawnBehind() const { return m_behind; }
    // Behind the series, with the bands.
    void setDrawBehind(bool on);

protected:
    void sync() override;
    bool mousePress(const TChartMouse& mouse) override;
    void mouseMove(const TChartMouse& mouse) override;
    void mouseRelease(const TChartMouse& mouse) override;
    void cancelMouse() override { m_dragging = false; }

private:
    double m_value = 0.0;
    bool m_draggable = false;
    bool m_dragging = false;
    int m_penWidth = 1;
    Qt::PenStyle m_penStyle = Qt::SolidLine;
    bool m_behind = false;
    QPointer<QCPItemStraightLine> m_item;
};

// A text in a framed box at a pixel position of the chart, over the series.
// Made with the chart's addTool(nullptr).
class TAnnotationTool : public TChartTool {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    TAnnotationTool(TChart& chart, TChartAxis* axis);
    ~TAnnotationTool() override;
    QString text() const { return m_text; }
    void setText(const QString& text);
    // The box's top left corner in the chart's pixels.
    QPoint position() const { return m_position; }
    void setPosition(const QPoint& topLeft);

    // The box is framed in black and filled white, in the plot's font,
    // unless told otherwise; clNone leaves out the frame or the fill.
    void setFont(const QFont& font);
    void setFrameColour(std::uint32_t colour);
    // 0 opaque to 100 invisible.
    void setFill(std::uint32_t colour, int transparency);
    // The box's size in pixels as drawn with the present text and font.
    QSize boxSize() const;

protected:
    void sync() override;

private:
    QString m_text;
    QPoint m_position{10, 10};
    QFont m_font;
    bool m_hasFont = false;
    std::uint32_t m_frameColour = 0x00000000;
    std::uint32_t m_fillColour = 0x00FFFFFF;
    int m_fillTransparency = 0;
    QPointer<QCPItemText> m_item;
};

// Shows a point's mark text as a tip once the mouse has rested over the
// point for the delay. Made with the chart's addTool(nullptr). The text is
// shown as it stands: marks carry outside input such as activity names.
class TMarksTipTool : public TChartTool {
    Q_OBJECT

public:
    TMarksTipTool(TChart& chart, TChartAxis* axis);
    ~TMarksTipTool() override;
    int delay() const { return m_delay; }
    void setDelay(int milliseconds) { m_delay = milliseconds; }
    // The text of the tip shown now, empty when none.
    QString shownText() const { return m_shown; }

protected:
    void sync() override {}
    void mouseMove(const TChartMouse& mouse) override;
    void cancelMouse() override;

private:
    void show();
    void hide();

    int m_delay = 500;
    QTimer* m_timer;
    QPointer<TChartSeries> m_series;
    int m_index = -1;
    QPoint m_at;
    QString m_shown;
};

// The chart widget. Its lists of series (in draw order), axes and tools are
// the chart; every change is copied to the plot in one batch before a queued
// redraw, so many changes cost one redraw.
class TChart : public QWidget {
    Q_OBJECT

public:
    enum class MultiBar { None, SideBySide, Stacked };
    // Which axes a drag with the right button moves.
    enum class Panning { None, Horizontal, Vertical, Both };

    using MouseEvent = std::function<void(TChart& chart, const TChartMouse& mouse)>;
    using ChartEvent = std::function<void(TChart& chart)>;
    // Raised before the series' clicks and after a pan step.
    MouseEvent onMouseDown;
    MouseEvent onMouseUp;
    MouseEvent onMouseMove;
    ChartEvent onResize;
    ChartEvent onZoom;
    ChartEvent onUndoZoom;

    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;

    template <class S> S* addSeries() {
        auto series = std::make_unique<S>(*this);
        S* raw = series.get();
        m_series.push_back(std::move(series));
        invalidate();
        return raw;
    }
    void removeSeries(TChartSeries* series);
    // Moves each series in turn to the start of the list, so that they end
    // there in reverse order and are drawn first. One change of the model.
    void moveSeriesToStart(const std::vector<TChartSeries*>& series);
    int seriesCount() const { return static_cast<int>(m_series.size()); }
    TChartSeries* series(int index) const { return m_series.at(static_cast<std::size_t>(index)).get(); }

    TChartAxis& leftAxis() const { return *m_left; }
    TChartAxis& bottomAxis() const { return *m_bottom; }
    TChartAxis* addAxis(TChartAxis::Side side);

    template <class T> T* addTool(TChartAxis* axis) {
        auto tool = std::make_unique<T>(*this, axis);
        T* raw = tool.get();
        m_tools.push_back(std::move(tool));
        invalidate();
        return raw;
    }

    MultiBar multiBar() const { return m_multiBar; }
    void setMultiBar(MultiBar mode);

    // Pixels between the widget's border and the chart.
    QMargins chartMargins() const { return m_margins; }
    void setChartMargins(const QMargins& margins);
    void setBackWallColour(std::uint32_t colour);
    // The plot's background shades from `top` at its upper edge to `bottom` at its lower one.
    void setBackWallGradient(std::uint32_t top, std::uint32_t bottom);
    // Lines drawn as one polyline each rather than segment by segment: much
    // faster for thick lines of many points, joints drawn a little plainer.
    void setFastPolylines(bool on);

    // Copies the model to the plot and lays it out and draws it now, if
    // anything changed.
    void layoutNow();
    // The same without drawing: pixel positions hold, the drawing follows on
    // the chart's next turn.
    void arrange();
    // The widget as an image, laid out and drawn now.
    QPixmap grab();
    // Draws the chart into `target` on any painter (print forms).
    void render(QPainter& painter, const QRectF& target);

    // A legend of the active series by title, or of the first active series'
    // points by label (a pie's slices with their share).
    enum class Legend { None, Series, Points };
    Legend legend() const { return m_legend; }
    void setLegend(Legend legend);
    // Inside: in the plot's top right corner, over the series. Right: in a
    // column of its own right of the plot, which gives it the room.
    enum class LegendAlignment { Inside, Right };
    void setLegendAlignment(LegendAlignment alignment);
    // Inverted lists the last line first; a transparent legend has neither
    // fill nor frame.
    void setLegendInverted(bool on);
    void setLegendTransparent(bool on);
    // The legend's texts in order, as last synced.
    QStringList legendTexts() const;
    // Where the legend was last drawn, in the pixels of that drawing; empty
    // when it is not shown.
    QRect legendRect() const;

    Panning panning() const { return m_panning; }
    void setPanning(Panning panning);
    // Ends a pan in progress; the axes keep where it moved them.
    void cancelMouse();
    bool isPanning() const { return m_panStarted; }
    // The active series whose point is drawn at `pixel`, the last drawn of
    // several, with the point's index; nullptr for none.
    TChartSeries* seriesAt(const QPoint& pixel, int* index = nullptr);
    // The default axes show the values under the pixel rectangle; raises onZoom.
    void zoomTo(const QRect& pixels);
    // All axes scale automatically again; raises onUndoZoom.
    void undoZoom();

    // Marks the model changed; the plot follows on the next turn of the event loop.
    void invalidate();
    // The plot is laid out and drawn again on the next turn of the event
    // loop, the model as it is (a new size, labels chosen anew).
    void redraw();
    // Whether the chart can be drawn now: it has a size, and it is shown
    // when its window is. Held drawing follows when it can.
    bool drawable() const;
    QCustomPlot& plot() const { return *m_plot; }
    // Bars side by side at one x: the active bar series in side-by-side mode, else 1.
    int sideBySideBars() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TChartTool;
    void mousePress(const TChartMouse& mouse);
    void mouseRelease(const TChartMouse& mouse);
    void mouseMove(const TChartMouse& mouse);
    void mouseDoubleClick(const TChartMouse& mouse);
    void sync();
    // The plot takes the widget's size, and the model when it changed.
    void fitPlot();
    // The queued turn: the model copied when changed, the plot drawn.
    void queue();
    void syncLegend();
    void placeLegend();
    void scaleAxis(TChartAxis& axis);
    // After each layout: widens the axes by their padding and the automatic
    // ones for the marks of their series at the size just laid out, and lays
    // out again when the ticks may have changed.
    void fitMarks();

    QCustomPlot* m_plot;
    std::vector<std::unique_ptr<TChartSeries>> m_series;
    std::vector<std::unique_ptr<TChartAxis>> m_axes;
    std::vector<std::unique_ptr<TChartTool>> m_tools;
    TChartAxis* m_left;
    TChartAxis* m_bottom;
    QCPBarsGroup* m_group;
    QCPLayer* m_backLayer;
    QCPLayer* m_frontLayer;
    MultiBar m_multiBar = MultiBar::None;
    QMargins m_margins;
    bool m_dirty = true;
    bool m_queued = false;
    bool m_needLayout = true;
    // A redraw waits for the chart to be drawable.
    bool m_held = false;
    // The plot's layout fits the model and the size, drawn or not.
    bool m_laidOut = false;
    Panning m_panning = Panning::None;
    Legend m_legend = Legend::None;
    LegendAlignment m_legendAlignment = LegendAlignment::Inside;
    bool m_legendInverted = false;
    bool m_legendTransparent = false;
    // The column right of the plot that holds a right-aligned legend.
    QCPLayoutGrid* m_legendColumn = nullptr;
    TChartTool* m_toolDrag = nullptr;
    bool m_panStarted = false;
    QPoint m_panLast;
};

} // namespace Norvak::Platform
