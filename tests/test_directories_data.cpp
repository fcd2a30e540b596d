// The directory frames on their own, on a real folder: numbering per port and across ports,
// typed numbers, refusals before anything is written, renumbering, the vouchers of a
// directory and of its client, deletion refused while documents point at a directory, the
// criteria of the list and the fiscal year, and the chooser's frame.
#include <QtTest>

#include "data/errors.h"
#include "directories/directories_data.h"
#include "directories/directoryclient_data.h"
#include "directoryfixture.h"
#include "testsession.h"

using namespace nav;
using namespace test::directories;

// Drives the directory datasets without widgets. The host records messages, errors and prompts,
// and answers questions from queues the slots fill in advance.
class TestDirectoriesData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numberingPerPort();
    void numberingAcrossPorts();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void renumberingKeepsTheScope();
    void vouchersOfTheDirectory();
    void attachingToADeletedDirectory();
    void deletionRefusedWhileDocumentsPoint_data();
    void deletionRefusedWhileDocumentsPoint();
    void criteriaAndFiscalYear();
    void chooser();

private:
    // Posts a new directory of client 101 and returns it as the list shows it.
    std::string post(TDirectoriesData& f, Value port, int exportFlag, int64_t typed);
    // Recreated by each init, so every slot starts on a newly prepared folder.
    std::unique_ptr<test::AdminSession> s_;
};

void TestDirectoriesData::init() {
    s_ = std::make_unique<test::AdminSession>();
    setUp(*s_);
}

void TestDirectoriesData::cleanup() { s_.reset(); }

// NewDirectory must come first because it puts the dataset into insert before the fields are set.
// The returned text is the list's "Number" field, for example "1/2026/ Exp" for an export
// directory.
std::string TestDirectoriesData::post(TDirectoriesData& f, Value port, int exportFlag, int64_t typed) {
    f.NewDirectory();
    f.Parent.fieldByName("CLIENT").setValue(Value(kClient));
    f.Parent.fieldByName("PORT").setValue(port);
    f.Parent.fieldByName("EXPORT").setValue(Value(exportFlag));
    // The typed number goes to PostParent itself, not into a field; 0 or less asks for the next
    // number.
    f.PostParent(typed);
    return f.Parent["Number"].toText();
}

