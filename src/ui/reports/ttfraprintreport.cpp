#include "ui/reports/ttfraprintreport.h"

#include "managers/popupmessagemanager.h"
#include "platform/report/printercall.h"
#include "platform/report/printerservice.h"
#include "platform/report/report.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/formbutton.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/main/btndecorator.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QSizePolicy>
#include <QStyleHints>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>
#include <utility>

namespace Norvak::Training {

namespace {

constexpr int BUTTON_PANEL_WIDTH = 700;
constexpr int BUTTON_PANEL_HEIGHT = 40;
// Room for the widest counter ("999 / 999") whatever the page shown.
constexpr int PAGE_COUNTER_WIDTH = 70;
// The pixels of the view shown above the top of the page shown.
constexpr int PAGE_TOP_SPACE = 10;

std::string text(int id, const QString& printer) {
    return SwToolkit::StringManager::getString(id, printer.toStdString());
}

// The printer to show the pages for: the one asked for, else the one chosen
// before, else the default, else the first there is; empty when none.
QString pick(const Platform::PrinterList& list, const QString& asked, const QString& before) {
    for (const QString& name : {asked, before, list.defaultName})
        if (!name.isEmpty() && list.names.contains(name))
            return name;
    return list.names.isEmpty() ? QString() : list.names.front();
}

// What is told when the printer `name` is not there (none chosen: no default).
std::string printerGone(const QString& name) {
    return name.isEmpty() ? SwToolkit::StringManager::getString(TEXT_NO_PRINTER)
                          : text(TEXT_PRINTER_GONE, name);
}

// Every button of the preview: one size, its hint as a tip.
Platform::ButtonTraits previewButton(const QString& hint) {
    return {.hint = hint, .fixedSize = QSize(80, 28)};
}

} // namespace

TTfraPrintReport::TTfraPrintReport(QWidget* parent)
    : QWidget(parent), m_observer(this, &TTfraPrintReport::onPrintPreviewReport) {
    setObjectName(QStringLiteral("TTfraPrintReport"));
    setMinimumSize(900, 500);
    // Shown over a view, it hides all of it: no control of the view shows through.
    setAutoFillBackground(true);
    setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 11, false));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, BUTTON_PANEL_HEIGHT);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Print preview"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    titleRow->addWidget(title, 1);
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    titleRow->addWidget(m_lblStatus);
    m_layout->addLayout(titleRow);

    // The pages are drawn for the printer chosen, as it will get them: the
    // preview comes with the first printer object the printing system gives.
    m_previewPlace = new QWidget(this);
    m_previewPlace->setObjectName(QStringLiteral("m_previewPlace"));
    m_layout->addWidget(m_previewPlace, 1);

    // Placed by resizeEvent alone, centred under the preview.
    m_pnlButtons = new QWidget(this);
    m_pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    m_pnlButtons->setFixedSize(BUTTON_PANEL_WIDTH, BUTTON_PANEL_HEIGHT);
    auto* buttons = new QHBoxLayout(m_pnlButtons);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addWidget(new QLabel(QStringLiteral("Printer:"), m_pnlButtons));
    m_cmbPrinter = new QComboBox(m_pnlButtons);
    m_cmbPrinter->setObjectName(QStringLiteral("cmbPrinter"));
    m_cmbPrinter->setMinimumWidth(180);
    // The list takes the room the other controls leave; they keep their size
    // whether shown or not, so nothing moves as the page buttons come and go.
    buttons->addWidget(m_cmbPrinter, 1);
    QObject::connect(m_cmbPrinter, &QComboBox::activated, this, [this](int) { cmbPrinterChange(); });

    m_pnlPageControls = new QWidget(m_pnlButtons);
    m_pnlPageControls->setObjectName(QStringLiteral("pnlPageControls"));
    auto* pages = new QHBoxLayout(m_pnlPageControls);
    pages->setContentsMargins(0, 0, 0, 0);
    m_btnLeft = Platform::formButton(m_pnlPageControls, "btnLeft", QStringLiteral("<"),
                                     previewButton(QStringLiteral("Show previous page")));
    m_lblPageCounter = new QLabel(m_pnlPageControls);
    m_lblPageCounter->setObjectName(QStringLiteral("lblPageCounter"));
    m_lblPageCounter->setFixedWidth(PAGE_COUNTER_WIDTH);
    m_lblPageCounter->setAlignment(Qt::AlignCenter);
    m_btnRight = Platform::formButton(m_pnlPageControls, "btnRight", QStringLiteral(" >"),
                                      previewButton(QStringLiteral("Show next page")));
    for (QWidget* kept : std::initializer_list<QWidget*>{m_pnlPageControls, m_btnLeft, m_btnRight}) {
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
    }
    pages->addWidget(m_btnLeft);
    pages->addWidget(m_lblPageCounter);
    pages->addWidget(m_btnRight);
    buttons->addWidget(m_pnlPageControls);
    m_btnPrint = Platform::formButton(m_pnlButtons, "btnPrint", QStringLiteral("Print"),
                                      previewButton(QStringLiteral("Print this view")));
    m_btnClose = Platform::formButton(m_pnlButtons, "btnClose", QStringLiteral("Close"),
                                      previewButton(QStringLiteral("Close print preview")));
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_btnClose);
    m_pnlPageControls->setVisible(false);

    QObject::connect(m_btnLeft, &QPushButton::clicked, this, [this] { btnLeftClick(); });
    QObject::connect(m_btnRight, &QPushButton::clicked, this, [this] { btnRightClick(); });
    QObject::connect(m_btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    m_btnPrint->installEventFilter(this);
    QObject::connect(m_btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    BtnDecorator::decorateAll(this, true);
}

TTfraPrintReport::~TTfraPrintReport() {
    // The preview draws on the printer: it goes first.
    delete m_preview;
}

int TTfraPrintReport::currentPage() const {
    return m_shown && m_preview ? m_preview->currentPage() : 0;
}

int TTfraPrintReport::pageCount() const {
    return m_shown && m_report ? m_report->pageCount() : 0;
}

TTfraPrintReport::Choice TTfraPrintReport::listPrinters(const Platform::IPrinterService& service,
                                                        const QString& asked, const QString& before,
                                                        std::stop_token stop) {
    Choice choice;
    choice.list = service.printers(stop);
    if (choice.list.answered && !stop.stop_requested()) {
        const QString chosen = pick(choice.list, asked, before);
        if (!chosen.isEmpty())
            choice.chosen = service.choose(chosen, stop);
        // The printer's own questions got no sound answer: as for a list
        // that got none, the window keeps what it shows and says why.
        const Platform::PrintAnswer missing = choice.chosen.missing;
        if (!chosen.isEmpty() && !choice.chosen.printer && missing != Platform::PrintAnswer::NoPrinter) {
            choice.list = Platform::PrinterList();
            choice.list.unusable = missing == Platform::PrintAnswer::Unusable;
        }
    }
    return choice;
}

void TTfraPrintReport::onPrintPreviewReport(const ReportEvent& e) {
    if (!e.value.report) {
        if (m_report)
            closePreview();
        return;
    }
    m_report = e.value.report;
    m_shown = false;
    // The pages are prepared once a printer is known, which is after the
    // publisher of the request has returned.
    m_showWaiting = true;
    askPrinter(m_chosenPrinter, false);
}

void TTfraPrintReport::askPrinter(const QString& name, bool pickedByUser) {
    // A later question replaces an earlier one, whose answer is not wanted.
    m_choosing.reset();
    std::shared_ptr<Platform::IPrinterService> service = Platform::sharedPrinterService();
    auto ask = [service, name, before = m_chosenPrinter](std::stop_token stop) {
        return listPrinters(*service, name, before, stop);
    };
    m_choosing = std::make_unique<Platform::PrinterCall<Choice>>(
        std::move(ask),
        [this, name, pickedByUser](std::optional<Choice> choice) {
            printerAnswered(name, pickedByUser, std::move(choice));
        },
        Platform::printerAnswerWait());
}

void TTfraPrintReport::printerAnswered(const QString& asked, bool pickedByUser,
                                       std::optional<Choice> choice) {
    m_choosing.reset();
    if (!choice || !choice->list.answered) {
        // The list keeps what it had, and the pages stay on their printer.
        selectInList(m_shownPrinter);
        if (m_showWaiting && m_printer)
            showPages();
        tellUser(SwToolkit::StringManager::getString(choice && choice->list.unusable ? TEXT_PRINTING_UNUSABLE
                                                                                     : TEXT_NO_ANSWER));
        return;
    }
    const QString shown = choice->chosen.name;
    takePrinters(*choice);
    if (pickedByUser && shown == asked)
        m_chosenPrinter = asked;
    if (m_showWaiting)
        showPages();
    // Behind the message the list already shows the printers there are,
    // and the one the pages are shown for.
    if (pickedByUser && shown != asked)
        tellUser(printerGone(asked));
}

void TTfraPrintReport::takePrinters(Choice& choice) {
    m_cmbPrinter->clear();
    m_cmbPrinter->addItems(choice.list.names);
    if (choice.chosen.printer)
        installPrinter(std::move(choice.chosen));
    selectInList(m_shownPrinter);
}

void TTfraPrintReport::selectInList(const QString& name) {
    m_cmbPrinter->setCurrentIndex(m_cmbPrinter->findText(name));
}

void TTfraPrintReport::installPrinter(Platform::ChosenPrinter chosen) {
    const int page = currentPage();
    // The pages are drawn for the new printer from here on.
    m_paper = chosen.paper;
    m_shownPrinter = chosen.name;
    auto* preview = new QPrintPreviewWidget(chosen.printer.get(), this);
    preview->setObjectName(QStringLiteral("m_preview"));
    preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    preview->setZoomFactor(1.0);
    preview->setStyleSheet(QStringLiteral("background-color: #F0F0F0;"));
    QObject::connect(preview, &QPrintPreviewWidget::paintRequested, this,
                     [this](QPrinter* printer) { paintRequested(printer); });
    QWidget* before = m_preview ? static_cast<QWidget*>(m_preview) : m_previewPlace;
    delete m_layout->replaceWidget(before, preview);
    m_view = nullptr;
    m_previewPlace = nullptr;
    // The old preview draws on the old printer: it goes first.
    delete before;
    m_printer = std::move(chosen.printer);
    m_preview = preview;
    // The page follows the view's width as the view is resized.
    m_view = m_preview->findChild<QGraphicsView*>();
    if (VERIFY(m_view))
        m_view->viewport()->installEventFilter(this);
    if (m_shown)
        m_preview->updatePreview();
    // In its place at once, so that the page is fitted to the view's size.
    if (isVisible())
        m_preview->show();
    m_layout->activate();
    if (!m_shown)
        return;
    fitPage();
    showPage(page);
}

void TTfraPrintReport::showPages() {
    m_showWaiting = false;
    if (!m_report || !m_preview)
        return;
    m_report->prepare();
    m_shown = true;
    m_preview->updatePreview();
    fitPage();
    m_pnlPageControls->setVisible(m_report->pageCount() > 1);
    showPage(1);
}

void TTfraPrintReport::fitPage() {
    if (!m_shown || !m_view)
        return;
    const int page = m_preview->currentPage();
    // As wide as the view, so no part of the page needs a scroll to the side;
    // never larger than the page prints.
    m_preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    if (m_preview->zoomFactor() > 1.0)
        m_preview->setZoomFactor(1.0);
    // Fitting takes the page at the view's centre for the one shown: the
    // page shown stays, seen from its top as a page change shows it. The
    // view holds the pages one under the other.
    m_preview->setCurrentPage(page);
    QList<QGraphicsItem*> pages = m_view->items();
    std::sort(pages.begin(), pages.end(),
              [](const QGraphicsItem* a, const QGraphicsItem* b) { return a->pos().y() < b->pos().y(); });
    if (page >= 1 && page <= pages.size()) {
        const QPointF top = m_view->transform().map(pages.at(page - 1)->pos());
        m_view->verticalScrollBar()->setValue(static_cast<int>(top.y()) - PAGE_TOP_SPACE);
    }
}

bool TTfraPrintReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_btnPrint) {
        // The second press of a double click comes as the double click alone.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_printPress = static_cast<QMouseEvent*>(event)->timestamp();
        // The click comes with the release, or never: the press is gone
        // once the release has been handled.
        if (event->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(
                this, [this] { m_printPress.reset(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }
    // Once the view has taken its new size: it keeps its centre through a
    // resize, which would undo a scroll made now.
    if (event->type() == QEvent::Resize && !m_fitQueued) {
        m_fitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_fitQueued = false;
                fitPage();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TTfraPrintReport::paintRequested(QPrinter* printer) {
    // The paper was found with the printer object: asking the printing
    // system again here would wait on the window's thread.
    if (m_shown && m_report)
        Platform::printReport(*m_report, *printer, m_paper, 1, 0);
}

void TTfraPrintReport::cmbPrinterChange() {
    askPrinter(m_cmbPrinter->currentText(), true);
}

void TTfraPrintReport::showPage(int page) {
    const int count = pageCount();
    page = std::clamp(page, 1, std::max(count, 1));
    m_preview->setCurrentPage(page);
    m_lblPageCounter->setText(QString::number(page) + QStringLiteral(" / ") + QString::number(count));
    m_btnLeft->setVisible(page > 1);
    m_btnRight->setVisible(page != count);
}

void TTfraPrintReport::btnLeftClick() {
    if (m_shown && currentPage() > 1)
        showPage(currentPage() - 1);
}

void TTfraPrintReport::btnRightClick() {
    if (m_shown && currentPage() < pageCount())
        showPage(currentPage() + 1);
}

void TTfraPrintReport::btnPrintClick() {
    // One press, one print-out: Print waits until the last one is answered,
    // and the second click of a double click is no second press.
    const std::optional<unsigned long> press = std::exchange(m_printPress, std::nullopt);
    const auto doubleClick =
        static_cast<unsigned long>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (press && m_lastPrintPress && *press - *m_lastPrintPress < doubleClick)
        return;
    if (!m_shown || !m_report || m_printing)
        return;
    m_lastPrintPress = press;
    const QString name = m_cmbPrinter->currentText();
    std::shared_ptr<Platform::IPrinterService> service = Platform::sharedPrinterService();
    // The print-out is made from a copy of the pages: the report may change
    // or be shown again while the print-out is on its way.
    std::shared_ptr<const PreviewReport> pages = m_report->copyPages();
    auto sending = std::make_shared<std::atomic<bool>>(false);
    auto print = [service, pages, name, before = m_chosenPrinter, sending](std::stop_token stop) {
        Printout printout;
        printout.answer = service->print(*pages, name, 1, 0, Platform::PrintControl{stop, sending.get()});
        // No other printer gets the print-out in its place, unasked; the
        // list shows the printers there are.
        if (printout.answer == Platform::PrintAnswer::NoPrinter && !stop.stop_requested()) {
            Choice choice = listPrinters(*service, QString(), before, stop);
            if (choice.list.answered && !stop.stop_requested())
                printout.printers = std::move(choice);
        }
        return printout;
    };
    m_printing = std::make_unique<Platform::PrinterCall<Printout>>(
        std::move(print),
        [this, name, sending](std::optional<Printout> printout) {
            // Whether the print-out may have gone is read after the call was
            // asked to stop, which it looks up after it said so.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            printAnswered(name, std::move(printout), sending->load());
        },
        Platform::printerAnswerWait());
    m_btnPrint->setEnabled(false);
    m_lblStatus->setText(QString::fromStdString(text(TEXT_SENDING_PRINT_OUT, name)));
}

void TTfraPrintReport::printAnswered(const QString& name, std::optional<Printout> printout, bool maybeSent) {
    m_printing.reset();
    m_btnPrint->setEnabled(true);
    m_lblStatus->clear();
    if (!printout) {
        tellUser(text(maybeSent ? TEXT_MAYBE_SENT : TEXT_NOTHING_SENT, name));
        return;
    }
    switch (printout->answer) {
    case Platform::PrintAnswer::Printed:
        return;
    case Platform::PrintAnswer::Held:
        tellUser(text(TEXT_PAUSED, name));
        return;
    case Platform::PrintAnswer::NotTaken:
        tellUser(text(TEXT_NOT_PRINTED, name));
        return;
    case Platform::PrintAnswer::NoAnswer:
        tellUser(text(TEXT_NOTHING_SENT, name));
        return;
    case Platform::PrintAnswer::Unusable:
        tellUser(text(TEXT_UNUSABLE_NOTHING_SENT, name));
        return;
    case Platform::PrintAnswer::NoPrinter:
        // Behind the message the list already shows the printers there are,
        // and the one the pages are shown for.
        if (printout->printers)
            takePrinters(*printout->printers);
        tellUser(printerGone(name));
        return;
    }
}

void TTfraPrintReport::btnCloseClick() {
    closePreview();
}

void TTfraPrintReport::closePreview() {
    m_choosing.reset();
    m_showWaiting = false;
    m_shown = false;
    if (m_preview)
        m_preview->updatePreview();
    if (parentWidget())
        parentWidget()->hide();
}

void TTfraPrintReport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pnlButtons->move((width() - m_pnlButtons->width()) / 2, height() - m_pnlButtons->height());
}

} // namespace Norvak::Training
