// The credit-note frame (TFDataRL) and the data of the invoice-lines browser, driven with the
// data module and a recording host on a real folder: numbering, the totals and the client's
// balance the database keeps, typed lines, lines taken back from invoices (never more than
// invoiced), cancelled vouchers, deletion and the refusals of bad input.
#include <QtTest>

#include "core/helpers.h"
#include "data/errors.h"
#include "data/session.h"
#include "creditnotefixture.h"
#include "sales/reliquats_data.h"
#include "sales/rl_data.h"

using namespace nav;
using namespace test::creditnotes;

namespace {

Decimal D(const char* t) { return *Decimal::parse(t); }

struct Credits {
    explicit Credits(test::AdminSession& s) : s(s), f(s.dm) {
        f.open();
        f.SetExercice(2026);
    }
    void make(int client = kClient, const Value& directory = Value(kDirectory), int64_t numero = 0) {
        f.NewCreditNote();
        f.RL.fieldByName("CLIENT").setValue(Value(client));
        f.RL.fieldByName("REPERTOIRE").setValue(directory);
        f.PostParent(numero);
    }
    TFDataRL::Confirm line(int service, const char* qte, const char* price) {
        f.Lines.last();
        f.Criteria.edit();
        f.Criteria.fieldByName("Line").setValue(Value(service));
        f.Criteria.post();
        return f.ConfirmLine(D(qte), D(price));
    }
    TFDataRL::Deduction take(int nl, const char* qte) {
        return TFDataRL::Deduction{kInvoice, nl, D(qte), "« ligne " + std::to_string(nl) + " »"};
    }
    Value header(const char* field) {
        f.RereadHeader();
        return f.RL[field];
    }
    Decimal credited(int nl) {
        return s.dm.CCE().queryValue("SELECT RL FROM DETAILBL WHERE BL = 7001 AND NAUTO = ?", {Value(nl)}).toDecimal();
    }
    test::AdminSession& s;
    TFDataRL f;
};

Decimal balance(test::AdminSession& s, int client = kClient) {
    return s.dm.CCE().queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = ?", {Value(client)}).toDecimal();
}

int64_t count(test::AdminSession& s, const char* sql) { return s.dm.CCE().queryValue(sql).toInt(); }

}  // namespace

class TestRLData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numbering();
    void totalTtc_data();
    void totalTtc();
    void typedLinesTotalsAndBalance();
    void badInput_data();
    void badInput();
    void invoiceLinesKeepTheirPrice();
    void neverMoreThanInvoiced();
    void browserAfterPartialCreditNotes();
    void vouchersCancelledAndRestored();
    void voucherTakenMeanwhile();
    void deleteGivesEverythingBack();
    void closedPeriod();

private:
    std::unique_ptr<test::AdminSession> s_;
};

void TestRLData::init() {
    s_ = std::make_unique<test::AdminSession>();
    test::creditnotes::setUp(*s_);
}

void TestRLData::cleanup() { s_.reset(); }

void TestRLData::numbering() {
    Credits c(*s_);
    QCOMPARE(c.f.NextDocument(), int64_t(1));
    c.make();
    QCOMPARE(c.f.RL["NUMERO"].toInt(), int64_t(1));
    QCOMPARE(count(*s_, "SELECT EXERCICE FROM RL"), int64_t(2026));
    QCOMPARE(c.f.RL["UOF"].toInt(), int64_t(1));
    c.make(kClient, Value(kDirectory), 12);
    QCOMPARE(c.f.RL["NUMERO"].toInt(), int64_t(12));
    QCOMPARE(c.f.NextDocument(), int64_t(13));
    // A number the year holds already (U_RL: another workstation took it meanwhile): the
    // shared repair gives the credit note the next free one.
    c.f.NewCreditNote();
    c.f.RL.fieldByName("CLIENT").setValue(Value(kClient));
    c.f.PostParent(12);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM RL"), int64_t(3));
    QCOMPARE(count(*s_, "SELECT COUNT(DISTINCT NUMERO) FROM RL"), int64_t(3));
    QVERIFY(c.f.RL["NUMERO"].toInt() != 12);
    // Another fiscal year starts at 1.
    s_->dm.CCE().execute("INSERT INTO RL (CODE, CLIENT, OPDATE) VALUES (99, 101, '2025-05-02')");
    QCOMPARE(count(*s_, "SELECT NUMERO FROM RL WHERE CODE = 99"), int64_t(1));
}