void TestDirectoriesData::numberingPerPort() {
    TDirectoriesData f(s_->dm);
    f.open();
    // The frame takes its year from the working fiscal year.
    QCOMPARE(f.Exercice, 2026);
    QCOMPARE(f.Parent.recordCount(), 0);
    struct Step {
        Value port;
        int exportFlag;
        int64_t typed;
        const char* shown;
    };
    // Steps depend on earlier ones. Alger import already holds 1 and 2, so 10 is kept as typed, 0
    // gives 11, -4 gives 12, and a typed 2 is taken and moves to the first free number, 3.
    const Step steps[] = {
        {Value(kAlger), 0, 0, "1/2026"},       // first of its scope
        {Value(kAlger), 0, 0, "2/2026"},       // the next one
        {Value(kOran), 0, 0, "1/2026"},        // another port, another sequence
        {Value(kAlger), 1, 0, "1/2026/ Exp"},  // export has its own sequence, shown "/ Exp"
        {Value(kAlger), 0, 10, "10/2026"},     // a typed number is taken as it is
        {Value(kAlger), 0, 0, "11/2026"},      // 0 means the next
        {Value(kAlger), 0, -4, "12/2026"},     // so does a negative number
        {Value(kAlger), 0, 2, "3/2026"},       // a taken number moves on to the first free one
        {Value(), 0, 0, "1/2026"},             // without port
    };
    // Steps run in order because each expected number depends on the rows posted before it.
    for (const Step& s : steps) QCOMPARE(QString::fromStdString(post(f, s.port, s.exportFlag, s.typed)), QString(s.shown));
    // Moving a taken number to a free one raises no error.
    QVERIFY(s_->host.errors.empty());
    auto c = s_->folder.connect();
    // The database fills the scope and the number text.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE PORT = 301 AND UNIK = 301").toInt(), 7);
    QCOMPARE(c->queryValue("SELECT UNIK FROM REPERTOIRE WHERE PORT = 302").toInt(), int64_t(kOran));
    // The stored NUMBER text has no space before "Exp", unlike the list's "/ Exp".
    QCOMPARE(c->queryValue("SELECT NUMBER FROM REPERTOIRE WHERE EXPORT = 1").text(), std::string("1/2026/Exp"));
    QCOMPARE(c->queryValue("SELECT NUMBER FROM REPERTOIRE WHERE NUMERO = 12").text(), std::string("12/2026"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE CODE < 2").toInt(), 0);  // identities from NEXT_ID
    // The list shows the port's name and the client.
    QVERIFY(f.Parent.locate("NUMERO", Value(10)));
    // Lookup fields of the list resolve the port's name and the client's code and name.
    QCOMPARE(f.Parent["ePort"].toText(), std::string("Alger"));
    QCOMPARE(f.Parent["cTiers"].toText(), std::string("CLT1"));
    QCOMPARE(f.Parent["rsTiers"].toText(), std::string("Transit Atlas"));
}

void TestDirectoriesData::numberingAcrossPorts() {
    // The CONTNUE flag is set in the folder and the data module's Entreprise query is refreshed,
    // so the frame sees it when it opens.
    s_->folder.connect()->execute("UPDATE ENTREPRISE SET CONTNUE = 1");
    s_->dm.RefreshQuery(s_->dm.Entreprise);
    TDirectoriesData f(s_->dm);
    f.open();
    QVERIFY(f.continuous());
    // One import sequence runs across ports (1, 2, 3), while export still counts on its own and
    // starts at 1.
    QCOMPARE(QString::fromStdString(post(f, Value(kAlger), 0, 0)), QString("1/2026"));
    QCOMPARE(QString::fromStdString(post(f, Value(kOran), 0, 0)), QString("2/2026"));
    QCOMPARE(QString::fromStdString(post(f, Value(kAlger), 0, 0)), QString("3/2026"));
    QCOMPARE(QString::fromStdString(post(f, Value(kOran), 1, 0)), QString("1/2026/ Exp"));
    // NextNumero takes a year, a port and the export flag: 4 follows the three imports of that
    // year, and a year with no directories starts at 1.
    QCOMPARE(f.NextNumero(2026, Value(kOran), 0), int64_t(4));
    QCOMPARE(f.NextNumero(2025, Value(kOran), 0), int64_t(1));
    auto c = s_->folder.connect();
    // In continuous mode all four rows, export included, share one scope value whatever their
    // port.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE UNIK = 2147483647").toInt(), 4);
}

// Each row leaves exactly one required value missing or out of range: client 0 is left unset, year
// 0 becomes null, and an invalid QDate becomes a null date.
void TestDirectoriesData::refusedBeforeWriting_data() {
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("message");
    QTest::newRow("no client") << 0 << 2026 << QDate(2026, 5, 1) << "Le champ \"Client\" doit avoir une valeur.";
    QTest::newRow("no year") << kClient << 0 << QDate(2026, 5, 1) << "Le champ \"Exercice\" doit avoir une valeur.";
    QTest::newRow("year outside the folder")
        << kClient << 1999 << QDate(1999, 5, 1) << "L'exercice 1999 n'est pas un exercice de ce dossier (exercices 2025 à 2026).";
    QTest::newRow("date outside the year")
        << kClient << 2026 << QDate(2025, 12, 31) << "La date du répertoire doit appartenir à l'exercice 2026.";
    QTest::newRow("no date") << kClient << 2026 << QDate() << "Le champ \"Date\" doit avoir une valeur.";
}

void TestDirectoriesData::refusedBeforeWriting() {
    QFETCH(int, client);
    QFETCH(int, year);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    TDirectoriesData f(s_->dm);
    f.open();
    f.NewDirectory();
    if (client) f.Parent.fieldByName("CLIENT").setValue(Value(client));
    f.Parent.fieldByName("EXERCICE").setValue(year ? Value(year) : Value());
    // The QDate is turned into the library's Date by year, month and day.
    f.Parent.fieldByName("OPDATE").setValue(date.isValid() ? Value(Date::fromYmd(date.year(), date.month(), date.day())) : Value());
    f.Parent.fieldByName("PORT").setValue(Value(kAlger));
    try {
        // PostParent must throw DbMessage; if it returns, the row was written and the slot fails.
        f.PostParent(0);
        QFAIL("posted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    // The entry stays as typed, nothing reached the folder.
    QCOMPARE(int(f.Parent.state()), int(DataSetState::Insert));
    QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 0);
}

void TestDirectoriesData::renumberingKeepsTheScope() {
    TDirectoriesData f(s_->dm);
    f.open();
    post(f, Value(kAlger), 0, 0);
    post(f, Value(kAlger), 0, 0);
    // The second directory, number 2 at Alger, is the one renumbered below.
    const Value code = f.Parent["CODE"];
    // StartRenumbering copies the current directory into the Renumbering dataset, which the dialog
    // edits.
    f.StartRenumbering();
    QCOMPARE(f.Renumbering["NUMERO"].toInt(), 2);
    QCOMPARE(f.Renumbering["PORT"].toInt(), int64_t(kAlger));
    // Incomplete values confirm nothing.
    for (auto [field, value] : {std::pair{"PORT", Value()}, std::pair{"NUMERO", Value(0)}, std::pair{"EXERCICE", Value(-1)}}) {
        f.StartRenumbering();
        f.Renumbering.edit();
        f.Renumbering.fieldByName(field).setValue(value);
        QVERIFY(!f.RenumberingComplete());
    }
    f.StartRenumbering();
    f.Renumbering.edit();
    f.Renumbering.fieldByName("NUMERO").setValue(Value(5));
    f.Renumbering.fieldByName("EXPORT").setValue(Value(1));
    f.Renumbering.fieldByName("PORT").setValue(Value(kOran));
    QVERIFY(f.RenumberingComplete());
    f.Renumber();
    auto c = s_->folder.connect();
    auto row = c->queryRows("SELECT NUMERO, EXPORT, PORT, UNIK, NUMBER FROM REPERTOIRE WHERE CODE = ?", {code}).at(0);
    QCOMPARE(row[0].toInt(), 5);
    QCOMPARE(row[1].toInt(), 1);
    QCOMPARE(row[2].toInt(), int64_t(kOran));
    QCOMPARE(row[3].toInt(), int64_t(kAlger));  // the scope does not change
    // The folder stores "5/2026/Exp"; the list shows "5/2026/ Exp".
    QCOMPARE(row[4].text(), std::string("5/2026/Exp"));
    QCOMPARE(f.Parent["Number"].toText(), std::string("5/2026/ Exp"));
    // A number taken in the scope: another one is asked for.
    post(f, Value(kAlger), 0, 0);  // 2: the renumbered one left the import sequence
    const int64_t taken = f.Parent["NUMERO"].toInt();
    QCOMPARE(taken, int64_t(2));
    // Directory number 1 is then given the taken number 2.
    QVERIFY(f.LocateNumero(1));
    f.StartRenumbering();
    f.Renumbering.edit();
    f.Renumbering.fieldByName("NUMERO").setValue(Value(taken));
    // The answer is queued before Renumber because the duplicate prompt reads the next queued
    // input; 7 becomes the number.
    s_->host.inputs.push_back(std::string("7"));
    f.Renumber();
    QCOMPARE(s_->host.prompts.back(), std::string("Référence en double\rLe n° introduit existe déjà,\rVeuillez introduire un autre numéro"));
    QCOMPARE(f.Parent["NUMERO"].toInt(), 7);
}

// Which vouchers a directory lists, attaching and detaching them without touching their other
// columns, and rereading the lines when a voucher disappears.
void TestDirectoriesData::vouchersOfTheDirectory() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 902, 2, 2026, kClient, Value(kAlger));
    addVoucher(*c, 801, 1, kClient, Value(901), "FA-OWN", 5);
    addVoucher(*c, 802, 2, kClient, Value(), "FA-FREE", 3);
    addVoucher(*c, 803, 3, kOtherClient, Value(), "FA-OTHER");
    // Only 801 (attached here) and 802 (the client's, unattached) should be listed; 803 belongs to
    // another client and 804 to directory 902.
    addVoucher(*c, 804, 4, kClient, Value(902), "FA-ELSEWHERE");
    TDirectoriesData f(s_->dm);
    f.open();
    QVERIFY(f.Parent.locate("CODE", Value(901)));
    // OpenLines reads the lines of the current directory.
    f.OpenLines();
    // Its own vouchers first, then the client's vouchers without directory.
    QCOMPARE(f.Lines.recordCount(), 2);
    f.Lines.first();
    QCOMPARE(f.Lines["FACTURE"].text(), std::string("FA-OWN"));
    QCOMPARE(f.Lines["NATURE"].toInt(), 0);
    QCOMPARE(f.Lines["eCharge"].toText(), std::string("Magasinage"));
    QCOMPARE(f.Lines["LABELTX"].toText(), std::string("Port autonome"));
    // canDetach and canAttach follow the current line's REPERTOIRE: set to this directory allows
    // only detaching, null allows only attaching.
    QVERIFY(f.canDetach());
    QVERIFY(!f.canAttach());
    f.Lines.next();
    QCOMPARE(f.Lines["FACTURE"].text(), std::string("FA-FREE"));
    QVERIFY(f.Lines["REPERTOIRE"].isNull());
    QVERIFY(f.canAttach());
    QVERIFY(!f.canDetach());
    // Snapshot of the voucher's other columns, compared after the detach.
    const auto before = c->queryRows("SELECT NUMERO, OPDATE, FACTURE, FOURNISSEUR, CLIENT, CHARGE, MONTANT FROM BED WHERE CODE = 802");
    // Attaching writes REPERTOIRE both in the folder and on the current line.
    f.AttachVoucher();
    QCOMPARE(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").toInt(), 901);
    QCOMPARE(f.Lines["REPERTOIRE"].toInt(), 901);
    f.OpenLines();  // now in the first group
    f.Lines.first();
    QCOMPARE(f.Lines["FACTURE"].text(), std::string("FA-FREE"));
    QCOMPARE(f.Lines["NATURE"].toInt(), 0);
    // Removing asks; "Non" changes nothing.
    s_->host.answers.push_back(mrNo);
    f.DetachVoucher();
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir retirer cette ligne ?"));
    QCOMPARE(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").toInt(), 901);
    f.DetachVoucher();
    QVERIFY(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").isNull());
    QVERIFY(f.Lines["REPERTOIRE"].isNull());
    // The voucher itself is untouched apart from its directory.
    QCOMPARE(c->queryRows("SELECT NUMERO, OPDATE, FACTURE, FOURNISSEUR, CLIENT, CHARGE, MONTANT FROM BED WHERE CODE = 802"), before);
    // A voucher deleted meanwhile: the lines are read again.
    f.OpenLines();
    QVERIFY(f.Lines.locate("CODE", Value(802)));
    // The voucher is deleted behind the frame's back; the next attach raises no error, and
    // rereading the lines leaves only 801.
    c->execute("DELETE FROM BED WHERE CODE = 802");
    f.AttachVoucher();
    QVERIFY(s_->host.errors.empty());
    QCOMPARE(f.Lines.recordCount(), 1);
    // A directory being inserted has no vouchers.
    f.NewDirectory();
    f.OpenLines();
    QCOMPARE(f.Lines.recordCount(), 0);
    QVERIFY(!f.canAttach());
}

// Attaching to a directory deleted elsewhere throws DbMessage and leaves the voucher unattached in
// the folder and on its line.
void TestDirectoriesData::attachingToADeletedDirectory() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addVoucher(*c, 802, 2, kClient, Value());
    TDirectoriesData f(s_->dm);
    f.open();
    // The open frame sits on 901 and lists voucher 802 as free.
    f.OpenLines();
    QVERIFY(f.Lines.locate("CODE", Value(802)));
    c->execute("DELETE FROM REPERTOIRE WHERE CODE = 901");  // on another workstation
    try {
        f.AttachVoucher();
        QFAIL("attached to a deleted directory");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString("Le répertoire auquel vous tentez d'attribuer ce bon de débous n'existe plus.\rImpossible de continuer"));
    }
    QVERIFY(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").isNull());
    QVERIFY(f.Lines["REPERTOIRE"].isNull());
}

// A voucher, a sales invoice or a client credit note pointing at directory 901 each refuses the
// deletion with its own message.
void TestDirectoriesData::deletionRefusedWhileDocumentsPoint_data() {
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("message");
    QTest::newRow("voucher") << "INSERT INTO BED (CODE, NUMERO, OPDATE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE) VALUES "
                                "(801, 1, '04/02/2026', 201, 101, 901, 501)"
                             << "Vous tentez de supprimer un répertoire auquel est associé un ou plusieurs bons de débours.\r"
                                "Retirez ces bons de débours du présent répertoire pour pouvoir continuer.\rImpossible de continuer";
    QTest::newRow("invoice") << "INSERT INTO BL (CODE, CLIENT, OPDATE, REPERTOIRE) VALUES (811, 101, '04/02/2026', 901)"
                             << "Vous tentez de supprimer un répertoire associé à une ou plusieurs factures de vente.\r"
                                "Supprimez ou modifiez ces factures afin de pouvoir continuer.\rImpossible de continuer";
    QTest::newRow("credit note") << "INSERT INTO RL (CODE, CLIENT, OPDATE, REPERTOIRE) VALUES (821, 101, '04/02/2026', 901)"
                                 << "Vous tentez de supprimer un répertoire associé à un ou plusieurs avoirs client.\r"
                                    "Supprimez ou modifiez ces factures afin de pouvoir continuer.\rImpossible de continuer";
}

// For each kind of document, the confirmation comes first and the refusal is thrown after it; both
// directories stay in the folder and in the list.
void TestDirectoriesData::deletionRefusedWhileDocumentsPoint() {
    QFETCH(QString, insert);
    QFETCH(QString, message);
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 902, 2, 2026, kClient, Value(kAlger));
    c->execute(insert.toStdString());
    TDirectoriesData f(s_->dm);
    f.open();
    QVERIFY(f.Parent.locate("CODE", Value(901)));
    try {
        f.DeleteDirectory();
        QFAIL("deleted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QVERIFY(std::count(s_->host.messages.begin(), s_->host.messages.end(), "Êtes vous sûr de vouloir supprimer ce bon ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 2);
    QCOMPARE(f.Parent.recordCount(), 2);
    // Without documents: "Non" keeps it, "Oui" deletes it.
    QVERIFY(f.Parent.locate("CODE", Value(902)));
    s_->host.answers.push_back(mrNo);
    f.DeleteDirectory();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 2);
    f.DeleteDirectory();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 1);
    // A directory being inserted is only cancelled.
    const size_t asked = s_->host.messages.size();
    f.NewDirectory();
    f.DeleteDirectory();
    QCOMPARE(int(f.Parent.state()), int(DataSetState::Browse));
    QCOMPARE(s_->host.messages.size(), asked);
}

// Covers the list's criteria (client, port, nature, bill, customs), its orderings, and how it
// follows the working fiscal year.
void TestDirectoriesData::criteriaAndFiscalYear() {
    auto c = s_->folder.connect();
    // 901 has bill "BL-1" and customs "D10-A"; 903 is export with a blank bill; 904 belongs to the
    // previous year and stays hidden until the year changes.
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger), 0, "BL-1", "D10-A");
    addDirectory(*c, 902, 2, 2026, kOtherClient, Value(kOran), 0, "BL-2");
    addDirectory(*c, 903, 1, 2026, kClient, Value(kOran), 1, "  ");
    addDirectory(*c, 904, 1, 2025, kClient, Value(kAlger), 0, "BL-OLD");
    TDirectoriesData f(s_->dm);
    f.open();
    // Only the working year's three rows, with the list positioned on the last one.
    QCOMPARE(f.Parent.recordCount(), 3);
    QCOMPARE(f.Parent.recNo(), 2);  // positioned on the last row
    QCOMPARE(f.Codes["BOF"].toDate()->toIso(), std::string("2026-01-01"));
    QCOMPARE(f.Codes["EOF"].toDate()->toIso(), std::string("2026-12-31"));
    // Puts the criteria record in edit and sets one criterion; the counts read right after show
    // the list filtered again at once.
    auto set = [&](const char* criterion, Value v) {
        f.Codes.edit();
        f.Codes.fieldByName(criterion).setValue(v);
    };
    // Codes are sorted so that checks do not depend on the list's order.
    auto codes = [&] {
        std::vector<int64_t> out;
        for (int i = 0; i < f.Parent.recordCount(); ++i) out.push_back(f.Parent.valueAt(i, f.Parent.fieldByName("CODE").index()).toInt());
        std::sort(out.begin(), out.end());
        return out;
    };
    set("CLIENT", Value(kClient));
    QCOMPARE(codes(), (std::vector<int64_t>{901, 903}));
    set("PORT", Value(kOran));
    QCOMPARE(codes(), (std::vector<int64_t>{903}));
    set("PORT", Value());
    set("EXPORT", Value(0));  // "Importation" is a criterion too
    QCOMPARE(codes(), (std::vector<int64_t>{901}));
    set("EXPORT", Value());
    set("CLIENT", Value());
    // The bills of lading of the year; a blank pick counts for nothing, no pick clears.
    QCOMPARE(f.BL.recordCount(), 3);
    set("BILL", Value("BL-2"));
    QCOMPARE(f.Codes["BL"].text(), std::string("BL-2"));
    QCOMPARE(codes(), (std::vector<int64_t>{902}));
    set("BILL", Value("  "));
    QCOMPARE(codes(), (std::vector<int64_t>{902}));
    set("BILL", Value());
    QCOMPARE(codes(), (std::vector<int64_t>{901, 902, 903}));
    set("CUSTOMS", Value("D10-A"));
    QCOMPARE(codes(), (std::vector<int64_t>{901}));
    // Text with quotes and keywords is only a value.
    set("CUSTOMS", Value("x') OR (1=1"));
    QCOMPARE(f.Parent.recordCount(), 0);
    QVERIFY(s_->host.refusedQueries.empty());
    // Orderings.
    set("CUSTOMS", Value());
    // Ordered by date, 901 comes first; ordered by number, the last row has number 2 (the others
    // are 1).
    f.OrderBy("OPDATE");
    f.Parent.first();
    QCOMPARE(f.Parent["CODE"].toInt(), 901);
    f.OrderBy("NUMERO");
    f.Parent.last();
    QCOMPARE(f.Parent["NUMERO"].toInt(), 2);
    QVERIFY(f.LocateNumero(2));
    QCOMPARE(f.Parent["CODE"].toInt(), 902);
    // LocateNumero returns false when no directory of the list has that number.
    QVERIFY(!f.LocateNumero(99));
    // The working fiscal year moves: the list follows, the bill criteria are cleared.
    set("BILL", Value("BL-1"));
    int bounded = 0;
    // The callback must run exactly once when the year changes.
    f.onExerciceChanged = [&] { ++bounded; };
    setFiscalYear(s_->dm, 2025);
    QCOMPARE(f.Exercice, 2025);
    QCOMPARE(bounded, 1);
    // The year change clears both bill criteria, moves the bounds, shows 904 alone and reloads the
    // bill list to that year's single bill.
    QVERIFY(f.Codes["BL"].isNull() && f.Codes["BILL"].isNull());
    QCOMPARE(f.Codes["BOF"].toDate()->toIso(), std::string("2025-01-01"));
    QCOMPARE(codes(), (std::vector<int64_t>{904}));
    QCOMPARE(f.BL.recordCount(), 1);
    QCOMPARE(f.BL["BL"].text(), std::string("BL-OLD"));
}

