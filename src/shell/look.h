// What the whole program shares about its look and its life on the desktop: the icons (the
// desktop's icon theme, with the icons shipped beside the program as the fallback theme),
// Qt's own texts in French, the centring of a window, and a clean end on SIGTERM.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QCoreApplication;
class QObject;
class QWidget;

namespace nav {

// Name of the icon theme shipped in the program folder ("icons" beside the executable).
inline constexpr const char* kBundledIconTheme = "Tango";

// Makes the shipped icons the fallback of the desktop's theme; without a desktop theme they
// are the theme.  Safe to call more than once.
void InstallIcons(const QString& programDir);
// An icon by its freedesktop name ("document-save").
QIcon ThemeIcon(const char* name);

// Loads Qt's French translations (file dialogs, colour and font pickers, standard buttons).
// True when they were found.
bool InstallFrenchTranslations(QCoreApplication& app);

// Places a top-level window in the middle of `over` when it is shown on a screen, else in the
// middle of the screen's available area.
void CentreWindow(QWidget* w, const QWidget* over = nullptr);

// Holds SIGTERM and SIGHUP back from every thread started afterwards (the database client's
// among them, whose own handler would otherwise shut the engine down under the program's feet
// and leave the program's closing of its folder spinning).  Called first thing in main().
void HoldTerminationSignals();
// Calls `onTerminate` on the user-interface thread when the process receives SIGTERM (or
// SIGHUP when the session ends).  `context` owns the notifier.
void InstallTerminationHandler(QObject* context, std::function<void()> onTerminate);

}  // namespace nav
