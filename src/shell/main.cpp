// Program start: the main window (which creates the data module and the backstage), then the
// message loop; the window's show step does the rest.
#include <QApplication>
#include <QTimer>

#include "shell/mainwindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("zelva, Navette");
    QApplication::setApplicationDisplayName("zelva, Navette");
    QApplication::setOrganizationName("KV");
    nav::TMF mainWindow(QCoreApplication::applicationDirPath());
    QCoreApplication::processEvents();
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.FormShow(); });
    return app.exec();
}
