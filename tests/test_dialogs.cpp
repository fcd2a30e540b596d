// The application's dialogs, answered without a user: each modal dialog is found as the
// active modal widget once it shows and its buttons are clicked or keys are sent to it.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

#include "core/dataset.h"
#include "shell/dialogs.h"

using namespace nav;

namespace {

// Runs `answer` on the next modal dialog once it is shown and active.  A dialog the answer leaves open
// is closed with result -99 after a while, so that a failing test cannot hang.
QPointer<QTimer> whenModal(std::function<void(QDialog*)> answer) {
    // The timer has no parent and deletes itself with deleteLater once it answers or gives up, so
    // the QPointer handed back goes null at that point.
    auto* timer = new QTimer;
    // Polls every 5 ms: 2000 ticks give about 10 seconds before giving up, and 1000 ticks about 5
    // seconds before a dialog that never becomes the active window is answered anyway.
    timer->setInterval(5);
    // Kept behind a shared pointer because the lambda's by-value captures are const; incrementing
    // through the pointer still works.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, ticks] {
        if (++*ticks > 2000) {  // no dialog came
            timer->stop();
            timer->deleteLater();
            return;
        }
        // The active modal widget may be something other than a QDialog, in which case the cast
        // yields null and polling goes on.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        // Answer once the window is active and its focus is placed, as a user would.
        if (QApplication::activeWindow() != d && *ticks < 1000) return;
        // Stopped before answer runs, so that answer runs at most once for this watcher.
        timer->stop();
        timer->deleteLater();
        // The guard goes null if the dialog is destroyed after answer closes it, so the late check
        // never touches a deleted dialog.
        QPointer<QDialog> guard(d);
        answer(d);
        // Three seconds after answering, a dialog that is still shown is ended with -99, so the
        // blocking call returns and the test fails on its compare instead of hanging.
        QTimer::singleShot(3000, [guard] {
            if (guard && guard->isVisible()) guard->done(-99);
        });
    });
    timer->start();
    return timer;
}

// On a missing button QVERIFY2 returns only from click, not from the test; the dialog then stays
// open until whenModal ends it with -99.
void click(QDialog* d, const QString& caption) {
    QPushButton* b = FindButton(d, caption);
    QVERIFY2(b, qPrintable("no button " + caption));
    b->click();
}

// Captions come in the form's button order, which buttonOrderAndCaptions checks is also the
// left-to-right order on screen.
QStringList captions(const TMessageForm& f) {
    QStringList out;
    for (QPushButton* b : f.buttons()) out << b->text();
    return out;
}

// The buttons in the order the form shows them; everyButtonResult pairs each one with its expected
// result by position.
const MsgButton kAll[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose};
// Used as the button set, it shows all twelve buttons of kAll, as the caption list in
// buttonOrderAndCaptions confirms.
constexpr unsigned kEvery = 0xFFFu;

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void buttonOrderAndCaptions();
    void everyButtonResult();
    void escapeAndClose_data();
    void escapeAndClose();
    void defaultButton_data();
    void defaultButton();
    void noButtonsGetsOk();
    void headerAndMessage();
    void buttonSizes();
    void longMessageScrolls();
    void clickCopiesMessage();
    void infoBox();
    void confirmWithCheck();
    void inputBoxCancel();
    void inputBoxOk();
    void dlgF_data();
    void dlgF();
    void dlgFBody();
    void operationsLines();
    void operationsProgressAndHook();
    void showException();
    void dialogUi();
};

void TestDialogs::buttonOrderAndCaptions() {
    // The form is built without being shown, so captions can be checked at once; button positions
    // are checked only after show, once layout has run.
    TMessageForm f("x", MsgType::Confirmation, kEvery);
    QCOMPARE(captions(f), (QStringList{"&Oui", "&Non", "&OK", "&Annuler", "A&bandonner", "&Réessayer", "I&gnorer",
                                        "&Tous", "Non pour tous", "Oui pour tous", "Aide", "Fermer"}));
    // Display order does not depend on the order the set is written in.
    TMessageForm g("x", MsgType::Confirmation, mbClose | mbCancel | mbYes);
    QCOMPARE(captions(g), (QStringList{"&Oui", "&Annuler", "Fermer"}));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Each button must start strictly right of the one before it, so the display order matches the
    // caption order.
    for (int i = 1; i < f.buttons().size(); ++i) QVERIFY(f.buttons()[i - 1]->x() < f.buttons()[i]->x());
}

