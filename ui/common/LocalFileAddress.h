#pragma once

#include <QString>
#include <QUrl>

// The file of this machine a `file:` address names, or an empty string: an address of another
// host (a `file:` address with a host other than "localhost") names a file there, not the local
// one of the same path, and a NUL in the path would end the name early when it is opened, so the
// file opened would not be the one named. Percent escapes are decoded.
QString localFileOfAddress(const QUrl &address);

// Whether a command-line argument is an address ("file:///…", "https://…") rather than a path.
bool looksLikeAddress(const QString &argument);
