// The application's own input controls over real folders: the lookup edit (typing with
// completion and refusal, the keys, choosing, clearing, leaving, following the record, the
// word filter, the drop-down's placement), the search edit, the number box, and the
// rich-text notes memo with its floating bar.
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QMenu>
#include <QTableView>
#include <QTextBlock>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/dataset.h"
#include "shell/dialogs.h"
#include "testdb.h"
#include "widgets/fieldlinks.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "widgets/recherche.h"
#include "widgets/zerich.h"

using namespace nav;

namespace {

// Client code used as the empty value: bind() passes it as EmptyValue, the list query leaves any
// client with this code out, and init() gives one price row this code so a record can hold
// "nobody".
constexpr int kNobody = 2147483647;

// A window to put the controls in, shown and active so that they can take the focus.  Its
// first field takes the focus when the window is shown.
struct Window {
    // Parent of every control; the layout reparents each added widget here, so all of them are
    // destroyed with the Window at the end of the test.
    QWidget w;
    QVBoxLayout* lay;
    // Because this field takes the focus first, a tested control is entered only when a test calls
    // focusOn, which is when the tests count the entering signals.
    QLineEdit* start;
    Window() : lay(new QVBoxLayout(&w)), start(new QLineEdit) {
        w.resize(420, 300);
        lay->addWidget(start);
    }
    // Returns the same pointer, so a test can create the control, place it in the layout and keep
    // a typed handle in one expression.
    template <class T>
    T* add(T* widget) {
        lay->addWidget(widget);
        return widget;
    }
    // The result goes to QVERIFY, so a window that never becomes active fails the test at once
    // instead of letting later focus checks time out.
    bool show() {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    }
};

// Gives `x` the focus.  The offscreen platform activates every new tool window, the notes'
// bar among them, whatever it is asked: the window of `x` is made active again.
bool focusOn(QWidget* x) {
    // processEvents delivers the focus change before the active-window check below; the final wait
    // allows up to 2000 ms for the focus to arrive.
    x->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    if (!x->window()->isActiveWindow()) {
        QApplication::setActiveWindow(x->window());
        if (!QTest::qWaitForWindowActive(x->window())) return false;
    }
    return QTest::qWaitFor([x] { return x->hasFocus(); }, 2000);
}

// Counts the keys that reach a widget (those its children let through).
struct KeyCounter : QObject {
    std::vector<int> keys;
    // Sees only presses, not releases, and returns false so every key still reaches its target;
    // installed on the window, it records the keys a child ignored and let propagate up, so an
    // empty list means the child took the key.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
};

QString selected(QLineEdit* e) { return e->selectedText(); }

}  // namespace

// QtTest calls init() before and cleanup() after each private slot, so every test starts with a
// fresh folder, connection and pair of queries.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Lookup edit.
    void lookupTypingCompletesAndRefuses();
    void lookupBackspace();
    void lookupEnterChoosesAndEscClears();
    void lookupChoosingTheSameRowFiresNothing();
    void lookupUpDown();
    void lookupWordFilter();
    void lookupFollowsTheRecord();
    void lookupLeavingRestoresTheLabel();
    void lookupLeftRightNewSearch();
    void lookupClickOutsideAndWheel();
    void lookupDropDownPlacement();
    void lookupPlainEdit();
    // Search edit.
    void searchTypingAndRefusal();
    void searchBackspaceArrowsAndEnds();
    void searchWordFilterWithBase();
    void searchIgnoresInputWhileInserting();
    void searchFollowsTheListWithoutFocus();
    // Number box.
    void numberAsInteger_data();
    void numberAsInteger();
    void numberBounds_data();
    void numberBounds();
    void numberKeysPasteCut();
    // Rich-text notes.
    void richReadsStoredValues();
    void richBoldNeedsSelection();
    void richClearFormattingKeepsWords();
    void richClearAll();
    void richBarStaysForItselfClosesForOthers();
    void richWithoutRecord();
    void richSaveAndCancel();
    void richOpacity();
    // Field-bound controls.
    void fieldLinksKeepTheFirstChange();

private:
    // Released in cleanup() in the reverse order of creation: the queries first, then the
    // connection, then the folder holding the database.
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
    std::unique_ptr<Query> clients_;  // the list: CODE, RSOUNOM by name
    std::unique_ptr<Query> prices_;   // the record: PRIXCLIENTS.CLIENT holds a client code

    // Binds a lookup edit so that prices_.CLIENT is matched against clients_.CODE, shown as
    // RSOUNOM and searched through the BYNAME index; clearing writes kNobody as text and shows
    // "(Aucun)".
    void bind(TzeDBLookupEdit& e) {
        e.setDataSource(prices_.get());
        e.setDataField("CLIENT");
        e.setLookupSource(clients_.get());
        e.setLookupField("CODE");
        e.setLookupDisplay("RSOUNOM");
        e.setIndexName("BYNAME");
        e.setEmptyValue(std::to_string(kNobody));
        e.setDisplayEmpty("(Aucun)");
    }
    // Reads the current row of the list, that is, wherever the control under test has moved it.
    QString clientName() const { return QString::fromStdString(clients_->fieldByName("RSOUNOM").asString()); }
    // Reads the record's field, which only changes when a row is chosen or the field is cleared.
    int64_t recordClient() const { return prices_->fieldByName("CLIENT").asInt(); }
};

// Four clients, codes 5 to 8. The price rows, in PRODUIT order, give the record three cases:
// product 1 with client 5, in the list; product 2 with kNobody, the empty value; product 3 with
// 999, a code the list lacks.
void TestWidgets::init() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
    const char* rows[][2] = {{"5", "ATLAS TRANSIT"}, {"6", "SOCIETE A"}, {"7", "SOCOTEC"}, {"8", "ZENITH SARL"}};
    for (auto& r : rows)
        conn_->execute(std::string("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (") + r[0] +
                       ", 1, 'C" + r[0] + "', '" + r[1] + "')");
    conn_->execute("INSERT INTO PRIXCLIENTS (CLIENT, PRODUIT, PRIXHT) VALUES (5, 1, 10)");
    conn_->execute("INSERT INTO PRIXCLIENTS (CLIENT, PRODUIT, PRIXHT) VALUES (2147483647, 2, 20)");
    conn_->execute("INSERT INTO PRIXCLIENTS (CLIENT, PRODUIT, PRIXHT) VALUES (999, 3, 30)");

    // The SQL order is by CODE descending, but the controls bound to BYNAME see the rows by name:
    // row 0 ATLAS TRANSIT, 1 SOCIETE A, 2 SOCOTEC, 3 ZENITH SARL, as the up/down and click tests
    // show.
    clients_ = std::make_unique<Query>(conn_.get(),
                                       "SELECT CODE, RSOUNOM FROM CLIENTS WHERE CODE <> 2147483647 ORDER BY CODE DESC");
    clients_->addIndex("BYNAME", "RSOUNOM", true);
    clients_->open();
    prices_ = std::make_unique<Query>(conn_.get(), "SELECT PRODUIT, CLIENT, PRIXHT FROM PRIXCLIENTS ORDER BY PRODUIT");
    prices_->setKeyFields("PRODUIT");
    prices_->open();
    // Clears the clipboard so that a test comparing its text cannot see what an earlier test put
    // there.
    QApplication::clipboard()->clear();
}

void TestWidgets::cleanup() {
    // TRichControl::existing() returns the one bar shared by the memos; it is closed before the
    // data are released so that no bar from this test is left shown for the next.
    if (auto* bar = TRichControl::existing()) bar->closeBar();
    prices_.reset();
    clients_.reset();
    conn_.reset();
    folder_.reset();
}

// ---------------------------------------------------------------- lookup edit

