// The repair and upgrade window TCorrectFrm ("Correction/ restauration et mise à jour") and
// the backstage command that runs it, RepairFolder.
#pragma once

#include <QDialog>

#include "folders/upgrade.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nav {

class FolderHost;

// Runs the procedure on the session's folder once, just after it is shown, with no other
// interaction.  It ends with OK when the new folder is in place.  After an error the error
// stays shown and the window can be closed ("Fermer", the title bar or Escape): it then ends
// without OK.
class TCorrectFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCorrectFrm(FolderHost& mf, QWidget* parent = nullptr);

    const UpgradeReport& report() const { return report_; }
    const QString& error() const { return error_; }
    QLabel* status() const { return status_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Execute();
    FolderHost& mf_;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* close_ = nullptr;
    bool started_ = false, running_ = false;
    UpgradeReport report_;
    QString error_;
};

// The backstage "&Mettre à jour ...": asks for confirmation, closes the session, runs the
// window, closes the session again; then opens the upgraded folder and says where the old one
// was kept, or puts "L'opération de réorganisation a échoué." in the status bar.
void RepairFolder(FolderHost& mf, QWidget* parent);

}  // namespace nav
