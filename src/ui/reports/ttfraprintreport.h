#pragma once
// The one print preview of the program: the report that a PrintPreviewReport
// request carries is prepared once and shown page by page, with a printer
// choice, page buttons, a print button and a close button. A request with
// no report closes the preview and hides the host panel (the parent).
#include "managers/viewevents.h"
#include "toolkit/valueevent.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QGraphicsView;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

class TTfraPrintReport : public QWidget {
public:
    explicit TTfraPrintReport(QWidget* parent);
    ~TTfraPrintReport() override;

    PreviewReport* report() const { return m_report; }
    // The page shown, from 1; 0 while nothing is shown.
    int currentPage() const;
    int pageCount() const;
    QPrintPreviewWidget* preview() const { return m_preview; }
    // What the preview draws on: set up as the printer chosen in the combo.
    QPrinter* previewPrinter() const { return m_printer.get(); }
    QComboBox* cmbPrinter() const { return m_cmbPrinter; }
    QLabel* lblPageCounter() const { return m_lblPageCounter; }
    QWidget* pnlPageControls() const { return m_pnlPageControls; }
    QWidget* pnlButtons() const { return m_pnlButtons; }
    Platform::ShapeButton* btnLeft() const { return m_btnLeft; }
    Platform::ShapeButton* btnRight() const { return m_btnRight; }
    Platform::ShapeButton* btnPrint() const { return m_btnPrint; }
    Platform::ShapeButton* btnClose() const { return m_btnClose; }

    void btnLeftClick();
    void btnRightClick();
    void btnPrintClick();
    void btnCloseClick();
    // A printer chosen in the list.
    void cmbPrinterChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Resizes of the preview's view fit the page to it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using ReportEvent = SwToolkit::TValueEvent<PrintPreviewReport>;
    void onPrintPreviewReport(const ReportEvent& e);
    void showPreview(unsigned sequence);
    void paintRequested(QPrinter* printer);
    void fillPrinters();
    // Points the preview at the printer `name` and shows the pages again as
    // that printer gets them.
    void choosePrinter(const QString& name);
    // Tells that the printer `name` is gone and fills the list again.
    void printerGone(const QString& name);
    void showPage(int page);
    // The page at the view's width, at most at the size it prints.
    void fitPage();
    void closePreview();

    SwToolkit::TValueEventObserverProxy<TTfraPrintReport, ReportEvent> m_observer;
    PreviewReport* m_report = nullptr;
    // Counts requests: a queued show runs only when no later request came.
    unsigned m_sequence = 0;
    bool m_shown = false;
    // A fit waits for the view's resize to end.
    bool m_fitQueued = false;
    // The printer picked in the combo; it holds for this run and leaves the
    // system's default alone.
    QString m_chosenPrinter;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    // The preview's own view of the pages.
    QGraphicsView* m_view = nullptr;
    QWidget* m_pnlButtons = nullptr;
    QWidget* m_pnlPageControls = nullptr;
    QComboBox* m_cmbPrinter = nullptr;
    QLabel* m_lblPageCounter = nullptr;
    Platform::ShapeButton* m_btnLeft = nullptr;
    Platform::ShapeButton* m_btnRight = nullptr;
    Platform::ShapeButton* m_btnPrint = nullptr;
    Platform::ShapeButton* m_btnClose = nullptr;
};

} // namespace Norvak::Training
