#pragma once

#include <QFileDialog>

// The dialog in which the user picks a price list. Qt's own file dialog, with two habits
// that the viewer needs because it keeps working while a list loads:
// - listing a folder never reads a file: icons and type names come from names and kinds
//   only, so a file that blocks on reading (a device, /proc/kmsg) cannot freeze the window;
// - nothing of it outlives it: its name completion list closes with the dialog and cannot
//   come back while the dialog is hidden, where it would lie over the grid and take the
//   keyboard and mouse from the main window for the whole load.
class PriceListFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit PriceListFileDialog(QWidget *parent);

    void done(int result) override;
};
