#include "print/PrintController.h"

#include "common/ErrorDisplay.h"
#include "common/NameOnlyFileIcons.h"
#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"
#include "print/PricePagePainter.h"
#include "common/FileWriteFailure.h"
#include "print/PrintFile.h"
#include "print/PrintPreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Pages are printed in slices this long, events handled in between: the window answers and
// repaints while a million rows go to the printer. The slice is short because a busy machine
// stretches it; the progress is put into words less often than events are handled.
constexpr auto PrintSlice = std::chrono::milliseconds(8);
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
// The progress shows once a print takes this long; a short one is done before it would.
constexpr int ProgressDelayMs = 300;

QString failed(const QString &reason)
{
    return QStringLiteral("Der Druck ist fehlgeschlagen: ") + reason;
}

// Why the printer would not start: for a file, what keeps it from being written.
QString startFailure(const QPrinter &printer)
{
    const QString path = printer.outputFileName();
    if (path.isEmpty())
        return QStringLiteral("Der Drucker %1 nimmt keinen Auftrag an.").arg(printer.printerName());
    if (const int problem = PrintFile::problemWith(path))
        return fileWriteFailure(problem, path);
    return QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// Qt's dialog turns down a file it cannot open in words of its own that name no reason: a
// folder that does not exist is "schreibgeschützt" there. Such a file is taken, and the print
// says why it cannot be written. Every other file goes through Qt's checks as before (and its
// question whether to replace a file that exists).
void takeFilesThatCannotBeWritten(QPrintDialog &dialog)
{
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    const QList<QDialogButtonBox *> boxes = dialog.findChildren<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
    if (!field || boxes.size() != 1)
        return;
    QDialogButtonBox *buttons = boxes.first();
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, field] {
        if (field->isEnabled() && PrintFile::problemWith(field->text()) != 0)
            dialog.accept();
        else if (!QMetaObject::invokeMethod(&dialog, "_q_checkFields"))
            dialog.accept();
    });
}

// The dialog's "..." button beside the output file field opens Qt's file dialog with Qt's own
// icons, which read files to tell their types: the same dialog, by name only.
void browseByNameOnly(QPrintDialog &dialog, QLineEdit *field)
{
    auto *browse = dialog.findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
    auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers"));
    if (!field || !browse || !printers)
        return;
    QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, field, printers] {
        QFileDialog files(&dialog, QCoreApplication::translate("QPrintDialog", "Print To File ..."), field->text());
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setOption(QFileDialog::DontConfirmOverwrite);
        files.setAcceptMode(QFileDialog::AcceptSave);
        files.setIconProvider(nameOnlyFileIconProvider());
        if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
            return;
        field->setText(files.selectedFiles().constFirst());
        printers->setCurrentIndex(printers->count() - 1); // the PDF one, as Qt's button does
    });
}

} // namespace

PrintController::PrintController(PriceGridView *grid, QWidget *window)
    : QObject(window), m_grid(grid), m_model(grid->priceModel()), m_window(window)
{
    // Emptying the grid (a new load) takes the cells that pages are drawn from.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_cellsGone = true; });
    connect(m_model, &PriceGridModel::commandsChanged, this, &PrintController::updateAvailability);
    updateAvailability();
}

PrintController::~PrintController() = default;

QPrinter &PrintController::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageOrientation(QPageLayout::Portrait);
        m_printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    }
    return *m_printer;
}

QString PrintController::listFileName() const
{
    return QFileInfo(m_model->listPath()).fileName();
}

