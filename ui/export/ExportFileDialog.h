#pragma once

#include "pricelist/export/Export.h"

#include <QFileDialog>

class QCheckBox;

// "Preisliste exportieren": where to, and as what. Proposes the list's own name in its folder;
// a typed ".xlsx" or ".csv" decides the format, any other name gets the chosen filter's. Asks
// before a file is replaced. Offers "Nur ausgewählte Zeilen" when rows are selected.
class ExportFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    ExportFileDialog(QWidget *parent, const QString &listPath, bool offerSelection);

    // What was confirmed.
    const QString &chosenPath() const { return m_chosenPath; }
    pricelist::ExportFormat chosenFormat() const { return m_chosenFormat; }
    bool selectionOnly() const;

    void accept() override;
    void done(int result) override;

    static const QString WorkbookFilter;
    static const QString CsvFilter;

private:
    void proposeExtensionOf(const QString &filter);

    QCheckBox *m_selectionOnly = nullptr;
    QString m_chosenPath;
    pricelist::ExportFormat m_chosenFormat = pricelist::ExportFormat::Workbook;
};
