// The client-payment frame on its own, on a real folder: the list and its criteria, numbering,
// the allocation of a payment to the client's open documents step by step (part of an invoice,
// a fully allocated payment, the same document twice, a credit note, instalments), the details
// edited and deleted, the search for the same references, the lock check with the payment
// just made, and the refusals of bad input that store nothing.
#include <QtTest>

#include "data/errors.h"
#include "paymentfixture.h"
#include "testhelpers.h"
#include "testsession.h"
#include "treasury/payments_data.h"
#include "treasury/pc_data.h"
#include "vouchers/bed_data.h"

using namespace nav;
using namespace test::payments;
using test::messageOf;
using test::AdminSession;

namespace {

Decimal d4(const char* text) { return Decimal::parse(text)->rescaled(4); }

Value day(int y, int m, int d) { return Value(Timestamp{Date::fromYmd(y, m, d), Time{}}); }

int64_t count(AdminSession& s, const std::string& sql) { return s.dm.QueryValue(sql).toInt(); }

// A new payment of `client` for `amount`, typed as the window does (not posted).
void newPayment(TDataPC& f, const char* amount, int client = kClient, const char* observation = nullptr) {
    f.NewPayment();
    f.Payment.fieldByName("TX").setValue(Value(client));
    f.Payment.fieldByName("MONTANT").setAsText(amount);
    if (observation) f.Payment.fieldByName("OBSERVATION").setValue(Value(observation));
}

// Moves the open documents to the one of kind `kind`, code `line`, instalment `echeance`.
bool pick(TDataPC& f, int kind, int line, int echeance = 0) {
    return f.Documents.locate({"TDOCUMENT", "LINE", "ECHEANCE"}, {Value(kind), Value(line), Value(echeance)});
}

Decimal lineAmount(TDataPC& f, int kind, int line, int echeance = 0) {
    if (!f.Lines.locate({"DOCUMENT", "NUMERO", "ECHEANCE"}, {Value(kind), Value(line), Value(echeance)})) return d4("-999999");
    return f.Lines["MONTANT"].toDecimal().rescaled(4);
}

bool said(const AdminSession& s, const char* message) {
    return std::find(s.host.messages.begin(), s.host.messages.end(), std::string(message)) != s.host.messages.end();
}

// The fixture's folder and a client payments frame over it, opened; with an amount, a new
// payment of the fixture's client (not posted) and its open documents read.
struct Frame {
    AdminSession s;
    TDataPC f{s.dm};
    explicit Frame(const char* amount = nullptr) {
        test::payments::setUp(s);
        f.open();
        if (!amount) return;
        newPayment(f, amount);
        f.PrepareDocuments(0);
    }
};

}  // namespace

class TestPCData : public QObject {
    Q_OBJECT
private slots:
    void sharedRules();
    void listAndNumbers();
    void partOfAnInvoice();
    void fullyAllocatedAddsNothing();
    void sameDocumentTwice();
    void creditNoteWhole();
    void instalments();
    void detailsEditedAndDeleted();
    void detailMadeElsewhere();
    void sameReferences();
    void lockWithLastDocument();
    void badInput();
    void refusedAllocation();
};

void TestPCData::sharedRules() {
    QCOMPARE(ClientDetailLabel(Value(4)), std::string("Facture"));
    QCOMPARE(ClientDetailLabel(Value(0)), std::string("Règlement ancien solde"));
    QCOMPARE(ClientDocumentLabel(Value(0)), std::string("Anc. solde"));
    QCOMPARE(ClientDocumentLabel(Value(5)), std::string("Avoir"));
    QCOMPARE(ClientDocumentLabel(Value(9)), std::string());
    QCOMPARE(SupplierDocumentLabel(Value(2)), std::string("Débours"));
    QCOMPARE(PaymentStateLabel(Value(2)), std::string("Impayé"));
    QCOMPARE(PaymentStateLabel(Value()), std::string());
    QVERIFY(NotExhausted(d4("100"), d4("99.99")));
    QVERIFY(!NotExhausted(d4("-100"), d4("-100")));
    // The references are values, never statement text: a quote is a character like any other.
    AdminSession s;
    test::payments::setUp(s);
    auto c = s.folder.connect();
    c->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, OBSERVATION, MONTANT) "
               "VALUES (50, 0, 7, 101, '2026-02-01', 'Chèque d''Atlas', 10)");
    c->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, OBSERVATION, MONTANT) "
               "VALUES (51, 1, 7, 101, '2025-02-01', 'VIR 9', -10)");
    SameReferences r;
    r.thirdParty = Value(kClient);
    r.year = 2026;
    r.observation = "  Chèque d'Atlas ";
    QCOMPARE(FindSameReferences(s.dm, r), std::optional<int64_t>(50));
    r.exceptCode = 50;
    QVERIFY(!FindSameReferences(s.dm, r));
    r.exceptCode.reset();
    r.observation = "x') OR (1=1";
    QVERIFY(!FindSameReferences(s.dm, r));
    // Client payments look in their year among client payments; supplier payments everywhere.
    r.observation = "VIR 9";
    QVERIFY(!FindSameReferences(s.dm, r));
    r.side = PaymentSide::Supplier;
    QCOMPARE(FindSameReferences(s.dm, r), std::optional<int64_t>(51));
    r.observation = "Chèque d'Atlas";
    QCOMPARE(FindSameReferences(s.dm, r), std::optional<int64_t>(50));
    r.observation = "   ";
    QVERIFY(!FindSameReferences(s.dm, r));
}

