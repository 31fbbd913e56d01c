#include "export/ExportFileDialog.h"

#include "load/PriceListFileDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>

const QString ExportFileDialog::WorkbookFilter = QStringLiteral("Excel-Arbeitsmappe (*.xlsx)");
const QString ExportFileDialog::CsvFilter = QStringLiteral("CSV-Datei (*.csv)");

namespace {

QString extensionOf(const QString &filter)
{
    return filter == ExportFileDialog::CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

} // namespace

ExportFileDialog::ExportFileDialog(QWidget *parent, const QString &listPath, bool offerSelection)
    : QFileDialog(parent, QStringLiteral("Preisliste exportieren"))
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
        selectFile(list.completeBaseName() + QStringLiteral(".xlsx"));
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
    nameField->setText(name.left(name.size() - suffix.size()) + extensionOf(filter));
}

void ExportFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.constFirst().isEmpty() || QFileInfo(files.constFirst()).isDir()) {
        QFileDialog::accept(); // goes into the folder, as Qt's dialog does
        return;
    }
    QString path = files.constFirst();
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
    if (target.exists() && !target.isDir()) {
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
