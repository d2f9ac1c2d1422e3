/*
 * Turns a number into text by a pattern: the stretch from the first to the last placeholder gives
 * the digit counts and the grouping, the rounded digits are trimmed and padded to them, and the
 * pattern's text on both sides is put back. The locale's characters come in only after the
 * trimming and padding, which can so rely on '.' and '0'.
 */
#include "platform/chart/numberformat.h"

#include <QLocale>
#include <cmath>

namespace Norvak::Platform {

QString formatFloat(double value, const QString& format) {
    static const QString placeholders = QStringLiteral("#0,.");
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < format.size(); ++i)
        if (placeholders.contains(format[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return format;
    const QString body = format.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString integral = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    const auto minInteger = integral.count(QLatin1Char('0'));
    const auto minDecimals = fraction.count(QLatin1Char('0'));
    // By "0.0#", 2.5 becomes "2.50" and then "2.5": at most two decimals, at least one.
    const auto maxDecimals = minDecimals + fraction.count(QLatin1Char('#'));

    // Rounded once, in the C locale, then cut and grouped.
    const QString digits = QString::number(std::abs(value), 'f', static_cast<int>(maxDecimals));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    QString decimals = point < 0 ? QString() : digits.mid(point + 1);
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    // Judged on the rounded digits: -0.04 by "0.0" shows as "0.0", without a minus sign.
    const bool zero =
        whole.count(QLatin1Char('0')) == whole.size() && decimals.count(QLatin1Char('0')) == decimals.size();
    if (whole == QLatin1String("0") && minInteger == 0)
        whole.clear();
    while (whole.size() < minInteger)
        whole.prepend(QLatin1Char('0'));
    const QLocale locale;
    // Goes from the right, so that an insertion moves no place still to come: "1234567" is split
    // at 4, then at 1.
    if (integral.contains(QLatin1Char(',')))
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, locale.groupSeparator());
    QString text = format.left(first);
    if (value < 0 && !zero)
        text += locale.negativeSign();
    text += whole;
    if (!decimals.isEmpty())
        text += locale.decimalPoint() + decimals;
    return text + format.mid(last + 1);
}

} // namespace Norvak::Platform
