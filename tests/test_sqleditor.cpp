// The query and view editor on a real folder: table and view names for highlighting and
// completion, opening and saving files in their own form, refusing files it cannot read,
// the question on closing, the search; the input dialog; the window side of a refused
// criteria search.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscilexersql.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "data/ui.h"
#include "sqltools/criteria.h"
#include "sqltools/queriesxi.h"
#include "sqltools/sqleditor.h"
#include "testdb.h"

using namespace nav;

namespace {

// Records the messages and answers the questions in turn.
class RecordingUi : public Ui {
public:
    // Every message text passed to messageBox, in order; tests clear it between steps and compare
    // it whole.
    std::vector<std::string> messages;
    // Replies handed out front first, one per messageBox call; once empty, messageBox falls back
    // to its default.
    std::deque<int> answers;
    // Records the message, then returns the next queued answer; with none queued, a box offering
    // mbOK gets mrOk and any other gets mrCancel.
    int messageBox(const std::string& message, MsgType, unsigned buttons) override {
        messages.push_back(message);
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons & mbOK ? mrOk : mrCancel;
    }
};

// Reads the whole file in binary, so CR LF pairs and single Windows-1252 bytes come back exactly
// as stored; a file that cannot be opened yields an empty string.
std::string readBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary mode, so no line-end translation happens; an existing file is truncated, and passing ""
// leaves an empty file.
void writeBytes(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

// Puts the cursor after the last character of the last line, then sends key events, so the editor
// sees typing rather than a programmatic setText.
void typeAtEnd(QsciScintilla* e, const QString& text) {
    e->setCursorPosition(e->lines() - 1, e->text(e->lines() - 1).size());
    // One key event per character, with the character as the event's text (accents too).
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, e->viewport(), Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, e->viewport(), Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

}  // namespace

// Each private slot is a test case run in declaration order; all of them share the folder and
// connection made in initTestCase.
class TestSqlEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tablesAndViewsForHighlightingAndCompletion();
    void openAndSaveKeepTheFileForm();
    void refusesFilesItCannotRead();
    void saveFailureLosesNothing();
    void closingAsksAboutChanges();
    void search();
    void numberAndTextDialogs();
    void refusedCriteriaSearchGoesToTheClipboard();

private:
    // Declared before conn_, so the connection is destroyed first and the folder it uses outlives
    // it.
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
};

// Runs once before the first test case; every editor built below uses conn_.
void TestSqlEditor::initTestCase() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
}

// The database supplies the table names, and LoadViews adds view names from files; completion and
// highlighting are both checked against the combined list.
void TestSqlEditor::tablesAndViewsForHighlightingAndCompletion() {
    QTemporaryDir reports, vues;
    // Only the first two files should count as views, because the extension is matched without
    // regard to case; the .sql and .txt files must be ignored.
    for (const char* n : {"SOLDES.View", "Ventes.VIEW", "Journal.sql", "Lisez-moi.txt"}) writeBytes(reports.filePath(n), "");
    // A folder whose name ends in .View must not be taken for a view.
    std::filesystem::create_directory(reports.filePath("Anciens.View").toStdString());
    writeBytes(vues.filePath("SOLDESCLIENTS.View"), "");
    writeBytes(vues.filePath("soldes.view"), "");  // already known from the report folder

    RecordingUi ui;
    TFEditors ed(conn_.get(), ui);
    QCOMPARE(ed.windowTitle(), QString("Editeur de requêtes et de vues"));
    const QStringList tables = ed.tableNames();
    QVERIFY(tables.contains("CLIENTS"));
    QVERIFY(tables.contains("FACTURE") || tables.contains("BED"));
    // System tables are left out of the list.
    QVERIFY(!tables.contains("RDB$RELATIONS"));
    // Names arrive without padding, so "CLIENTS" compares equal as it stands.
    for (const QString& t : tables) QCOMPARE(t, t.trimmed());

    ed.LoadViews(reports.path());
    ed.LoadViews(vues.path());
    // Three names are added: SOLDES, Ventes and SOLDESCLIENTS; soldes.view, Anciens, Journal and
    // Lisez-moi add none.
    QCOMPARE(ed.tableNames().size(), tables.size() + 3);
    // Matching ignores case, and each name is returned in the case it was first stored with, e.g.
    // "sol" gives SOLDES and SOLDESCLIENTS.
    QCOMPARE(ed.completions("sol"), (QStringList{"SOLDES", "SOLDESCLIENTS"}));
    QCOMPARE(ed.completions("Ven"), QStringList{"Ventes"});
    QVERIFY(ed.completions("CLIENT").contains("CLIENTS"));
    QVERIFY(ed.completions("Journal").isEmpty());
    QVERIFY(ed.completions("Anciens").isEmpty());

    // Completion in the editor itself.
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    QsciScintilla* e = ed.editor();
    e->setText("SELECT * FROM soldesc");
    e->setCursorPosition(0, e->text().size());
    // With "soldesc" before the cursor, the list opens; SCI_AUTOCCOMPLETE then takes the selected
    // entry and replaces the typed word with its stored spelling.
    e->autoCompleteFromAPIs();
    QVERIFY(e->isListActive());
    e->SendScintilla(QsciScintillaBase::SCI_AUTOCCOMPLETE);
    QCOMPARE(e->text(), QString("SELECT * FROM SOLDESCLIENTS"));

    // Tables and views are highlighted as tables, keywords as keywords.
    e->setText("select * from clients join Ventes on 1=1");
    // Styles the whole document at once (0 to -1), so SCI_GETSTYLEAT is valid without waiting for
    // a repaint.
    e->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1l);
    auto styleAt = [&](int pos) { return int(e->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, ulong(pos))); };
    QCOMPARE(styleAt(0), int(QsciLexerSQL::Keyword));
    // "select * from " is 14 characters, so position 14 is the lowercase "c" of clients, still
    // styled as a table.
    QCOMPARE(styleAt(14), int(QsciLexerSQL::KeywordSet5));  // clients
    // "clients join " ends at 26, so 27 is the start of the view name Ventes.
    QCOMPARE(styleAt(27), int(QsciLexerSQL::KeywordSet5));  // Ventes
    // Clearing the modified flag keeps close() from asking whether to save.
    ed.editor()->setModified(false);
    ed.close();
}