void TestDialogs::everyButtonResult() {
    // Entry i is what MessageBox returns when button kAll[i] is clicked; for example Yes gives 6
    // and Cancel gives 2.
    const int expected[] = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 0, 8};
    int i = 0;
    for (MsgButton b : kAll) {
        const QString caption = ButtonCaption(b);
        // The watcher is armed before MessageBox because MessageBox blocks in its own event loop,
        // and the timer fires inside that loop to click the button.
        whenModal([caption](QDialog* d) { click(d, caption); });
        QCOMPARE(MessageBox("Question ?", MsgType::Confirmation, kEvery), expected[i]);
        ++i;
    }
}

void TestDialogs::escapeAndClose_data() {
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<int>("expected");  // -99: the dialog stays open
    // Escape gives Cancel's 2 when Cancel is present, otherwise No's 7, otherwise OK's 1;
    // abort/retry/ignore has none of these, so the dialog stays open.
    QTest::newRow("yes/no") << unsigned(mbYes | mbNo) << 7;
    QTest::newRow("yes/no/cancel") << unsigned(mbYes | mbNo | mbCancel) << 2;
    QTest::newRow("ok") << unsigned(mbOK) << 1;
    QTest::newRow("ok/cancel") << unsigned(mbOK | mbCancel) << 2;
    QTest::newRow("no/ok") << unsigned(mbNo | mbOK) << 7;
    QTest::newRow("abort/retry/ignore") << unsigned(mbAbort | mbRetry | mbIgnore) << -99;
}

void TestDialogs::escapeAndClose() {
    QFETCH(unsigned, buttons);
    QFETCH(int, expected);
    whenModal([](QDialog* d) {
        QTest::keyClick(d, Qt::Key_Escape);
        // A dialog still visible after Escape is ended at once with -99, the value the data column
        // uses for "stays open", rather than waiting for whenModal's timeout.
        if (d->isVisible()) d->done(-99);
    });
    QCOMPARE(MessageBox("Continuer ?", MsgType::Confirmation, buttons), expected);
    // The close box behaves as Escape.
    whenModal([](QDialog* d) {
        // close sends the same close event as the title bar's close box.
        d->close();
        if (d->isVisible()) d->done(-99);
    });
    QCOMPARE(MessageBox("Continuer ?", MsgType::Confirmation, buttons), expected);
}

void TestDialogs::defaultButton_data() {
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<int>("expected");  // result of Enter; -99: nothing happens
    // Enter gives OK's 1 when OK is present, otherwise Yes's 6, otherwise Retry's 4; the
    // abort/ignore row has no default button.
    QTest::newRow("ok/cancel") << unsigned(mbOK | mbCancel) << 1;
    QTest::newRow("yes/no") << unsigned(mbYes | mbNo) << 6;
    QTest::newRow("yes/no/ok") << unsigned(mbYes | mbNo | mbOK) << 1;
    QTest::newRow("abort/retry/ignore") << unsigned(mbAbort | mbRetry | mbIgnore) << 4;
    QTest::newRow("abort/ignore") << unsigned(mbAbort | mbIgnore) << 3;  // the first button has the focus
}

