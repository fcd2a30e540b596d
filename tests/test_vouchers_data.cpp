// The voucher frames on their own, on a real folder: numbering, kinds and the reminder, the
// lock and closed-period checks on every post and delete, the directory question, the supplier's
// debt, the billing rules of the folder, and the charge-voucher lines through their
// confirmation steps with the totals the folder keeps.
#include <QtTest>

#include "core/ledger.h"
#include "data/errors.h"
#include "directoryfixture.h"
#include "testhelpers.h"
#include "testsession.h"
#include "vouchers/bec_data.h"
#include "vouchers/bed_data.h"

using namespace nav;
using namespace test::directories;
using test::messageOf;

namespace {

// messageOf is compared with this text when a row expects the lock, and with an empty QString when
// the write must go through.
const char* const kLocked = "Enregistrement verrouillé.\rLa modification, l'ajout et la suppression ne sont pas autorisés.";
// These are the codes of the two charges that init inserts: 502 has no VAT nor TIC, and 503
// carries 19% VAT and a TIC of 2.5 with UTIC 2.
constexpr int kExempt = 502, kFuel = 503;

// Parses the text and rescales it to four decimals, the scale the folder's values come back with,
// so d4("1250.5") equals Decimal(12505000, 4).
Decimal d4(const char* text) { return Decimal::parse(text)->rescaled(4); }

// Gives the midnight timestamp of a calendar day, used for OPDATE values.
Value day(int y, int m, int d) { return Value(Timestamp{Date::fromYmd(y, m, d), Time{}}); }

// A disbursement voucher typed as the window does: supplier, client, charge, amount.
void newBED(TBEDData& f, const char* invoice, const char* amount, int client = kClient) {
    // Starts a voucher but does not post it; the caller chooses when to post it and with which
    // typed number.
    f.NewVoucher();
    f.Lines.fieldByName("FOURNISSEUR").setValue(Value(kSupplier));
    f.Lines.fieldByName("CLIENT").setValue(Value(client));
    f.Lines.fieldByName("CHARGE").setValue(Value(kCharge));
    f.Lines.fieldByName("FACTURE").setValue(Value(invoice));
    // The amount goes through d4, so "1250.50" is set as 1250.5000.
    f.Lines.fieldByName("MONTANT").setValue(Value(d4(amount)));
}

// The discount defaults to zero; all three values get the same four-decimal scale as the folder's.
TDataBEC::Entry entry(const char* qte, const char* price, const char* discount = "0") {
    TDataBEC::Entry e;
    e.quantity = d4(qte);
    e.price = d4(price);
    e.discount = d4(discount);
    return e;
}

// A line of `charge` typed on the entry row.
TDataBEC::Confirm addLine(TDataBEC& f, int charge, const char* qte, const char* price, const char* discount = "0") {
    // The last row of Lines is the entry row, where new lines are typed, as lineOrder's trailing
    // empty REF shows.
    f.Lines.last();
    f.setPickedCharge(Value(charge));
    // Returns what ConfirmLine reports (Moved, Stored or Refused), which the tests below check.
    return f.ConfirmLine(entry(qte, price, discount), 1);
}

// A new charge voucher of the supplier (not posted).
void newBEC(TDataBEC& f) {
    // The supplier and invoice are set but nothing is posted; the first stored line posts the
    // header.
    f.NewVoucher();
    f.BEC.fieldByName("FOURNISSEUR").setValue(Value(kSupplier));
    f.BEC.fieldByName("FACTURE").setValue(Value("F-2026-77"));
}

LockSettings userLocks(std::optional<int64_t> blocage, bool authorOnly, Date working) {
    LockSettings s;
    // User 2 is the one whose vouchers count as own: the lock test writes COMMERCIAL 2 for its
    // own-voucher rows and 1 otherwise.
    s.currentUser = 2;
    s.authorOnly = authorOnly;
    // An empty optional means no lock delay at all.
    s.blocage = blocage;
    s.workingDate = working;
    return s;
}

}  // namespace

// Each test gets a fresh session from init, which cleanup drops again, so no test sees another's
// vouchers.
class TestVouchersData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { s_.reset(); }
    void numbering();
    void requiredAndBadInput_data();
    void requiredAndBadInput();
    void kindsAndReminder_data();
    void kindsAndReminder();
    void lockOnEveryPostAndDelete_data();
    void lockOnEveryPostAndDelete();
    void closedPeriod();
    void directoryQuestion();
    void supplierInvoiceTwice();
    void billingRules_data();
    void billingRules();
    void supplierDebt();
    void renumber();
    void chargeLines();
    void ttcEntry_data();
    void ttcEntry();
    void linePrices();
    void exemptWithStampDuty();
    void lineOrder();
    void deleteInOneStep();
    void chargeBadInput();
    void twoWorkstationsOnOneVoucher();

private:
    std::unique_ptr<test::AdminSession> s_;
};

void TestVouchersData::init() {
    s_ = std::make_unique<test::AdminSession>();
    // setUp fills the session first; the two extra charges are added on top of it.
    setUp(*s_);
    auto c = s_->folder.connect();
    // The exempt charge has VAT, TIC and UTIC all at zero, so its lines add only to HT.
    c->execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (502, 'EXO', 'Frais exonérés', 0, 0, 0)");
    // The fuel charge: a line of 10 at 50 adds 500 to HT, 95 to VAT and 10 × 2.5 × 2 = 50 to TIC.
    c->execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (503, 'GAS', 'Gasoil', 19, 2.5, 2)");
    // The session's charge list is refreshed so lines can pick the two new codes.
    s_->dm.RefreshQuery(s_->dm.Charges);
}