// A file is saved back in the encoding and line ends it was read with, and it switches to UTF-8
// only when a character cannot be encoded.
void TestSqlEditor::openAndSaveKeepTheFileForm() {
    QTemporaryDir dir;
    const QString file = dir.filePath("SOLDES.View");
    // Written by an older workstation: Windows-1252 and CR LF.
    writeBytes(file, "CREATE VIEW SOLDES#? AS\r\n/* r\xE9pertoire */\r\nSELECT * FROM CLIENTS\r\n");

    RecordingUi ui;
    TFEditors ed(conn_.get(), ui);
    QVERIFY(ed.LoadFile(file));
    QCOMPARE(ed.FileName(), file);
    // Windows-1252 byte E9 decodes to é, and each CR LF becomes a single LF in the editor.
    QCOMPARE(ed.editor()->text(), QString("CREATE VIEW SOLDES#? AS\n/* répertoire */\nSELECT * FROM CLIENTS\n"));
    // A freshly loaded file counts as unchanged, so both save controls start disabled.
    QVERIFY(!ed.canSave());
    QVERIFY(!ed.saveAction()->isEnabled());
    QVERIFY(!ed.saveButton()->isEnabled());

    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    // The é typed here must be written back as the single byte E9.
    typeAtEnd(ed.editor(), "WHERE FRCLT=1 -- é");
    QVERIFY(ed.canSave());
    QVERIFY(ed.saveAction()->isEnabled());
    QVERIFY(ed.saveButton()->isEnabled());

    // The menu command saves and stays.
    ed.saveAction()->trigger();
    // Every line keeps its CR LF; the typed text had no line end, so the file ends without one.
    QCOMPARE(readBytes(file),
             std::string("CREATE VIEW SOLDES#? AS\r\n/* r\xE9pertoire */\r\nSELECT * FROM CLIENTS\r\nWHERE FRCLT=1 -- \xE9"));
    // The menu command leaves the window open and resets the changed state.
    QVERIFY(ed.isVisible());
    QVERIFY(!ed.canSave());
    QVERIFY(!ed.saveAction()->isEnabled());

    // A character Windows-1252 lacks: the file becomes UTF-8 rather than lose it.
    typeAtEnd(ed.editor(), " \u2192");
    QVERIFY(ed.saveButton()->isEnabled());
    // Unlike the menu command, the button saves and then closes the dialog as Accepted.
    QTest::mouseClick(ed.saveButton(), Qt::LeftButton);
    QVERIFY(!ed.isVisible());
    QCOMPARE(ed.result(), int(QDialog::Accepted));
    // The whole file is rewritten in UTF-8, including the earlier é, while the CR LF line ends are
    // kept.
    QCOMPARE(readBytes(file), std::string("CREATE VIEW SOLDES#? AS\r\n/* répertoire */\r\nSELECT * FROM CLIENTS\r\n"
                                          "WHERE FRCLT=1 -- é \u2192"));
    // The encoding change happens without any message.
    QVERIFY(ui.messages.empty());

    // A UTF-8 file with LF line ends keeps them.
    const QString q = dir.filePath("Journal.sql");
    writeBytes(q, "SELECT * FROM FACTURE\nWHERE CLIENT=:CLIENT -- répertoire\n");
    TFEditors ed2(conn_.get(), ui);
    QVERIFY(ed2.LoadFile(q));
    // append changes the text without keystrokes, and save() reports success as true.
    ed2.editor()->append("ORDER BY NUMERO\n");
    QVERIFY(ed2.save());
    QCOMPARE(readBytes(q), std::string("SELECT * FROM FACTURE\nWHERE CLIENT=:CLIENT -- répertoire\nORDER BY NUMERO\n"));
    // A new empty file.
    const QString empty = dir.filePath("Nouvelle.sql");
    writeBytes(empty, "");
    // An empty file loads as empty text and counts as unchanged.
    QVERIFY(ed2.LoadFile(empty));
    QCOMPARE(ed2.editor()->text(), QString());
    QVERIFY(!ed2.canSave());
}

