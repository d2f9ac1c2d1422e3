#pragma once
// A stand-in for the system's printers where a test needs a list of printers
// and not what a real printer gets (cupsprinters.h has the real scheduler):
// each named printer writes what it is sent to a PDF file of its own in a
// folder. And poppler's pdftotext, pdfinfo and pdftoppm, which read printed
// PDF files back, with the measures the print tests take of a printed page.
#include "platform/report/printerservice.h"
#include "platform/report/report.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace Norvak::Test {

class PdfPrinters : public Platform::IPrinterService {
public:
    PdfPrinters(std::filesystem::path folder, QStringList names)
        : m_folder(std::move(folder)), m_names(std::move(names)) {}
    using IPrinterService::print;
    using IPrinterService::printers;
    Platform::PrinterList printers(std::stop_token) const override {
        Platform::PrinterList list;
        list.answered = true;
        list.names = m_names;
        list.defaultName = m_names.isEmpty() ? QString() : m_names.front();
        return list;
    }
    bool select(QPrinter& printer, const QString& name) const override {
        if (!m_names.contains(name))
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfOf(name).string()));
        return true;
    }
    Platform::PrintAnswer print(const Training::PreviewReport& report, const QString& name, int first,
                                int last, const Platform::PrintControl&) override {
        QPrinter printer(QPrinter::HighResolution);
        if (!select(printer, name))
            return Platform::PrintAnswer::NoPrinter;
        ++m_jobs;
        return Platform::printReport(report, printer, first, last) ? Platform::PrintAnswer::Printed
                                                                   : Platform::PrintAnswer::NotTaken;
    }
    std::filesystem::path pdfOf(const QString& name) const {
        return m_folder / (name.toStdString() + ".pdf");
    }
    // Prints are sent from a thread of their own.
    int jobs() const { return m_jobs; }

private:
    std::filesystem::path m_folder;
    QStringList m_names;
    std::atomic<int> m_jobs = 0;
};

// How long the program waits for the printing system, for as long as the
// object lives: short where a test waits for a printing system that does not
// answer.
class ScopedPrinterAnswerWait {
public:
    explicit ScopedPrinterAnswerWait(std::chrono::milliseconds wait)
        : m_previous(Platform::setPrinterAnswerWait(wait)) {}
    ~ScopedPrinterAnswerWait() { Platform::setPrinterAnswerWait(m_previous); }
    ScopedPrinterAnswerWait(const ScopedPrinterAnswerWait&) = delete;
    ScopedPrinterAnswerWait& operator=(const ScopedPrinterAnswerWait&) = delete;

private:
    std::chrono::milliseconds m_previous;
};

// The output of a poppler tool run on `pdf`; empty when it fails.
inline QString popplerOutput(const QString& tool, QStringList arguments, const std::filesystem::path& pdf) {
    QProcess process;
    arguments << QString::fromStdString(pdf.string());
    if (tool == "pdftotext")
        arguments << "-";
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Page `page` (from 1) of `pdf` as poppler's pdftoppm draws it at `dpi`,
// drawn into `folder` (by default the PDF's own); a null image when it
// cannot.
inline QImage pdfPageImage(const std::filesystem::path& pdf, int dpi, int page = 1,
                           std::filesystem::path folder = {}) {
    if (folder.empty())
        folder = pdf.parent_path();
    const std::filesystem::path root = folder / (pdf.stem().string() + "-page");
    QProcess process;
    process.start("pdftoppm", {"-png", "-singlefile", "-f", QString::number(page), "-r", QString::number(dpi),
                               QString::fromStdString(pdf.string()), QString::fromStdString(root.string())});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QImage(QString::fromStdString(root.string() + ".png"));
}

// pdfinfo's page count; -1 when the file cannot be read.
inline int pdfPageCount(const std::filesystem::path& pdf) {
    const QString info = popplerOutput("pdfinfo", {}, pdf);
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The size of the first page of `pdf` in points as pdfinfo reads it, the
// way it lies (width first); empty when it cannot be read.
inline QSizeF pdfPageSize(const std::filesystem::path& pdf) {
    const QString info = popplerOutput("pdfinfo", {}, pdf);
    const QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
    const auto match = size.match(info);
    if (!match.hasMatch())
        return {};
    QSizeF lying(match.captured(1).toDouble(), match.captured(2).toDouble());
    // A page turned by its rotation entry lies the other way round.
    const QRegularExpression rotation("Page rot:\\s+(\\d+)");
    const auto turned = rotation.match(info);
    if (turned.hasMatch() && turned.captured(1).toInt() % 180 != 0)
        lying.transpose();
    return lying;
}

// The box of the pixels of `image` for which `take` holds; empty when none.
template <class Take> QRect pixelBox(const QImage& image, Take take) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (take(line[x]))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The box of the largest patch of touching pixels for which `take` holds
// (a shape drawn in its colours, apart from smaller marks such as legend
// swatches); empty when there is none.
template <class Take> QRect largestPatch(const QImage& image, Take take) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    std::vector<char> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    const auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    const auto taken = [&rgb, &take](int x, int y) {
        return take(reinterpret_cast<const QRgb*>(rgb.constScanLine(y))[x]);
    };
    QRect best;
    long bestCount = 0;
    std::vector<QPoint> open;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[index(x, y)] || !taken(x, y))
                continue;
            QRect box;
            long count = 0;
            open.assign(1, QPoint(x, y));
            seen[index(x, y)] = 1;
            while (!open.empty()) {
                const QPoint p = open.back();
                open.pop_back();
                box |= QRect(p, QSize(1, 1));
                ++count;
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = p + step;
                    if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h || seen[index(n.x(), n.y())] ||
                        !taken(n.x(), n.y()))
                        continue;
                    seen[index(n.x(), n.y())] = 1;
                    open.push_back(n);
                }
            }
            if (count > bestCount) {
                bestCount = count;
                best = box;
            }
        }
    return best;
}

// Whether a pixel is about one of `colours` (each channel within `tolerance`).
inline auto nearAny(std::vector<QColor> colours, int tolerance = 40) {
    return [colours = std::move(colours), tolerance](QRgb p) {
        return std::any_of(colours.begin(), colours.end(), [p, tolerance](const QColor& c) {
            return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
                   std::abs(qBlue(p) - c.blue()) <= tolerance;
        });
    };
}

// Where pixels of about `colour` lie in `image` (each channel within
// `tolerance`); empty when none do.
inline QRect colourBox(const QImage& image, const QColor& colour, int tolerance = 40) {
    return pixelBox(image, nearAny({colour}, tolerance));
}

// Where anything but white is drawn in `image`.
inline QRect inkBox(const QImage& image) {
    return pixelBox(image, [](QRgb p) { return qRed(p) < 245 || qGreen(p) < 245 || qBlue(p) < 245; });
}

// The bands of one kind on a laid-out page, top to bottom.
inline std::vector<Platform::BandRun> bandsOf(const Platform::ReportPage& page,
                                              Platform::ReportBand::Type type) {
    std::vector<Platform::BandRun> found;
    for (const auto& band : page.bands)
        if (band.type == type)
            found.push_back(band);
    return found;
}

// How many text runs on the page read exactly `text`.
inline int countText(const Platform::ReportPage& page, const QString& text) {
    int n = 0;
    for (const auto& run : page.texts)
        n += run.text == text ? 1 : 0;
    return n;
}

} // namespace Norvak::Test