void TestVouchersData::numbering() {
    TBEDData f(s_->dm);
    f.open();
    // The session's working year is 2026, and every voucher below lands in it.
    QCOMPARE(f.Exercice, 2026);
    // With no voucher yet in the year, the next number is 1.
    QCOMPARE(f.NextDocument(), int64_t(1));  // the first of the year
    newBED(f, "A-1", "100");
    // PostParent(0) takes the next free number.
    f.PostParent(0);
    QCOMPARE(f.Lines["NUMERO"].toInt(), 1);
    // Numbering ignores kinds, suppliers and directories.
    newBED(f, "A-2", "50", kOtherClient);
    f.Lines.fieldByName("DETTE").setValue(Value(4));
    f.PostParent(0);
    QCOMPARE(f.Lines["NUMERO"].toInt(), 2);
    // A typed number another voucher holds moves on to the first free one above it.
    newBED(f, "A-3", "10");
    // Number 7 is free, so it is kept even though 3 to 6 are unused.
    f.PostParent(7);
    QCOMPARE(f.Lines["NUMERO"].toInt(), 7);
    newBED(f, "A-4", "10");
    // Numbers 1 and 2 are both held, so the first free number above 1 is 3.
    f.PostParent(1);
    QCOMPARE(f.Lines["NUMERO"].toInt(), 3);
    // The next number follows the highest one held (7), not the gap from 4 to 6.
    QCOMPARE(f.NextDocument(), int64_t(8));
    auto c = s_->folder.connect();
    // Vouchers of other kinds and clients share one numbering within the exercise.
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT EXERCICE) FROM BED").toInt(), 1);
    QCOMPARE(c->queryValue("SELECT MIN(EXERCICE) FROM BED").toInt(), 2026);
    QVERIFY(f.LocateNumero(2));
    QCOMPARE(f.Lines["FACTURE"].toText(), std::string("A-2"));

    TDataBEC b(s_->dm);
    b.open();
    newBEC(b);
    // Posting with 0 picks the first free charge-voucher number, whatever it is.
    b.PostBEC(0);
    const int64_t first = b.BEC["NUMERO"].toInt();
    QVERIFY(first >= 1);
    newBEC(b);
    b.BEC.fieldByName("FACTURE").setValue(Value("F-2"));
    // The typed number is held by the first voucher, so the post moves on by one.
    b.PostBEC(first);  // taken: the next one
    QCOMPARE(b.BEC["NUMERO"].toInt(), first + 1);
    // After a post, CurrentDocument holds the CODE of the voucher just stored.
    QCOMPARE(b.CurrentDocument, b.BEC["CODE"].toInt());
}

void TestVouchersData::requiredAndBadInput_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("no client nor directory") << "client" << "Le champ \"Client\" doit avoir une valeur.";
    QTest::newRow("no supplier") << "supplier" << "Le champ \"Fournisseur\" doit avoir une valeur.";
    QTest::newRow("no charge") << "charge" << "Le champ \"Débours\" doit avoir une valeur.";
    QTest::newRow("date outside the year") << "date" << "La date du bon doit appartenir à l'exercice 2026.";
    QTest::newRow("letters in the number box") << "letters"
                                               << "Le n° \"12a\" n'est pas valable.\rSaisissez un nombre entier supérieur à 0.";
    QTest::newRow("negative number") << "negative"
                                     << "Le n° \"-4\" n'est pas valable.\rSaisissez un nombre entier supérieur à 0.";
    QTest::newRow("too many decimals") << "decimals" << "Le champ \"Montant\" a trop de décimales (4 au plus).";
}

void TestVouchersData::requiredAndBadInput() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    TBEDData f(s_->dm);
    f.open();
    newBED(f, "B-1", "100");
    // One voucher is stored first, so each failing case can be checked against a folder that must
    // stay unchanged.
    f.PostParent(0);
    const Value code = f.Lines["CODE"];
    auto c = s_->folder.connect();
    // This snapshot of the stored rows must be identical after every case.
    const auto before = c->queryRows("SELECT NUMERO, OPDATE, MONTANT, CLIENT FROM BED");
    QString got;
    if (what == "letters" || what == "negative") {
        // The typed text is trimmed in the message: " 12a " is reported as "12a".
        got = messageOf([&] { f.PostParent(TypedDocumentNumber(what == "letters" ? " 12a " : "-4")); });
    } else if (what == "decimals") {
        f.Lines.edit();
        // Six decimals exceed the four the field takes, so setAsText throws and MONTANT keeps 100.
        got = messageOf([&] { f.Lines.fieldByName("MONTANT").setAsText("12,345678"); });
        QCOMPARE(f.Lines["MONTANT"].toDecimal(), d4("100"));
        // The refused value never reached the record, so this post stores the voucher as it was.
        f.PostParent(0);
    } else {
        f.Lines.edit();
        // This client code makes the post fail with the "Client" message.
        if (what == "client") f.Lines.fieldByName("CLIENT").setValue(Value(int64_t(2147483647)));
        if (what == "supplier") f.Lines.fieldByName("FOURNISSEUR").clear();
        if (what == "charge") f.Lines.fieldByName("CHARGE").clear();
        // 30 December 2025 lies outside exercise 2026.
        if (what == "date") f.Lines.fieldByName("OPDATE").setValue(day(2025, 12, 30));
        // This amount change is still pending when the post is refused, and it must not reach the
        // folder.
        f.Lines.fieldByName("MONTANT").setValue(Value(d4("999")));
        got = messageOf([&] { f.PostParent(0); });
        // A refused post may leave the record in edit; cancelling restores the stored values
        // before the checks.
        if (f.Lines.editing()) f.Lines.cancel();
    }
    QCOMPARE(got, message);
    QVERIFY(c->queryRows("SELECT NUMERO, OPDATE, MONTANT, CLIENT FROM BED") == before);
    // The cursor stays on the same voucher after the failure.
    QCOMPARE(f.Lines["CODE"], code);
}