void TestSqlEditor::refusesFilesItCannotRead() {
    QTemporaryDir dir;
    const QString good = dir.filePath("Bon.sql");
    writeBytes(good, "SELECT 1 FROM RDB$DATABASE");
    const QString binary = dir.filePath("Image.sql");
    // The explicit length of 16 keeps the embedded NUL bytes, which would otherwise end the
    // literal early.
    writeBytes(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));

    RecordingUi ui;
    TFEditors ed(conn_.get(), ui);
    QVERIFY(ed.LoadFile(good));
    // Three cases, each with its exact message: a missing file, a folder, and a file with binary
    // content.
    const struct {
        QString path;
        std::string message;
    } bad[] = {
        {dir.filePath("Absent.sql"), "Impossible de lire le fichier \"" + dir.filePath("Absent.sql").toStdString() + "\"."},
        {dir.path(), "Impossible de lire le fichier \"" + dir.path().toStdString() + "\"."},
        {binary, "Le fichier \"" + binary.toStdString() + "\" n'est pas un fichier texte."},
    };
    for (const auto& b : bad) {
        ui.messages.clear();
        // A refused load returns false and shows exactly one message, leaving the previously
        // loaded name and text in place.
        QVERIFY(!ed.LoadFile(b.path));
        QCOMPARE(ui.messages, std::vector<std::string>{b.message});
        QCOMPARE(ed.FileName(), good);
        QCOMPARE(ed.editor()->text(), QString("SELECT 1 FROM RDB$DATABASE"));
    }
}

void TestSqlEditor::saveFailureLosesNothing() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Bon.sql");
    writeBytes(file, "SELECT 1 FROM RDB$DATABASE");
    RecordingUi ui;
    TFEditors ed(conn_.get(), ui);
    QVERIFY(ed.LoadFile(file));
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    typeAtEnd(ed.editor(), " -- x");
    // The folder "absent" does not exist, so writing to this path fails.
    const QString unreachable = dir.filePath("absent/Bon.sql");
    // Changes only the save target; the text is not reloaded.
    ed.setFileName(unreachable);
    QTest::mouseClick(ed.saveButton(), Qt::LeftButton);
    QCOMPARE(ui.messages, std::vector<std::string>{"Impossible d'enregistrer le fichier \"" + unreachable.toStdString() + "\"."});
    // After the failed save the window stays open, the text stays marked as changed, and the
    // original file keeps its old bytes.
    QVERIFY(ed.isVisible());
    QVERIFY(ed.canSave());
    QCOMPARE(ed.editor()->text(), QString("SELECT 1 FROM RDB$DATABASE -- x"));
    QCOMPARE(readBytes(file), std::string("SELECT 1 FROM RDB$DATABASE"));

    // Closing: "Oui" tries to save, fails, and the window stays.
    ui.messages.clear();
    // Two messages are expected, the question and then the save error, and the failed save keeps
    // the window open.
    ui.answers = {mrYes};
    ed.close();
    QVERIFY(ed.isVisible());
    QCOMPARE(ui.messages.size(), size_t(2));
    ed.setFileName(file);
    // With the path restored, "No" closes without saving.
    ui.answers = {mrNo};
    ed.close();
    QVERIFY(!ed.isVisible());
}