void TestRLData::totalTtc_data() {
    QTest::addColumn<int>("notva");
    QTest::addColumn<QString>("ttc");
    QTest::newRow("exempt") << 1 << "150";
    QTest::newRow("with VAT") << 0 << "169";
}

void TestRLData::totalTtc() {
    QFETCH(int, notva);
    QFETCH(QString, ttc);
    MemTable h;
    h.addField("NOTVA", FieldType::SmallInt);
    for (const char* f : {"MHT", "TVA", "REMISE", "DEBOURS"}) h.addField(f, FieldType::Decimal, 18, 4);
    h.open();
    h.appendRow({Value(notva), Value(D("100")), Value(D("19")), Value(D("0")), Value(D("50"))});
    QCOMPARE(TFDataRL::TotalTTC(h), D(ttc.toStdString().c_str()));
}

void TestRLData::typedLinesTotalsAndBalance() {
    Credits c(*s_);
    const Decimal before = balance(*s_);
    c.make();
    QCOMPARE(c.line(kTransit, "3", "33.335"), TFDataRL::Confirm::Posted);  // price rounded to 33.34
    QCOMPARE(c.line(kHandling, "2", "10"), TFDataRL::Confirm::Posted);
    // The service's rate and discount kind fill the line.
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILSRL WHERE PARENT IS NOT NULL AND TVA = 19 AND BL = 0"), int64_t(2));
    QCOMPARE(count(*s_, "SELECT TREMISE FROM DETAILSRL WHERE PRODUIT = 602"), int64_t(1));
    // MHT = round(3 x 33.34) + 20 = 120.02; TVA = round(100.02 x 19 %) + round(20 x 19 %) = 19.00 + 3.80
    QCOMPARE(c.header("MHT").toDecimal(), D("120.02"));
    QCOMPARE(c.header("TVA").toDecimal(), D("22.80"));
    QCOMPARE(TFDataRL::TotalTTC(c.f.RL), D("142.82"));
    QCOMPARE(balance(*s_), before - D("142.82"));
    // Changing a line's quantity keeps its place and moves the total.
    c.f.Lines.first();
    QCOMPARE(c.f.ConfirmLine(D("1"), D("33.34")), TFDataRL::Confirm::Posted);
    QCOMPARE(c.header("MHT").toDecimal(), D("53.34"));
    QCOMPARE(balance(*s_), before - TFDataRL::TotalTTC(c.f.RL));
    // The exemption takes the VAT out of the total and the balance.
    c.f.RL.edit();
    c.f.RL.fieldByName("NOTVA").setValue(Value(1));
    c.f.PostParent();
    QCOMPARE(balance(*s_), before - D("53.34"));
    // Nothing typed with the same values: only the move.
    c.f.Lines.first();
    QCOMPARE(c.f.ConfirmLine(D("1"), D("33.34")), TFDataRL::Confirm::Moved);
}

void TestRLData::badInput_data() {
    QTest::addColumn<int>("client");
    QTest::addColumn<QString>("qte");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message");
    QTest::newRow("no client") << 0 << "1" << "10"
                               << "Vous devriez renseigner le bénificiaire du présent document avant de pouvoir poursuivre";
    QTest::newRow("blocked client") << -1 << "1" << "10" << "Il n'est pas possible d'établir ce document pour ce client.";
    QTest::newRow("negative price") << kClient << "1" << "-5" << "Prix négatif";
    QTest::newRow("quantity 0") << kClient << "0" << "10" << "";
    QTest::newRow("quantity below 0") << kClient << "-2" << "10" << "";
}