void TestVouchersData::kindsAndReminder_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("billed");
    QTest::addColumn<bool>("credited");
    QTest::addColumn<bool>("reminder");
    QTest::newRow("billed by mistake, not billed") << 0 << false << false << false;
    QTest::newRow("billed by mistake, billed") << 0 << true << false << true;
    QTest::newRow("billed by mistake, credited") << 0 << true << true << false;
    QTest::newRow("ordinary, billed") << 1 << true << false << false;
    QTest::newRow("to complete a credit note") << 2 << false << false << true;
    QTest::newRow("to complete a credit note, credited") << 2 << false << true << false;
    QTest::newRow("for billing, billed") << 3 << true << false << false;
    QTest::newRow("for payment") << 4 << false << false << false;
}

void TestVouchersData::kindsAndReminder() {
    QFETCH(int, kind);
    QFETCH(bool, billed);
    QFETCH(bool, credited);
    QFETCH(bool, reminder);
    TBEDData f(s_->dm);
    f.open();
    // TDette holds the five kinds that the rows use as codes 0 to 4.
    QCOMPARE(f.TDette.recordCount(), 5);
    QVERIFY(f.TDette.locate("CODE", Value(kind)));
    newBED(f, "K-1", "100");
    f.Lines.fieldByName("DETTE").setValue(Value(kind));
    f.PostParent(0);
    // The invoice and credit-note sides write DOCUMENT and RL.
    auto c = s_->folder.connect();
    // DOCUMENT is written straight to the folder over a second connection, as the invoice side
    // would write it.
    if (billed) c->execute("UPDATE BED SET DOCUMENT = 999 WHERE CODE = ?", {f.Lines["CODE"]});
    if (credited) {
        // A credit note of the voucher's client and directory takes it (the folder refuses
        // any other).
        c->execute("INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE, REPERTOIRE) "
                   "SELECT 998, 998, CLIENT, OPDATE, REPERTOIRE FROM BED "
                   "WHERE (CODE = ?) AND NOT EXISTS (SELECT 1 FROM RL WHERE CODE = 998)",
                   {f.Lines["CODE"]});
        // The voucher now points at credit note 998, the one just inserted for its client and
        // directory.
        c->execute("UPDATE BED SET RL = 998 WHERE CODE = ?", {f.Lines["CODE"]});
    }
    // Re-reads the record so Reminder sees the DOCUMENT and RL values written over the other
    // connection.
    f.Lines.refreshRecord();
    // Per the rows, kind 0 needs a reminder once billed and kind 2 needs one at once; in both
    // cases a credit note taking the voucher removes it.
    QCOMPARE(!f.Reminder().empty(), reminder);
    if (reminder) QCOMPARE(f.Reminder(), std::string("N'oubliez pas d'établir un avoir pour ce débours."));
}

void TestVouchersData::lockOnEveryPostAndDelete_data() {
    QTest::addColumn<int>("blocage");  // -100: empty
    QTest::addColumn<bool>("authorOnly");
    QTest::addColumn<int>("daysOld");
    QTest::addColumn<bool>("ownVoucher");
    QTest::addColumn<bool>("locked");
    QTest::newRow("no delay") << -100 << false << 30 << true << false;
    QTest::newRow("delay 0: saved ones locked") << 0 << false << 0 << true << true;
    QTest::newRow("delay 5, 10 days old") << 5 << false << 10 << true << true;
    QTest::newRow("delay 5, 3 days old") << 5 << false << 3 << true << false;
    QTest::newRow("negative delay") << -1 << false << 300 << true << false;
    QTest::newRow("author only, another user's") << -100 << true << 0 << false << true;
    QTest::newRow("author only, own") << -100 << true << 0 << true << false;
}

void TestVouchersData::lockOnEveryPostAndDelete() {
    QFETCH(int, blocage);
    QFETCH(bool, authorOnly);
    QFETCH(int, daysOld);
    QFETCH(bool, ownVoucher);
    QFETCH(bool, locked);
    const Date working = s_->dm.WorkingDate();
    // made lies daysOld days before the working date: with a delay of 5, a voucher 10 days old is
    // locked and one 3 days old is not.
    const Date made{working.day - daysOld};
    const LockSettings settings = userLocks(blocage == -100 ? std::nullopt : std::optional<int64_t>(blocage), authorOnly, working);
    const QString expected = locked ? QString(kLocked) : QString();

    TBEDData f(s_->dm);
    f.open();
    newBED(f, "L-1", "100");
    f.Lines.fieldByName("OPDATE").setValue(Value(Timestamp{made, Time{}}));
    f.Lines.fieldByName("COMMERCIAL").setValue(Value(ownVoucher ? 2 : 1));
    // The voucher is posted before locks is set, so its creation is not checked.
    f.PostParent(0);
    // From here every post and delete consults these settings; the lambda holds settings by
    // reference, and settings outlives every call in this test.
    f.locks = [&] { return settings; };
    // A header field posted with the Post command.
    f.Lines.edit();
    f.Lines.fieldByName("MONTANT").setValue(Value(d4("1")));
    // messageOf gives the thrown message, or an empty string when the post goes through.
    QCOMPARE(messageOf([&] { f.PostParent(0); }), expected);
    if (f.Lines.editing()) f.Lines.cancel();
    // When nothing is locked the delete goes through, as the count below checks.
    QCOMPARE(messageOf([&] { f.DeleteVoucher(); }), expected);
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), locked ? 1 : 0);

    TDataBEC b(s_->dm);
    b.open();
    newBEC(b);
    b.BEC.fieldByName("OPDATE").setValue(Value(Timestamp{made, Time{}}));
    b.BEC.fieldByName("COMMERCIAL").setValue(Value(ownVoucher ? 2 : 1));
    b.PostBEC(0);
    // The line is stored before any lock applies, so DeleteLine below has a line to act on.
    QCOMPARE(addLine(b, kCharge, "1", "10"), TDataBEC::Confirm::Stored);
    b.locks = [&] { return settings; };
    b.CurrentDocument = 0;  // another session: not the voucher just made
    b.BEC.edit();
    b.BEC.fieldByName("MEMO").setValue(Value("changé"));
    QCOMPARE(messageOf([&] { b.PostBEC(0); }), expected);
    if (b.BEC.editing()) b.BEC.cancel();
    // Every write path of the charge voucher (header post, new line, line delete, stamp duty,
    // voucher delete) must give the same answer.
    QCOMPARE(messageOf([&] { addLine(b, kCharge, "2", "10"); }), expected);
    b.Lines.first();
    QCOMPARE(messageOf([&] { b.DeleteLine(); }), expected);
    QCOMPARE(messageOf([&] { b.SetTimbre(d4("2")); }), expected);
    QCOMPARE(messageOf([&] { b.DeleteVoucher(); }), expected);
    // In the unlocked rows the voucher is deleted; in the locked rows it stays.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BEC").toInt(), locked ? 1 : 0);
}

