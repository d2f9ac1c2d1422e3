#pragma once
// How failure output names Qt values. GoogleTest prints a type it has no
// printer for as its bytes ("16-byte object <01-00 FF-FF ...>" for a colour)
// and a QString as a list of two-byte letters; these printers name the value
// instead. The widget tests' build puts this header before every source, so
// that GoogleTest's printing templates are the same in each of them.
#include <QChar>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTime>
#include <QUrl>
#include <ostream>
#include <utility>

// Qt's types live in the global namespace, where GoogleTest looks for them.

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(QChar letter, std::ostream* os) {
    *os << '\'' << QString(letter).toStdString() << "' (U+" << std::hex
        << static_cast<unsigned>(letter.unicode()) << std::dec << ')';
}

// A colour by its hex name, with its alpha when it is not opaque; a colour
// held in another model than RGB compares unequal to the same RGB, so its
// model is named (a colour converted to its own model stays equal).
inline void PrintTo(const QColor& colour, std::ostream* os) {
    if (!colour.isValid()) {
        *os << "QColor(invalid)";
        return;
    }
    *os << "QColor(" << colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString();
    const std::pair<QColor, const char*> models[] = {{colour.toHsv(), ", HSV"},
                                                     {colour.toHsl(), ", HSL"},
                                                     {colour.toCmyk(), ", CMYK"},
                                                     {colour.toExtendedRgb(), ", extended RGB"}};
    for (const auto& [same, model] : models)
        if (same == colour) {
            *os << model;
            break;
        }
    *os << ')';
}

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "QPoint(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "QPointF(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ')';
}

inline void PrintTo(const QSizeF& s, std::ostream* os) {
    *os << "QSizeF(" << s.width() << " x " << s.height() << ')';
}

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QDate& d, std::ostream* os) {
    *os << "QDate(" << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("invalid")) << ')';
}

inline void PrintTo(const QTime& t, std::ostream* os) {
    *os << "QTime(" << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid"))
        << ')';
}

inline void PrintTo(const QUrl& url, std::ostream* os) {
    *os << "QUrl(\"" << url.toString().toStdString() << "\")";
}

inline void PrintTo(const QFont& font, std::ostream* os) {
    *os << "QFont(\"" << font.toString().toStdString() << "\")";
}

inline void PrintTo(const QKeySequence& keys, std::ostream* os) {
    *os << "QKeySequence(\"" << keys.toString(QKeySequence::PortableText).toStdString() << "\")";
}

// An image by its size and format: its pixels say nothing in a line of text.
inline void PrintTo(const QImage& image, std::ostream* os) {
    *os << "QImage(" << image.width() << " x " << image.height() << ", format "
        << static_cast<int>(image.format()) << (image.isNull() ? ", null" : "") << ')';
}
