#pragma once
// The one print preview of the program: the report that a PrintPreviewReport
// request carries is prepared once and shown page by page, with a printer
// choice, page buttons, a print button and a close button. A request with
// no report closes the preview and hides the host panel (the parent).
#include "managers/viewevents.h"
#include "platform/report/printercall.h"
#include "platform/report/printerservice.h"
#include "toolkit/valueevent.h"

#include <QPageSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <stop_token>

class QComboBox;
class QGraphicsView;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QVBoxLayout;

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

// Everything that asks the printing system (the printers, a printer's
// details, a print-out) runs on a thread of its own: the window keeps
// answering while it waits, and a printing system that does not answer is
// told as such after printerAnswerWait(); the list keeps the printers it had.
class TTfraPrintReport : public QWidget {
public:
    explicit TTfraPrintReport(QWidget* parent);
    ~TTfraPrintReport() override;

    PreviewReport* report() const { return m_report; }
    // The page shown, from 1; 0 while nothing is shown.
    int currentPage() const;
    int pageCount() const;
    // Made once the printing system has given a printer to draw the pages
    // for; null before.
    QPrintPreviewWidget* preview() const { return m_preview; }
    // What the preview draws on: set up as the printer it shows the pages
    // for; null before the first.
    QPrinter* previewPrinter() const { return m_printer.get(); }
    QComboBox* cmbPrinter() const { return m_cmbPrinter; }
    QLabel* lblPageCounter() const { return m_lblPageCounter; }
    // What is on its way to a printer; empty when nothing is.
    QLabel* lblStatus() const { return m_lblStatus; }
    QWidget* pnlPageControls() const { return m_pnlPageControls; }
    QWidget* pnlButtons() const { return m_pnlButtons; }
    Platform::ShapeButton* btnLeft() const { return m_btnLeft; }
    Platform::ShapeButton* btnRight() const { return m_btnRight; }
    Platform::ShapeButton* btnPrint() const { return m_btnPrint; }
    Platform::ShapeButton* btnClose() const { return m_btnClose; }
    // While the printing system is asked for a printer or takes a print-out.
    bool waiting() const { return m_choosing || m_printing; }

    void btnLeftClick();
    void btnRightClick();
    void btnPrintClick();
    void btnCloseClick();
    // A printer chosen in the list.
    void cmbPrinterChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Resizes of the preview's view fit the page to it; the presses on
    // Print are timed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using ReportEvent = SwToolkit::TValueEvent<PrintPreviewReport>;
    // The printers the printing system lists, and a printer object for the
    // one to show the pages for.
    struct Choice {
        Platform::PrinterList list;
        Platform::ChosenPrinter chosen;
    };
    // What became of a print-out; with the printers there are when its
    // printer is gone.
    struct Printout {
        Platform::PrintAnswer answer = Platform::PrintAnswer::NoAnswer;
        std::optional<Choice> printers;
    };
    // The printers there are, and a printer object for `asked`, else
    // `before`, else the default, else the first; runs off the window's
    // thread.
    static Choice listPrinters(const Platform::IPrinterService& service, const QString& asked,
                               const QString& before, std::stop_token stop);
    void onPrintPreviewReport(const ReportEvent& e);
    // Asks for the printer `name` (else the one chosen before, else the
    // default); `pickedByUser`: a printer gone meanwhile is told.
    void askPrinter(const QString& name, bool pickedByUser);
    void printerAnswered(const QString& asked, bool pickedByUser, std::optional<Choice> choice);
    void takePrinters(Choice& choice);
    void printAnswered(const QString& name, std::optional<Printout> printout, bool maybeSent);
    // Draws the pages for the printer `chosen` from now on.
    void installPrinter(Platform::ChosenPrinter chosen);
    void showPages();
    void paintRequested(QPrinter* printer);
    void selectInList(const QString& name);
    void showPage(int page);
    // The page at the view's width, at most at the size it prints.
    void fitPage();
    void closePreview();

    SwToolkit::TValueEventObserverProxy<TTfraPrintReport, ReportEvent> m_observer;
    PreviewReport* m_report = nullptr;
    bool m_shown = false;
    // The report waits for a printer to be shown on.
    bool m_showWaiting = false;
    // A fit waits for the view's resize to end.
    bool m_fitQueued = false;
    // When (in the window system's time of its mouse events) the press that
    // clicks Print came, and the press that last sent a print-out: a press
    // within the double-click time of that one is the second click of a
    // double click, and sends nothing, however fast the first went out.
    std::optional<unsigned long> m_printPress;
    std::optional<unsigned long> m_lastPrintPress;
    // The printer picked in the combo; it holds for this run and leaves the
    // system's default alone.
    QString m_chosenPrinter;
    // The printer the pages are drawn for, its object and its paper.
    QString m_shownPrinter;
    std::unique_ptr<QPrinter> m_printer;
    QPageSize m_paper;
    std::unique_ptr<Platform::PrinterCall<Choice>> m_choosing;
    std::unique_ptr<Platform::PrinterCall<Printout>> m_printing;
    QVBoxLayout* m_layout = nullptr;
    // Holds the preview's place until the first printer comes.
    QWidget* m_previewPlace = nullptr;
    QPrintPreviewWidget* m_preview = nullptr;
    // The preview's own view of the pages.
    QGraphicsView* m_view = nullptr;
    QLabel* m_lblStatus = nullptr;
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
