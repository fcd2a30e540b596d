#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("zelva, Navette");
    QMainWindow w;
    w.setWindowTitle("zelva, Navette");
    w.resize(1024, 700);
    w.showMaximized();
    return app.exec();
}
