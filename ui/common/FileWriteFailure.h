#pragma once

#include <QString>

// Why a file the user chose could not be written (printed to or exported to), in the user's
// words: `error` is an errno value, or pricelist::NotARegularFile; `path` the file as chosen.
// Printing and exporting say it alike.
QString fileWriteFailure(int error, const QString &path);