void TestSqlEditor::closingAsksAboutChanges() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Bon.sql");
    writeBytes(file, "SELECT 1");
    const std::string question = "Le script à changé, désirez-vous l'enregistrer ?";

    RecordingUi ui;
    TFEditors ed(conn_.get(), ui);
    QVERIFY(ed.LoadFile(file));
    // Unchanged: no question.
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    // With unchanged text, reject() closes straight away without asking.
    ed.reject();
    QVERIFY(!ed.isVisible());
    QVERIFY(ui.messages.empty());

    ed.show();
    typeAtEnd(ed.editor(), " FROM RDB$DATABASE");
    // "Cancel" keeps the window open; the question was asked exactly once.
    ui.answers = {mrCancel};
    ed.reject();  // Esc or "Quitter"
    QVERIFY(ed.isVisible());
    QCOMPARE(ui.messages, std::vector<std::string>{question});

    ui.answers = {mrNo};
    // Escape goes through the same question as reject(); "No" closes and leaves the file as it was
    // on disk.
    QTest::keyClick(&ed, Qt::Key_Escape);
    QVERIFY(!ed.isVisible());
    QCOMPARE(readBytes(file), std::string("SELECT 1"));

    TFEditors ed2(conn_.get(), ui);
    QVERIFY(ed2.LoadFile(file));
    ed2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed2));
    typeAtEnd(ed2.editor(), " FROM RDB$DATABASE");
    ui.messages.clear();
    // "Yes" saves and then closes; the typed text is appended without a line end.
    ui.answers = {mrYes};
    ed2.close();
    QVERIFY(!ed2.isVisible());
    QCOMPARE(ui.messages, std::vector<std::string>{question});
    QCOMPARE(readBytes(file), std::string("SELECT 1 FROM RDB$DATABASE"));
}

void TestSqlEditor::search() {
    RecordingUi ui;
    TFEditors ed(conn_.get(), ui);
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    QsciScintilla* e = ed.editor();
    e->setText("SELECT NOM FROM CLIENTS\nWHERE nom = 'x'\nORDER BY Nom");
    e->setCursorPosition(2, 5);  // a first search starts at the beginning all the same

    // F3 before any search opens the find dialog.
    QTest::keyClick(e, Qt::Key_F3);
    // findDialog() is checked first because it can return null.
    QVERIFY(ed.findDialog() && ed.findDialog()->isVisible());
    auto* box = ed.findDialog()->findChild<QLineEdit*>();
    box->setText("nom");
    // The button is found by its label "Suivant".
    QPushButton* next = nullptr;
    for (auto* b : ed.findDialog()->findChildren<QPushButton*>())
        if (b->text() == "Suivant") next = b;
    QVERIFY(next);
    QTest::mouseClick(next, Qt::LeftButton);

    // Returns the start line and index followed by the end line and index.
    auto selection = [&] {
        int l1, i1, l2, i2;
        e->getSelection(&l1, &i1, &l2, &i2);
        return QList<int>{l1, i1, l2, i2};
    };
    QCOMPARE(selection(), (QList<int>{0, 7, 0, 10}));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(selection(), (QList<int>{1, 6, 1, 9}));
    QTest::keyClick(e, Qt::Key_F3);
    QCOMPARE(selection(), (QList<int>{2, 9, 2, 12}));
    QVERIFY(ui.messages.empty());
    // There is no wrap-around: past the last match, F3 shows the "plus d'occurences" message and
    // hides the dialog.
    QTest::keyClick(e, Qt::Key_F3);
    QCOMPARE(ui.messages, std::vector<std::string>{"Il n'y a plus d'occurences de \"nom\" dans l'éditeur."});
    QVERIFY(!ed.findDialog()->isVisible());

    ui.messages.clear();
    // A new term is searched from the start, so "CLIENTS" is found at 16, just after "SELECT NOM
    // FROM ".
    ed.find("CLIENTS");
    QCOMPARE(selection(), (QList<int>{0, 16, 0, 23}));
    ed.showFindDialog();
    // A term with no match at all gets a different message from the one shown when matches run
    // out.
    ed.find("zzz");
    QCOMPARE(ui.messages, std::vector<std::string>{"Recherche terminée sans trouver \"zzz\" dans l'éditeur."});
    QVERIFY(!ed.findDialog()->isVisible());
    // Clears the flag that setText set before the editor goes out of scope.
    e->setModified(false);
}

