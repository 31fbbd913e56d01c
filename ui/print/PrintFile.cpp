#include "print/PrintFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The nearest folder above `path` that exists, or the file that stands where a folder should.
QString nearestExisting(const QString &path)
{
    QString at = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(at) && at != QStringLiteral("/"))
        at = QFileInfo(at).absolutePath();
    return at;
}

} // namespace

PrintFile::PrintFile(QString path, QObject *parent) : QIODevice(parent), m_path(std::move(path)) { }

PrintFile::~PrintFile()
{
    discard();
}

int PrintFile::problemWith(const QString &path)
{
    const QFileInfo file(path);
    if (QFile::encodeName(file.fileName()).size() > NAME_MAX)
        return ENAMETOOLONG;
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    struct stat status = {};
    if (::stat(folder.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    const QByteArray name = QFile::encodeName(file.absoluteFilePath());
    const bool exists = ::stat(name.constData(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    // The new file takes the place of the old one: the folder must let it, and a file the
    // user made read-only is kept as it is.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return errno;
    if (exists && ::access(name.constData(), W_OK) != 0)
        return errno;
    return 0;
}

QString PrintFile::reason(int error, const QString &path)
{
    switch (error) {
    case ENOENT:
        if (QFileInfo(path).absoluteDir().exists())
            break;
        return QStringLiteral("Den Ordner %1 gibt es nicht.").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    case ENOTDIR:
        return QStringLiteral("%1 ist eine Datei, kein Ordner.").arg(QDir::toNativeSeparators(nearestExisting(path)));
    case ENAMETOOLONG:
        return QStringLiteral("Der Name der Datei %1 ist zu lang.").arg(shown(path));
    case EISDIR:
        return QStringLiteral("%1 ist ein Ordner.").arg(shown(path));
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung, die Datei %1 zu schreiben.").arg(shown(path));
    case EROFS:
        return QStringLiteral("Der Ordner %1 liegt auf einem schreibgeschützten Datenträger.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr für die Datei %1.").arg(shown(path));
    case EFBIG:
        return QStringLiteral("Die Datei %1 wird zu groß.").arg(shown(path));
    default:
        break;
    }
    return QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(shown(path));
}

bool PrintFile::open()
{
    if (const int problem = problemWith(m_path)) {
        fail(problem);
        return false;
    }
    // A short name of its own, so that a name near the longest allowed still gets one.
    const QFileInfo file(m_path);
    QByteArray name = QFile::encodeName(file.absolutePath()) + "/.druck-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        fail(errno);
        return false;
    }
    m_fd = fd;
    m_temporary = name;
    // mkstemp makes the file for its owner alone; a printed list is read like any other file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
    return QIODevice::open(QIODevice::WriteOnly);
}

void PrintFile::fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

qint64 PrintFile::readData(char *, qint64)
{
    return -1;
}

qint64 PrintFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || m_error != 0)
        return -1;
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(m_fd, data + written, std::size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            return -1;
        }
        written += n;
    }
    return written;
}

bool PrintFile::commit()
{
    if (m_fd < 0) {
        fail(EBADF);
        return false;
    }
    QIODevice::close();
    // No fsync: on a busy disk it holds the window for seconds, and the file system reports a
    // full disk at write() already. A crash of the whole system right after the rename may
    // then leave an empty file under the name, which the next print writes again.
    if (::close(m_fd) != 0)
        fail(errno);
    m_fd = -1;
    if (m_error == 0 && ::rename(m_temporary.constData(), QFile::encodeName(QFileInfo(m_path).absoluteFilePath()).constData()) != 0)
        fail(errno);
    if (m_error != 0) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    return true;
}

void PrintFile::discard()
{
    if (isOpen())
        QIODevice::close();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}
