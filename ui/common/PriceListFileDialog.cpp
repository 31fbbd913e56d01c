#include "common/PriceListFileDialog.h"

#include "common/NameOnlyFileIcons.h"

#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>

namespace {

// The completion list of the name field. Qt's completer shows it again by itself once a
// folder it waited for has been read, even after the dialog has closed; this list only
// shows while its dialog does.
class DialogBoundPopup final : public QListView
{
public:
    explicit DialogBoundPopup(QWidget *dialog) : m_dialog(dialog) { }

    void setVisible(bool visible) override { QListView::setVisible(visible && m_dialog->isVisible()); }

private:
    QWidget *m_dialog;
};

} // namespace

void keepFromReadingFiles(QFileDialog &dialog)
{
    dialog.setIconProvider(nameOnlyFileIconProvider());
    if (auto *nameField = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        if (QCompleter *completer = nameField->completer())
            completer->setPopup(new DialogBoundPopup(&dialog)); // the completer owns it
}

void hideNameCompletion(QFileDialog &dialog)
{
    if (auto *nameField = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        if (QCompleter *completer = nameField->completer())
            completer->popup()->hide();
}

PriceListFileDialog::PriceListFileDialog(QWidget *parent)
    : QFileDialog(parent, QStringLiteral("Morvaly Preislist auswählen!"))
{
    // Qt's own dialog, so that it looks and answers alike on every desktop and can be driven
    // by the tests. AnyFile returns a typed name even if no such file exists; the loader then
    // says that it cannot open it.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
    // "*" rather than "*.*": on this system a name needs no dot.
    setNameFilter(QStringLiteral("Alle Dateien (*)"));
    setSizeGripEnabled(true);
    keepFromReadingFiles(*this);
}

void PriceListFileDialog::done(int result)
{
    hideNameCompletion(*this);
    QFileDialog::done(result);
}

pricelist::ChosenFile chosenFile(const QString &absolutePath)
{
    return pricelist::ChosenFile{QFile::encodeName(absolutePath).toStdString(),
                                 QDir::toNativeSeparators(absolutePath).toStdString()};
}