void TestWidgets::lookupTypingCompletesAndRefuses() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    bind(*e);
    QVERIFY(win.show());
    // Before the edit has the focus, it shows the label of the record's client, code 5.
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    QVERIFY(focusOn(e->edit()));
    QVERIFY(e->isLive());
    // Selecting the label first makes the typed text replace it instead of being inserted into it.
    e->edit()->selectAll();
    QTest::keyClicks(e->edit(), "SOC");
    // "SOC" completes to the first name, in name order, that starts with it; the caret stays after
    // the three typed letters and the completed rest, "IETE A", is left selected.
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    QCOMPARE(selected(e->edit()), QString("IETE A"));
    QCOMPARE(clientName(), QString("SOCIETE A"));
    QVERIFY(e->isListOpen());
    // The edit's dynamic property follows the list: true while it is open, false after it closes.
    QCOMPARE(e->edit()->property("dropDownOpen").toBool(), true);

    // X over the selection matches nothing: refused, the same six characters selected.
    QTest::keyClick(e->edit(), Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    QCOMPARE(selected(e->edit()), QString("IETE A"));
    QCOMPARE(clientName(), QString("SOCIETE A"));

    // O goes on to SOCOTEC; lower case finds it too.
    QTest::keyClick(e->edit(), Qt::Key_O);
    // "SOCO" no longer fits SOCIETE A, whose fourth letter is I, so the search moves on to
    // SOCOTEC, with "TEC" selected after the four typed letters.
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));
    QCOMPARE(selected(e->edit()), QString("TEC"));
    QCOMPARE(clientName(), QString("SOCOTEC"));
    e->edit()->selectAll();
    // Matching ignores case: the lower-case "zen" finds "ZENITH SARL", and the edit shows the name
    // as stored.
    QTest::keyClicks(e->edit(), "zen");
    QCOMPARE(e->edit()->text(), QString("ZENITH SARL"));
    QCOMPARE(selected(e->edit()), QString("ITH SARL"));
    // Typing chose nothing yet.
    QCOMPARE(recordClient(), int64_t(5));
    QCOMPARE(prices_->state(), DataSetState::Browse);
}

void TestWidgets::lookupBackspace() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    bind(*e);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    e->edit()->selectAll();
    QTest::keyClicks(e->edit(), "SOC");
    // Closing the list first shows that Backspace opens it again.
    e->closeList();
    // Backspace takes the typed prefix from "SOC" to "SO", which still finds SOCIETE A first, so
    // the selection grows by one letter to "CIETE A".
    QTest::keyClick(e->edit(), Qt::Key_Backspace);
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    QCOMPARE(selected(e->edit()), QString("CIETE A"));
    QVERIFY(e->isListOpen());
    QTest::keyClick(e->edit(), Qt::Key_Backspace);
    QTest::keyClick(e->edit(), Qt::Key_Backspace);
    // Two more presses give "S", then an empty prefix, at which point the whole label is selected.
    QCOMPARE(selected(e->edit()), QString("SOCIETE A"));  // the caret reached the start: all of it
    // With the caret already at the start, a further Backspace changes neither the text, the
    // selection nor the list row.
    QTest::keyClick(e->edit(), Qt::Key_Backspace);
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    QCOMPARE(selected(e->edit()), QString("SOCIETE A"));
    QCOMPARE(clientName(), QString("SOCIETE A"));
}

void TestWidgets::lookupEnterChoosesAndEscClears() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    bind(*e);
    // The spies are made before show() so that the entering caused by focusOn is counted.
    QSignalSpy changed(e, &TzeDBLookupEdit::changed);
    QSignalSpy chosen(e, &TzeDBLookupEdit::lookupValueChanged);
    QSignalSpy scrolled(e, &TzeDBLookupEdit::scrolled);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    QCOMPARE(scrolled.count(), 1);  // entering
    e->edit()->selectAll();
    QTest::keyClicks(e->edit(), "SOCO");
    QVERIFY(e->isListOpen());
    KeyCounter reached;
    // Installed only after the typing, so the filter counts just the Return keys pressed from here
    // on.
    win.w.installEventFilter(&reached);
    // A Return with the list open chooses the current row, closes the list and is swallowed by the
    // edit.
    QTest::keyClick(e->edit(), Qt::Key_Return);
    QVERIFY(!e->isListOpen());
    QCOMPARE(e->edit()->property("dropDownOpen").toBool(), false);
    QVERIFY(reached.keys.empty());  // swallowed
    QTest::keyClick(e->edit(), Qt::Key_Return);  // the list closed: the window may use it
    QCOMPARE(reached.keys, std::vector<int>{Qt::Key_Return});
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));
    reached.keys.clear();
    // Choosing writes the row's CODE, 7 for SOCOTEC, into the record and puts the record in Edit;
    // each choice fires changed and lookupValueChanged once.
    QCOMPARE(recordClient(), int64_t(7));
    QCOMPARE(prices_->state(), DataSetState::Edit);
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(chosen.count(), 1);
    prices_->post();
    // After post() the database row itself holds the chosen code.
    QCOMPARE(conn_->queryValue("SELECT CLIENT FROM PRIXCLIENTS WHERE PRODUIT = 1").toInt(), int64_t(7));

    // A first Esc with the list open only closes it.
    QTest::keyClick(e->edit(), Qt::Key_Down);
    QVERIFY(e->isListOpen());
    QTest::keyClick(e->edit(), Qt::Key_Escape);
    QVERIFY(!e->isListOpen());
    QVERIFY(reached.keys.empty());
    QCOMPARE(recordClient(), int64_t(7));
    // The record is back in Browse because of the post() above; the Esc that only closed the list
    // did not touch it.
    QCOMPARE(prices_->state(), DataSetState::Browse);
    // With the list closed Esc empties the field: it receives EmptyValue, DisplayEmpty shows.
    const int before = scrolled.count();
    QTest::keyClick(e->edit(), Qt::Key_Escape);
    // Clearing writes kNobody into the record, emits scrolled once more but does not emit changed,
    // whose count stays at 1.
    QCOMPARE(recordClient(), int64_t(kNobody));
    QCOMPARE(e->edit()->text(), QString("(Aucun)"));
    QCOMPARE(scrolled.count(), before + 1);
    QCOMPARE(changed.count(), 1);

    // Without EscapeClear the field keeps its value and the label comes back.
    prices_->cancel();
    e->setEscapeClear(false);
    e->edit()->selectAll();
    QTest::keyClicks(e->edit(), "ZE");
    e->closeList();
    // With EscapeClear off, Esc with the list closed drops the typed "ZE", shows the label of the
    // record's client again and leaves the field at 7.
    QTest::keyClick(e->edit(), Qt::Key_Escape);
    QCOMPARE(recordClient(), int64_t(7));
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));

    // The clear button does what Esc does.
    e->setEscapeClear(true);
    QCOMPARE(e->clearButton()->toolTip(), QString("Annuler (Esc. /Echap)"));
    // Clicked with the record in Browse, the clear button still writes kNobody into the field, as
    // Esc does with EscapeClear on.
    e->clearButton()->click();
    QCOMPARE(recordClient(), int64_t(kNobody));
}