void TestVouchersData::closedPeriod() {
    TBEDData f(s_->dm);
    f.open();
    newBED(f, "P-1", "100");
    // 10 February 2026 falls inside the working year.
    f.Lines.fieldByName("OPDATE").setValue(day(2026, 2, 10));
    f.PostParent(0);
    // The closing date reads month first, as "12/31/2026" in deleteInOneStep requires, so 10
    // February now falls in the closed period.
    s_->setCompany("DATEVERROUS = '03/01/2026'");
    f.Lines.edit();
    f.Lines.fieldByName("MONTANT").setValue(Value(d4("150")));
    // The frame refuses the edit before anything is written.
    QCOMPARE(messageOf([&] { f.PostParent(0); }), QString("Période clôturée.\rLes modifications sont interdites."));
    f.Lines.cancel();
    // The folder refuses it too, whatever sends it.
    auto c = s_->folder.connect();
    // EX_VERROUS is the name in the folder's error, here raised by a raw update from another
    // connection.
    QVERIFY(messageOf([&] { c->execute("UPDATE BED SET MONTANT = 1"); }).contains("EX_VERROUS"));
    QVERIFY(messageOf([&] { c->execute("DELETE FROM BED"); }).contains("EX_VERROUS"));
    // An invoice may still take it.
    c->execute("UPDATE BED SET DOCUMENT = 555");
    QCOMPARE(c->queryValue("SELECT MONTANT FROM BED").toDecimal(), d4("100"));
}

void TestVouchersData::directoryQuestion() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 902, 2, 2026, kClient, Value(kOran));
    s_->dm.RefreshQuery(s_->dm.Directories);
    TBEDData f(s_->dm);
    f.open();
    newBED(f, "R-1", "100");
    // The voucher is attached to directory 901, added above with number 1 and port Alger.
    f.Lines.fieldByName("REPERTOIRE").setValue(Value(901));
    f.PostParent(0);
    // eRepertoire and ePort are read from the directory, not typed.
    QCOMPARE(f.Lines["eRepertoire"].toInt(), 1);
    QCOMPARE(f.Lines["ePort"].toText(), std::string("Alger"));
    std::vector<std::string> asked;
    // Builds an asker that records each question and gives a fixed answer; asked is captured by
    // reference, the answer by value.
    auto answer = [&](bool yes) {
        return [&asked, yes](const std::string& q) {
            asked.push_back(q);
            return yes;
        };
    };
    // The directory it has: nothing asked, nothing changed.
    QVERIFY(!f.AssignDirectory(Value(901), answer(true)));
    QVERIFY(asked.empty());
    // Another one, not sure: nothing changed.
    QVERIFY(!f.AssignDirectory(Value(902), answer(false)));
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0], std::string(TBEDData::kAssignQuestion));
    QVERIFY(!f.Lines.editing());
    // Sure: the voucher is in edit with it, the user posts.
    QVERIFY(f.AssignDirectory(Value(902), answer(true)));
    QVERIFY(f.Lines.editing());
    f.PostParent(0);
    QCOMPARE(c->queryValue("SELECT REPERTOIRE FROM BED").toInt(), 902);
    // After the post, the port follows directory 902.
    QCOMPARE(f.Lines["ePort"].toText(), std::string("Oran"));
}

void TestVouchersData::supplierInvoiceTwice() {
    TBEDData f(s_->dm);
    f.open();
    newBED(f, "FA-100", "100");
    f.PostParent(0);
    // Blanks and lower case do not make a new number: " fa-100 " is refused as a duplicate of
    // "FA-100" for the same supplier.
    newBED(f, " fa-100 ", "200");
    const QString message =
        "Une autre facture du même fournisseur portant le même nuuméro existe déjà.\r"
        "Veuillez introduire un autre numéro pour cette facture";
    QCOMPARE(messageOf([&] { f.PostParent(0); }), message);
    // The folder's rule and the general message say the same thing.
    QCOMPARE(QString::fromStdString(TranslateDbError(nullptr, false, "exception 1\n-BED_FACTURE")),
             message + "\rImpossible de continuer");
    auto c = s_->folder.connect();
    // Only the first invoice was stored.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), 1);
    // Another supplier may have the same number.
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (202, -1, 'FRS2', 'Douanes')");
    // Reloads the frame's lists so code 202 can be used.
    f.RefreshLists();
    newBED(f, "FA-100", "300");
    f.Lines.fieldByName("FOURNISSEUR").setValue(Value(202));
    // The same invoice number under supplier 202 is accepted.
    f.PostParent(0);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), 2);
}