void TestPCData::listAndNumbers() {
    Frame x;
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    QCOMPARE(f.Exercice, 2026);
    QVERIFY(f.Payment.isEmpty());
    newPayment(f, "250", kClient, "CHQ 1");
    const int64_t proposed = f.Numero;
    QVERIFY(proposed > 0);
    QCOMPARE(f.Payment["OPDATE"].toDate()->year(), 2026);
    f.Payment.fieldByName("CAISSE").setValue(Value(kBank));
    f.Payment.fieldByName("ETAT").setValue(Value(1));
    QVERIFY(f.Save(proposed, false));
    QCOMPARE(f.Payment["NUMERO"].toInt(), proposed);
    QCOMPARE(f.LastDocument, f.Payment["CODE"].toInt());
    QCOMPARE(f.Payment["eClient"].toText(), std::string("Transit Atlas"));
    QCOMPARE(f.Payment["eCaisse"].toText(), std::string("Banque du port"));
    QCOMPARE(f.Payment["eEtat"].toText(), std::string("Instance"));
    QCOMPARE(f.Payment["COMMERCIAL"].toInt(), int64_t(1));
    // Not allocated: the Post command says so, and the payment stays saved.
    QVERIFY(said(s, kNotExhausted));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM PAYMENT"), int64_t(1));

    // Another workstation takes the number proposed meanwhile: the payment moves on.
    newPayment(f, "100", kOtherClient);
    const int64_t next = f.Numero;
    s.folder.connect()->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, MONTANT) VALUES (90, 0, ?, 102, "
                                "'2026-03-01', 5)",
                                {Value(next)});
    f.PostParent(next);
    QCOMPARE(f.Payment["NUMERO"].toInt(), next + 1);

    // The criteria: one client, one register; each change searches again, last row current.
    f.Criteria.edit();
    f.Criteria.fieldByName("TX").setValue(Value(kOtherClient));
    QCOMPARE(f.Payment.recordCount(), 2);
    QCOMPARE(f.LastDocument, kNoLastDocument);
    f.Criteria.edit();
    f.Criteria.fieldByName("TX").clear();
    f.Criteria.edit();
    f.Criteria.fieldByName("CAISSE").setValue(Value(kBank));
    QCOMPARE(f.Payment.recordCount(), 1);
    f.Criteria.edit();
    f.Criteria.fieldByName("CAISSE").clear();
    QCOMPARE(f.Payment.recordCount(), 3);
    QVERIFY(f.LocateNumero(proposed));
    QCOMPARE(f.Payment["OBSERVATION"].toText(), std::string("CHQ 1"));
    // Another fiscal year shows its own payments.
    f.SetExercice(2025);
    QVERIFY(f.Payment.isEmpty());
    QCOMPARE(*f.Criteria["BOF"].toDate(), Date::fromYmd(2025, 1, 1));
}

void TestPCData::partOfAnInvoice() {
    Frame x;
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    const Decimal before = s.dm.ThirdPartyBalance(Value(kClient));
    newPayment(f, "1000");
    f.PrepareDocuments(0);
    QVERIFY(!f.Payment.editing());
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["ENUMERO"].toText(), std::string("1/2026"));
    QCOMPARE(f.Documents["eDocument"].toText(), std::string("Facture"));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("1500"));
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("1000"));
    QCOMPARE(f.Lines["eNature"].toText(), std::string("Facture"));
    QCOMPARE(f.Lines["eNumero"].toText(), std::string("1/2026"));
    QVERIFY(f.Lines["eECHEANCE"].isNull());
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("1000"));
    QCOMPARE(f.NotAffected(), d4("0"));
    // The invoice stays open with 500 due.
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("500"));
    f.OpenDocuments();
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("500"));
    // Saved again: allocated in full, nothing to say.
    s.host.messages.clear();
    QVERIFY(f.Save(0, false));
    QVERIFY(!said(s, kNotExhausted));
    QCOMPARE(s.dm.ThirdPartyBalance(Value(kClient)), before - d4("1000"));
    QCOMPARE(f.ClientBalance(), before - d4("1000"));
}

