#pragma once

class QAbstractFileIconProvider;
class QLineEdit;

// Qt's file models ask their icon provider for each listed file's icon and type, and Qt's
// default provider asks the MIME database, which reads a file's first bytes when its name does
// not tell its type. Listing /proc that way blocks the window for good on /proc/kmsg. These
// decide by name and kind only, and read no file.

// One provider for every file dialog and path field of the program: set it with
// QFileDialog::setIconProvider or QFileSystemModel::setIconProvider. It lives as long as the
// program, since a dialog neither owns nor forgets it and its folder reader may still ask it
// while the dialog goes away.
QAbstractFileIconProvider *nameOnlyFileIconProvider();

// For a path field that completes names from a QFileSystemModel of its own, as the output file
// field of Qt's print dialog does: its completion reads no file. Fields without such a
// completer are left as they are.
void completePathsByNameOnly(QLineEdit *pathField);
