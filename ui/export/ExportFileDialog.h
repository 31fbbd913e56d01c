#pragma once

#include "pricelist/export/Export.h"

#include <QFileDialog>

class QCheckBox;

// "Preisliste exportieren": where to, and as what. Proposes the list's own name in its folder;
// a typed ".xlsx" or ".csv" decides the format, any other name gets the chosen filter's. Asks
// before a file is replaced. Offers "Nur ausgewählte Zeilen" when rows are selected.
// The lists shown (the list, and the older list of a comparison) are never written over: the
// dialog proposes another name where the list's own would be one of them ("preise-export.csv"
// for the list preise.csv), and turns such a file down.
class ExportFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    // `shownLists`: the files of the lists shown, which the export must not replace.
    ExportFileDialog(QWidget *parent, const QString &listPath, bool offerSelection, QStringList shownLists = {});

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
    // `baseName` with `extension` in the dialog's folder, or with "-export" where that names a
    // list shown.
    QString proposedName(const QString &baseName, const QString &extension) const;
    bool isShownList(const QString &path) const;
    // The file the name field names, as typed: Qt's dialog reads a name in double quotes as
    // one of several files.
    QString typedPath() const;

    QStringList m_shownLists;
    QString m_listBaseName;     // the list's name without its extension
    QString m_proposedBaseName; // ... as proposed, with "-export" where it had to be
    QCheckBox *m_selectionOnly = nullptr;
    QString m_chosenPath;
    pricelist::ExportFormat m_chosenFormat = pricelist::ExportFormat::Workbook;
};