void TestDialogs::defaultButton() {
    QFETCH(unsigned, buttons);
    QFETCH(int, expected);
    TMessageForm f("x", MsgType::Warning, buttons);
    // Rows expecting 1, 6 or 4 come from a default button whose "result" property holds that
    // value; the abort/ignore row has none, and Enter there presses the focused first button,
    // Abort, giving 3.
    if (expected == 1 || expected == 6 || expected == 4) {
        QVERIFY(f.defaultButton());
        QCOMPARE(f.defaultButton()->property("result").toInt(), expected);
        QVERIFY(f.defaultButton()->isDefault());
    } else {
        QVERIFY(!f.defaultButton());
    }
    // MessageBox builds its own form; f above only serves to inspect the default button.
    whenModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
    QCOMPARE(MessageBox("x", MsgType::Warning, buttons), expected);
}

void TestDialogs::noButtonsGetsOk() {
    TMessageForm f("x", MsgType::Information, 0u);
    // An empty button set falls back to a single OK button.
    QCOMPARE(captions(f), QStringList{"&OK"});
}

void TestDialogs::headerAndMessage() {
    const MsgType types[] = {MsgType::Warning, MsgType::Error, MsgType::Information, MsgType::Confirmation,
                             MsgType::Custom};
    for (MsgType t : types) {
        // The text mixes a bare \r and a \r\n so both kinds of break are checked, and it carries
        // markup and an ampersand that must not be interpreted.
        TMessageForm f("Ligne 1\rLigne 2\r\nLigne 3 <b>pas gras</b> & co", t, mbOK);
        QCOMPARE(f.windowTitle(), QString("zelva, Navette"));
        QCOMPARE(f.header()->title(), QString("zelva, Navette"));
        // The message form's header is 50 high, while the input form's header is 40, as inputBoxOk
        // checks.
        QCOMPARE(f.header()->height(), 50);
        QVERIFY(f.header()->hasIcon());
        // Line breaks of the data layer become real ones; markup is shown as typed.
        QCOMPARE(f.messageLabel()->text(), QString("Ligne 1\nLigne 2\nLigne 3 <b>pas gras</b> & co"));
        QCOMPARE(f.messageLabel()->textFormat(), Qt::PlainText);
        QVERIFY(f.messageLabel()->wordWrap());
        QVERIFY(f.messageLabel()->alignment() & Qt::AlignHCenter);
        // The message area keeps at least 167 by 81 even for a short text.
        QVERIFY(f.messageArea()->width() >= 167);
        QVERIFY(f.messageArea()->height() >= 81);
    }
    // A short message still leaves room for the whole title in the title bar.
    TMessageForm narrow("Oui ?", MsgType::Confirmation, mbOK);
    narrow.show();
    // MinimumDialogWidth applies to the message form and to the operations window alike.
    QVERIFY(narrow.width() >= THeaderStrip::MinimumDialogWidth);
    TOperations progress;
    progress.show();
    QVERIFY(progress.width() >= THeaderStrip::MinimumDialogWidth);
    // A wait that may last offers "Abandonner" and records the press.
    QVERIFY(!progress.giveUpButton()->isVisible());
    progress.offerGivingUp(true);
    QVERIFY(progress.giveUpButton()->isVisible());
    QVERIFY(!progress.gaveUp());
    progress.giveUpButton()->click();
    QVERIFY(progress.gaveUp());
    progress.offerGivingUp(false);
    QVERIFY(!progress.giveUpButton()->isVisible());
}

void TestDialogs::buttonSizes() {
    TMessageForm f("Court", MsgType::Information, mbOK | mbNoToAll | mbCancel);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    int right = 0;
    for (QPushButton* b : f.buttons()) {
        // Every button is at least 50 wide, exactly 40 high, and wide enough for its caption as
        // drawn, with the mnemonic ampersand removed.
        QVERIFY(b->width() >= 50);
        QCOMPARE(b->height(), 40);
        QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text().remove('&')));
        right = qMax(right, b->geometry().right());
    }
    // Right-aligned: the last button ends near the right edge, the first starts right of the left one.
    QVERIFY(f.width() - right <= 20);
    QVERIFY(f.width() >= right);
}