void TestPCData::fullyAllocatedAddsNothing() {
    Frame x("1500");
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    // Paid in full: the invoice leaves the open documents.
    QVERIFY(!pick(f, 4, kInvoice));
    f.OpenDocuments();
    QVERIFY(!pick(f, 4, kInvoice));
    // Nothing left to allocate: a second allocation adds nothing.
    s.folder.connect()->execute("INSERT INTO ANCIEN_SOLDE (LINE, TIERS, NATURE, OPDATE, MONTANT, INFOS) "
                                "VALUES (31, 101, 1, '2025-12-31', 80, 'Report 2025')");
    f.OpenDocuments();
    QVERIFY(pick(f, 0, 31));
    QCOMPARE(f.Documents["ENUMERO"].toText(), std::string("Report 2025"));
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Nothing);
    QCOMPARE(f.Lines.recordCount(), 1);
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
}

void TestPCData::sameDocumentTwice() {
    Frame x("2000");
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("1500"));
    // The detail lowered to 600: the invoice owes 900 again, the payment has 1 400 left.
    f.SetDetailAmount(std::string("600"));
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("600"));
    QCOMPARE(f.NotAffected(), d4("1400"));
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("900"));
    // Allocated again: added to the same line.
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    QCOMPARE(f.Lines.recordCount(), 1);
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("1500"));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
    QCOMPARE(f.NotAffected(), d4("500"));
}

void TestPCData::creditNoteWhole() {
    Frame x("1000");
    TDataPC& f = x.f;
    QVERIFY(pick(f, 4, kInvoice));
    f.Allocate(0);
    QVERIFY(pick(f, 5, kCreditNote));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("-200"));
    QCOMPARE(f.Documents["ENUMERO"].toText(), std::string("1/2026"));
    // Taken whole, though the payment has nothing left: it frees 200 of the payment.
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    QCOMPARE(lineAmount(f, 5, kCreditNote), d4("-200"));
    QCOMPARE(f.Lines["eNature"].toText(), std::string("Avoir"));
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("800"));
    QCOMPARE(f.NotAffected(), d4("200"));
    QVERIFY(!pick(f, 5, kCreditNote));
    // The 200 go to the invoice, which then owes 300.
    QVERIFY(pick(f, 4, kInvoice));
    f.Allocate(0);
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("1200"));
    f.OpenDocuments();
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("300"));
}

void TestPCData::instalments() {
    AdminSession s;
    test::payments::setUp(s);
    addInstalment(s, 1, "500");
    TDataPC f(s.dm);
    f.open();
    newPayment(f, "1500");
    f.PrepareDocuments(0);
    QVERIFY(pick(f, 4, kInvoice, 1));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("500"));
    QCOMPARE(f.Documents["EECHEANCE"].toInt(), int64_t(1));
    QVERIFY(pick(f, 4, kInvoice, 0));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("1000"));
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    QVERIFY(pick(f, 4, kInvoice, 1));
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    // Two details of one invoice: same NUMERO, another ECHEANCE.
    QCOMPARE(f.Lines.recordCount(), 2);
    QCOMPARE(lineAmount(f, 4, kInvoice, 0), d4("1000"));
    QCOMPARE(lineAmount(f, 4, kInvoice, 1), d4("500"));
    QCOMPARE(f.Lines["eECHEANCE"].toInt(), int64_t(1));
    QCOMPARE(f.NotAffected(), d4("0"));
    f.OpenDocuments();
    QVERIFY(!pick(f, 4, kInvoice, 0) && !pick(f, 4, kInvoice, 1));
}

void TestPCData::detailsEditedAndDeleted() {
    Frame x;
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    const Decimal before = s.dm.ThirdPartyBalance(Value(kClient));
    newPayment(f, "700");
    f.PrepareDocuments(0);
    QVERIFY(pick(f, 4, kInvoice));
    f.Allocate(0);
    // The detail deleted ("&Non" first: nothing happens): the invoice is due again in full.
    QVERIFY(f.Lines.locate("NUMERO", Value(kInvoice)));
    s.host.answers = {mrNo};
    QVERIFY(!f.DeleteDetail(0));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
    QVERIFY(f.DeleteDetail(0));
    QVERIFY(said(s, kDetailDeleteQuestion));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(0));
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("0"));
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("1500"));
    // The payment deleted takes its details with it; the client owes as before.
    f.Allocate(0);
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
    QVERIFY(f.DeletePayment());
    QVERIFY(said(s, kPaymentDeleteQuestion));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM PAYMENT"), int64_t(0));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(0));
    QCOMPARE(s.dm.ThirdPartyBalance(Value(kClient)), before);
}