void TestWidgets::lookupChoosingTheSameRowFiresNothing() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    bind(*e);
    QSignalSpy changed(e, &TzeDBLookupEdit::changed);
    QSignalSpy chosen(e, &TzeDBLookupEdit::lookupValueChanged);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    QCOMPARE(clientName(), QString("ATLAS TRANSIT"));  // entering put the list on the field's row
    // The drop button opens the list on the row the field already holds.
    e->dropButton()->click();
    QVERIFY(e->isListOpen());
    // Return on that same row closes the list but fires neither signal and leaves the record in
    // Browse.
    QTest::keyClick(e->edit(), Qt::Key_Return);
    QVERIFY(!e->isListOpen());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(prices_->state(), DataSetState::Browse);
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));

    // A click on another row chooses it.
    e->dropButton()->click();
    QTableView* v = e->listView();
    // Row 3 is ZENITH SARL in name order; logicalIndex(0) takes the model column shown first,
    // whichever it is.
    const QModelIndex idx = v->model()->index(3, v->horizontalHeader()->logicalIndex(0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(idx).center());
    // A single click on a row chooses it: ZENITH SARL is client 8, and the list closes.
    QCOMPARE(recordClient(), int64_t(8));
    QCOMPARE(e->edit()->text(), QString("ZENITH SARL"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!e->isListOpen());
}

void TestWidgets::lookupUpDown() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    bind(*e);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    QVERIFY(!e->isListOpen());
    // Up with the list closed opens it; already on the first row, the text stays on ATLAS TRANSIT.
    QTest::keyClick(e->edit(), Qt::Key_Up);  // already on the first row
    QVERIFY(e->isListOpen());
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    QTest::keyClick(e->edit(), Qt::Key_Down);
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    QTest::keyClick(e->edit(), Qt::Key_Down);
    QTest::keyClick(e->edit(), Qt::Key_Down);
    // From SOCIETE A the three Downs give SOCOTEC, then ZENITH SARL, and the third stays on the
    // last row, row 3.
    QTest::keyClick(e->edit(), Qt::Key_Down);  // not past the end
    QCOMPARE(e->edit()->text(), QString("ZENITH SARL"));
    QCOMPARE(e->listView()->currentIndex().row(), 3);
    QTest::keyClick(e->edit(), Qt::Key_Up);
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));
    QCOMPARE(clientName(), QString("SOCOTEC"));
    QCOMPARE(recordClient(), int64_t(5));  // moving is not choosing
}

void TestWidgets::lookupWordFilter() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    auto* other = win.add(new QLineEdit);
    bind(*e);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    e->edit()->selectAll();
    // A leading "/" turns the text into a word filter: nothing is completed, and the list keeps
    // only the names that contain "soc" whatever the case, SOCIETE A and SOCOTEC.
    QTest::keyClicks(e->edit(), "/soc");
    QCOMPARE(e->edit()->text(), QString("/soc"));  // nothing else changes
    QCOMPARE(clients_->recordCount(), 2);
    // Each further "/word" must also be present, so "/soc/tec" leaves only SOCOTEC.
    QTest::keyClicks(e->edit(), "/tec");
    QCOMPARE(clients_->recordCount(), 1);
    QCOMPARE(clientName(), QString("SOCOTEC"));
    // Quotes and LIKE signs are words like any other: they match nothing here.
    QTest::keyClicks(e->edit(), "/'%");
    QCOMPARE(clients_->recordCount(), 0);
    // The three Backspaces remove "/'%" one character at a time, bringing back "/soc/tec" and its
    // single row.
    for (int i = 0; i < 3; ++i) QTest::keyClick(e->edit(), Qt::Key_Backspace);
    QCOMPARE(e->edit()->text(), QString("/soc/tec"));
    QCOMPARE(clients_->recordCount(), 1);
    QVERIFY(e->isListOpen());
    // Return chooses the only row left, SOCOTEC, code 7.
    QTest::keyClick(e->edit(), Qt::Key_Return);
    QCOMPARE(recordClient(), int64_t(7));
    // Leaving removes the filter.
    QVERIFY(focusOn(other));
    QCOMPARE(clients_->recordCount(), 4);
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));

    // Without AcceptSlash "/" is searched like any text: refused here.
    e->setAcceptSlash(false);
    QVERIFY(focusOn(e->edit()));
    e->edit()->selectAll();
    // Without AcceptSlash, "/" is searched like any other prefix; no name starts with it, so the
    // key is refused and the text stays as it was.
    QTest::keyClicks(e->edit(), "/");
    QCOMPARE(clients_->recordCount(), 4);
    QCOMPARE(e->edit()->text(), QString("SOCOTEC"));
}

void TestWidgets::lookupFollowsTheRecord() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    auto* other = win.add(new QLineEdit);
    bind(*e);
    QVERIFY(win.show());
    // With the focus elsewhere the edit is not live and only follows the record.
    QVERIFY(focusOn(other));
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    prices_->next();  // CLIENT = EmptyValue
    QCOMPARE(e->edit()->text(), QString("(Aucun)"));
    prices_->next();  // a code that is not in the list
    // A CLIENT of 999, which the list lacks, shows DisplayEmpty just as EmptyValue does.
    QCOMPARE(e->edit()->text(), QString("(Aucun)"));
    prices_->first();
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    prices_->edit();
    // A field set during Edit is shown at once, before any post; cancel() brings back the old
    // label.
    prices_->fieldByName("CLIENT").setValue(Value(6));
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    prices_->cancel();
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    prices_->edit();
    // A null field also shows DisplayEmpty.
    prices_->fieldByName("CLIENT").clear();
    QCOMPARE(e->edit()->text(), QString("(Aucun)"));
    prices_->cancel();
    // Entering with an empty field empties the edit.
    prices_->next();
    QVERIFY(focusOn(e->edit()));
    QCOMPARE(e->edit()->text(), QString());
    // The list reopened while the edit does not have the focus: the label is read again.
    QVERIFY(focusOn(other));
    prices_->first();
    // The label is renamed in the database, and the list is closed and opened again while the
    // record is on client 5.
    conn_->execute("UPDATE CLIENTS SET RSOUNOM = 'ATLAS LOGISTIQUE' WHERE CODE = 5");
    clients_->close();
    clients_->open();
    QCOMPARE(e->edit()->text(), QString("ATLAS LOGISTIQUE"));
}

void TestWidgets::lookupLeavingRestoresTheLabel() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    auto* other = win.add(new QLineEdit);
    bind(*e);
    QSignalSpy scrolled(e, &TzeDBLookupEdit::scrolled);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    e->edit()->selectAll();
    // Typing moves the list to ZENITH SARL without choosing it.
    QTest::keyClicks(e->edit(), "ZEN");
    QVERIFY(e->isListOpen());
    // Leaving closes the list, shows the label of the record's client again and leaves the field
    // at 5.
    QVERIFY(focusOn(other));
    QVERIFY(!e->isListOpen());
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    QCOMPARE(recordClient(), int64_t(5));
    QCOMPARE(scrolled.count(), 2);  // entering and leaving
    // A read-only edit is a plain edit: nothing is searched.
    e->setReadOnly(true);
    QVERIFY(focusOn(e->edit()));
    // Read-only, the edit is not live even with the focus, and Down opens no list.
    QVERIFY(!e->isLive());
    QTest::keyClick(e->edit(), Qt::Key_Down);
    QVERIFY(!e->isListOpen());
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
}