void PrintController::updateAvailability()
{
    const bool available = m_model->mayPrint() && !m_busy;
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

bool PrintController::hasSelection() const
{
    return m_grid->selectionModel() && m_grid->selectionModel()->hasSelection();
}

std::unique_ptr<PricePagePainter> PrintController::document(bool selectionOnly)
{
    const int shownRows = m_model->rowCount();
    pricelist::PrintedRows rows(m_model->rowOrder(), shownRows);
    if (selectionOnly) {
        std::vector<pricelist::ShownRange> selected;
        for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
            selected.push_back({range.top(), range.bottom()});
        rows = pricelist::PrintedRows(m_model->rowOrder(), shownRows, std::move(selected));
    }
    QPrinter &printer = this->printer();
    return std::make_unique<PricePagePainter>(m_model->table(), std::move(rows), m_grid->font(), &printer, listFileName(),
                                              QDate::currentDate(), printer.pageLayout(), m_model->comparedLists(),
                                              m_model->historyColumns());
}

void PrintController::chooseOrientation()
{
    // Paper across when the texts do not fit upright. Whatever the user turns the paper to in
    // the dialog holds for the next print whose texts fit upright; a list that needs the room
    // starts across again.
    QPrinter &printer = this->printer();
    printer.setPageOrientation(QPageLayout::Portrait);
    const bool fitsUpright = document(false)->textsFitWhole();
    m_offeredOrientation = fitsUpright ? m_chosenOrientation : QPageLayout::Landscape;
    printer.setPageOrientation(m_offeredOrientation);
}

void PrintController::print()
{
    if (!m_available)
        return;
    runPrintDialog(m_window);
}

bool PrintController::runPrintDialog(QWidget *parent)
{
    QPrinter &printer = this->printer();
    printer.setDocName(listFileName());
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageRanges({});
    QPrintDialog dialog(&printer, parent);
    // Its output file field completes names as the user types, on this thread.
    auto *outputField = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    completePathsByNameOnly(outputField);
    browseByNameOnly(dialog, outputField);
    takeFilesThatCannotBeWritten(dialog);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
                                                       QAbstractPrintDialog::PrintPageRange |
                                                       QAbstractPrintDialog::PrintCollateCopies |
                                                       QAbstractPrintDialog::PrintShowPageSize;
    if (hasSelection())
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    chooseOrientation();
    dialog.setMinMax(1, document(false)->pageCount());

    m_busy = true;
    updateAvailability();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_busy = false;
    if (accepted && printer.pageLayout().orientation() != m_offeredOrientation)
        m_chosenOrientation = printer.pageLayout().orientation();
    if (accepted)
        printPages(parent);
    updateAvailability();
    return accepted;
}

void PrintController::printPages(QWidget *parent)
{
    QPrinter &printer = this->printer();
    const bool selectionOnly = printer.printRange() == QPrinter::Selection && hasSelection();
    const std::unique_ptr<PricePagePainter> pages = document(selectionOnly);

    std::vector<int> order;
    for (int page = 0; page < pages->pageCount(); ++page)
        if (printer.printRange() != QPrinter::PageRange || printer.pageRanges().contains(page + 1))
            order.push_back(page);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(order.begin(), order.end());
    // A file goes through a writer of its own, made for this print alone: the printer's own
    // PDF output, once a write of it failed, wrote nothing more, print after print.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    // A printer that cannot make copies itself gets every page as often as asked.
    const int copies = printer.supportsMultipleCopies() && !toFile ? 1 : std::max(printer.copyCount(), 1);
    std::vector<int> sequence;
    sequence.reserve(order.size() * std::size_t(copies));
    for (int copy = 0; copy < copies; ++copy)
        sequence.insert(sequence.end(), order.begin(), order.end());
    if (sequence.empty())
        return;

    std::unique_ptr<PrintFile> file;
    std::unique_ptr<QPdfWriter> writer;
    QPagedPaintDevice *device = &printer;
    if (toFile) {
        file = std::make_unique<PrintFile>(printer.outputFileName());
        if (!file->create()) {
            showErrorDisplay(parent, failed(file->failure()));
            return;
        }
        writer = std::make_unique<QPdfWriter>(file.get());
        writer->setResolution(printer.resolution());
        writer->setPageLayout(printer.pageLayout());
        writer->setTitle(printer.docName());
        writer->setCreator(printer.creator());
        writer->setPdfVersion(printer.pdfVersion());
        device = writer.get();
    }

    m_busy = true;
    m_cellsGone = false;
    updateAvailability();
    QPainter painter;
    if (!painter.begin(device)) {
        m_busy = false;
        showErrorDisplay(parent, failed(startFailure(printer)));
        return;
    }
    painter.scale(qreal(device->logicalDpiX()) / PricePagePainter::UnitsPerInch,
                  qreal(device->logicalDpiY()) / PricePagePainter::UnitsPerInch);

    const int total = int(sequence.size());
    QProgressDialog progress(parent);
    progress.setWindowTitle(QStringLiteral("Drucken"));
    progress.setCancelButtonText(QStringLiteral("Abbrechen"));
    progress.setRange(0, total);
    progress.setMinimumDuration(ProgressDelayMs);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    bool failedPage = false;
    m_statistics = {};
    auto sliceStart = Clock::now();
    auto shownAt = Clock::time_point{};
    int done = 0;
    for (; done < total; ++done) {
        // A file that could not take a page need not be given the rest.
        if ((done > 0 && !device->newPage()) || (file && file->error() != 0)) {
            failedPage = true;
            break;
        }
        pages->paintPage(painter, sequence[std::size_t(done)]);
        const auto now = Clock::now();
        if (now - sliceStart >= PrintSlice || done + 1 == total) {
            if (now - shownAt >= ProgressInterval || done + 1 == total) {
                progress.setLabelText(QStringLiteral("Seite %1 von %2 wird gedruckt …").arg(done + 1).arg(total));
                progress.setValue(done + 1);
                shownAt = now;
            }
            QApplication::processEvents();
            const auto after = Clock::now();
            m_statistics.longestSlice = std::max<std::chrono::nanoseconds>(m_statistics.longestSlice, now - sliceStart);
            sliceStart = after;
            // Whatever ran in there may have emptied the grid the pages are drawn from.
            if (progress.wasCanceled() || m_cellsGone)
                break;
        }
    }
    const bool cancelled = done < total && !failedPage;
    const auto endStart = Clock::now();
    painter.end();
    m_statistics.finishing = Clock::now() - endStart;
    progress.close();
    m_busy = false;

    // A file cut off part way is no print of the list; a printer, once it has pages, prints
    // them.
    if (file) {
        if (cancelled)
            file->discard();
        else if (failedPage || !file->commit())
            showErrorDisplay(parent, failed(file->failure()));
        return;
    }
    if (failedPage || printer.printerState() == QPrinter::Error)
        showErrorDisplay(parent, failed(startFailure(printer)));
}

void PrintController::preview()
{
    if (!m_available)
        return;
    m_busy = true;
    updateAvailability();
    chooseOrientation();
    PrintPreviewDialog dialog(document(false), m_window);
    // The preview draws from the grid's cells: it goes before they do.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, &dialog, &QDialog::reject);
    // It shows the pages of the grid as it is, and what it shows is printed: a comparison that
    // lands, rows that come or go, a new order, all give it new pages, once the grid has
    // settled (a comparison tells of its columns, rows and cells one after the other).
    bool refreshPending = false;
    const auto refresh = [this, &dialog, &refreshPending] {
        if (refreshPending)
            return;
        refreshPending = true;
        QTimer::singleShot(0, &dialog, [this, &dialog, &refreshPending] {
            refreshPending = false;
            // A printer takes no new paper while it prints the preview's pages.
            if (printer().printerState() != QPrinter::Active)
                chooseOrientation();
            dialog.setPages(document(false));
        });
    };
    connect(m_model, &QAbstractItemModel::columnsInserted, &dialog, refresh);
    connect(m_model, &QAbstractItemModel::columnsRemoved, &dialog, refresh);
    connect(m_model, &QAbstractItemModel::rowsInserted, &dialog, refresh);
    connect(m_model, &QAbstractItemModel::rowsRemoved, &dialog, refresh);
    connect(m_model, &QAbstractItemModel::layoutChanged, &dialog, refresh);
    connect(m_model, &QAbstractItemModel::dataChanged, &dialog, refresh);
    connect(m_model, &PriceGridModel::rowsReordered, &dialog, refresh);
    connect(&dialog, &PrintPreviewDialog::printRequested, this, [this, &dialog] {
        if (runPrintDialog(&dialog))
            dialog.accept();
        m_busy = true; // the preview is still open
    });
    dialog.exec();
    m_busy = false;
    updateAvailability();
}