void TestVouchersData::billingRules_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("name");
    // Each row gives the voucher kind, SQL steps joined by "; ", and the name that the last step's
    // error must contain.
    QTest::newRow("bill a type 2") << 2 << "UPDATE BED SET DOCUMENT = 77" << "E00900";
    QTest::newRow("bill a type 4") << 4 << "UPDATE BED SET DOCUMENT = 77" << "E00901";
    QTest::newRow("a billed one becomes type 4") << 1 << "UPDATE BED SET DOCUMENT = 77; UPDATE BED SET DETTE = 4"
                                                  << "E00902";
    QTest::newRow("client of a billed one") << 1 << "UPDATE BED SET DOCUMENT = 77; UPDATE BED SET CLIENT = 102"
                                             << "BED_CLIENT";
    // (Credit note 66 is of the voucher's client and directory: the folder lets no other take it.)
    const QString creditNote = "INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE, REPERTOIRE) SELECT 66, 66, CLIENT, OPDATE, "
                               "REPERTOIRE FROM BED WHERE NOT EXISTS (SELECT 1 FROM RL WHERE CODE = 66); ";
    // The credit-note INSERT runs first, so RL = 66 points at an existing note of the voucher's
    // own client and directory.
    QTest::newRow("amount of a credited one") << 2 << creditNote + "UPDATE BED SET RL = 66; UPDATE BED SET MONTANT = 5"
                                              << "BED_AVOIR";
    QTest::newRow("delete a billed one") << 1 << "UPDATE BED SET DOCUMENT = 77; DELETE FROM BED" << "EXBEC_BL";
    QTest::newRow("delete a credited one") << 2 << creditNote + "UPDATE BED SET RL = 66; DELETE FROM BED" << "EXBEC_RL";
}

void TestVouchersData::billingRules() {
    QFETCH(int, kind);
    QFETCH(QString, sql);
    QFETCH(QString, name);
    TBEDData f(s_->dm);
    f.open();
    newBED(f, "E-1", "100");
    f.Lines.fieldByName("DETTE").setValue(Value(kind));
    f.PostParent(0);
    auto c = s_->folder.connect();
    // Every step but the last must succeed; only the last is expected to fail.
    const QStringList steps = sql.split("; ");
    for (int i = 0; i + 1 < steps.size(); ++i) c->execute(steps[i].toStdString());
    const QString error = messageOf([&] { c->execute(steps.last().toStdString()); });
    QVERIFY2(error.contains(name), qPrintable(error));
    // The translation must give a message; its second argument is true for the EXBEC errors.
    QVERIFY(!TranslateDbError(nullptr, name.startsWith("EXBEC"), error.toStdString()).empty());
    // Whichever step failed, the voucher row is still there.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), 1);
}

void TestVouchersData::supplierDebt() {
    TBEDData f(s_->dm);
    f.open();
    // With no voucher yet, the debt is zero at four decimals.
    QCOMPARE(f.SupplierDebt(), Decimal(0, 4));
    newBED(f, "D-1", "1250.50");
    // A discount of 50.5 on 1250.50 leaves 1200 owed.
    f.Lines.fieldByName("REMISE").setValue(Value(d4("50.5")));
    f.PostParent(0);
    QCOMPARE(f.SupplierDebt(), d4("1200"));
    TDataBEC b(s_->dm);
    b.open();
    newBEC(b);
    QCOMPARE(addLine(b, kCharge, "2", "100"), TDataBEC::Confirm::Stored);  // 200 + 38 VAT
    // The charge voucher's 238 adds to the disbursement voucher's 1200, and either frame reports
    // the sum.
    QCOMPARE(b.SupplierDebt(), d4("1438"));
    f.Lines.edit();
    // An amount of 50.5 less the 50.5 discount owes nothing, which leaves only the charge
    // voucher's 238.
    f.Lines.fieldByName("MONTANT").setValue(Value(d4("50.5")));
    f.PostParent(0);
    QCOMPARE(f.SupplierDebt(), d4("238"));
    f.DeleteVoucher();
    b.DeleteVoucher();
    QCOMPARE(f.SupplierDebt(), Decimal(0, 4));
    // After both deletes, the session's balance for the supplier is zero too.
    QCOMPARE(s_->dm.ThirdPartyBalance(Value(kSupplier)), Decimal(0, 4));
}

void TestVouchersData::renumber() {
    TBEDData f(s_->dm);
    f.open();
    newBED(f, "N-1", "1");
    f.PostParent(0);
    // The queued inputs are used in order, one per Renumber call.
    s_->host.inputs = {std::string(" 12x "), std::string(" 12 ")};
    // " 12x " is refused with a message, and the number stays 1.
    QCOMPARE(messageOf([&] { f.Renumber(); }), QString("Valeur incorrecte."));
    QCOMPARE(f.Lines["NUMERO"].toInt(), 1);
    // " 12 " is trimmed and taken.
    f.Renumber();
    QCOMPARE(f.Lines["NUMERO"].toInt(), 12);
    QCOMPARE(s_->host.prompts.back(), std::string("Veuillez introduire le nouveau n° du bon de débours"));

    TDataBEC b(s_->dm);
    b.open();
    newBEC(b);
    b.PostBEC(0);
    const int64_t first = b.BEC["NUMERO"].toInt();
    // "-3" is dropped without throwing, since no messageOf wraps the call.
    s_->host.inputs = {std::string("-3"), std::string("40")};
    b.Renumber();  // ignored
    QCOMPARE(b.BEC["NUMERO"].toInt(), first);
    b.Renumber();
    QCOMPARE(b.BEC["NUMERO"].toInt(), 40);
}