void TestWidgets::lookupLeftRightNewSearch() {
    Window win;
    auto* prev = win.add(new QLineEdit);
    auto* e = win.add(new TzeDBLookupEdit);
    auto* next = win.add(new QLineEdit);
    bind(*e);
    // Right at the end of the text and Left at its start move the focus to these controls.
    e->setPreviousControl(prev);
    e->setNextControl(next);
    // ShowNew shows the new button and lets F2 emit newRequested; the search button is hidden by
    // default, and F3 does nothing until ShowSearch is set.
    e->setShowNew(true);
    QSignalSpy news(e, &TzeDBLookupEdit::newRequested);
    QSignalSpy searches(e, &TzeDBLookupEdit::searchRequested);
    QVERIFY(win.show());
    QVERIFY(!e->newButton()->isHidden());
    QCOMPARE(e->newButton()->toolTip(), QString("Nouveau (F2)"));
    QVERIFY(e->searchButton()->isHidden());
    QVERIFY(focusOn(e->edit()));
    // With the caret inside the text, Right only moves the caret.
    e->edit()->setCursorPosition(3);
    QTest::keyClick(e->edit(), Qt::Key_Right);
    QVERIFY(e->edit()->hasFocus());  // usual work inside the text
    e->edit()->end(false);
    QTest::keyClick(e->edit(), Qt::Key_Right);
    // QTRY_VERIFY retries until a timeout, so the focus may move after the key has returned.
    QTRY_VERIFY(next->hasFocus());
    QVERIFY(focusOn(e->edit()));
    e->edit()->home(false);
    QTest::keyClick(e->edit(), Qt::Key_Left);
    QTRY_VERIFY(prev->hasFocus());
    QVERIFY(focusOn(e->edit()));
    QTest::keyClick(e->edit(), Qt::Key_F2);
    QTest::keyClick(e->edit(), Qt::Key_F3);  // ShowSearch is off
    QCOMPARE(news.count(), 1);
    QCOMPARE(searches.count(), 0);
    e->setShowSearch(true);
    QTest::keyClick(e->edit(), Qt::Key_F3);
    QCOMPARE(searches.count(), 1);
}

void TestWidgets::lookupClickOutsideAndWheel() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    auto* label = win.add(new QLabel("ailleurs"));
    bind(*e);
    QSignalSpy scrolled(e, &TzeDBLookupEdit::scrolled);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    e->dropButton()->click();
    QVERIFY(e->isListOpen());
    QWidget* vp = e->listView()->viewport();
    const int before = scrolled.count();
    // An angle delta of -120 on the y axis is one notch of the wheel downwards.
    QWheelEvent down(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &down);
    // One notch moves the list one row, from ATLAS TRANSIT to SOCIETE A; the edit shows it and
    // scrolled fires once.
    QCOMPARE(clientName(), QString("SOCIETE A"));
    QCOMPARE(e->edit()->text(), QString("SOCIETE A"));
    QCOMPARE(scrolled.count(), before + 1);
    // A click outside closes the list and shows the record's label again; the wheel moved the list
    // but chose nothing, so the field still holds 5.
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!e->isListOpen());
    QCOMPARE(e->edit()->text(), QString("ATLAS TRANSIT"));
    QCOMPARE(recordClient(), int64_t(5));
}

void TestWidgets::lookupDropDownPlacement() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    bind(*e);
    // Builds a column of the drop-down list from a field name and a width in pixels.
    auto column = [](const char* field, int width) {
        LookupColumn c;
        c.FieldName = field;
        c.Width = width;
        return c;
    };
    // CODE is 50 pixels wide; RSOUNOM, given width 0, takes the edit's width, as the check on the
    // label column shows.
    e->setLookupColumns({column("CODE", 50), column("RSOUNOM", 0)});
    e->setShowGridHeader(true);
    QVERIFY(win.show());
    QVERIFY(focusOn(e->edit()));
    e->dropButton()->click();
    QWidget* pop = e->listWindow();
    QTableView* v = e->listView();
    QCOMPARE(pop->height(), TzeDBLookupEdit::DropDownHeight);
    const int labelCol = v->horizontalHeader()->logicalIndex(1);
    QCOMPARE(v->model()->headerData(labelCol, Qt::Horizontal).toString(), QString("RSOUNOM"));
    QCOMPARE(v->columnWidth(labelCol), e->edit()->width());
    // The label column's left edge lines up with the edit's, so the CODE column sticks out 50
    // pixels to the left of the edit.
    const int labelX = v->viewport()->mapToGlobal(QPoint(v->columnViewportPosition(labelCol), 0)).x();
    QCOMPARE(labelX, e->edit()->mapToGlobal(QPoint(0, 0)).x());
    QCOMPARE(pop->geometry().top(), e->edit()->mapToGlobal(QPoint(0, e->edit()->height())).y());
    const int sbw = v->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v);
    // For example, with an edit 300 wide, a 15-pixel scroll bar and a 1-pixel frame, the list is
    // 50 + 300 + 15 + 2 = 367 pixels wide.
    QCOMPARE(pop->width(), 50 + e->edit()->width() + sbw + 2 * v->frameWidth());
    e->closeList();

    // Near the bottom of the screen the list goes above the edit.
    const QRect area = win.w.screen()->availableGeometry();
    // Puts the window's bottom on the bottom of the screen's available area; the short wait lets
    // the move take effect.
    win.w.move(win.w.x(), area.bottom() - win.w.height() + 1);
    QTest::qWait(20);
    e->dropButton()->click();
    QVERIFY(e->isListOpen());
    // QRect::bottom() is top + height - 1, so bottom() + 1 equal to the edit's top means the list
    // ends just above the edit.
    QCOMPARE(pop->geometry().bottom() + 1, e->edit()->mapToGlobal(QPoint(0, 0)).y());

    // With no column configured: the label alone, as wide as the edit with the scroll bar.
    e->closeList();
    e->setLookupColumns({});
    e->dropButton()->click();
    // With no columns configured there is only the label column, as wide as the edit less the
    // scroll bar, so the list is exactly as wide as the edit plus its frame.
    QCOMPARE(v->columnWidth(v->horizontalHeader()->logicalIndex(0)), e->edit()->width() - sbw);
    QCOMPARE(pop->width(), e->edit()->width() + 2 * v->frameWidth());
}

void TestWidgets::lookupPlainEdit() {
    Window win;
    auto* e = win.add(new TzeDBLookupEdit);
    auto* other = win.add(new QLineEdit);
    bind(*e);
    // Bound to PRIXHT with lookup mode off, the control is a plain edit: the drop button is hidden
    // and the decimal shows four places.
    e->setDataField("PRIXHT");
    e->setLookupModeActive(false);
    QVERIFY(win.show());
    QVERIFY(e->dropButton()->isHidden());
    QCOMPARE(e->edit()->text(), QString("10.0000"));
    QVERIFY(focusOn(e->edit()));
    QVERIFY(!e->isLive());
    e->edit()->selectAll();
    // "12,5" is accepted with a comma; on leaving, the field receives 12.5, Decimal(125, 1).
    QTest::keyClicks(e->edit(), "12,5");
    QTest::keyClick(e->edit(), Qt::Key_Down);
    QVERIFY(!e->isListOpen());
    QVERIFY(focusOn(other));
    QCOMPARE(prices_->fieldByName("PRIXHT").asDecimal(), Decimal(125, 1));
}

// ---------------------------------------------------------------- search edit

void TestWidgets::searchTypingAndRefusal() {
    Window win;
    auto* r = win.add(new TRecherche);
    // The search edit moves the list query itself; there is no separate record.
    r->setDataSet(clients_.get());
    r->setField("RSOUNOM");
    r->setIndexName("BYNAME");
    QVERIFY(win.show());
    QVERIFY(focusOn(r));
    r->selectAll();
    QTest::keyClicks(r, "soc");
    QCOMPARE(clientName(), QString("SOCIETE A"));
    QCOMPARE(r->text(), QString("SOCIETE A"));
    // As in the lookup edit, the completed part after the typed "soc" is left selected.
    QCOMPARE(r->selectedText(), QString("IETE A"));
    QTest::keyClick(r, Qt::Key_X);
    QCOMPARE(r->text(), QString("SOCIETE A"));
    QCOMPARE(r->selectedText(), QString("IETE A"));
    QCOMPARE(clientName(), QString("SOCIETE A"));
    QTest::keyClick(r, Qt::Key_O);
    QCOMPARE(clientName(), QString("SOCOTEC"));
    QCOMPARE(r->selectedText(), QString("TEC"));
    // Enter never reaches the text.
    QSignalSpy ret(r, &QLineEdit::returnPressed);
    QTest::keyClick(r, Qt::Key_Return);
    QCOMPARE(ret.count(), 1);
    QCOMPARE(r->text(), QString("SOCOTEC"));

    // Only the typed part stays without FullText.
    r->setFullText(false);
    r->selectAll();
    QTest::keyClicks(r, "zen");
    // Without FullText the text keeps what was typed, "zen", even though the list moved to ZENITH
    // SARL.
    QCOMPARE(r->text(), QString("zen"));
    QCOMPARE(clientName(), QString("ZENITH SARL"));
    // "zenq" matches nothing, so Q is refused and the text stays "zen".
    QTest::keyClick(r, Qt::Key_Q);
    QCOMPARE(r->text(), QString("zen"));
    QCOMPARE(clientName(), QString("ZENITH SARL"));
}