void TestSqlEditor::numberAndTextDialogs() {
    RecordingUi ui;
    {
        TxiQuery d(ui, TxiQuery::Form::Number);
        d.setHeader("Remise");
        d.setPrompt("Taux de remise :");
        // Decimal(125, 1) means 12.5, and the field shows it with a comma as the decimal
        // separator.
        d.setNumber(Decimal(125, 1));
        QCOMPARE(d.width(), 230);
        QCOMPARE(d.lineEdit()->text(), QString("12,5"));
        QVERIFY(d.okButton()->isDefault());
        // A space is accepted between digit groups, so "1 234,75" is read as Decimal(123475, 2),
        // that is 1234.75.
        d.lineEdit()->setText("1 234,75");
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.number(), Decimal(123475, 2));
    }
    {
        // Bad input is refused and the dialog stays; whole numbers only when decimals are off.
        TxiQuery d(ui, TxiQuery::Form::Number);
        // With decimals off, 7.5 is shown rounded to "8".
        d.setDecimals(false);
        d.setNumber(Decimal(75, 1));
        QCOMPARE(d.lineEdit()->text(), QString("8"));
        d.show();
        // Text that is not a number, a fraction entered while decimals are off, and a value too
        // large are each refused with one message, and the dialog stays open.
        for (const char* typed : {"douze", "2,5", "99999999999999999999"}) {
            ui.messages.clear();
            d.lineEdit()->setText(typed);
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
            QVERIFY(d.isVisible());
            QCOMPARE(ui.messages.size(), size_t(1));
        }
        QCOMPARE(ui.messages.back(), std::string("\"99999999999999999999\" n'est pas une valeur numérique valide."));
        d.lineEdit()->setText("2,5");
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        QCOMPARE(ui.messages.back(), std::string("Veuillez saisir un nombre entier."));
        // A negative whole number is accepted and closes the dialog.
        d.lineEdit()->setText("-12");
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.number(), Decimal(-12, 0));
    }
    {
        TxiQuery one(ui, TxiQuery::Form::Text);
        // The Text form has a single-line edit and no memo, while the Lines form is taller and has
        // a memo instead.
        QCOMPARE(one.width(), 415);
        QVERIFY(one.lineEdit() && !one.memo());
        QVERIFY(one.okButton()->isDefault());
        TxiQuery lines(ui, TxiQuery::Form::Lines);
        QCOMPARE(lines.width(), 415);
        QCOMPARE(lines.height(), 210);
        QVERIFY(lines.memo() && !lines.lineEdit());
    }
    // OK returns the typed value; "Annuler" leaves it unchanged.
    QString note = "avant";
    // AskText blocks in a modal loop, and this zero-delay timer runs inside that loop to fill in
    // the memo and press OK.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TxiQuery*>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->memo()->setPlainText("ligne 1\nligne 2");
        d->okButton()->click();
    });
    // Returns true and writes the memo text into note.
    QVERIFY(TxiQuery::AskText(ui, nullptr, "Note", "Observation :", note, true));
    QCOMPARE(note, QString("ligne 1\nligne 2"));
    Decimal rate(5, 0);
    // Cancel makes AskNumber return false, and rate keeps 5 even though "7" was typed.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TxiQuery*>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->lineEdit()->setText("7");
        d->cancelButton()->click();
    });
    QVERIFY(!TxiQuery::AskNumber(ui, nullptr, "Remise", "Taux :", rate, true));
    QCOMPARE(rate, Decimal(5, 0));
}

void TestSqlEditor::refusedCriteriaSearchGoesToTheClipboard() {
    RecordingUi ui;
    // The second hook receives the refused SQL and hands it to ShowRefusedQuery.
    const CriteriaHooks hooks{nullptr, [&](const std::string& sql, const std::string&) { ShowRefusedQuery(ui, sql); }};
    MemTable crit;
    crit.addField("NOM", FieldType::String, 100);
    crit.open();
    // A single criteria row whose value contains an apostrophe.
    crit.appendRow({Value("l'été")});
    TzeFDQuery q(conn_.get());
    // :NOM is filled in from the criteria row, and the nonexistent column makes the server refuse
    // the query.
    q.SqlTemplate = {"SELECT * FROM CLIENTS", "WHERE (RSOUNOM=:NOM) AND (NO_SUCH_COLUMN=1)"};
    // A refused run returns false and leaves the query closed.
    QVERIFY(!RunCriteriaQuery(crit, q, {}, true, hooks));
    QVERIFY(!q.active());
    // The template lines are joined with LF, and the value is written inline with its apostrophe
    // doubled.
    const QString sql = "SELECT * FROM CLIENTS\nWHERE (RSOUNOM='l''été') AND (NO_SUCH_COLUMN=1)";
    // The same SQL ends up both on the clipboard and as the only message.
    QCOMPARE(QGuiApplication::clipboard()->text(), sql);
    QCOMPARE(ui.messages, std::vector<std::string>{sql.toStdString()});
}

// Creates the application object the widgets need, then runs every test slot.
QTEST_MAIN(TestSqlEditor)
#include "test_sqleditor.moc"
