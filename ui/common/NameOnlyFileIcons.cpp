#include "common/NameOnlyFileIcons.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QStyle>

namespace {

class NameOnlyIconProvider final : public QAbstractFileIconProvider
{
public:
    // Without a desktop icon theme Qt's provider has no pictures at all, and a file dialog's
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

} // namespace

QAbstractFileIconProvider *nameOnlyFileIconProvider()
{
    static NameOnlyIconProvider provider;
    return &provider;
}

void completePathsByNameOnly(QLineEdit *pathField)
{
    if (!pathField || !pathField->completer())
        return;
    if (auto *files = qobject_cast<QFileSystemModel *>(pathField->completer()->model()))
        files->setIconProvider(nameOnlyFileIconProvider());
}
