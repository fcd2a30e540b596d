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
#include <pthread.h>
#include <sys/signalfd.h>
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

void HoldTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void InstallTerminationHandler(QObject* context, std::function<void()> onTerminate) {
    // The signals are held back and read from a descriptor on the interface thread: no
    // handler runs, neither ours nor the database client's (which would end the attachments
    // by itself on the same signal); the program closes its folder itself.
    HoldTerminationSignals();
    fb::declineShutdownOnSignals();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, fd, onTerminate] {
        signalfd_siginfo info;
        [[maybe_unused]] const ssize_t n = ::read(fd, &info, sizeof info);
        notifier->setEnabled(false);  // one clean end is enough
        onTerminate();
    });
}

}  // namespace nav
