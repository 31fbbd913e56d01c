#include "export/ExportFileDialog.h"

#include "common/PriceListFileDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>

#include <sys/stat.h>

const QString ExportFileDialog::WorkbookFilter = QStringLiteral("Excel-Arbeitsmappe (*.xlsx)");
const QString ExportFileDialog::CsvFilter = QStringLiteral("CSV-Datei (*.csv)");

namespace {

QString extensionOf(const QString &filter)
{
    return filter == ExportFileDialog::CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

} // namespace

ExportFileDialog::ExportFileDialog(QWidget *parent, const QString &listPath, bool offerSelection, QStringList shownLists)
    : QFileDialog(parent, QStringLiteral("Preisliste exportieren")), m_shownLists(std::move(shownLists))
{
    // Qt's own dialog, as for opening a list; the question before replacing a file is asked
    // below, with the name as plain text.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({WorkbookFilter, CsvFilter});
    selectNameFilter(WorkbookFilter);
    setSizeGripEnabled(true);
    keepFromReadingFiles(*this);

    if (!listPath.isEmpty()) {
        const QFileInfo list(listPath);
        setDirectory(list.absolutePath());
        m_listBaseName = list.completeBaseName();
        const QString proposed = proposedName(m_listBaseName, QStringLiteral("xlsx"));
        m_proposedBaseName = QFileInfo(proposed).completeBaseName();
        selectFile(proposed);
    }
    connect(this, &QFileDialog::filterSelected, this, &ExportFileDialog::proposeExtensionOf);

    if (offerSelection) {
        m_selectionOnly = new QCheckBox(QStringLiteral("Nur ausgewählte &Zeilen"), this);
        m_selectionOnly->setObjectName(QStringLiteral("selectionOnly"));
        if (auto *grid = qobject_cast<QGridLayout *>(layout()))
            grid->addWidget(m_selectionOnly, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

bool ExportFileDialog::selectionOnly() const
{
    return m_selectionOnly && m_selectionOnly->isChecked();
}

void ExportFileDialog::proposeExtensionOf(const QString &filter)
{
    // The proposed name follows the filter as long as it has one of the two extensions.
    auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!nameField)
        return;
    const QString name = nameField->text();
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        return;
    const QString baseName = name.left(name.size() - suffix.size() - 1);
    // The dialog's own proposal follows the filter from the list's name again, so that
    // "-export" comes and goes with the format; a name the user typed keeps its base.
    const bool proposal = baseName == m_proposedBaseName;
    const QString proposed = proposedName(proposal ? m_listBaseName : baseName, extensionOf(filter));
    if (proposal)
        m_proposedBaseName = QFileInfo(proposed).completeBaseName();
    nameField->setText(proposed);
}

QString ExportFileDialog::proposedName(const QString &baseName, const QString &extension) const
{
    const QString name = baseName + QLatin1Char('.') + extension;
    if (!isShownList(directory().absoluteFilePath(name)))
        return name;
    return baseName + QStringLiteral("-export.") + extension;
}

bool ExportFileDialog::isShownList(const QString &path) const
{
    // The same file, whatever the name: a link or a second hard link to it counts.
    struct stat target{};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    for (const QString &list : m_shownLists) {
        struct stat shown{};
        if (!list.isEmpty() && ::stat(QFile::encodeName(list).constData(), &shown) == 0 && shown.st_dev == target.st_dev
            && shown.st_ino == target.st_ino)
            return true;
    }
    return false;
}

QString ExportFileDialog::typedPath() const
{
    const QStringList files = selectedFiles();
    const auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!nameField || !nameField->text().contains(QLatin1Char('"')))
        return files.isEmpty() ? QString() : files.constFirst();
    return QDir(directory()).absoluteFilePath(nameField->text());
}

void ExportFileDialog::accept()
{
    QString path = typedPath();
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        QFileDialog::accept(); // goes into the folder, as Qt's dialog does
        return;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) {
        m_chosenFormat = pricelist::ExportFormat::Workbook;
    } else if (suffix == QLatin1String("csv")) {
        m_chosenFormat = pricelist::ExportFormat::Csv;
    } else {
        m_chosenFormat = selectedNameFilter() == CsvFilter ? pricelist::ExportFormat::Csv : pricelist::ExportFormat::Workbook;
        path += QLatin1Char('.') + extensionOf(selectedNameFilter());
    }

    const QFileInfo target(path);
    if (isShownList(path)) {
        QMessageBox refusal(QMessageBox::Warning, windowTitle(),
                            QStringLiteral("%1 ist eine der gezeigten Preislisten und wird nicht überschrieben.\n"
                                           "Bitte einen anderen Namen wählen.")
                                .arg(target.fileName()),
                            QMessageBox::Ok, this);
        refusal.setTextFormat(Qt::PlainText);
        refusal.exec();
        return;
    }
    // What is no regular file (a FIFO, a device) is not asked about: the export turns it down.
    if (target.exists() && target.isFile()) {
        QMessageBox question(QMessageBox::Warning, windowTitle(),
                             QStringLiteral("%1 existiert bereits.\nSoll sie ersetzt werden?").arg(target.fileName()),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setTextFormat(Qt::PlainText);
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() != QMessageBox::Yes)
            return;
    }
    // A folder of that name, or one that cannot be written, is the export's to report: it
    // says why, where the dialog could only refuse.
    m_chosenPath = path;
    QDialog::accept();
}

void ExportFileDialog::done(int result)
{
    hideNameCompletion(*this);
    QFileDialog::done(result);
}
