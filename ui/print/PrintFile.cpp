/*
 * Takes the bytes of a print as a write-only QIODevice and passes them on to the descriptor of a
 * ReplacingFile. create() comes first and opens both; commit() or discard() then ends the file,
 * and the destructor discards whatever is still held. The first error number is kept in m_error:
 * from then on writes are refused and commit() reports failure.
 */
#include "print/PrintFile.h"

#include "common/FileWriteFailure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

std::string systemPath(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
}

} // namespace

PrintFile::PrintFile(QString path, QObject *parent) : QIODevice(parent), m_path(std::move(path)) { }

PrintFile::~PrintFile()
{
    discard();
}

int PrintFile::problemWith(const QString &path)
{
    return pricelist::ReplacingFile::problemWith(systemPath(path));
}

QString PrintFile::failure() const
{
    return fileWriteFailure(m_error, m_path);
}

bool PrintFile::create()
{
    if (const int problem = problemWith(m_path)) {
        fail(problem);
        return false;
    }
    m_file.emplace(systemPath(m_path));
    if (const int error = m_file->create()) {
        m_file.reset();
        fail(error);
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly);
}

void PrintFile::fail(int error)
{
    // The first error stays, as it is nearest the cause; 0 is turned into EIO, because an m_error
    // of 0 means success to writeData() and commit().
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

qint64 PrintFile::readData(char *, qint64)
{
    return -1;
}

qint64 PrintFile::writeData(const char *data, qint64 size)
{
    if (!m_file || m_error != 0)
        return -1;
    qint64 written = 0;
    while (written < size) {
        // write() may take less than it is given: if 4096 of 10000 bytes go through, the next
        // round offers the other 5904.
        const ssize_t n = ::write(m_file->descriptor(), data + written, std::size_t(size - written));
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
    if (!m_file) {
        fail(EBADF);
        return false;
    }
    QIODevice::close();
    if (m_error == 0) {
        if (const int error = m_file->commit())
            fail(error);
    }
    m_file.reset(); // discards what a failure left
    return m_error == 0;
}

void PrintFile::discard()
{
    if (isOpen())
        QIODevice::close();
    m_file.reset();
}