void TestWidgets::searchBackspaceArrowsAndEnds() {
    Window win;
    auto* prev = win.add(new QLineEdit);
    auto* r = win.add(new TRecherche);
    auto* next = win.add(new QLineEdit);
    r->setDataSet(clients_.get());
    r->setField("RSOUNOM");
    r->setIndexName("BYNAME");
    r->setPreviousControl(prev);
    r->setNextControl(next);
    r->setShowNew(true);
    QSignalSpy news(r, &TRecherche::newRequested);
    QVERIFY(win.show());
    QVERIFY(focusOn(r));
    r->selectAll();
    QTest::keyClicks(r, "SOC");
    QTest::keyClick(r, Qt::Key_Backspace);
    QCOMPARE(r->text(), QString("SOCIETE A"));
    QCOMPARE(r->selectedText(), QString("CIETE A"));
    // Down moves the list from SOCIETE A to the next row by name, and the text follows it.
    QTest::keyClick(r, Qt::Key_Down);
    QCOMPARE(clientName(), QString("SOCOTEC"));
    QCOMPARE(r->text(), QString("SOCOTEC"));
    QTest::keyClick(r, Qt::Key_Down);
    QTest::keyClick(r, Qt::Key_Down);  // not past the last row
    QCOMPARE(clientName(), QString("ZENITH SARL"));
    // Five Ups from the last row stop on the first, ATLAS TRANSIT, without going further.
    for (int i = 0; i < 5; ++i) QTest::keyClick(r, Qt::Key_Up);
    QCOMPARE(clientName(), QString("ATLAS TRANSIT"));
    QTest::keyClick(r, Qt::Key_F2);
    QCOMPARE(news.count(), 1);
    r->end(false);
    QTest::keyClick(r, Qt::Key_Right);
    QTRY_VERIFY(next->hasFocus());
    QVERIFY(focusOn(r));
    r->home(false);
    QTest::keyClick(r, Qt::Key_Left);
    QTRY_VERIFY(prev->hasFocus());
}

void TestWidgets::searchWordFilterWithBase() {
    Window win;
    auto* r = win.add(new TRecherche);
    r->setDataSet(clients_.get());
    r->setField("RSOUNOM");
    r->setIndexName("BYNAME");
    // The base filter stays in force under every word filter.
    r->setFilter("CODE <> 8");
    QVERIFY(win.show());
    QVERIFY(focusOn(r));
    r->selectAll();
    QTest::keyClicks(r, "/s");
    // Every name holds an "s"; ZENITH SARL is kept out by the base filter.
    QCOMPARE(clients_->recordCount(), 3);
    // The filter text reads back only the base, put in parentheses.
    QCOMPARE(clients_->filterText(), std::string("(CODE <> 8)"));
    // Appended to "/s", the word "/TRANS" leaves ATLAS TRANSIT alone.
    QTest::keyClicks(r, "/TRANS");
    QCOMPARE(clients_->recordCount(), 1);
    QCOMPARE(clientName(), QString("ATLAS TRANSIT"));
    // A text without "/" leaves the base filter alone and searches again.
    r->selectAll();
    // A text without "/" drops the words but not the base, so three rows remain and "so" finds
    // SOCIETE A.
    QTest::keyClicks(r, "so");
    QCOMPARE(clients_->recordCount(), 3);
    QCOMPARE(clientName(), QString("SOCIETE A"));
}

void TestWidgets::searchIgnoresInputWhileInserting() {
    Window win;
    auto* r = win.add(new TRecherche);
    r->setDataSet(clients_.get());
    r->setField("RSOUNOM");
    r->setIndexName("BYNAME");
    QVERIFY(win.show());
    QVERIFY(focusOn(r));
    r->setText("abc");
    // While the list is inserting, every key below is ignored: the text, the row and the Insert
    // state all stay as they were.
    clients_->insert();
    const int row = clients_->recNo();
    QTest::keyClicks(r, "SOC");
    QTest::keyClick(r, Qt::Key_Down);
    QTest::keyClick(r, Qt::Key_Up);
    QTest::keyClick(r, Qt::Key_Backspace);
    QCOMPARE(r->text(), QString("abc"));
    QCOMPARE(clients_->recNo(), row);
    QCOMPARE(clients_->state(), DataSetState::Insert);
    clients_->cancel();
    // After cancel() the search works again.
    r->selectAll();
    QTest::keyClicks(r, "SOC");
    QCOMPARE(clientName(), QString("SOCIETE A"));
}

void TestWidgets::searchFollowsTheListWithoutFocus() {
    Window win;
    auto* r = win.add(new TRecherche);
    auto* other = win.add(new QLineEdit);
    // No index is set here; the test only compares the text with whatever row is current.
    r->setDataSet(clients_.get());
    r->setField("RSOUNOM");
    QVERIFY(win.show());
    QVERIFY(focusOn(other));
    clients_->first();
    // Without the focus, the text follows the list's current row.
    QCOMPARE(r->text(), clientName());
    clients_->last();
    QCOMPARE(r->text(), clientName());
    QVERIFY(focusOn(r));
    r->setText("tapé");
    clients_->first();
    QCOMPARE(r->text(), QString("tapé"));  // with the focus the typed text stays
}

// ---------------------------------------------------------------- number box

void TestWidgets::numberAsInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("asInteger");
    QTest::addColumn<double>("value");
    // AsInteger gives 0 for any text that is not a whole number, while value() gives the decimal,
    // with a point or a comma; an empty text and "1-2" give 0 for both.
    QTest::newRow("entier") << "42" << 42LL << 42.0;
    QTest::newRow("négatif") << "-3" << -3LL << -3.0;
    QTest::newRow("fraction point") << "12.5" << 0LL << 12.5;
    QTest::newRow("fraction virgule") << "12,5" << 0LL << 12.5;
    QTest::newRow("vide") << "" << 0LL << 0.0;
    QTest::newRow("pas un nombre") << "1-2" << 0LL << 0.0;
}

void TestWidgets::numberAsInteger() {
    QFETCH(QString, text);
    QFETCH(qlonglong, asInteger);
    QFETCH(double, value);
    TIntEditor n;
    n.setText(text);
    QCOMPARE(qlonglong(n.AsInteger()), asInteger);
    QCOMPARE(n.value(), value);
}

void TestWidgets::numberBounds_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("afterLeaving");
    QTest::addColumn<double>("value");
    // value() already holds the clamped number while the text still shows what was typed; the text
    // is corrected only on leaving: "25" in 1..10 reads 10 at once and becomes "10" afterwards.
    QTest::newRow("sous le minimum") << 1.0 << 10.0 << "0" << "1" << 1.0;
    QTest::newRow("au-dessus du maximum") << 1.0 << 10.0 << "25" << "10" << 10.0;
    QTest::newRow("dans les bornes") << 1.0 << 10.0 << "7" << "7" << 7.0;
    // A maximum of 0 means no upper bound, and a minimum and maximum both 0 mean no bounds at all,
    // so -5 stays.
    QTest::newRow("pas de maximum") << 1.0 << 0.0 << "99999" << "99999" << 99999.0;
    QTest::newRow("bornes égales") << 0.0 << 0.0 << "-5" << "-5" << -5.0;
    // An empty box shows nothing after leaving, but value() reads the minimum, 3.
    QTest::newRow("vide") << 3.0 << 10.0 << "" << "" << 3.0;
}