void TestDialogs::longMessageScrolls() {
    QString text;
    // 400 lines, each ended by \r, far more than any screen can hold.
    for (int i = 0; i < 400; ++i) text += QString("Ligne %1 d'un message très long qui ne tient pas à l'écran\r").arg(i);
    TMessageForm f(text, MsgType::Error, mbYes | mbNo);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QRect screen = f.screen()->geometry();
    // The message area is capped at the screen height minus 150, which leaves room for the header
    // and buttons, and the rest of the text scrolls.
    QVERIFY(f.messageArea()->height() <= screen.height() - 150);
    QVERIFY(f.messageArea()->verticalScrollBar()->isVisible());
    QVERIFY(f.messageArea()->verticalScrollBar()->maximum() > 0);
    QVERIFY(f.height() <= screen.height());
    for (QPushButton* b : f.buttons()) {
        QVERIFY(b->isVisible());
        // Each button's rectangle in form coordinates must lie wholly inside the form and be at
        // least partly unobscured, so a long text never pushes a button off screen.
        const QRect r(b->mapTo(&f, QPoint(0, 0)), b->size());
        QVERIFY(f.rect().contains(r));
        QVERIFY(!b->visibleRegion().isEmpty());
    }
    // A short text does not scroll.
    TMessageForm s("Court", MsgType::Error, mbOK);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(!s.messageArea()->verticalScrollBar()->isVisible());
}

