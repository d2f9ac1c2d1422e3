#pragma once
// An axis of the chart: its range, the part of the plot it covers, and its
// labels, from hooks or from a series' points.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace Norvak::Platform {

class ChartCalls;
class TChartHost;
class TChartSeries;

// It may cover only part of the plot: start and end are fractions of the plot
// height from the top (of the width from the left for a horizontal axis), and
// the axis' [minimum, maximum] is drawn between them, ticks, labels and grid
// included; outside that part it draws nothing.
class TChartAxis : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Maximum READ maximum WRITE setMaximum)

public:
    enum class Side { Left, Right, Bottom, Top };

    ~TChartAxis() override;

    // Asked for label number `index` with `value` the previous label's value
    // (the axis minimum for the first). Set `value` to this label's value and
    // clear `stop` to draw it; `stop` left set ends the labels, and on the
    // first label keeps the axis' own labels.
    using NextLabel = std::function<void(TChartAxis& axis, int index, double& value, bool& stop)>;
    // The text of the label at `value`; `text` comes in with the default text.
    using LabelText = std::function<void(TChartAxis& axis, double value, QString& text)>;
    // Asked after each layout of an automatic axis, with the range its series
    // span and the axis' length in pixels: it may widen the range (to end on
    // a label, say); the labels then follow the widened range.
    using FitRange = std::function<void(TChartAxis& axis, double pixels, double& minimum, double& maximum)>;

    // The most labels one axis draws; a hook that never stops ends here.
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
    void setGridVisible(bool on);
    // The text drawn along the axis; empty for none.
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    void setTitleFont(const QFont& font);

    // How the axis is drawn: its line along the plot, its ticks (and the
    // smaller ticks between them), its labels and the grid across the plot.
    // Each starts as the plot draws an axis of its own.
    void setLinePen(const QPen& pen);
    void setTicksVisible(bool on);
    void setTickPen(const QPen& pen);
    void setSubTicksVisible(bool on);
    void setSubTickPen(const QPen& pen);
    // Pixels the ticks reach into the plot and out of it.
    void setTickLength(int inside, int outside);
    void setLabelsVisible(bool on);
    QFont labelFont() const { return m_look.labelFont; }
    void setLabelFont(const QFont& font);
    void setLabelColour(const QColor& colour);
    // Degrees the labels are turned by, clockwise.
    void setLabelRotation(double degrees);
    // Pixels between the ticks and the labels.
    void setLabelPadding(int pixels);
    // Pixels between the plot's edge and the axis' line.
    void setOffset(int pixels);
    void setGridPen(const QPen& pen);

    // The axis keeps one hook of each kind: setting one replaces the one it
    // had, which the setter returns (an owner that lends the axis a hook for
    // a while puts the one before back); an empty hook is none.
    NextLabel setNextLabelHook(NextLabel hook);
    LabelText setLabelTextHook(LabelText hook);
    FitRange setFitRangeHook(FitRange hook);

    // With a series set, the axis labels that series' points: a label at
    // each drawn point's x (its y for a vertical axis) with the point's
    // label as text, in place of the value labels; nullptr goes back. Of
    // labels that would come closer than a blank to a neighbour only those
    // are drawn that keep apart, always the first and the last.
    TChartSeries* labelSeries() const;
    void setLabelSeries(TChartSeries* series);

    // An axis of names (zones, classes) draws every label, from a series or
    // from the hooks. A name too wide for its room (centred on its place,
    // a blank from its neighbours and inside the picture) is wrapped at its
    // blanks and, where that is not enough, shortened with an ellipsis; the
    // tip over a shortened name gives it whole. Under or over the plot a
    // name takes two lines at most; beside it, as many as its room holds, as
    // wide as the plot's least margin on that side leaves or a third of the
    // picture, whichever is more. Names are laid flat.
    bool namesAxis() const { return m_names; }
    void setNamesAxis(bool on);
    // The whole name of the shortened label drawn at `pixel` as the axis
    // was last drawn, and the room that label takes; false where none is.
    bool shortenedNameAt(const QPoint& pixel, QString& whole, QRect& room) const;

    // The reads below that answer in pixels do not lay the chart out: they
    // answer as the chart was last laid out (for the screen or a print), so
    // label hooks may call them while the chart lays out.

    // The pixels a label takes along the axis as the plot paints it, in
    // whole pixels around its lines in the axis' font: its widest line on a
    // horizontal axis, the height of its lines on a vertical one (turned
    // labels the other way round).
    double labelExtent(const QString& text) const;
    // The pixels of a blank in the axis' font: what two labels keep between them.
    double labelBlank() const;
    // The least step in the axis' values between labels like `widest` that
    // keeps them a blank apart, as the axis was last laid out; infinite when
    // it has no length. Label hooks choose their step by it while the
    // chart lays out (for the screen or a print): it does not lay out itself.
    double labelSpacing(const QString& widest) const;
    // The axis' length in pixels as the chart last laid it out: its part of
    // the plot, without its padding.
    double pixelLength() const;

    // The labels as the axis was last laid out: their values and texts, in
    // the order of their values.
    QVector<double> labelValues() const;
    QStringList labelTexts() const;
    // Pixels from the plot's edge to the near end of the labels: the axis'
    // offset, its ticks outside the plot and the labels' padding.
    int labelDistance() const;

    // Pixel of a value in chart coordinates, and back. These two reads lay
    // the chart out first (without drawing) when a change or a new size left
    // it unlaid: the label hooks of every axis may run, and automatic
    // ranges are fitted again. Not for use from a label hook.
    double valueToPixel(double value) const;
    double pixelToValue(double pixel) const;

