/*
 * Runs a folder upgrade inside a modal progress dialog. RepairFolder asks for confirmation, closes
 * the data module's tables and runs TCorrectFrm. The dialog's first show queues Execute, which
 * builds the folder path from the session and calls UpgradeFolder with hooks that drive the status
 * label and progress bar. While running_ is set, close and reject requests are ignored. A failure
 * leaves the dialog open with the error and a close button; success accepts it, and the caller
 * shows the report's summary and calls TestMe.
 */
#include "folders/correctfrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/folderfile.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"
#include "folders/folderhost.h"

namespace nav {

TCorrectFrm::TCorrectFrm(FolderHost& mf, QWidget* parent) : QDialog(parent), mf_(mf) {
    setObjectName("TCorrectFrm");
    setWindowTitle("Correction/ restauration et mise à jour");
    // The title bar's close button does nothing while the procedure runs (see closeEvent); it
    // is there from the start, as changing the flags later would hide the window and end it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel("Mise à jour du dossier en cours", this);
    header->setObjectName("Header");
    QFont f = header->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    header->setFont(f);
    layout->addWidget(header);
    status_ = new QLabel(this);
    status_->setObjectName("Status");
    status_->setWordWrap(true);
    status_->setMinimumHeight(60);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_, 1);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("Progress");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setFormat(QString());
    layout->addWidget(bar_);
    close_ = new QPushButton("&Fermer", this);
    close_->setObjectName("Fermer");
    // Hidden until Execute fails; a successful run accepts the dialog, so the button is never
    // needed then.
    close_->setVisible(false);
    connect(close_, &QPushButton::clicked, this, &TCorrectFrm::reject);
    layout->addWidget(close_, 0, Qt::AlignRight);
    resize(560, 220);
}

void TCorrectFrm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (started_) return;
    started_ = true;
    // The zero-delay timer runs Execute after the window is shown and exec's event loop is
    // running, so the dialog paints before the long upgrade starts. started_ keeps a later show
    // from starting it again.
    QTimer::singleShot(0, this, [this] { Execute(); });
}

void TCorrectFrm::closeEvent(QCloseEvent* e) {
    if (running_) e->ignore();
    else QDialog::closeEvent(e);
}

// Escape also goes through reject, so it cannot end the dialog mid-run either.
void TCorrectFrm::reject() {
    if (!running_) QDialog::reject();
}

void TCorrectFrm::Execute() {
    running_ = true;
    const SessionState& s = session();
    const std::string file = s.folderPath + s.folderName + s.folderExtension;
    UpgradeHooks hooks;
    int lastPercent = -1;
    // Resets lastPercent so the first progress report of each new step is always drawn. The bar
    // stays hidden during the Procedures step.
    hooks.step = [this, &lastPercent](UpgradeStep step, const std::string&) {
        bar_->setVisible(step != UpgradeStep::Procedures);
        bar_->setValue(0);
        bar_->setFormat(QString());
        lastPercent = -1;
    };
    hooks.status = [this](const std::string& text) {
        // Messages use '\r' as a line break, as in RepairFolder's text. Processing events without
        // user input repaints the dialog but lets no clicks through.
        status_->setText(QString::fromStdString(text).replace('\r', '\n'));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    hooks.progress = [this, &lastPercent](int64_t n, int64_t total) {
        // Rounds to the nearest percent: for n=1 and total=3, (100+1)/3 gives 33; for n=2, 201/3
        // gives 67. A total of 0 counts as done (100).
        const int percent = total > 0 ? int((n * 100 + total / 2) / total) : 100;
        // Skips repainting for an unchanged percent, but always draws the final n == total report.
        if (percent == lastPercent && n != total) return;
        lastPercent = percent;
        bar_->setValue(percent);
        bar_->setFormat(QString("%1/%2").arg(n).arg(total));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
        // Refused when a server is set or the path is not local, so the upgrade only runs on the
        // machine that holds the file.
        if (!s.server.empty() || !IsLocalDatabasePath(file))
            throw UpgradeError("La mise à jour se fait sur le poste qui garde le dossier (\"" + file +
                               "\") : lancez-la là, ou utilisez \"navette-admin upgrade\" sur le serveur.");
        report_ = UpgradeFolder(file, s.programDir, hooks);
    } catch (const std::exception& e) {
        running_ = false;
        error_ = QString::fromUtf8(e.what()).replace('\r', '\n');
        status_->setText("La mise à jour a échoué :\n" + error_);
        status_->setStyleSheet("color: #a40000;");
        bar_->setVisible(false);
        // The window can be closed now; the caller reports the failure.
        close_->setVisible(true);
        close_->setFocus();
        return;
    }
    running_ = false;
    accept();
}

void RepairFolder(FolderHost& mf, QWidget* parent) {
    if (mf.messageBox("Avant de procéder à la mise à jour de ce dossier,\rveuillez vous assurer qu'aucun autre utilisateur "
                      "n'est entrain d'utiliser ce dossier.\rQuittez le logiciel sur tous les autres postes.\r\rÊtes vous "
                      "sûr de toujours vouloir exécuter la mise à jour ?",
                      MsgType::Confirmation, mbYes | mbNo) != mrYes)
        return;
    TDM& dm = mf.dm();
    dm.CloseTables();
    TCorrectFrm w(mf, parent);
    const bool ok = w.exec() == QDialog::Accepted;
    // Closes the tables again once the dialog ends, whether it succeeded or failed.
    dm.CloseTables();
    if (!ok) {
        mf.showStatusMessage("L'opération de réorganisation a échoué.");
        return;
    }
    mf.infoBox(UpgradeSummary(w.report()));
    dm.TestMe();
}

}  // namespace nav