void TestRLData::badInput() {
    QFETCH(int, client);
    QFETCH(QString, qte);
    QFETCH(QString, price);
    QFETCH(QString, message);
    Credits c(*s_);
    if (client == -1) {
        s_->dm.CCE().execute("UPDATE CLIENTS SET ETAT = 1 WHERE CODE = 102");
        s_->dm.RefreshQuery(s_->dm.TX);
    }
    c.f.NewCreditNote();
    if (client != 0) c.f.RL.fieldByName("CLIENT").setValue(Value(client == -1 ? kOtherClient : client));
    c.f.Lines.last();
    c.f.Criteria.edit();
    c.f.Criteria.fieldByName("Line").setValue(Value(kTransit));
    c.f.Criteria.post();
    if (message.isEmpty()) {
        QCOMPARE(c.f.ConfirmLine(D(qte.toStdString().c_str()), D(price.toStdString().c_str())),
                 TFDataRL::Confirm::BadQuantity);
    } else {
        try {
            c.f.ConfirmLine(D(qte.toStdString().c_str()), D(price.toStdString().c_str()));
            QFAIL("accepted");
        } catch (const DbMessage& e) {
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
    }
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILSRL WHERE LINE <> 2147483647"), int64_t(0));
    // A zero price is asked about; "&Non" stores nothing.
    if (client == kClient && message.isEmpty()) {
        s_->host.answers.push_back(mrNo);
        QCOMPARE(c.f.ConfirmLine(D("1"), D("0")), TFDataRL::Confirm::Stopped);
        QCOMPARE(s_->host.messages.back(), std::string("Vous avez inséré un prix nul, continuer ?"));
        QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILSRL WHERE LINE <> 2147483647"), int64_t(0));
    }
}

void TestRLData::invoiceLinesKeepTheirPrice() {
    Credits c(*s_);
    c.make();
    QCOMPARE(c.f.TakeInvoiceLines({c.take(1, "2"), c.take(2, "1")}), 2);
    QCOMPARE(c.credited(1), D("2"));
    QCOMPARE(c.credited(2), D("1"));
    // The invoice's price, discount kind and rate: 2 x 100 + (25 - 2 a unit) = 225 - 2
    QCOMPARE(c.header("MHT").toDecimal(), D("225"));
    QCOMPARE(c.header("REMISE").toDecimal(), D("2"));
    QCOMPARE(c.header("TVA").toDecimal(), D("42.37"));  // 38.00 + 4.37
    QVERIFY(c.f.Lines.locate("NL", Value(1)));
    QVERIFY(c.f.lineFromInvoice());
    // Its quantity changes, its price stays the invoice's whatever is typed.
    QCOMPARE(c.f.ConfirmLine(D("3"), std::nullopt), TFDataRL::Confirm::Posted);
    s_->dm.CCE().execute("UPDATE DETAILSRL SET PUHT = 1 WHERE NL = 1");
    QCOMPARE(count(*s_, "SELECT PUHT FROM DETAILSRL WHERE NL = 1"), int64_t(100));
    QCOMPARE(c.credited(1), D("3"));
    // Taking the same line again adds to the line already there.
    c.f.TakeInvoiceLines({c.take(1, "1")});
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILSRL WHERE NL = 1"), int64_t(1));
    QCOMPARE(c.credited(1), D("4"));
    // The client of a credit note with invoice lines is fixed (X8).
    c.f.RL.edit();
    c.f.RL.fieldByName("CLIENT").setValue(Value(kOtherClient));
    try {
        c.f.PostParent();
        QFAIL("accepted");
    } catch (const std::exception& e) {
        QVERIFY(QString::fromStdString(e.what()).startsWith("Il n'est pas possible de modifier le type d'avoir ou le nom du client."));
    }
    if (c.f.RL.editing()) c.f.RL.cancel();
}

void TestRLData::neverMoreThanInvoiced() {
    Credits c(*s_);
    c.make();
    c.f.TakeInvoiceLines({c.take(1, "6")});
    // Above what is open: refused, naming the line, nothing of the selection stored.
    try {
        c.f.TakeInvoiceLines({c.take(2, "1"), c.take(1, "5")});
        QFAIL("accepted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromStdString(e.what()),
                 QString("La quantité à déduire de la ligne « ligne 1 » (5,00) dépasse la quantité restante (4,00)."));
    }
    QCOMPARE(c.credited(2), D("0"));
    QCOMPARE(c.credited(1), D("6"));
    // 0 or below.
    QVERIFY_THROWS_EXCEPTION(DbMessage, c.f.TakeInvoiceLines({c.take(3, "0")}));
    // The database refuses it whoever writes it (X1), translated; the invoice line keeps its count.
    Credits other(*s_);
    other.make();
    try {
        other.f.Lines.append();
        other.f.Lines.fieldByName("BL").setValue(Value(kInvoice));
        other.f.Lines.fieldByName("NL").setValue(Value(1));
        other.f.Lines.fieldByName("QTE").setValue(Value(D("4.5")));
        other.f.PostLine();
        QFAIL("accepted");
    } catch (const std::exception& e) {
        QVERIFY(QString::fromStdString(e.what()).startsWith("La quantité saisie dépasse la quantité présente dans le document d'origine."));
    }
    if (other.f.Lines.editing()) other.f.Lines.cancel();
    QCOMPARE(c.credited(1), D("6"));
    // Raising a line from an invoice above what is open is refused the same way.
    c.f.OpenLines();
    QVERIFY(c.f.Lines.locate("NL", Value(1)));
    QVERIFY_THROWS_EXCEPTION(std::exception, c.f.ConfirmLine(D("11"), std::nullopt));
    QCOMPARE(c.credited(1), D("6"));
    // A line of another client's invoice: refused by the frame, and by the database (X7).
    s_->dm.CCE().execute("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE, MP) VALUES (7002, 2, 102, '2026-04-11', 702)");
    s_->dm.CCE().execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (4, 7002, 601, 1, 10)");
    QVERIFY_THROWS_EXCEPTION(DbMessage, other.f.TakeInvoiceLines({TFDataRL::Deduction{7002, 4, D("1"), "x"}}));
    QVERIFY_THROWS_EXCEPTION(std::exception, s_->dm.CCE().execute("INSERT INTO DETAILSRL (PARENT, BL, NL, QTE) VALUES (?, 7002, 4, 1)",
                                                                  {other.f.RL["CODE"]}));
    QCOMPARE(count(*s_, "SELECT RL FROM DETAILBL WHERE NAUTO = 4"), int64_t(0));
}

void TestRLData::browserAfterPartialCreditNotes() {
    TrouveBLData b(s_->dm);
    PrepareAvoir(b);
    b.ShowMe(kClient, kDirectory, 0);
    auto open = [&](int nl) {
        b.Lines.locate("NL", Value(nl));
        return b.Lines["MOUVEMENT"].toDecimal();
    };
    QCOMPARE(b.Lines.recordCount(), 3);
    QCOMPARE(open(1), D("10"));
    // The quantities typed stay in the browser.
    b.Lines.edit();
    b.Lines.fieldByName("MVT").setValue(Value(D("4")));
    b.Lines.post();
    const auto sel = b.Selection();
    QCOMPARE(int(sel.size()), 1);
    QCOMPARE(sel[0].qte, D("4"));
    QCOMPARE(QString::fromStdString(sel[0].label), QString("« TRANS Transit » de la facture N° 1"));
    QCOMPARE(count(*s_, "SELECT RL FROM DETAILBL WHERE NAUTO = 1"), int64_t(0));

    Credits first(*s_);
    first.make();
    first.f.TakeInvoiceLines(sel);
    b.Refresh();
    QCOMPARE(open(1), D("6"));
    Credits second(*s_);
    second.make();
    second.f.TakeInvoiceLines({second.take(1, "2.5"), second.take(3, "3")});
    b.Refresh();
    QCOMPARE(open(1), D("3.5"));
    QCOMPARE(open(3), D("0"));
    QVERIFY(b.Selection().empty());
    // The separated display: the invoices, then the lines of the current one.
    b.Rechercher(1);
    QCOMPARE(b.BL.recordCount(), 1);
    QCOMPARE(b.BL["N°"].toText(), std::string("1"));
    QCOMPARE(b.Lines.recordCount(), 3);
    QVERIFY(b.LocateNumber(1));
    // Another client, or a directory without invoices: empty grids.
    b.ShowMe(kOtherClient, 0, 1);
    QVERIFY(b.BL.isEmpty());
    QVERIFY(b.Lines.isEmpty());
    // A directory of 0 lists the client's invoices of every directory.
    b.ShowMe(kClient, 0, 0);
    QCOMPARE(b.Lines.recordCount(), 3);
}

void TestRLData::vouchersCancelledAndRestored() {
    Credits c(*s_);
    const Decimal before = balance(*s_);
    c.make();
    QVERIFY(c.f.ClientChangeable());
    // The billed voucher (kind 3) and the one to complete a credit note (kind 2) are offered.
    QCOMPARE(c.f.Pieces.recordCount(), 2);
    QVERIFY(c.f.Pieces.locate("CODE", Value(kVoucher1)));
    c.f.AddPiece();
    QCOMPARE(c.header("DEBOURS").toDecimal(), D("1250.5"));
    QCOMPARE(balance(*s_), before - D("1250.5"));
    QVERIFY(!c.f.ClientChangeable());
    QVERIFY(c.f.Pieces.locate("CODE", Value(kVoucher1)));
    QCOMPARE(c.f.Pieces["NATURE"].toInt(), int64_t(0));
    QCOMPARE(c.f.Pieces["eInvoiceNumber"].toText(), std::string("1"));
    // Client and directory are fixed (X8).
    c.f.RL.edit();
    c.f.RL.fieldByName("REPERTOIRE").setValue(Value());
    QVERIFY_THROWS_EXCEPTION(std::exception, c.f.PostParent());
    if (c.f.RL.editing()) c.f.RL.cancel();
    // Restored: the total and the balance come back.
    c.f.Pieces.locate("CODE", Value(kVoucher1));
    c.f.DeletePiece();
    QCOMPARE(c.header("DEBOURS").toDecimal(), D("0"));
    QCOMPARE(balance(*s_), before);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM BED WHERE RL IS NOT NULL"), int64_t(0));
}

void TestRLData::voucherTakenMeanwhile() {
    Credits a(*s_), b(*s_);
    a.make();
    b.make();
    QVERIFY(b.f.Pieces.locate("CODE", Value(kVoucher2)));
    QVERIFY(a.f.Pieces.locate("CODE", Value(kVoucher2)));
    a.f.AddPiece();
    // The other workstation's list still offers it: the database refuses it, translated, and
    // the list shows what is left.
    try {
        b.f.AddPiece();
        QFAIL("accepted");
    } catch (const std::exception& e) {
        QVERIFY(!std::string(e.what()).empty());
        QVERIFY(std::string(e.what()).find("EXBEC_RL") == std::string::npos);
    }
    QCOMPARE(count(*s_, "SELECT RL FROM BED WHERE CODE = 902"), a.f.RL["CODE"].toInt());
    QCOMPARE(b.header("DEBOURS").toDecimal(), D("0"));
    QVERIFY(!b.f.Pieces.locate("CODE", Value(kVoucher2)));
    // An unbilled ordinary voucher may not be cancelled.
    s_->dm.CCE().execute("UPDATE BED SET DETTE = 1, DOCUMENT = NULL WHERE CODE = 903");
    QVERIFY_THROWS_EXCEPTION(std::exception, s_->dm.CCE().execute("UPDATE BED SET RL = ? WHERE CODE = 903", {b.f.RL["CODE"]}));
}

void TestRLData::deleteGivesEverythingBack() {
    Credits c(*s_);
    const Decimal before = balance(*s_);
    c.make();
    c.line(kTransit, "1", "10");
    c.f.TakeInvoiceLines({c.take(1, "2")});
    QVERIFY(c.f.Pieces.locate("CODE", Value(kVoucher1)));
    c.f.AddPiece();
    QVERIFY(balance(*s_) < before);
    // A line deleted after the question.
    c.f.Lines.locate("NL", Value(1));
    s_->host.answers.push_back(mrNo);
    QVERIFY(!c.f.DeleteLine());
    QVERIFY(c.f.DeleteLine());
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer cette ligne ?"));
    QCOMPARE(c.credited(1), D("0"));
    // The credit note deleted: its lines, vouchers and balance go back.
    c.f.TakeInvoiceLines({c.take(1, "2")});
    QVERIFY(c.f.DeleteCreditNote());
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer ce bon de retour ?"));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM RL"), int64_t(0));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILSRL"), int64_t(1));  // the entry row
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM BED WHERE RL IS NOT NULL"), int64_t(0));
    QCOMPARE(c.credited(1), D("0"));
    QCOMPARE(balance(*s_), before);
    // The entry row is never deleted.
    QVERIFY_THROWS_EXCEPTION(std::exception, s_->dm.CCE().execute("DELETE FROM DETAILSRL WHERE LINE = 2147483647"));
}

void TestRLData::closedPeriod() {
    Credits c(*s_);
    c.make();
    c.line(kTransit, "1", "10");
    // Closing the period before the credit note: every change is refused, translated.
    s_->dm.CCE().execute("UPDATE ENTREPRISE SET DATEVERROUS = '2026-12-31'");
    c.f.Lines.first();
    try {
        c.f.ConfirmLine(D("2"), D("10"));
        QFAIL("accepted");
    } catch (const std::exception& e) {
        QVERIFY(QString::fromStdString(e.what()).startsWith("Période clôturée.\rInsertions, modifications et suppressions sont interdites."));
    }
    if (c.f.Lines.editing()) c.f.Lines.cancel();
    QCOMPARE(count(*s_, "SELECT QTE FROM DETAILSRL WHERE PRODUIT = 601"), int64_t(1));
    // An invoice of a closed period may still be credited by a credit note of an open one.
    s_->dm.CCE().execute("UPDATE ENTREPRISE SET DATEVERROUS = '2026-04-30'");
    c.f.TakeInvoiceLines({c.take(1, "1")});
    QCOMPARE(c.credited(1), D("1"));
}

QTEST_MAIN(TestRLData)
#include "test_rl_data.moc"
