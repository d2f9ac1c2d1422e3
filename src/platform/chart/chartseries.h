#pragma once
// The base of a chart's series: a list of points drawn on two axes. The kinds
// of series (lines and areas, bars, points, a pie) have headers of their own.
#include "platform/chart/chartcolours.h"
#include "platform/chart/chartmouse.h"
#include "platform/chart/chartpoint.h"
#include "platform/chart/numberformat.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace Norvak::Platform {

class ChartCalls;
struct ChartBarsTogether;
struct ChartLegendLine;
class TChartAxis;
class TChartHost;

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

    // Points that stand for periods: each for the time from its x up to
    // periodEnd(x). A period that began before the shown range of a fixed
    // horizontal axis and reaches into it is drawn at the range's start, so
    // the part of it shown keeps its bar or point; its x stays the period's
    // start. Unset, every point is drawn at its x.
    void setPeriodEnd(std::function<double(double x)> periodEnd);
    // Where point `index` is drawn along the horizontal axis.
    double drawnX(int index) const;

    // The drawn colour of a point: its own, or the series' for clDefault.
    QColor pointColour(int index) const;

    // The text of a point's mark; `text` comes in with the default text.
    using MarkText = std::function<void(TChartSeries& series, int index, QString& text)>;
    // The series keeps one such hook: setting one replaces the one it had,
    // which the setter returns; an empty hook is none.
    MarkText setMarkTextHook(MarkText hook);

    // What a point's mark shows: its y, its share of the series' total of
    // absolute values (in percent, as the percent format writes it), or its
    // label (its y when it has none).
    enum class MarkStyle { Value, Percent, Label };
    // The mark's text in the series' mark style, or in `style`, as the
    // mark text hook leaves it.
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
    void setMarkStyle(MarkStyle style);
    // Number formats in the form "#,##0.##": see formatFloat.
    void setValueFormat(const QString& format);
    QString percentFormat() const { return m_percentFormat; }
    void setPercentFormat(const QString& format);
    // The index of the point drawn at `pixel` (the last drawn of several), -1
    // for none or when the series is not drawn. The chart lays out first
    // (without drawing).
    int clicked(const QPoint& pixel);
    // Where point `index`'s mark was last drawn, in the pixels of that
    // drawing (the widget's, or a print's); empty when it was not drawn.
    virtual QRectF markRect(int index) const;

signals:
    // A point was clicked (on the press) or double clicked.
    void pointClicked(int index, const Norvak::Platform::TChartMouse& mouse);
    void pointDoubleClicked(int index, const Norvak::Platform::TChartMouse& mouse);

protected:
    // Each kind's side of the plot (chartseries_p.h): the object it draws
    // with, which the kind keeps and makes anew at each sync.
    class Drawing;
    template <class Plotted> class DrawingOf;
    TChartSeries(TChartHost& host, Drawing& drawing);
    TChartHost& host() const { return *m_host; }
    void changed();
    // The hit test on the laid-out plot: by default within 4 pixels of a point.
    virtual int hitTest(const QPointF& pixel) const;

    // The x values the series covers, for automatic scaling; false when it draws none.
    virtual bool xRange(double& low, double& high) const;
    // The least upper end of its value axis' range [low, high], `pixels`
    // long, that keeps the marks beyond the points inside the plot.
    virtual double upperForMarks(double low, double high, double pixels);

private:
    // The chart's calls while it syncs, lays out and draws its legend
    // (chartprotocol_p.h).
    friend class ChartCalls;
    // Makes the drawing object anew on the plot over the series' axes and
    // fills it; none when the series is not active.
    void syncPlottable();
    bool rangeOn(const TChartAxis& axis, double& low, double& high) const;
    double upperForMarksOn(const TChartAxis& axis, double low, double high, double pixels);
    // Each kind answers for itself: the places it takes side by side at one
    // x (none but for bars), how its bars join the others', and its lines in
    // a legend of points (by default each drawn point's label in its colour).
    virtual int barsAtOneX() const { return 0; }
    virtual void joinBars(ChartBarsTogether&) {}
    virtual void legendPoints(std::vector<ChartLegendLine>& lines) const;

    TChartHost* m_host;
    Drawing& m_drawing;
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
    std::function<double(double x)> m_periodEnd;
    MarkText m_markText;
};

} // namespace Norvak::Platform
