#include "common/FileWriteFailure.h"

#include "pricelist/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// The nearest folder above `path` that exists, or the file that stands where a folder should.
QString nearestExisting(const QString &path)
{
    QString at = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(at) && at != QStringLiteral("/"))
        at = QFileInfo(at).absolutePath();
    return at;
}

bool folderExists(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

// The file a link names in the end (a link is written through to that file); `path` itself
// where it is no link.
QString followedPath(const QString &path)
{
    QString at = path;
    for (int followed = 0; followed < 40 && QFileInfo(at).isSymLink(); ++followed)
        at = QFileInfo(at).symLinkTarget();
    return at;
}

} // namespace

QString fileWriteFailure(int error, const QString &chosen)
{
    // What is said of folders is said of the folder the file is written in.
    const QString path = error == ELOOP ? chosen : followedPath(chosen);
    switch (error) {
    case pricelist::NotARegularFile:
        return QStringLiteral("%1 ist keine gewöhnliche Datei.").arg(shown(path));
    case ENOENT:
        // A folder that exists and still takes no new file (as in /proc) does not let it.
        if (folderExists(path))
            return QStringLiteral("Keine Berechtigung, in den Ordner %1 zu schreiben.").arg(folderOf(path));
        return QStringLiteral("Den Ordner %1 gibt es nicht.").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    case ENOTDIR:
        return QStringLiteral("%1 ist eine Datei, kein Ordner.").arg(QDir::toNativeSeparators(nearestExisting(path)));
    case ENAMETOOLONG:
        return QStringLiteral("Der Name der Datei %1 ist zu lang.").arg(shown(path));
    case EISDIR:
        return QStringLiteral("%1 ist ein Ordner.").arg(shown(path));
    case EACCES:
    case EPERM:
        // The folder's permission where it takes no new file, else the file's own.
        if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) != 0)
            return QStringLiteral("Keine Berechtigung, in den Ordner %1 zu schreiben.").arg(folderOf(path));
        return QStringLiteral("Keine Berechtigung, die Datei %1 zu schreiben.").arg(shown(path));
    case EROFS:
        return QStringLiteral("Der Ordner %1 liegt auf einem schreibgeschützten Datenträger.").arg(folderOf(path));
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr für die Datei %1.").arg(shown(path));
    case EFBIG:
        return QStringLiteral("Die Datei %1 wird zu groß.").arg(shown(path));
    case ELOOP:
        return QStringLiteral("Die Verknüpfung %1 führt im Kreis.").arg(shown(path));
    case EIO:
        return QStringLiteral("Beim Schreiben der Datei %1 ist ein Ein-/Ausgabefehler aufgetreten.").arg(shown(path));
    default:
        return QStringLiteral("Die Datei %1 kann nicht geschrieben werden (Fehler %2).").arg(shown(path)).arg(error);
    }
}
