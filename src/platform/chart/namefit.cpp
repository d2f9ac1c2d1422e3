#include "platform/chart/namefit.h"

#include "platform/chart/chartplot_p.h"

#include <QChar>
#include <QFontMetrics>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace Norvak::Platform {

namespace {

constexpr QChar ELLIPSIS(0x2026);

int lineWidth(const QFont& font, const QString& line) {
    return ChartPlot::tickLabelBox(font, line).width();
}

// The line as it stands where it fits, else its longest start that fits
// with an ellipsis after it.
QString elide(const QFont& font, const QString& line, int width, bool& shortened) {
    if (lineWidth(font, line) <= width)
        return line;
    shortened = true;
    // The drawn box may be a pixel wider than the advance Qt elides by.
    const QFontMetrics metrics(font);
    for (int room = width; room > 0; --room) {
        QString cut = metrics.elidedText(line, Qt::ElideRight, room);
        // The ellipsis follows the last letter kept, not a blank.
        if (cut.size() > 1 && cut.endsWith(ELLIPSIS) && cut.at(cut.size() - 2).isSpace())
            cut.remove(cut.size() - 2, 1);
        if (!cut.isEmpty() && lineWidth(font, cut) <= width)
            return cut;
    }
    return QString(ELLIPSIS);
}

// The line shortened with its end `end` kept whole: its longest start that
// fits with an ellipsis and the end after it, else as elide shortens it.
QString elideKeeping(const QFont& font, const QString& line, const QString& end, int width, bool& shortened) {
    if (lineWidth(font, line) <= width)
        return line;
    const QString start = line.left(line.size() - end.size());
    for (qsizetype kept = start.size(); kept >= 0; --kept) {
        const QString cut = start.left(kept).trimmed() + ELLIPSIS + end;
        if (lineWidth(font, cut) <= width) {
            shortened = true;
            return cut;
        }
    }
    return elide(font, line, width, shortened);
}

// The name's lines with its words filling each line in turn; a word wider
// than a line stands alone on one.
QStringList wrapped(const QFont& font, const QString& name, int width) {
    QStringList out;
    for (const QString& given : name.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : given.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (line.isEmpty() || lineWidth(font, longer) <= width) {
                line = longer;
                continue;
            }
            out.push_back(line);
            line = word;
        }
        out.push_back(line);
    }
    return out;
}

} // namespace

bool nameFits(const QString& name, const QFont& font, int width, int lines) {
    const QStringList given = name.split(QLatin1Char('\n'));
    return given.size() <= std::max(lines, 1) &&
           std::all_of(given.begin(), given.end(),
                       [&](const QString& line) { return lineWidth(font, line) <= width; });
}

FittedName fitName(const QString& name, const QFont& font, int width, int lines, const QString& keptEnd) {
    lines = std::max(lines, 1);
    if (nameFits(name, font, width, lines))
        return {name, false};
    QStringList out = wrapped(font, name, width);
    if (out.size() > lines) {
        // What has no line of its own joins the last, to be cut short there.
        const QString rest = out.mid(lines - 1).join(QLatin1Char(' '));
        out = out.mid(0, lines - 1);
        out.push_back(rest);
    }
    FittedName fitted;
    for (qsizetype i = 0; i < out.size(); ++i) {
        QString& line = out[i];
        const bool keeps = i + 1 == out.size() && !keptEnd.isEmpty() && line.size() > keptEnd.size() &&
                           line.endsWith(keptEnd);
        line = keeps ? elideKeeping(font, line, keptEnd, width, fitted.shortened)
                     : elide(font, line, width, fitted.shortened);
    }
    fitted.text = out.join(QLatin1Char('\n'));
    return fitted;
}

QStringList distinctEnds(const QStringList& names) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    std::vector<QStringList> words;
    for (const QString& name : names)
        words.push_back(name.split(blanks, Qt::SkipEmptyParts));
    QStringList ends;
    for (std::size_t i = 0; i < words.size(); ++i) {
        qsizetype shared = 0;
        for (std::size_t j = 0; j < words.size(); ++j) {
            if (j == i)
                continue;
            qsizetype same = 0;
            while (same < words[i].size() && same < words[j].size() && words[i][same] == words[j][same])
                ++same;
            shared = std::max(shared, same);
        }
        ends.push_back(shared > 0 && shared < words[i].size() ? words[i].mid(shared).join(QLatin1Char(' '))
                                                              : QString());
    }
    return ends;
}

QSize nameBox(const QString& text, const QFont& font) {
    return ChartPlot::tickLabelBox(font, text).size();
}

} // namespace Norvak::Platform
