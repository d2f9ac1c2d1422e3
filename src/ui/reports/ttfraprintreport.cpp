#include "ui/reports/ttfraprintreport.h"

#include "managers/popupmessagemanager.h"
#include "platform/report/printerservice.h"
#include "platform/report/report.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"
#include "ui/main/btndecorator.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

namespace Norvak::Training {

namespace {

constexpr int TEXT_NO_PRINTER = 1817;   // "No default printer detected!"
constexpr int TEXT_NOT_PRINTED = 4390;  // "The print-out could not be sent to the printer %s."
constexpr int TEXT_PRINTER_GONE = 4391; // "The printer %s is no longer there. Choose another printer."
constexpr int BUTTON_PANEL_WIDTH = 700;
constexpr int BUTTON_PANEL_HEIGHT = 40;
// Room for the widest counter ("999 / 999") whatever the page shown.
constexpr int PAGE_COUNTER_WIDTH = 70;
// The pixels of the view shown above the top of the page shown.
constexpr int PAGE_TOP_SPACE = 10;

Platform::ShapeButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new Platform::ShapeButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setFixedSize(80, 28);
    return b;
}

} // namespace

TTfraPrintReport::TTfraPrintReport(QWidget* parent)
    : QWidget(parent), m_observer(this, &TTfraPrintReport::onPrintPreviewReport) {
    setObjectName(QStringLiteral("TTfraPrintReport"));
    setMinimumSize(900, 500);
    // Shown over a view, it hides all of it: no control of the view shows through.
    setAutoFillBackground(true);
    setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 11, false));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, BUTTON_PANEL_HEIGHT);
    auto* title = new QLabel(QStringLiteral("Print preview"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    layout->addWidget(title);

    // The pages are drawn for the printer chosen, as it will get them.
    m_printer = std::make_unique<QPrinter>();
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("m_preview"));
    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_preview->setZoomFactor(1.0);
    m_preview->setStyleSheet(QStringLiteral("background-color: #F0F0F0;"));
    layout->addWidget(m_preview, 1);
    // The page follows the view's width as the view is resized.
    m_view = m_preview->findChild<QGraphicsView*>();
    if (VERIFY(m_view))
        m_view->viewport()->installEventFilter(this);
    QObject::connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
                     [this](QPrinter* printer) { paintRequested(printer); });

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
    m_btnLeft =
        button(m_pnlPageControls, "btnLeft", QStringLiteral("<"), QStringLiteral("Show previous page"));
    m_lblPageCounter = new QLabel(m_pnlPageControls);
    m_lblPageCounter->setObjectName(QStringLiteral("lblPageCounter"));
    m_lblPageCounter->setFixedWidth(PAGE_COUNTER_WIDTH);
    m_lblPageCounter->setAlignment(Qt::AlignCenter);
    m_btnRight =
        button(m_pnlPageControls, "btnRight", QStringLiteral(" >"), QStringLiteral("Show next page"));
    for (QWidget* kept : std::initializer_list<QWidget*>{m_pnlPageControls, m_btnLeft, m_btnRight}) {
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
    }
    pages->addWidget(m_btnLeft);
    pages->addWidget(m_lblPageCounter);
    pages->addWidget(m_btnRight);
    buttons->addWidget(m_pnlPageControls);
    m_btnPrint = button(m_pnlButtons, "btnPrint", QStringLiteral("Print"), QStringLiteral("Print this view"));
    m_btnClose =
        button(m_pnlButtons, "btnClose", QStringLiteral("Close"), QStringLiteral("Close print preview"));
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_btnClose);
    m_pnlPageControls->setVisible(false);

    QObject::connect(m_btnLeft, &QPushButton::clicked, this, [this] { btnLeftClick(); });
    QObject::connect(m_btnRight, &QPushButton::clicked, this, [this] { btnRightClick(); });
    QObject::connect(m_btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    QObject::connect(m_btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    BtnDecorator::decorateAll(this, true);
}

TTfraPrintReport::~TTfraPrintReport() {
    // The preview draws on the printer: it goes first.
    delete m_preview;
}

int TTfraPrintReport::currentPage() const {
    return m_shown ? m_preview->currentPage() : 0;
}

int TTfraPrintReport::pageCount() const {
    return m_shown && m_report ? m_report->pageCount() : 0;
}

void TTfraPrintReport::onPrintPreviewReport(const ReportEvent& e) {
    // Any request cancels a show still queued by an earlier one.
    const unsigned sequence = ++m_sequence;
    if (!e.value.report) {
        if (m_report)
            closePreview();
        return;
    }
    m_report = e.value.report;
    m_shown = false;
    fillPrinters();
    // The pages are prepared once the publisher of the request has returned.
    QMetaObject::invokeMethod(
        this, [this, sequence] { showPreview(sequence); }, Qt::QueuedConnection);
}

void TTfraPrintReport::showPreview(unsigned sequence) {
    if (sequence != m_sequence || !m_report)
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
    if (m_shown && m_report)
        Platform::printReport(*m_report, *printer, 1, 0);
}

void TTfraPrintReport::fillPrinters() {
    Platform::IPrinterService& printers = Platform::printerService();
    const QStringList names = printers.printerNames();
    m_cmbPrinter->clear();
    m_cmbPrinter->addItems(names);
    const QString current = names.contains(m_chosenPrinter) ? m_chosenPrinter : printers.defaultPrinter();
    m_cmbPrinter->setCurrentIndex(static_cast<int>(names.indexOf(current)));
    choosePrinter(current);
}

void TTfraPrintReport::choosePrinter(const QString& name) {
    if (!Platform::printerService().select(*m_printer, name))
        return;
    if (!m_shown)
        return;
    const int page = currentPage();
    m_preview->updatePreview();
    fitPage();
    showPage(page);
}

void TTfraPrintReport::cmbPrinterChange() {
    const QString name = m_cmbPrinter->currentText();
    // A printer gone since the list was filled leaves the current one.
    if (!Platform::printerService().printerNames().contains(name)) {
        printerGone(name);
        return;
    }
    m_chosenPrinter = name;
    choosePrinter(name);
}

void TTfraPrintReport::printerGone(const QString& name) {
    // Behind the message the list already shows the printers there are,
    // and the current one again.
    fillPrinters();
    if (PopupMessageManager* popups = SwToolkit::TSingleton<PopupMessageManager>::instance())
        popups->showMessage(name.isEmpty()
                                ? SwToolkit::StringManager::getString(TEXT_NO_PRINTER)
                                : SwToolkit::StringManager::getString(TEXT_PRINTER_GONE, name.toStdString()));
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
    if (!m_shown || !m_report)
        return;
    Platform::IPrinterService& printers = Platform::printerService();
    const QString name = m_cmbPrinter->currentText();
    // A printer gone since the list was filled: no other printer gets the
    // print-out in its place, unasked.
    if (!printers.printerNames().contains(name)) {
        printerGone(name);
        return;
    }
    if (printers.print(*m_report, name, 1, 0))
        return;
    if (PopupMessageManager* popups = SwToolkit::TSingleton<PopupMessageManager>::instance())
        popups->showMessage(SwToolkit::StringManager::getString(TEXT_NOT_PRINTED, name.toStdString()));
}

void TTfraPrintReport::btnCloseClick() {
    ++m_sequence;
    m_shown = false;
    if (parentWidget())
        parentWidget()->hide();
}

void TTfraPrintReport::closePreview() {
    m_shown = false;
    m_preview->updatePreview();
    if (parentWidget())
        parentWidget()->hide();
}

void TTfraPrintReport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pnlButtons->move((width() - m_pnlButtons->width()) / 2, height() - m_pnlButtons->height());
}

} // namespace Norvak::Training
