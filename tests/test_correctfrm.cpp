// The backstage "&Mettre à jour ..." on a version-42 folder: offered when the folder is
// opened, it upgrades the folder in TCorrectFrm and opens it; on a folder it cannot upgrade the
// window shows the error, can then be closed, and the main window reports the failure.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>

#include "appfixture.h"
#include "core/folderfile.h"
#include "folders/correctfrm.h"
#include "folders/menuframe.h"
#include "oldfolder.h"

using namespace nav;

namespace {

// The folder of the session replaced, the session closed, by a version-42 folder; opening it
// offers the update.
void makeOld(TMF& mf, const test::TempFolder& f) {
    mf.dm().CloseTables();
    std::filesystem::remove(f.path());
    test::MakeVersion42Folder(f.path());
    try {
        mf.dm().TestMe();
        QFAIL("a version-42 folder should not open");
    } catch (const std::exception& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("Version du dossier :42"));
    }
}

}  // namespace

class TestCorrectFrm : public QObject {
    Q_OBJECT
private slots:
    void upgradesThroughTheBackstage();
    void failureCanBeClosed();
};

void TestCorrectFrm::upgradesThroughTheBackstage() {
    test::TempFolder f;
    auto mf = test::openMainWindow(f);
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir::tempPath() + "/navette-test-correctfrm"));
    makeOld(*mf, f);
    QPushButton* update = mf->menuFrame()->button("Regulariser");
    QVERIFY(update->isEnabled());
    QStringList said;
    mf->askOverride = [&said](const QString& text, unsigned) {
        said << text;
        return int(mrYes);
    };
    update->click();
    QCOMPARE(CheckFolderFile(f.path()).version, 43);
    QVERIFY(said.size() >= 2);
    QVERIFY(said.first().contains("Êtes vous sûr de toujours vouloir exécuter la mise à jour ?"));
    QVERIFY2(said.at(1).contains("L'ancien dossier est gardé sous"), qPrintable(said.at(1)));
}

void TestCorrectFrm::failureCanBeClosed() {
    test::TempFolder f;
    auto mf = test::openMainWindow(f);
    makeOld(*mf, f);
    // Damaged after the version check: the upgrade refuses it.
    std::string bytes = test::readAll(f.path());
    bytes.resize(bytes.size() / 2);
    test::writeAll(f.path(), bytes);
    QString shown;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TCorrectFrm*>(w); d && d->closeButton()->isVisible()) {
                shown = d->status()->text();
                poll.stop();
                d->closeButton()->click();
            }
    });
    poll.start();
    QStringList said;
    mf->askOverride = [&said](const QString& text, unsigned) {
        said << text;
        return int(mrYes);
    };
    QVERIFY(mf->menuFrame()->button("Regulariser")->isEnabled());
    mf->menuFrame()->button("Regulariser")->click();
    QVERIFY2(shown.contains("La mise à jour a échoué"), qPrintable(said.join(" / ")));
    QVERIFY2(shown.contains("La mise à jour a échoué"), qPrintable(shown));
    QCOMPARE(mf->statusBar()->currentMessage(), QString("L'opération de réorganisation a échoué."));
    QVERIFY(test::readAll(f.path()) == bytes);
}

QTEST_MAIN(TestCorrectFrm)
#include "test_correctfrm.moc"