// The chooser's data: empty without a client, limited to the working year, not searched again for
// the same client, and its port criterion holds when the client changes.
void TestDirectoriesData::chooser() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 902, 2, 2026, kOtherClient, Value(kOran));
    addDirectory(*c, 903, 1, 2026, kClient, Value(kOran), 1);
    addDirectory(*c, 904, 1, 2025, kClient, Value(kAlger));
    TDirectoryClientData f(s_->dm);
    f.open();
    QCOMPARE(f.Parent.recordCount(), 0);  // no client yet
    QVERIFY(f.current().isNull());
    // The client's two directories of the working year; 904 belongs to the previous year.
    f.SetClient(Value(kClient));
    QCOMPARE(f.Parent.recordCount(), 2);
    QVERIFY(f.Parent.locate("CODE", Value(903)));
    QCOMPARE(f.Parent["Number"].toText(), std::string("1/2026/ Exp"));
    QCOMPARE(f.Parent["ePort"].toText(), std::string("Oran"));
    QCOMPARE(f.current().toInt(), 903);
    f.Parent.first();
    // The same client again: not searched again (the list stays where it is).
    f.SetClient(Value(kClient));
    QCOMPARE(f.Parent.recNo(), 0);
    f.Codes.edit();
    f.Codes.fieldByName("PORT").setValue(Value(kAlger));
    QCOMPARE(f.Parent.recordCount(), 1);
    QCOMPARE(f.current().toInt(), 901);
    // The Alger port criterion still applies, and the other client's directory is at Oran, so
    // nothing is listed until the port is cleared.
    f.SetClient(Value(kOtherClient));
    QCOMPARE(f.Parent.recordCount(), 0);  // the port criterion holds
    f.Codes.edit();
    f.Codes.fieldByName("PORT").setValue(Value());
    QCOMPARE(f.Parent.recordCount(), 1);
}

QTEST_MAIN(TestDirectoriesData)
#include "test_directories_data.moc"
