#pragma once

#include "common/BusyPointer.h"
#include "common/JobReports.h"

#include "pricelist/export/BackgroundExport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class PriceGridModel;
class PriceGridView;
class QProgressDialog;
class QWidget;

// "Exportieren...": what the grid shows, in its order, as an Excel workbook or a CSV file. The
// file is written on another thread; a long export shows its progress in a window that keeps
// the grid as it is meanwhile and can cancel it. Available while the grid holds articles and
// nothing is read.
class ExportController : public QObject
{
    Q_OBJECT

public:
    ExportController(PriceGridView *grid, QWidget *window);
    ~ExportController() override;

    // `comparedListPath`: the older list the grid is compared with, empty for none; like the
    // list, it is never a target.
    void exportShownRows(const QString &comparedListPath = {});
    // The same without the dialog, to `path` as `format`.
    void exportShownRowsTo(const QString &path, pricelist::ExportFormat format, bool selectionOnly = false);

    bool isAvailable() const { return m_available; }
    // An export is at work.
    bool working() const { return m_export != nullptr; }
    // The window is asked to close: true if it may. An export at work asks whether it is to
    // be cancelled, and is if so.
    bool mayClose();
    // The text of the last message about an export, for the tests.
    const QString &lastMessage() const { return m_lastMessage; }
    // Rows of a workbook sheet, the captions included; less in the tests.
    void setWorkbookRowLimit(std::size_t rows) { m_workbookRowLimit = rows; }

signals:
    void availabilityChanged(bool available);
    // An export has ended, in whichever way.
    void exportFinished();

private:
    std::vector<int> exportedGridRows(bool selectionOnly) const;
    void start(std::vector<int> gridRows, pricelist::ExportTarget target);
    // The export at work has ended or moved on: it is finished, or its progress shown.
    void lookAtExport();
    // Cancelled exports that have ended are let go.
    void forgetEndedCancelled();
    void cancel();
    void finish();
    void updateAvailability();
    // Keeps the window from taking input while an export reads the grid's cells.
    void holdWindow(bool held);

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    QWidget *m_window;
    QString m_chosenPath;
    std::unique_ptr<pricelist::BackgroundExport> m_export;
    // Cancelled exports still compressing their workbooks, which they then throw away.
    std::vector<std::unique_ptr<pricelist::BackgroundExport>> m_cancelled;
    QPointer<QProgressDialog> m_progress;
    QPointer<QWidget> m_focusBeforeHold;
    JobReports m_reports{this};
    BusyPointer m_busyPointer;
    QString m_lastMessage;
    std::size_t m_workbookRowLimit = pricelist::WorkbookRowLimit;
    bool m_busy = false; // the dialog is open or an export runs
    bool m_holdingWindow = false;
    bool m_available = false;
};
