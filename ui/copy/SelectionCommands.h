#pragma once

#include "common/BusyPointer.h"
#include "common/JobReports.h"

#include "pricelist/copy/BackgroundCopy.h"
#include "pricelist/WindowSteps.h"

#include <QObject>

#include <memory>

class PriceGridModel;
class PriceGridView;

// Copying the selected rows and selecting all of them, with a comparison's two columns while
// the grid shows one. A long list's copied text is made on another thread from the moment of
// the copy; the clipboard hands it out when asked. During a load, copies take the rows read so
// far, at once.
class SelectionCommands : public QObject
{
    Q_OBJECT

public:
    SelectionCommands(PriceGridView *grid, QObject *parent);
    ~SelectionCommands() override;

    void copySelection();
    void selectAll();

    // A copy's text is still being made on another thread.
    bool working() const { return m_copying != nullptr; }

    // Lists up to this many rows are copied at the command, in one step.
    static constexpr int CopyAtOnceRows = pricelist::AtOnceRows;

signals:
    void workingChanged();

private:
    // Waits until the copy at work has its text: the rows it reads are about to change.
    void finishCopy();
    // The copy at work has its text.
    void copyDone();

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    std::shared_ptr<pricelist::BackgroundCopy> m_copying; // until its text is made
    // The clipboard may keep a copy's job beyond this object: its report is then dropped.
    JobReports m_copyReports{this};
    BusyPointer m_busyPointer;
};