void TestPCData::detailMadeElsewhere() {
    Frame x("2000");
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    // Another workstation allocates 100 of this payment to the invoice meanwhile.
    s.folder.connect()->execute("INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (?, 4, 7101, 0, 100)",
                                {f.Payment["CODE"]});
    f.OpenDocuments();
    QVERIFY(pick(f, 4, kInvoice));
    QCOMPARE(f.Documents["Solde"].toDecimal(), d4("1400"));
    // The line this window appends is refused as a duplicate: its amount goes to that line.
    QCOMPARE(f.Allocate(0), TDataPC::Allocation::Added);
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
    QCOMPARE(s.dm.QueryValue("SELECT MONTANT FROM DETAILS_C").toDecimal(), d4("1500"));
    QCOMPARE(f.Lines.recordCount(), 1);
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("1500"));
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("1500"));
}

void TestPCData::sameReferences() {
    Frame x;
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    newPayment(f, "100", kClient, "CHQ 555");
    QVERIFY(f.Save(0, true));
    QVERIFY(!said(s, kSameReferencesQuestion));
    const int64_t first = f.Payment["CODE"].toInt();
    // A second payment with the same references: the question; "&Non" stores nothing.
    newPayment(f, "200", kClient, " CHQ 555 ");
    s.host.answers = {mrNo};
    QVERIFY(!f.Save(0, true));
    QVERIFY(said(s, kSameReferencesQuestion));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    QVERIFY(f.Payment.state() == DataSetState::Insert);
    // "&Oui" stores it.
    s.host.answers = {mrYes};
    QVERIFY(f.Save(0, true));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM PAYMENT"), int64_t(2));
    // Another client's references are his own; the check off asks nothing.
    s.host.messages.clear();
    newPayment(f, "300", kOtherClient, "CHQ 555");
    QVERIFY(f.Save(0, true));
    newPayment(f, "300", kClient, "CHQ 555");
    QVERIFY(f.Save(0, false));
    QVERIFY(!said(s, kSameReferencesQuestion));
    // Editing the first payment itself asks nothing more than any payment alone would.
    s.dm.CCE().execute("DELETE FROM PAYMENT WHERE CODE<>?", {Value(first)});
    f.FindCriteria();
    QVERIFY(f.Payment.locate("CODE", Value(first)));
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setAsText("150");
    QVERIFY(f.Save(0, true));
    QVERIFY(!said(s, kSameReferencesQuestion));
    QCOMPARE(s.dm.QueryValue("SELECT MONTANT FROM PAYMENT WHERE CODE=" + std::to_string(first)).toDecimal(), d4("150"));
}

void TestPCData::lockWithLastDocument() {
    AdminSession s;
    test::payments::setUp(s);
    s.folder.connect()->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, MONTANT, COMMERCIAL) "
                                "VALUES (60, 0, 40, 101, '2026-01-05', 10, 2)");
    TDataPC f(s.dm);
    LockSettings settings;
    settings.currentUser = 2;
    settings.blocage = 0;
    settings.workingDate = Date::fromYmd(2026, 6, 1);
    f.locks = [&] { return settings; };
    f.open();
    newPayment(f, "100");
    QCOMPARE(f.CanRG(), 0);
    f.Payment.fieldByName("COMMERCIAL").setValue(Value(2));
    f.PostParent(0);
    const int64_t mine = f.Payment["CODE"].toInt();
    // The payment just made stays open to its author.
    QCOMPARE(f.CanRG(), 0);
    QVERIFY(f.CheckEdit());
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setAsText("120");
    f.PostParent(0);
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("120"));
    // An older one does not.
    QVERIFY(f.Payment.locate("CODE", Value(60)));
    QVERIFY(f.CanRG() != 0);
    QCOMPARE(messageOf([&] { f.CheckEdit(); }), QString(kPaymentEditRefused));
    QCOMPARE(messageOf([&] { f.DeletePayment(); }), QString(kPaymentDeleteRefused));
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setAsText("11");
    QCOMPARE(messageOf([&] { f.PostParent(0); }), QString(kPaymentEditRefused));
    if (f.Payment.editing()) f.Payment.cancel();
    QCOMPARE(count(s, "SELECT COUNT(*) FROM PAYMENT WHERE (CODE=60) AND (MONTANT=10)"), int64_t(1));
    // Once the list is searched again, the payment made is an older one too.
    f.FindCriteria();
    QVERIFY(f.Payment.locate("CODE", Value(mine)));
    QVERIFY(f.CanRG() != 0);
    // The administrator is never locked.
    settings.currentUser = 1;
    QCOMPARE(f.CanRG(), 0);
}

