#pragma once
// Printers for tests: each named printer writes what it is sent to a PDF file
// of its own in a folder; poppler's pdftotext, pdfinfo and pdftoppm read the
// files back.
#include "platform/report/printerservice.h"
#include "platform/report/report.h"

#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace Norvak::Test {

class PdfPrinters : public Platform::IPrinterService {
public:
    PdfPrinters(std::filesystem::path folder, QStringList names)
        : m_folder(std::move(folder)), m_names(std::move(names)) {}
    QStringList printerNames() const override { return m_names; }
    QString defaultPrinter() const override { return m_names.isEmpty() ? QString() : m_names.front(); }
    bool print(const Training::PreviewReport& report, const QString& name, int first, int last) override {
        if (!m_names.contains(name))
            return false;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfOf(name).string()));
        ++m_jobs;
        return Platform::printReport(report, printer, first, last);
    }
    std::filesystem::path pdfOf(const QString& name) const {
        return m_folder / (name.toStdString() + ".pdf");
    }
    int jobs() const { return m_jobs; }

private:
    std::filesystem::path m_folder;
    QStringList m_names;
    int m_jobs = 0;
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

// The first page of `pdf` as poppler's pdftoppm draws it at `dpi`; a null
// image when it cannot.
inline QImage pdfPageImage(const std::filesystem::path& pdf, int dpi) {
    const std::filesystem::path root = pdf.parent_path() / (pdf.stem().string() + "-page");
    QProcess process;
    process.start("pdftoppm", {"-png", "-singlefile", "-f", "1", "-r", QString::number(dpi),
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
