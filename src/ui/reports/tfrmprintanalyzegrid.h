#pragma once
// The analysis grid's print-out: A4 landscape, one printed row per grid row
// with the cell texts as the grid shows them, rows alternating silver and
// white, the column captions in the page header and again in the footer.
// Each column is as wide as the longest text of its kind (a date with its
// time in the user's locale for the date column); the name and the
// activity share what is left and wrap.
#include "platform/report/report.h"

#include <QColor>
#include <array>
#include <string>
#include <vector>

namespace Norvak::Training {

class TfrmPrintAnalyzeGrid {
public:
    static constexpr int COLUMNS = 14;
    // The column captions, in the grid's column order.
    static const std::array<const char*, COLUMNS> CAPTIONS;

    TfrmPrintAnalyzeGrid();
    TfrmPrintAnalyzeGrid(const TfrmPrintAnalyzeGrid&) = delete;
    TfrmPrintAnalyzeGrid& operator=(const TfrmPrintAnalyzeGrid&) = delete;

    // The rows to print, each the texts of columns 0 to 13 (missing cells
    // print empty), and the grid's name, which its print jobs carry. The
    // report prints them when it is next prepared.
    void SetData(std::vector<std::vector<std::string>> rows, const std::string& title = {});
    Platform::ReportForm& QRep() { return m_report; }
    // The designed colour of the detail band: every other row, from the first.
    QColor rowColor() const { return m_rowColor; }
    // The widths of the printed columns in layout pixels, as the
    // last SetData sized them.
    const std::array<double, COLUMNS>& columnWidths() const { return m_widths; }

private:
    void pageDetailBeforePrint(Platform::ReportBand& band, bool& print);
    void sizeColumns();
    void placeColumns();

    Platform::ReportForm m_report;
    std::vector<std::vector<std::string>> m_rows;
    std::array<Platform::RLabel*, COLUMNS> m_labels{};
    std::array<Platform::RLabel*, COLUMNS> m_headerCaptions{};
    std::array<Platform::RLabel*, COLUMNS> m_footerCaptions{};
    std::array<double, COLUMNS> m_widths{};
    QColor m_rowColor;
};

} // namespace Norvak::Training