void TestPCData::badInput() {
    Frame x;
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    newPayment(f, "100");
    f.PostParent(0);
    const int64_t taken = f.Payment["NUMERO"].toInt();
    const int64_t payments = count(s, "SELECT COUNT(*) FROM PAYMENT");
    struct Case {
        const char* what;
        std::function<void()> run;
        QString message;
    };
    const std::vector<Case> cases = {
        {"no date", [&] { f.Payment.fieldByName("OPDATE").clear(); f.PostParent(0); }, QString(kPaymentNoDate)},
        {"number taken", [&] { f.PostParent(taken); }, QString(kPaymentNumberTaken)},
        {"negative amount", [&] { f.Payment.fieldByName("MONTANT").setAsText("-5"); f.PostParent(0); },
         QString("Le montant d'un règlement ne peut pas être négatif.")},
        {"date of another year", [&] { f.Payment.fieldByName("OPDATE").setValue(day(2025, 12, 31)); f.PostParent(0); },
         QString("La date du règlement doit appartenir à l'exercice 2026.")},
        {"letters in the amount", [&] { f.Payment.fieldByName("MONTANT").setAsText("12a"); }, QString()},
        {"too many decimals", [&] { f.Payment.fieldByName("MONTANT").setAsText("10,12345"); }, QString()},
        {"letters in the number box", [&] { TypedDocumentNumber("12a"); }, QString()},
        {"instances without a client", [&] { f.Payment.fieldByName("TX").clear(); f.PrepareDocuments(0); },
         QString("Le champ client doit être renseigné.")},
    };
    for (const Case& c : cases) {
        newPayment(f, "50");
        const QString m = messageOf(c.run);
        QVERIFY2(!m.isEmpty(), c.what);
        if (!c.message.isEmpty()) QCOMPARE(m, c.message);
        f.Payment.cancel();
        QCOMPARE(count(s, "SELECT COUNT(*) FROM PAYMENT"), payments);
    }
    // A detail amount that is not an amount changes nothing.
    newPayment(f, "1000");
    f.PrepareDocuments(0);
    QVERIFY(pick(f, 4, kInvoice));
    f.Allocate(0);
    QVERIFY(!messageOf([&] { f.SetDetailAmount(std::string("dix")); }).isEmpty());
    QVERIFY(!f.Lines.editing());
    QCOMPARE(lineAmount(f, 4, kInvoice), d4("1000"));
}

void TestPCData::refusedAllocation() {
    Frame x("5000");
    AdminSession& s = x.s;
    TDataPC& f = x.f;
    QVERIFY(pick(f, 4, kInvoice));
    f.Allocate(0);
    // More than the invoice owes, more than the payment: refused by the folder, nothing stored.
    for (const char* amount : {"1600", "6000"}) {
        QVERIFY2(!messageOf([&] { f.SetDetailAmount(std::string(amount)); }).isEmpty(), amount);
        QCOMPARE(s.dm.QueryValue("SELECT MONTANT FROM DETAILS_C").toDecimal(), d4("1500"));
        QCOMPARE(lineAmount(f, 4, kInvoice), d4("1500"));
    }
    // Another client's document: the message of a wrong document, nothing stored.
    f.Lines.append();
    f.Lines.fieldByName("DOCUMENT").setValue(Value(4));
    f.Lines.fieldByName("NUMERO").setValue(Value(kOtherInvoice));
    f.Lines.fieldByName("MONTANT").setValue(Value(d4("10")));
    QCOMPARE(messageOf([&] { f.PostDetail(); }), QString(TDataPC::kWrongDocument));
    QVERIFY(f.Lines.editing());
    f.Lines.cancel();
    QCOMPARE(count(s, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
    // The payment lowered below what it allocates is refused too.
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setAsText("1000");
    QVERIFY(!messageOf([&] { f.PostParent(0); }).isEmpty());
    QCOMPARE(s.dm.QueryValue("SELECT MONTANT FROM PAYMENT").toDecimal(), d4("5000"));
}

QTEST_MAIN(TestPCData)
#include "test_pc_data.moc"