private:
    // The chart's calls while it makes its axes, syncs and lays out
    // (chartprotocol_p.h).
    friend class ChartCalls;
    // The axis' side of the plot (chartaxis_p.h): the plot's axis it draws
    // with and what the last labelling left.
    struct Drawing;
    // Made by the chart over one of its plot's axes.
    TChartAxis(TChartHost& host, std::unique_ptr<Drawing> drawing, Side side);
    // Copies the axis' settings to its plot axis; an automatic axis takes
    // the range the active series drawn on it span.
    void scaleToSeries(const std::vector<std::unique_ptr<TChartSeries>>& series);
    // After a layout: fits the plot's range to the length just laid out.
    // True when the plot must be laid out again.
    bool fitToPlot(const std::vector<std::unique_ptr<TChartSeries>>& series);
    // Draws the ticks, labels and grid as the axis says.
    class Ticker;
    void changed();
    // Copies how the axis is drawn to the plot's axis.
    void syncLook();
    // The plot's range of the axis: its [minimum, maximum] fills the axis'
    // part of the plot and the range runs on to the plot's ends.
    void plotRange(double& lower, double& upper) const;

    TChartHost* m_host;
    const std::unique_ptr<Drawing> m_drawing;
    Side m_side;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    bool m_automatic = true;
    bool m_automaticMinimum = true;
    // The range the series span, as the last automatic scaling found it.
    bool m_seriesRange = false;
    double m_seriesMinimum = 0.0;
    double m_seriesMaximum = 1.0;
    double m_start = 0.0;
    double m_end = 1.0;
    int m_padLow = 0;
    int m_padHigh = 0;
    bool m_visible = true;
    bool m_grid = true;
    QString m_title;
    // What the plot's axis is given at each sync.
    struct Look {
        QPen linePen;
        bool ticks = true;
        QPen tickPen;
        bool subTicks = true;
        QPen subTickPen;
        int tickLengthIn = 0;
        int tickLengthOut = 0;
        bool labels = true;
        QFont labelFont;
        QColor labelColour;
        double labelRotation = 0.0;
        int labelPadding = 0;
        int offset = 0;
        QFont titleFont;
        QPen gridPen;
    };
    Look m_look;
    QPointer<TChartSeries> m_labelSeries;
    bool m_names = false;
    NextLabel m_nextLabel;
    LabelText m_labelText;
    FitRange m_fitRange;
};

} // namespace Norvak::Platform