void TestWidgets::numberBounds() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, typed);
    QFETCH(QString, afterLeaving);
    QFETCH(double, value);
    Window win;
    auto* n = win.add(new TIntEditor);
    auto* other = win.add(new QLineEdit);
    n->setMinValue(min);
    n->setMaxValue(max);
    QVERIFY(win.show());
    QVERIFY(focusOn(n));
    n->selectAll();
    QTest::keyClicks(n, typed);
    QCOMPARE(n->value(), value);
    QVERIFY(focusOn(other));
    QCOMPARE(n->text(), afterLeaving);
}

void TestWidgets::numberKeysPasteCut() {
    Window win;
    auto* n = win.add(new TIntEditor);
    QSignalSpy changed(n, &TIntEditor::changed);
    QVERIFY(win.show());
    QVERIFY(focusOn(n));
    // Letters are refused while digits, the minus sign and the comma are kept; changed fires at
    // least once for each of the four characters kept.
    QTest::keyClicks(n, "1a2b-x,");
    QCOMPARE(n->text(), QString("12-,"));
    QVERIFY(changed.count() >= 4);
    n->setValue(10);
    n->setIncrement(5);
    n->setMaxValue(20);
    // With an increment of 5 and a maximum of 20, Up gives 10 → 15 → 20 and then stays at 20; Down
    // goes back to 15.
    QTest::keyClick(n, Qt::Key_Up);
    QCOMPARE(n->text(), QString("15"));
    QTest::keyClick(n, Qt::Key_Up);
    QTest::keyClick(n, Qt::Key_Up);
    QCOMPARE(n->text(), QString("20"));
    QTest::keyClick(n, Qt::Key_Down);
    QCOMPARE(n->text(), QString("15"));
    // Zero shows as "0", or as an empty box without DisplayZero.
    n->setValue(0);
    QCOMPARE(n->text(), QString("0"));
    n->setDisplayZero(false);
    QCOMPARE(n->text(), QString());
    n->setValue(0);
    QCOMPARE(n->text(), QString());
    // Paste takes only an integer.
    for (auto [clip, result] : std::initializer_list<std::pair<const char*, const char*>>{
             {"123", "123"}, {"12a", ""}, {"1.5", ""}, {" -7 ", " -7 "}}) {
        n->clear();
        QApplication::clipboard()->setText(clip);
        QTest::keyClick(n, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(n->text(), QString(result));
    }
    // Read-only: the arrows only beep, cut takes nothing away, typing is refused.
    n->setText("44");
    n->setReadOnly(true);
    QApplication::clipboard()->setText("avant");
    n->selectAll();
    // The selected "44" is neither removed nor copied by Ctrl+X: the clipboard still holds
    // "avant".
    QTest::keyClick(n, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(n, Qt::Key_Up);
    QTest::keyClicks(n, "9");
    QCOMPARE(n->text(), QString("44"));
    QCOMPARE(QApplication::clipboard()->text(), QString("avant"));
}

// ---------------------------------------------------------------- rich-text notes

namespace {

struct Notes {
    std::unique_ptr<Query> q;
    Notes(fb::Connection* c, const std::string& where) {
        // Reads the clients chosen by `where`, in CODE order, with their INFOS notes.
        q = std::make_unique<Query>(c, "SELECT CODE, RSOUNOM, INFOS FROM CLIENTS WHERE " + where + " ORDER BY CODE");
        q->open();
    }
    // A notes memo on INFOS, in the window.
    TzeRich* memo(Window& win) const {
        auto* m = win.add(new TzeRich);
        m->setDataSource(q.get());
        m->setDataField("INFOS");
        return m;
    }
};

// Finds a button of the shared bar by its hint; returns nullptr when no bar exists yet.
QToolButton* barButton(const QString& hint) {
    TRichControl* bar = TRichControl::existing();
    return bar ? bar->button(hint) : nullptr;
}

// Selects the first occurrence of `word`, which must be in the memo's plain text.
void selectWord(QTextEdit* m, const QString& word) {
    const int at = m->toPlainText().indexOf(word);
    QTextCursor c = m->textCursor();
    c.setPosition(at);
    c.setPosition(at + int(word.size()), QTextCursor::KeepAnchor);
    m->setTextCursor(c);
}

}  // namespace

void TestWidgets::richReadsStoredValues() {
    conn_->execute(
        "UPDATE CLIENTS SET INFOS = '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Livrer le matin\\par Quai 4}' WHERE CODE = 5");
    conn_->execute("UPDATE CLIENTS SET INFOS = 'Texte <b>brut</b>' WHERE CODE = 6");
    Notes n(conn_.get(), "CODE IN (5, 6, 7)");
    Window win;
    auto* m = n.memo(win);
    // The RTF is read as rich text, its \par becoming a line break.
    QCOMPARE(m->toPlainText(), QString("Livrer le matin\nQuai 4"));
    n.q->next();
    // The tags in a plain note are shown literally, not read as HTML.
    QCOMPARE(m->toPlainText(), QString("Texte <b>brut</b>"));
    n.q->next();
    QCOMPARE(m->toPlainText(), QString());
    // A note written by the memo is stored as its rich text and read back as such.
    n.q->first();
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    m->moveCursor(QTextCursor::End);
    // Typing puts the record in Edit; once posted, the note is stored as the memo's HTML, which
    // IsEditorHtml recognises.
    QTest::keyClicks(m, " ok");
    QCOMPARE(n.q->state(), DataSetState::Edit);
    n.q->post();
    const std::string stored = conn_->queryValue("SELECT INFOS FROM CLIENTS WHERE CODE = 5").toText();
    QVERIFY(IsEditorHtml(stored));
    // Moving away and back makes the memo read the stored HTML again, the added words included.
    n.q->next();
    n.q->first();
    QCOMPARE(m->toPlainText(), QString("Livrer le matin\nQuai 4 ok"));
}

void TestWidgets::richBoldNeedsSelection() {
    conn_->execute("UPDATE CLIENTS SET INFOS = 'Colis fragile' WHERE CODE = 5");
    Notes n(conn_.get(), "CODE = 5");
    Window win;
    auto* m = n.memo(win);
    m->setTitle("Informations complémentaires");
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    // The bar exists and shows as soon as a memo has the focus, the memo's title in its header.
    TRichControl* bar = TRichControl::existing();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->height(), TRichControl::BarHeight);
    QCOMPARE(bar->header()->text(), QString("Informations complémentaires"));
    QCOMPARE(bar->Editor(), m);
    // The save and cancel buttons stay hidden unless the memo asks for them.
    QVERIFY(bar->saveButton()->isHidden());
    QVERIFY(bar->cancelButton()->isHidden());
    for (const char* hint : {"Gras", "Italique", "Souligné", "Puces", "Aligner le texte à gauche", "Centrer",
                             "Aligner le texte à droite", "Couleur de la police", "Couper", "Copier", "Coller",
                             "Annuler les modifications récentes", "Effacer toute mise en forme",
                             "Effacer tout le texte", "Annuler toutes les modifications"})
        QVERIFY2(bar->button(QString::fromUtf8(hint)), hint);
    QCOMPARE(bar->cancelButton()->objectName(), QString("CancelBtn"));
    QCOMPARE(bar->saveButton()->objectName(), QString("Enregistrer"));
    QCOMPARE(bar->fontName()->objectName(), QString("FontName"));
    QCOMPARE(bar->fontSize()->objectName(), QString("FontSize"));
    QStringList menu;
    for (QAction* a : bar->colorMenu()->actions())
        if (!a->isSeparator()) menu << a->text();
    QVERIFY(menu.contains("Automatique"));
    QVERIFY(menu.contains("&Autres couleurs ..."));

    const QString before = m->toHtml();
    // With no selection, Bold changes nothing: the HTML is the same, the record stays in Browse
    // and the button stays unchecked.
    m->moveCursor(QTextCursor::Start);
    barButton("Gras")->click();
    QCOMPARE(m->toHtml(), before);
    QCOMPARE(n.q->state(), DataSetState::Browse);
    QVERIFY(!barButton("Gras")->isChecked());

    selectWord(m, "fragile");
    // On a selection, Bold formats it, keeps it selected, puts the record in Edit and puts the
    // memo's HTML into the field.
    barButton("Gras")->click();
    QCOMPARE(n.q->state(), DataSetState::Edit);
    QVERIFY(barButton("Gras")->isChecked());
    QCOMPARE(m->textCursor().selectedText(), QString("fragile"));  // the selection is kept
    QVERIFY(m->currentCharFormat().fontWeight() > QFont::Normal);
    QVERIFY(IsEditorHtml(n.q->fieldByName("INFOS").asString()));
    barButton("Gras")->click();
    QVERIFY(!barButton("Gras")->isChecked());
    QVERIFY(m->currentCharFormat().fontWeight() <= QFont::Normal);
    // Centring checks its button and unchecks the left alignment button.
    barButton("Centrer")->click();
    QVERIFY(barButton("Centrer")->isChecked());
    QVERIFY(!barButton("Aligner le texte à gauche")->isChecked());
    QVERIFY(m->alignment() & Qt::AlignHCenter);

    // A read-only memo is not formatted; no title shows the application title.
    n.q->cancel();
    m->setReadOnly(true);
    m->setTitle(QString());
    // The focus goes away and comes back so that the bar picks up the memo's new read-only state
    // and empty title.
    QVERIFY(focusOn(win.add(new QLineEdit)));
    QVERIFY(focusOn(m));
    QCOMPARE(bar->header()->text(), AppTitle());
    selectWord(m, "fragile");
    // On a read-only memo, Italic neither formats the selection nor puts the record in Edit.
    barButton("Italique")->click();
    QCOMPARE(n.q->state(), DataSetState::Browse);
    QVERIFY(!m->currentCharFormat().fontItalic());
}

void TestWidgets::richClearFormattingKeepsWords() {
    conn_->execute("UPDATE CLIENTS SET INFOS = 'x' WHERE CODE = 5");
    Notes n(conn_.get(), "CODE = 5");
    Window win;
    auto* m = n.memo(win);
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    n.q->edit();
    // During Edit the memo follows the field: bold, red, a two-item list and italic.
    n.q->fieldByName("INFOS").setValue(Value(std::string(
        "<!DOCTYPE HTML><html><body><p><b>Rouge</b> <span style=\"color:#ff0000;\">vif</span></p>"
        "<ul><li>un</li><li><i>deux</i></li></ul></body></html>")));
    QCOMPARE(m->toPlainText(), QString("Rouge vif\nun\ndeux"));
    // The second block, "un", is an item of a list.
    QVERIFY(m->document()->begin().next().textList());
    QVERIFY(m->toHtml().contains("font-weight:700"));
    QVERIFY(m->toHtml().contains("color:#ff0000"));
    QVERIFY(m->toHtml().contains("font-style:italic"));
    // Clearing the formatting keeps the words and line breaks but stores the field as plain text,
    // with no weight, colour, italic or list left.
    barButton("Effacer toute mise en forme")->click();
    QCOMPARE(n.q->fieldByName("INFOS").asString(), std::string("Rouge vif\nun\ndeux"));
    QCOMPARE(m->toPlainText(), QString("Rouge vif\nun\ndeux"));
    const QString html = m->toHtml();
    QVERIFY(!html.contains("font-weight:700"));
    QVERIFY(!html.contains("color:#ff0000"));
    QVERIFY(!html.contains("font-style:italic"));
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) QVERIFY(!b.textList());
    n.q->post();
    // After post() the database holds the same plain text.
    QCOMPARE(conn_->queryValue("SELECT INFOS FROM CLIENTS WHERE CODE = 5").toText(), std::string("Rouge vif\nun\ndeux"));

    // Bullets go on and off again.
    m->moveCursor(QTextCursor::Start);
    // Bullets are turned on and then off again for the block that holds the caret.
    barButton("Puces")->click();
    QVERIFY(m->textCursor().currentList());
    QVERIFY(barButton("Puces")->isChecked());
    barButton("Puces")->click();
    QVERIFY(!m->textCursor().currentList());
}

