#include "shell/look.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWidget>

#include "core/fb.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace nav {

void InstallIcons(const QString& programDir) {
    const QString own = QDir(programDir).filePath("icons");
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(own)) {
        paths.append(own);
        QIcon::setThemeSearchPaths(paths);
    }
    QIcon::setFallbackThemeName(kBundledIconTheme);
    // No desktop theme (a bare window manager, a virtual display): the shipped one.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(kBundledIconTheme);
}

QIcon ThemeIcon(const char* name) { return QIcon::fromTheme(QString::fromLatin1(name)); }

bool InstallFrenchTranslations(QCoreApplication& app) {
    auto* t = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QStringLiteral("qtbase_fr"), dir) && !t->load(QStringLiteral("qt_fr"), dir)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}

void CentreWindow(QWidget* w, const QWidget* over) {
    if (!w) return;
    QRect area;
    // A maximised window (or one about to be, at start) covers the screen: its middle is the
    // screen's.
    if (over && over->isVisible() && !over->isMinimized() && !(over->windowState() & Qt::WindowMaximized))
        area = over->frameGeometry();
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    if (!area.isValid() || !avail.intersects(area)) area = avail;
    if (!area.isValid()) return;
    const QSize size = w->frameGeometry().size().expandedTo(w->sizeHint());
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    if (avail.isValid()) {
        topLeft.setX(qBound(avail.left(), topLeft.x(), qMax(avail.left(), avail.right() - size.width())));
        topLeft.setY(qBound(avail.top(), topLeft.y(), qMax(avail.top(), avail.bottom() - size.height())));
    }
    w->move(topLeft);
}

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // Only async-signal-safe work here: the notifier does the rest on the interface thread.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &c, 1);
}
}  // namespace

void InstallTerminationHandler(QObject* context, std::function<void()> onTerminate) {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    // The database client would end the attachments by itself on the same signal, under the
    // program's feet: the program closes its folder itself.
    fb::declineShutdownOnSignals();
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onTerminate] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &c, 1);
        notifier->setEnabled(false);  // one clean end is enough
        onTerminate();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace nav
