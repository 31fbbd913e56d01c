#pragma once

// The bytes of price lists as the window tests write them.

#include <QByteArray>
#include <QChar>
#include <QString>

// Windows-1252 bytes of UTF-8 text, as the lists hold them.
inline QByteArray cp1252(const QByteArray &utf8)
{
    QByteArray bytes;
    for (const QChar c : QString::fromUtf8(utf8))
        bytes += c == QChar(0x20AC) ? char(0x80) : char(c.unicode());
    return bytes;
}