void TestWidgets::richClearAll() {
    conn_->execute("UPDATE CLIENTS SET INFOS = 'A effacer' WHERE CODE = 5");
    Notes n(conn_.get(), "CODE = 5");
    Window win;
    auto* m = n.memo(win);
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    // Clearing all the text puts the record in Edit with an empty string in the field.
    barButton("Effacer tout le texte")->click();
    QCOMPARE(m->toPlainText(), QString());
    QCOMPARE(n.q->state(), DataSetState::Edit);
    QCOMPARE(n.q->fieldByName("INFOS").asString(), std::string());
    // Undo is the memo's own.
    n.q->cancel();
    // cancel() brings back the stored text.
    QCOMPARE(m->toPlainText(), QString("A effacer"));
    m->moveCursor(QTextCursor::End);
    QTest::keyClicks(m, "!");
    QCOMPARE(m->toPlainText(), QString("A effacer!"));
    // The bar's undo button takes back the memo's own last edit, the typed "!".
    barButton("Annuler les modifications récentes")->click();
    QCOMPARE(m->toPlainText(), QString("A effacer"));
}

void TestWidgets::richBarStaysForItselfClosesForOthers() {
    Notes n(conn_.get(), "CODE = 5");
    Window win;
    auto* m = n.memo(win);
    auto* other = win.add(new QLineEdit);
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    TRichControl* bar = TRichControl::existing();
    QVERIFY(bar->isVisible());
    // The bar sits 25 pixels below the top-left corner of the memo.
    QCOMPARE(bar->pos(), m->mapToGlobal(QPoint(0, 25)));
    // A click on a bar button keeps both the bar and the memo's focus.
    QTest::mouseClick(barButton("Centrer"), Qt::LeftButton);
    QVERIFY(bar->isVisible());
    QVERIFY(m->hasFocus());
    // The bar's own fields may take the focus without closing it.
    bar->fontSize()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QVERIFY(bar->isVisible());
    QVERIFY(focusOn(m));
    QVERIFY(focusOn(other));
    QVERIFY(!bar->isVisible());
    // The same bar serves the memo again.
    QVERIFY(focusOn(m));
    // The same bar object is shown again instead of a new one.
    QCOMPARE(TRichControl::existing(), bar);
    QVERIFY(bar->isVisible());

    // Placed at the right edge of the desktop, the bar moves left to stay on it.
    bar->closeBar();
    const QRect desk = m->screen()->virtualGeometry();
    // Puts the window 100 pixels from the right edge of the virtual desktop; the short wait lets
    // the move take effect before the focus goes away and comes back.
    win.w.move(desk.right() - 100, win.w.y());
    QTest::qWait(20);
    QVERIFY(focusOn(other));
    QVERIFY(focusOn(m));
    QVERIFY(bar->isVisible());
    // Moved left, the bar ends exactly on the right edge of the desktop.
    QCOMPARE(bar->geometry().right(), desk.right());
}