void TestVouchersData::chargeLines() {
    TDataBEC f(s_->dm);
    f.open();
    newBEC(f);
    // A new voucher shows the entry row alone.
    QCOMPARE(f.Lines.recordCount(), 1);
    QVERIFY(f.onEntryRow());
    // Nothing picked: only the move.
    QCOMPARE(f.ConfirmLine(entry("1", "10"), 1), TDataBEC::Confirm::Moved);
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BEC").toInt(), 0);
    // The first line posts the header, then the line; the folder sets its rates.
    QCOMPARE(addLine(f, kCharge, "3", "100", "10"), TDataBEC::Confirm::Stored);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BEC").toInt(), 1);
    QCOMPARE(f.Lines.recordCount(), 2);
    QVERIFY(f.onEntryRow());  // back on the entry row
    // The fuel line of 10 at 50 adds 500 to HT and 50 to TIC; the exempt line adds 12.5 to HT
    // only.
    QCOMPARE(addLine(f, kFuel, "10", "50"), TDataBEC::Confirm::Stored);
    QCOMPARE(addLine(f, kExempt, "1", "12.5"), TDataBEC::Confirm::Stored);
    QCOMPARE(f.Lines.recordCount(), 4);
    f.Lines.first();
    // REF and the rates are read back from the stored line, not from anything typed.
    QCOMPARE(f.Lines["REF"].toText(), std::string("MAG"));
    QCOMPARE(f.Lines["TVA"].toDecimal(), d4("19"));
    QCOMPARE(f.Lines["MHT"].toDecimal(), d4("300"));
    f.Lines.next();
    QCOMPARE(f.Lines["TIC"].toDecimal(), d4("2.5"));
    QCOMPARE(f.Lines["UTIC"].toDecimal(), d4("2"));
    // HT 300 + 500 + 12.5; VAT (300 - 10) x 19% + 500 x 19%; TIC 10 x 2.5 x 2.
    QCOMPARE(f.BEC["HT"].toDecimal(), d4("812.5"));
    QCOMPARE(f.BEC["REMISE"].toDecimal(), d4("10"));
    QCOMPARE(f.BEC["TVA"].toDecimal(), d4("150.1"));
    QCOMPARE(f.BEC["TIC"].toDecimal(), d4("50"));
    // TTC is HT − REMISE + TVA + TIC: 812.5 − 10 + 150.1 + 50 = 1002.6.
    QCOMPARE(f.BEC["TTC"].toDecimal(), d4("1002.6"));
    // Re-confirming a line unchanged posts nothing and moves.
    f.Lines.first();
    const auto before = c->queryRows("SELECT NL, QTE, PUHT, REMISE FROM DETAILSBEC ORDER BY NL");
    // ShownLine returns what the line currently shows, so confirming it changes nothing.
    QCOMPARE(f.ConfirmLine(f.ShownLine(), 1), TDataBEC::Confirm::Moved);
    QCOMPARE(f.Lines.recNo(), 1);
    QVERIFY(c->queryRows("SELECT NL, QTE, PUHT, REMISE FROM DETAILSBEC ORDER BY NL") == before);
    // A changed line is stored, the header re-read.
    f.Lines.first();
    // Raising the quantity from 3 to 4 adds 100 to HT, giving 912.5.
    QCOMPARE(f.ConfirmLine(entry("4", "100", "10"), 1), TDataBEC::Confirm::Stored);
    QCOMPARE(f.BEC["HT"].toDecimal(), d4("912.5"));
    // Picking a charge the voucher has offers its price and quantity.
    const TDataBEC::Entry offered = f.PickCharge(Value(kCharge));
    QCOMPARE(offered.price, d4("100"));
    // The offered quantity is the 4 just stored, not the 3 first typed.
    QCOMPARE(offered.quantity, d4("4"));
    // Deleting a line asks, and the totals follow.
    f.Lines.first();
    // The first delete gets "Non" and keeps the line; the second goes through.
    s_->host.answers = {mrNo};
    f.DeleteLine();
    QCOMPARE(f.Lines.recordCount(), 4);
    f.DeleteLine();
    QCOMPARE(f.Lines.recordCount(), 3);
    // 912.5 less the 400 of the deleted first line gives 512.5.
    QCOMPARE(f.BEC["HT"].toDecimal(), d4("512.5"));
    // The folder's ledger checks find nothing to report.
    QVERIFY(RunLedgerChecks(s_->dm.CCE()).empty());
    // The entry row is never counted, never posted and never deleted.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL = 2147483647 AND BEC IS NULL AND QTE = 0").toInt(), 1);
    // The folder refuses to delete that row, with LIGNE_RESERVEE in its error.
    QVERIFY(messageOf([&] { c->execute("DELETE FROM DETAILSBEC WHERE NL = 2147483647"); }).contains("LIGNE_RESERVEE"));
}

void TestVouchersData::ttcEntry_data() {
    QTest::addColumn<bool>("ttc");
    QTest::addColumn<int>("charge");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("showsTyped");  // the line shows again as typed
    QTest::newRow("TTC 119 at 19%") << true << kCharge << "119" << "100" << true;
    QTest::newRow("HT 119 as typed") << false << kCharge << "119" << "119" << true;
    QTest::newRow("TTC with TIC") << true << kFuel << "124" << "100" << true;  // (124 - 2.5 x 2) / 1.19
    // Prices keep two decimals: 10.005 is stored as 10.01, so the line cannot show the typed price
    // again.
    QTest::newRow("rounded to the price decimals") << false << kCharge << "10.005" << "10.01" << false;
    // 100 / 1.19 = 84.0336, stored as 84.03; 84.03 × 1.19 = 99.9957, so the line no longer shows
    // 100.
    QTest::newRow("TTC rounded") << true << kCharge << "100" << "84.03" << false;
}

