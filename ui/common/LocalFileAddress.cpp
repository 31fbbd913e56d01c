/*
 * Tells addresses from paths by their opening characters, and reduces a file address to a local
 * path, empty where a check fails.
 */
#include "common/LocalFileAddress.h"

#include <QRegularExpression>

QString localFileOfAddress(const QUrl &address)
{
    if (!address.isValid() || !address.isLocalFile())
        return {};
    const QString host = address.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    // Decoded before the checks below, so that an escaped %00 shows up as a NUL.
    const QString path = address.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return {};
    return path;
}

bool looksLikeAddress(const QString &argument)
{
    // "file:" with or without slashes, as launchers hand it over; any other scheme with its "//".
    static const QRegularExpression address(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // "file:/a" matches; "C:/a" does not, having only one slash.
    return address.match(argument).hasMatch();
}
