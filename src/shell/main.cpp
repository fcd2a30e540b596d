// Program start: the main window (which creates the data module and the backstage), then the
// message loop; the window's show step does the rest.
#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include "data/opening.h"
#include "shell/look.h"
#include "shell/mainwindow.h"

int main(int argc, char** argv) {
    // Before any thread starts, so that none of them takes SIGTERM in the program's place.
    nav::HoldTerminationSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("zelva, Navette");
    QApplication::setApplicationDisplayName("zelva, Navette");
    QApplication::setOrganizationName("KV");
    // Qt's own dialogs (files, colours, fonts) speak French too.
    nav::InstallFrenchTranslations(app);
    // The embedded engine keeps its lock files in its machine-wide directory when this user may
    // write there, else in a directory of the user's.
    nav::ChooseEngineLockDirectory([] {
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        return runtime.toStdString();
    });
    nav::TMF mainWindow(QCoreApplication::applicationDirPath());
    nav::InstallTerminationHandler(&mainWindow, [&] { mainWindow.terminate(); });
    QCoreApplication::processEvents();
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.FormShow(); });
    return app.exec();
}
