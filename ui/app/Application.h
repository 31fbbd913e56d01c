#pragma once

#include <QApplication>

// What every start of the windows needs, in the viewer and in the tests alike: Qt's own
// dialog texts in German, faces on this desktop for the fonts the windows were laid out in,
// and menus whose access keys are not underlined.
void setUpApplication(QApplication &application);

// The application object. An exception that escapes an event handler is shown in the error
// display and the program goes on, instead of the process ending on it.
class ViewerApplication : public QApplication
{
public:
    ViewerApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
