#include "PriceListFileDialog.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QStyle>

namespace {

// Decides by name and kind only. Qt's default provider asks the MIME database, which reads
// a file's first bytes when its name does not tell its type.
class NameOnlyIconProvider final : public QAbstractFileIconProvider
{
public:
    // Without a desktop icon theme Qt's provider has no pictures at all, and the dialog's
    // side bar would scale a null picture for every place it lists; the style's own pictures
    // stand in for them.
    QIcon icon(IconType type) const override
    {
        QIcon icon = QAbstractFileIconProvider::icon(type);
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(standardPixmap(type));
        return icon;
    }

    QIcon icon(const QFileInfo &info) const override { return icon(info.isDir() ? Folder : File); }

    QString type(const QFileInfo &info) const override
    {
        return m_mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }

private:
    static QStyle::StandardPixmap standardPixmap(IconType type)
    {
        switch (type) {
        case Computer:
            return QStyle::SP_ComputerIcon;
        case Desktop:
            return QStyle::SP_DesktopIcon;
        case Trashcan:
            return QStyle::SP_TrashIcon;
        case Network:
            return QStyle::SP_DriveNetIcon;
        case Drive:
            return QStyle::SP_DriveHDIcon;
        case Folder:
            return QStyle::SP_DirIcon;
        case File:
            break;
        }
        return QStyle::SP_FileIcon;
    }

    QMimeDatabase m_mimeTypes;
};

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
    // Shared and never destroyed before the dialogs: the dialog neither owns nor forgets it,
    // and its folder reader may still ask it while the dialog goes away.
    static NameOnlyIconProvider iconProvider;
    dialog.setIconProvider(&iconProvider);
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