void TestWidgets::richWithoutRecord() {
    // No client has this code here, so the memo has no record, as recordCount shows below.
    Notes n(conn_.get(), "CODE = -1");
    Window win;
    auto* m = n.memo(win);
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    QVERIFY(!m->hasRecord());
    // Without a record, typing is refused and setPlainText only shows text.
    QTest::keyClicks(m, "abc");
    QCOMPARE(m->toPlainText(), QString());
    m->setPlainText("affiché");
    m->selectAll();
    QApplication::clipboard()->setText("avant");
    // Copying by the bar or by Ctrl+C leaves the clipboard as it was, and undoing by either leaves
    // the text.
    barButton("Copier")->click();
    QTest::keyClick(m, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("avant"));
    barButton("Annuler les modifications récentes")->click();
    QTest::keyClick(m, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m->toPlainText(), QString("affiché"));
    // Bold does nothing either: no record appears and the query stays in Browse.
    barButton("Gras")->click();
    QCOMPARE(n.q->recordCount(), 0);
    QCOMPARE(n.q->state(), DataSetState::Browse);

    // While a record is being inserted the memo works.
    n.q->insert();
    n.q->fieldByName("CODE").setValue(Value(50));
    m->moveCursor(QTextCursor::End);
    QTest::keyClicks(m, "Nouveau client");
    m->selectAll();
    barButton("Copier")->click();
    QCOMPARE(QApplication::clipboard()->text(), QString("Nouveau client"));
    n.q->cancel();
}

void TestWidgets::richSaveAndCancel() {
    conn_->execute("UPDATE CLIENTS SET INFOS = 'Avant' WHERE CODE = 5");
    Notes n(conn_.get(), "CODE = 5");
    Window win;
    auto* m = n.memo(win);
    // The save and cancel buttons are shown only when the memo asks for them.
    m->setShowSave(true);
    m->setShowCancel(true);
    QSignalSpy saved(m, &TzeRich::OnSave);
    QSignalSpy cancelled(m, &TzeRich::OnCancel);
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    TRichControl* bar = TRichControl::existing();
    QVERIFY(!bar->saveButton()->isHidden());
    QVERIFY(!bar->cancelButton()->isHidden());
    QCOMPARE(bar->cancelButton()->toolTip(), QString("Annuler toutes les modifications"));
    m->moveCursor(QTextCursor::End);
    QTest::keyClicks(m, " puis");
    QCOMPARE(n.q->state(), DataSetState::Edit);
    // Save posts the record, back in Browse, emits OnSave once and keeps the bar open.
    bar->saveButton()->click();
    QCOMPARE(n.q->state(), DataSetState::Browse);
    QCOMPARE(saved.count(), 1);
    QVERIFY(bar->isVisible());  // the memo is still editable
    // refresh() reads the record back from the database, which holds the saved words.
    n.q->refresh();
    QCOMPARE(m->toPlainText(), QString("Avant puis"));

    QTest::keyClicks(m, " encore");
    // Cancel emits OnCancel and cancels the record, bringing back the text as saved.
    bar->cancelButton()->click();
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(n.q->state(), DataSetState::Browse);
    QCOMPARE(m->toPlainText(), QString("Avant puis"));

    // A handler that makes the memo read-only hides the bar.
    connect(m, &TzeRich::OnSave, m, [m] { m->setReadOnly(true); });
    bar->saveButton()->click();
    QCOMPARE(saved.count(), 2);
    QVERIFY(!bar->isVisible());
}

void TestWidgets::richOpacity() {
    Notes n(conn_.get(), "CODE = 5");
    Window win;
    auto* m = n.memo(win);
    QVERIFY(win.show());
    QVERIFY(focusOn(m));
    TRichControl* bar = TRichControl::existing();
    // The bar rests at its lowest opacity and rises to its highest while the mouse is over it.
    QCOMPARE(bar->opacity(), TRichControl::MinOpacity);
    const QPointF p(5, 5);
    QEnterEvent enter(p, p, bar->mapToGlobal(p));
    QApplication::sendEvent(bar, &enter);
    // QTRY_COMPARE retries until a timeout, so the opacity may take time to reach its target.
    QTRY_COMPARE(bar->opacity(), TRichControl::MaxOpacity);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    QTRY_COMPARE(bar->opacity(), TRichControl::MinOpacity);
}

// The first change the user makes to a browsing record puts it in edit without losing the
// change itself: the typed character, the ticked box, the chosen item, the picked date.
void TestWidgets::fieldLinksKeepTheFirstChange() {
    MemTable t;
    t.name = "T";
    t.addField("N", FieldType::Integer);
    t.addField("F", FieldType::SmallInt);
    t.addField("K", FieldType::Integer);
    t.addField("D", FieldType::Date);
    // A decimal field with four places, shown with the display format ",0.00".
    Field& money = t.addField("M", FieldType::Decimal, 18, 4);
    money.displayFormat = ",0.00";
    t.open();
    // The single row: N 1, F 0, K 10, D a date, M null.
    t.appendRow({Value(1), Value(0), Value(10), Value(Date::fromYmd(2026, 1, 5)), Value()});
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* n = new QLineEdit(&w);
    auto* f = new QCheckBox("F", &w);
    auto* k = new QComboBox(&w);
    k->addItems({"dix", "vingt"});
    auto* d = new QDateEdit(&w);
    auto* m = new QLineEdit(&w);
    for (QWidget* x : std::initializer_list<QWidget*>{n, f, k, d, m}) l->addWidget(x);
    FieldLinks links(&w);
    links.bind(n, t, "N");
    links.bind(f, t, "F");
    // The combo's items map to these values by index: "dix" to 10, "vingt" to 20.
    links.bind(k, t, "K", {Value(10), Value(20)});
    links.bind(d, t, "D");
    links.bind(m, t, "M");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(n->text(), QString("1"));
    n->selectAll();
    // The first key both puts the table in Edit and stays in the box; flush() writes the typed 9
    // into N.
    QTest::keyClicks(n, "9");
    QCOMPARE(n->text(), QString("9"));
    QCOMPARE(int(t.state()), int(DataSetState::Edit));
    links.flush();
    QCOMPARE(t["N"].toInt(), 9);
    t.post();
    // The click that starts the edit is kept: F becomes 1 and the box stays ticked.
    f->click();
    QCOMPARE(t["F"].toInt(), 1);
    QVERIFY(f->isChecked());
    t.post();
    k->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so the
    // test emits it; index 1 stores 20.
    emit k->activated(1);
    QCOMPARE(t["K"].toInt(), 20);
    QCOMPARE(k->currentIndex(), 1);
    t.post();
    d->setDate(QDate(2026, 2, 7));
    QCOMPARE(t["D"].toDate()->toIso(), std::string("2026-02-07"));
    QCOMPARE(d->date(), QDate(2026, 2, 7));
    t.post();
    // A number typed takes the field's form once accepted, the focus leaving by Tab as by Enter.
    for (int key : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
        m->setFocus();
        m->selectAll();
        // The number is typed with a comma; M then holds 15000.5 with four places.
        QTest::keyClicks(m, "15000,5");
        QTest::keyClick(m, Qt::Key(key));
        QCOMPARE(t["M"].toDecimal().toString(), std::string("15000.5000"));
        // Only the end of the text is checked, since the display format rewrites it with grouping
        // and two places, ending in "000,50".
        QVERIFY2(m->text() != "15000,5" && m->text().endsWith("000,50"), qPrintable(m->text()));
        t.post();
    }
}

// QTEST_MAIN creates the QApplication and runs every private slot in turn, each between init() and
// cleanup().
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