void TestVouchersData::ttcEntry() {
    QFETCH(bool, ttc);
    QFETCH(int, charge);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, showsTyped);
    TDataBEC f(s_->dm);
    f.open();
    // In TTC mode the typed price includes VAT and TIC, and it is turned back into PUHT.
    f.pricesWithTaxes = ttc;
    newBEC(f);
    QCOMPARE(addLine(f, charge, "1", typed.toUtf8().constData()), TDataBEC::Confirm::Stored);
    f.Lines.first();
    QCOMPARE(f.Lines["PUHT"].toDecimal(), d4(stored.toUtf8().constData()));
    // The line shows again as typed in the same mode.
    if (showsTyped) QCOMPARE(f.ShownLine().price, d4(typed.toUtf8().constData()));
}

void TestVouchersData::linePrices() {
    TDataBEC f(s_->dm);
    f.open();
    newBEC(f);
    // No quantity: nothing happens.
    QCOMPARE(addLine(f, kCharge, "0", "10"), TDataBEC::Confirm::Refused);
    auto c = s_->folder.connect();
    // Even the header stays unposted when the line is refused.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BEC").toInt(), 0);
    // A negative price is refused (the header may already be posted).
    QCOMPARE(messageOf([&] { addLine(f, kCharge, "1", "-5"); }), QString("Prix négatif"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 0);
    // A price of 0 asks; "Non" stores nothing, "Oui" stores it.
    s_->host.answers = {mrNo};
    QCOMPARE(addLine(f, kCharge, "1", "0"), TDataBEC::Confirm::Refused);
    QCOMPARE(s_->host.messages.back(), std::string("Vous avez inséré un prix nul, continuer ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 0);
    QCOMPARE(addLine(f, kCharge, "1", "0"), TDataBEC::Confirm::Stored);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 1);
    // No supplier, a blocked supplier.
    TDataBEC g(s_->dm);
    g.open();
    // The voucher has no supplier, so the line is refused before anything else is checked.
    g.NewVoucher();
    QCOMPARE(messageOf([&] { addLine(g, kCharge, "1", "5"); }),
             QString("La saisie du nom du fournisseur est obligatoire\rRenseignez le avant de pouvoir poursuivre"));
    // Code 201 is marked blocked straight in CLIENTS, and the session's query is refreshed so the
    // check sees it.
    c->execute("UPDATE CLIENTS SET ETAT = 1 WHERE CODE = 201");
    s_->dm.RefreshQuery(s_->dm.TX);
    // With a supplier now set, the blocked-supplier check gives the answer instead of the
    // missing-supplier one.
    g.BEC.fieldByName("FOURNISSEUR").setValue(Value(kSupplier));
    QCOMPARE(messageOf([&] { addLine(g, kCharge, "1", "5"); }),
             QString("Ce fournisseur figure dans la liste des tiers bloqués\rIl n'est pas possible de poursuivre."));
}

void TestVouchersData::exemptWithStampDuty() {
    TDataBEC f(s_->dm);
    f.open();
    newBEC(f);
    QCOMPARE(addLine(f, kCharge, "1", "100"), TDataBEC::Confirm::Stored);
    // One line of 100 at 19% plus the stamp duty gives 100 + 19 + 2.5 = 121.5.
    f.SetTimbre(d4("2.5"));
    QCOMPARE(f.BEC["TTC"].toDecimal(), d4("121.5"));
    f.SetTimbre(d4("-1"));  // ignored
    QCOMPARE(f.BEC["TIMBRE"].toDecimal(), d4("2.5"));
    f.BEC.edit();
    f.BEC.fieldByName("NOTVA").setValue(Value(1));
    // NOTVA is a header field, so it reaches the folder through PostBEC.
    f.PostBEC(0);
    // Exempt from VAT: the VAT total is left out, the stamp duty still counts.
    QCOMPARE(f.BEC["TTC"].toDecimal(), d4("102.5"));
    // The supplier's debt follows the exempt total.
    QCOMPARE(f.SupplierDebt(), d4("102.5"));
    // The totals are the folder's: a value sent for them is ignored.
    auto c = s_->folder.connect();
    c->execute("UPDATE BEC SET HT = 1, TVA = 1");
    // HT stays 100, the total of the voucher's lines.
    QCOMPARE(c->queryValue("SELECT HT FROM BEC").toDecimal(), d4("100"));
    // Without a supplier there is no stamp duty.
    TDataBEC g(s_->dm);
    g.open();
    g.NewVoucher();
    // BeforeTimbre checks for a supplier before the stamp-duty dialog can open.
    QCOMPARE(messageOf([&] { g.BeforeTimbre(); }), QString("La saisie du champ fournisseur est obligatoire."));
}

void TestVouchersData::lineOrder() {
    TDataBEC f(s_->dm);
    f.open();
    newBEC(f);
    // Three lines of 1 at 1 are added, in the order MAG, GAS, EXO.
    for (int charge : {kCharge, kFuel, kExempt}) QCOMPARE(addLine(f, charge, "1", "1"), TDataBEC::Confirm::Stored);
    auto refs = [&] {
        std::string s;
        // The entry row's empty REF gives the trailing ",,".
        for (f.Lines.first(); !f.Lines.eof(); f.Lines.next()) s += f.Lines["REF"].toText() + ",";
        return s;
    };
    QCOMPARE(refs(), std::string("MAG,GAS,EXO,,"));
    f.Lines.first();
    f.MoveLine(-1);  // up on the first line: nothing
    QCOMPARE(refs(), std::string("MAG,GAS,EXO,,"));
    // Positions count from 0, so position 2 is EXO, the last stored line.
    f.Lines.moveTo(2);
    f.MoveLine(1);  // down onto the entry row: nothing
    QCOMPARE(refs(), std::string("MAG,GAS,EXO,,"));
    f.Lines.moveTo(2);
    f.MoveLine(-1);
    // The cursor follows the line that was moved.
    QCOMPARE(f.Lines["REF"].toText(), std::string("EXO"));
    QCOMPARE(refs(), std::string("MAG,EXO,GAS,,"));
    f.Lines.first();
    f.MoveLine(1);
    QCOMPARE(refs(), std::string("EXO,MAG,GAS,,"));
    // Re-reads the lines from the folder; the same order shows the moves were stored.
    f.OpenDetailsBE();  // as stored
    QCOMPARE(refs(), std::string("EXO,MAG,GAS,,"));
}

void TestVouchersData::deleteInOneStep() {
    TDataBEC f(s_->dm);
    f.open();
    newBEC(f);
    for (int charge : {kCharge, kFuel, kExempt}) QCOMPARE(addLine(f, charge, "1", "10"), TDataBEC::Confirm::Stored);
    auto c = s_->folder.connect();
    auto count = [&] {
        return std::pair{c->queryValue("SELECT COUNT(*) FROM BEC").toInt(),
                         c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt()};
    };
    // "Non": the voucher and all its lines stay.
    s_->host.answers = {mrNo};
    // The messages so far are counted, so the number of questions asked by the deletes can be
    // checked.
    const size_t asked = s_->host.messages.size();
    f.DeleteVoucher();
    QCOMPARE(count(), (std::pair<int64_t, int64_t>{1, 3}));
    // "Oui": one question, and both go in one statement.
    f.DeleteVoucher();
    // Two calls asked one question each, so the "Oui" delete asked only once.
    QCOMPARE(s_->host.messages.size(), asked + 2);
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer ce document ?"));
    QCOMPARE(count(), (std::pair<int64_t, int64_t>{0, 0}));
    QCOMPARE(s_->dm.ThirdPartyBalance(Value(kSupplier)), Decimal(0, 4));
    // A refused delete keeps the lines too.
    newBEC(f);
    QCOMPARE(addLine(f, kCharge, "1", "10"), TDataBEC::Confirm::Stored);
    // Closes all of 2026, the year the new voucher belongs to.
    s_->setCompany("DATEVERROUS = '12/31/2026'");
    QVERIFY(!messageOf([&] { f.DeleteVoucher(); }).isEmpty());
    // Neither the header nor its line was removed.
    QCOMPARE(count(), (std::pair<int64_t, int64_t>{1, 1}));
}

void TestVouchersData::chargeBadInput() {
    // Text typed in the line editors.
    struct Case {
        const char* text;
        bool ok;
    };
    // "1 234,50" and "1,234.50" use thousands separators, "12.34567" has five decimals, and the
    // last entry has twenty digits.
    for (const Case& k : {Case{"12,5", true}, Case{"1 234,50", false}, Case{"1,234.50", false}, Case{"12.34567", false},
                          Case{"abc", false}, Case{"99999999999999999999", false}}) {
        const QString m = messageOf([&] { TDataBEC::ParseAmount(k.text, "Prix"); });
        QVERIFY2(m.isEmpty() == k.ok, k.text);
    }
    // With a decimal comma, "12,5" parses to 12.5.
    QCOMPARE(TDataBEC::ParseAmount("12,5", "Prix"), d4("12.5"));
    // A huge quantity would overflow the totals: refused, nothing stored.
    TDataBEC f(s_->dm);
    f.open();
    newBEC(f);
    QCOMPARE(addLine(f, kCharge, "1", "10"), TDataBEC::Confirm::Stored);
    auto c = s_->folder.connect();
    const auto before = c->queryRows("SELECT HT, TVA, TIC FROM BEC");
    // 900000000 × 900000 gives the line an HT of 8.1e14, which is refused before any write.
    QCOMPARE(messageOf([&] { addLine(f, kCharge, "900000000", "900000"); }),
             QString("Montant trop élevé : cette ligne dépasse la capacité des totaux du bon.\rVérifiez la quantité et le prix."));
    // The totals are unchanged, and only the first line remains.
    QVERIFY(c->queryRows("SELECT HT, TVA, TIC FROM BEC") == before);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 1);
    // A date outside the working year.
    f.BEC.edit();
    // 2 January 2027 lies outside exercise 2026.
    f.BEC.fieldByName("OPDATE").setValue(day(2027, 1, 2));
    QCOMPARE(messageOf([&] { f.PostBEC(0); }), QString("La date du bon doit appartenir à l'exercice 2026."));
}

void TestVouchersData::twoWorkstationsOnOneVoucher() {
    // Two sessions on the same folder post lines on one voucher in turn, each from what it read.
    TDataBEC a(s_->dm);
    a.open();
    newBEC(a);
    QCOMPARE(addLine(a, kCharge, "1", "10"), TDataBEC::Confirm::Stored);
    // The CODE of the voucher that both sessions add lines to.
    const Value code = a.BEC["CODE"];
    test::RecordingHost otherHost;
    // A second session with its own host and its own connection to the same folder.
    TDM other(otherHost);
    other.connect();
    other.OpenTables();
    TDataBEC b(other);
    b.open();
    // The second session reads the voucher the first one posted.
    QVERIFY(b.BEC.locate("CODE", code));
    // The lines interleave, so each session adds to a voucher the other has just changed.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(addLine(a, kFuel, "1", "3"), TDataBEC::Confirm::Stored);
        QCOMPARE(addLine(b, kExempt, "2", "7"), TDataBEC::Confirm::Stored);
    }
    // The second session is closed before the folder is checked.
    other.CloseTables();
    auto c = s_->folder.connect();
    // 1 + 5 + 5 = 11 lines, counted by voucher, so the entry row (which has no voucher) is left
    // out.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE BEC = ?", {code}).toInt(), 11);
    QVERIFY(RunLedgerChecks(*c).empty());
    // HT is 10 + 5 × 3 + 5 × 2 × 7 = 95.
    QCOMPARE(c->queryValue("SELECT HT FROM BEC").toDecimal(), d4("95"));
}

QTEST_MAIN(TestVouchersData)
#include "test_vouchers_data.moc"