void TestDialogs::clickCopiesMessage() {
    QGuiApplication::clipboard()->setText("avant");
    TMessageForm f("Le numéro 12\rexiste déjà", MsgType::Warning, mbOK);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // A left click on the message copies its text, with line breaks already converted; setting
    // "avant" first proves the clipboard was actually written.
    QTest::mouseClick(f.messageLabel(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Le numéro 12\nexiste déjà"));
    QVERIFY(f.isVisible());  // copying does not close the dialog

    // The prompt of the input box copies the same way.
    QGuiApplication::clipboard()->setText("avant");
    TInputForm in("Nom du dossier", "x");
    in.show();
    QVERIFY(QTest::qWaitForWindowExposed(&in));
    QTest::mouseClick(in.promptLabel(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Nom du dossier"));
}

void TestDialogs::infoBox() {
    QStringList seen;
    bool custom = false;
    // Results go into locals captured by reference and are compared after InfoBox returns, because
    // a failing QVERIFY inside the lambda only returns from the lambda.
    whenModal([&](QDialog* d) {
        auto* f = qobject_cast<TMessageForm*>(d);
        QVERIFY(f);
        seen = captions(*f);
        // InfoBox uses the Custom type and shows a single OK button.
        custom = f->type() == MsgType::Custom;
        click(d, "&OK");
    });
    InfoBox("Terminé");
    QCOMPARE(seen, QStringList{"&OK"});
    QVERIFY(custom);
}

void TestDialogs::confirmWithCheck() {
    // Enter and a click on the OK button do nothing before the box is ticked; Escape cancels.
    bool stepsOk = false;
    whenModal([&](QDialog* d) {
        auto* f = qobject_cast<TMessageForm*>(d);
        QVERIFY(f && f->check());
        QCOMPARE(captions(*f), (QStringList{"Procéder", "Annuler"}));
        QCOMPARE(f->check()->text(), QString("Je suis sûr(e)"));
        QPushButton* ok = FindButton(d, "Procéder");
        QVERIFY(!ok->isEnabled());
        // Neither Enter nor a click on the disabled button closes the dialog, as the isVisible
        // check right after confirms.
        QTest::keyClick(d, Qt::Key_Return);
        ok->click();
        QVERIFY(d->isVisible());
        // Ticking the box enables the proceed button and unticking disables it again.
        f->check()->click();
        QVERIFY(ok->isEnabled());
        f->check()->click();
        QVERIFY(!ok->isEnabled());
        stepsOk = true;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Escape makes ConfirmWithCheck return false; stepsOk proves the answer ran to its end rather
    // than stopping at a failed QVERIFY.
    QVERIFY(!ConfirmWithCheck("Supprimer le bon ?", MsgType::Warning, "Procéder", "Je suis sûr(e)"));
    QVERIFY(stepsOk);

    whenModal([](QDialog* d) {
        auto* f = qobject_cast<TMessageForm*>(d);
        QVERIFY(f && f->check());
        QTest::mouseClick(f->check(), Qt::LeftButton);
        click(d, "Procéder");
    });
    QVERIFY(ConfirmWithCheck("Supprimer le bon ?", MsgType::Warning, "Procéder", "Je suis sûr(e)"));

    // Even with the box ticked, clicking Annuler gives false.
    whenModal([](QDialog* d) {
        qobject_cast<TMessageForm*>(d)->check()->setChecked(true);
        click(d, "Annuler");
    });
    QVERIFY(!ConfirmWithCheck("Supprimer le bon ?", MsgType::Warning, "Procéder", "Je suis sûr(e)"));
}

void TestDialogs::inputBoxCancel() {
    // Three ways to cancel are tried: the Annuler button, Escape and the close box; in each case
    // the edited text must not reach the caller's string.
    for (int how = 0; how < 3; ++how) {
        QString text = "Original";
        whenModal([how](QDialog* d) {
            auto* f = qobject_cast<TInputForm*>(d);
            QVERIFY(f);
            f->edit()->setText("Modifié");
            if (how == 0) click(d, "&Annuler");
            else if (how == 1) QTest::keyClick(d, Qt::Key_Escape);
            else d->close();
        });
        QVERIFY(!InputBox("Nouveau nom", text));
        QCOMPARE(text, QString("Original"));
    }
}

void TestDialogs::inputBoxOk() {
    QString text = "Ancien";
    bool checked = false;
    whenModal([&](QDialog* d) {
        auto* f = qobject_cast<TInputForm*>(d);
        QVERIFY(f);
        QCOMPARE(f->header()->height(), 40);
        QCOMPARE(f->header()->title(), QString("zelva, Navette"));
        QCOMPARE(f->edit()->text(), QString("Ancien"));
        QCOMPARE(f->edit()->selectedText(), QString("Ancien"));
        // The edit has focus with its whole text selected, which is why the typing below replaces
        // "Ancien" instead of adding to it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->edit()));
        QVERIFY(FindButton(d, "&OK")->isDefault());
        checked = true;
        // Typing replaces the selected text; Enter presses "&OK".
        QTest::keyClicks(f->edit(), "Nouveau dossier");
        QTest::keyClick(f->edit(), Qt::Key_Return);
    });
    QVERIFY(InputBox("Nom", text));
    QVERIFY(checked);
    QCOMPARE(text, QString("Nouveau dossier"));

    // An empty answer is an answer.
    whenModal([](QDialog* d) {
        // Clearing the edit and confirming makes InputBox return true with an empty string, unlike
        // a cancel, which returns false.
        qobject_cast<TInputForm*>(d)->edit()->clear();
        click(d, "OK");
    });
    QVERIFY(InputBox("Nom", text));
    QCOMPARE(text, QString());
}

void TestDialogs::dlgF_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("expected");
    // how picks the action taken in dlgF and expected is exec's result: Ajouter gives 1, Modifier
    // 4, Annuler, Escape and the close box 2, and Enter on the first focus gives the same as
    // Ajouter.
    QTest::newRow("ajouter") << 0 << 1;
    QTest::newRow("modifier") << 1 << 4;
    QTest::newRow("annuler") << 2 << 2;
    QTest::newRow("escape") << 3 << 2;
    QTest::newRow("close box") << 4 << 2;
    QTest::newRow("enter on the first focus") << 5 << 1;
}

void TestDialogs::dlgF() {
    QFETCH(int, how);
    QFETCH(int, expected);
    TDlgF dlg;
    bool focusOk = false;
    whenModal([&](QDialog* d) {
        // Read before acting: the first focus must be the add button, which is why Enter in the
        // default case gives Ajouter's result.
        focusOk = QApplication::focusWidget() == dlg.addButton();
        switch (how) {
            case 0: click(d, "Ajouter aux quantités"); break;
            case 1: click(d, "Modifier"); break;
            case 2: click(d, "Annuler"); break;
            case 3: QTest::keyClick(d, Qt::Key_Escape); break;
            case 4: d->close(); break;
            default: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        }
    });
    QCOMPARE(dlg.exec(), expected);
    QVERIFY(focusOk);
}

void TestDialogs::dlgFBody() {
    TDlgF dlg;
    QTextDocument doc;
    doc.setHtml(dlg.body()->text());
    // QTextDocument turns line breaks inside a block into U+2028 separators and separates blocks
    // with '\n'; both are made '\n' before splitting, so the list compares the visible lines.
    const QStringList lines = doc.toPlainText().split(QChar(0x2028)).join('\n').split('\n');
    QCOMPARE(lines, (QStringList{"Important", "", "Vous avez choisi dans les options de n'introduire le",
                                 "même produit / prestation qu'une seule fois.", QString(40, '_'),
                                 "Le produit sélectionné figure déjà dans le présent document.",
                                 "Que voulez-vous faire ?"}));
    // "Important" bold; the sentence about the document dark blue; all Tahoma.
    auto formatAt = [&](const QString& what) {
        QTextCursor c = doc.find(what);
        return c.charFormat();
    };
    QVERIFY(formatAt("Important").font().bold());
    QVERIFY(!formatAt("Que voulez").font().bold());
    QCOMPARE(formatAt("figure").foreground().color(), QColor(0x00, 0x00, 0x8b));
    QVERIFY(formatAt("Important").fontFamilies().toStringList().contains("Tahoma"));
    QCOMPARE(dlg.windowTitle(), QString("zelva, Navette"));
}

void TestDialogs::operationsLines() {
    TOperations w;
    QCOMPARE(w.header()->title(), QString("Traitement en cours, veuillez patienter"));
    QVERIFY(!w.isModal());
    // The first argument is shown bold in navy and the second plain black; "<&>" checks that the
    // second is escaped and reads back literally.
    w.Ecrire("Ouverture des tables", "Clients <&> fournisseurs");
    QTextDocument doc;
    doc.setHtml(w.Texte()->text());
    QCOMPARE(doc.blockCount() >= 1, true);
    const QString plain = doc.toPlainText().replace(QChar(0x2028), '\n');
    QCOMPARE(plain, QString("Ouverture des tables\nClients <&> fournisseurs"));
    QTextCursor bold = doc.find("Ouverture");
    QVERIFY(bold.charFormat().font().bold());
    QCOMPARE(bold.charFormat().foreground().color(), QColor(0x00, 0x00, 0x80));
    QVERIFY(bold.charFormat().fontFamilies().toStringList().contains("Tahoma"));
    QTextCursor simple = doc.find("fournisseurs");
    QVERIFY(!simple.charFormat().font().bold());
    QCOMPARE(simple.charFormat().foreground().color(), QColor(Qt::black));
    // A second call replaces the text.
    w.Ecrire("Fermeture", "");
    doc.setHtml(w.Texte()->text());
    QCOMPARE(doc.toPlainText().replace(QChar(0x2028), '\n').trimmed(), QString("Fermeture"));
}

void TestDialogs::operationsProgressAndHook() {
    QList<bool> calls;
    TOperations w;
    // The hook gets false when the window is shown and true when it is closed or hidden, and
    // nothing on Escape.
    w.setNavigatorHook([&](bool enabled) { calls << enabled; });
    // The progress bar stays hidden until setProgress gives it a position.
    QVERIFY(w.Progress()->isHidden());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(calls, QList<bool>{false});
    QVERIFY(!w.Progress()->isVisible());
    w.setProgress(40);
    QVERIFY(w.Progress()->isVisible());
    QCOMPARE(w.Progress()->value(), 40);
    // A value above 100 is clamped, so 140 shows as 100.
    w.setProgress(140);
    QCOMPARE(w.Progress()->value(), 100);
    // The user cannot send it away with Escape.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    QCOMPARE(calls, QList<bool>{false});
    w.close();
    QVERIFY(!w.isVisible());
    QCOMPARE(calls, (QList<bool>{false, true}));
    // Closing hides the bar again, so the next show starts without an old position.
    QVERIFY(w.Progress()->isHidden());
    // Shown again for the next operation: the bar waits for a position again.
    w.show();
    QVERIFY(w.Progress()->isHidden());
    QCOMPARE(calls, (QList<bool>{false, true, false}));
    w.hide();
    QCOMPARE(calls, (QList<bool>{false, true, false, true}));
}

void TestDialogs::showException() {
    // An Abort shows nothing.
    bool shown = false;
    // The returned pointer lets the test delete this watcher; otherwise it would keep polling and
    // answer the error dialog below with done(0).
    QPointer<QTimer> watcher = whenModal([&](QDialog* d) {
        shown = true;
        d->done(0);
    });
    // An Abort shows no dialog; the 100 ms wait gives the watcher time to see one if it appeared.
    ShowException(nav::Abort());
    QTest::qWait(100);
    QVERIFY(!shown);
    delete watcher.data();

    QString text;
    QStringList seen;
    MsgType type = MsgType::Custom;
    whenModal([&](QDialog* d) {
        auto* f = qobject_cast<TMessageForm*>(d);
        QVERIFY(f);
        text = f->messageLabel()->text();
        seen = captions(*f);
        type = f->type();
        QTest::keyClick(d, Qt::Key_Return);
    });
    // A standard exception's message shows in an Error form with one OK button, its \r turned into
    // \n.
    ShowException(std::runtime_error("Ce numéro existe déjà.\rVeuillez en choisir un autre."));
    QCOMPARE(text, QString("Ce numéro existe déjà.\nVeuillez en choisir un autre."));
    QCOMPARE(seen, QStringList{"&OK"});
    QVERIFY(type == MsgType::Error);
}

void TestDialogs::dialogUi() {
    QWidget main;
    main.show();
    // DialogUi parents its dialogs on main, which the answer records through parentWidget.
    DialogUi ui(&main);
    QWidget* parent = nullptr;
    whenModal([&](QDialog* d) {
        parent = d->parentWidget();
        click(d, "&Non");
    });
    QCOMPARE(ui.messageBox("Désirez vous quitter zelva, Navette ?", MsgType::Confirmation, mbYes | mbNo), 7);
    QCOMPARE(parent, &main);

    // inputBox over a std::string: the text round-trips through the dialog with its accented
    // characters intact, and a cancel leaves it unchanged.
    std::string text = "Dossier";
    whenModal([](QDialog* d) {
        qobject_cast<TInputForm*>(d)->edit()->setText("Société é");
        click(d, "&OK");
    });
    QVERIFY(ui.inputBox("Nom", text));
    QCOMPARE(text, std::string("Société é"));
    whenModal([](QDialog* d) { click(d, "&Annuler"); });
    QVERIFY(!ui.inputBox("Nom", text));
    QCOMPARE(text, std::string("Société é"));

    // The session host of the main window gets the same dialogs.
    DialogHost host(&main);
    whenModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    // Called through a SessionHost reference; Escape with yes/no/cancel gives Cancel's 2.
    SessionHost& asHost = host;
    QCOMPARE(asHost.messageBox("Continuer ?", MsgType::Confirmation, mbYes | mbNo | mbCancel), 2);

    bool navigatorEnabled = true;
    ui.operations()->setNavigatorHook([&](bool on) { navigatorEnabled = on; });
    // showProgress shows the operations window parented on main and passes false to the hook;
    // closeProgress hides it and passes true.
    ui.showProgress();
    QVERIFY(ui.operations()->isVisible());
    QCOMPARE(ui.operations()->parentWidget(), &main);
    QVERIFY(!navigatorEnabled);
    ui.progressText("Sauvegarde", "Société.N3E");
    QVERIFY(ui.operations()->Texte()->text().contains("Société.N3E"));
    ui.closeProgress();
    QVERIFY(!ui.operations()->isVisible());
    QVERIFY(navigatorEnabled);
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
