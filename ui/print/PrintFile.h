#pragma once

#include "pricelist/ReplacingFile.h"

#include <QIODevice>
#include <QString>

#include <optional>

// The file a print to a file writes, written aside and given its name only once every page is
// in it: a print that fails part way (a full disk) or is cancelled leaves no file behind, and an
// earlier file of that name as it was. Each print writes through a new one, so nothing of a
// failed print carries over to the next.
class PrintFile final : public QIODevice
{
    Q_OBJECT

public:
    explicit PrintFile(QString path, QObject *parent = nullptr);
    ~PrintFile() override; // discards what was not committed

    // Why `path` cannot take a printed file, as the system's error number (0: nothing found):
    // a folder that does not exist, a file where a folder should be, a name too long, a
    // folder of that name, what is no regular file, no permission. Looks only; creates nothing.
    static int problemWith(const QString &path);

    // Creates the file being written and opens the device on it; false with error() set. Not
    // named open(): that would hide QIODevice's open(OpenMode).
    bool create();
    // Closes the file and gives it the final name; false with error() set if a write failed or
    // the file cannot be finished, and then no file is left.
    bool commit();
    // Closes and removes what was written.
    void discard();

    // The first failure's errno, 0 while there was none.
    int error() const { return m_error; }
    QString failure() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void fail(int error);

    QString m_path;
    std::optional<pricelist::ReplacingFile> m_file;
    int m_error = 0;
};
