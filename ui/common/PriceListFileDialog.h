#pragma once

#include "pricelist/read/Loader.h"

#include <QFileDialog>

// Qt's own file dialog, made safe for a window that keeps working while it is open or after
// it has closed:
// - listing a folder or completing a typed name never reads a file: icons and type names come
//   from names and kinds only, so a file that blocks on reading (a device, /proc/kmsg) cannot
//   freeze the window;
// - its name completion list only shows while the dialog does (see hideNameCompletion).
void keepFromReadingFiles(QFileDialog &dialog);
// Closes the name completion list; a dialog calls it as it closes. Qt's completer shows the
// list again by itself once a folder it waited for has been read, even after the dialog has
// closed, where it would lie over the grid and take the keyboard and mouse from the window.
void hideNameCompletion(QFileDialog &dialog);

// The dialog in which the user picks a price list, kept from reading files (see above): the
// viewer keeps working while a list loads.
class PriceListFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit PriceListFileDialog(QWidget *parent);

    void done(int result) override;
};

// A price list's absolute path as the loader takes it: bytes to open and a name to show.
pricelist::ChosenFile chosenFile(const QString &absolutePath);
