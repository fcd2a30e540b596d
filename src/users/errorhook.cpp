/*
 * Routes errors raised by window actions to a replaceable message box. guarded runs an action,
 * returns false silently on Abort, and hands any other std::exception to showError. The default
 * showError shows a critical box whose text has been normalised by displayText.
 */
#include "users/errorhook.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "core/dataset.h"

namespace nav::users {

std::function<void(const std::exception&)> showError = [](const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("zelva, Navette"), displayText(e.what()), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("&OK"));
    box.exec();
};

bool guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const Abort&) {
        return false;
    } catch (const std::exception& e) {
        if (showError) showError(e);
        return false;
    }
}

QString displayText(const std::string& message) {
    QString t = QString::fromUtf8(message.c_str());
    // Windows breaks are replaced first so that "\r\n" becomes one "\n", not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

}  // namespace nav::users
