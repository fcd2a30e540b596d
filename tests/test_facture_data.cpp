// The invoice frame (TFactureDM) driven with the data module and a recording host, on a real
// folder: numbering, the totals the database keeps, the edit permission, line entry, discounts,
// comments, vouchers, deletion and the refusals of bad input.
#include <QtTest>

#include "core/helpers.h"
#include "data/errors.h"
#include "data/rules.h"
#include "data/session.h"
#include "invoicefixture.h"
#include "sales/facture_data.h"

using namespace nav;
using namespace test::invoices;

namespace {

// Parses a decimal literal and dereferences the result directly, so a text that does not parse is
// not handled here; every call in this file passes a plain number.
Decimal D(const char* t) { return *Decimal::parse(t); }

// The frame of a session, with the working fiscal year loaded.
struct Invoices {
    // Opens the invoice frame on the session's data module and selects the 2026 fiscal year, which
    // numbering and `NextDocument` depend on.
    explicit Invoices(test::AdminSession& s) : f(s.dm) {
        f.open();
        f.SetExercice(2026);
    }
    // A new invoice of `client` posted with `numero` (0: the next one) and `suffix`.
    void make(int client = kClient, int64_t numero = 0, int suffix = 0, const Value& directory = Value()) {
        // Runs the same steps as the window: new header, client set, optional directory,
        // `ClientPicked` so the client's choices reach the header, then the post that assigns the
        // number and suffix.
        f.NewInvoice();
        f.BL.fieldByName("CLIENT").setValue(Value(client));
        if (!directory.isNull()) f.BL.fieldByName("REPERTOIRE").setValue(directory);
        f.ClientPicked();
        f.PostFacture(numero, suffix);
    }
    // The entry row made current and a service line confirmed on it.
    TFactureDM::Confirm line(int service, const char* qte, const char* price, const char* discount = "0", bool ttc = false) {
        // Makes the last row of `Lines` current, which is the entry row where a new line is
        // confirmed.
        f.Lines.last();
        TFactureDM::LineEntry e;
        // Reads the service in the price list so the entry takes its discount kind (`TREMISE`) and
        // VAT rate, as the picker would.
        f.PX.locate("CODE", Value(service));
        e.service = service;
        e.discountKind = int(f.PX["TREMISE"].toInt());
        e.rate = f.PX["TVA"].toDecimal();
        e.qte = D(qte);
        e.price = D(price);
        e.discount = D(discount);
        e.ttc = ttc;
        return f.ConfirmLine(e);
    }
    Value header(const char* field) {
        // Re-reads the header before returning a field, because the totals it reads are written by
        // the database after each change, not by the frame.
        f.RereadHeader();
        return f.BL[field];
    }
    TFactureDM f;
};

// The client's running balance (`MOUVEMENT`), which the tests expect to move by each invoice's
// total incl. tax.
Decimal balance(test::AdminSession& s, int client) {
    return s.dm.CCE().queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = ?", {Value(client)}).toDecimal();
}

int realLines(test::AdminSession& s, const Value& bl) {
    // Counts an invoice's stored lines without the entry row, which is kept in `DETAILBL` with
    // `NAUTO` 2147483647 (see `commentLineAndEntryRow`).
    return int(s.dm.CCE().queryValue("SELECT COUNT(*) FROM DETAILBL WHERE BL = ? AND NAUTO <> 2147483647", {bl}).toInt());
}

}  // namespace

class TestFactureData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numbersPerYearWithSuffix();
    void totalTtcIsExact();
    void arrondirBothWays();
    void databaseTotals();
    void stampDutyScaleIsData();
    void editPermission_data();
    void editPermission();
    void commentLineAndEntryRow();
    void addToQuantities();
    void ttcEntry();
    void invoiceDiscount();
    void raiseAndLowerPrices();
    void lineOrder();
    void vouchersOneByOne();
    void billAllReportsRefusals();
    void badInput_data();
    void badInput();
    void closedPeriod();
    void duplicateInstalment();
    void deleteInvoice();
    void creditedLinesStay();

private:
    // Each test gets a fresh admin session and fixture in `init`, so no invoice, balance or
    // company setting carries over between tests.
    std::unique_ptr<test::AdminSession> s_;
};

void TestFactureData::init() {
    s_ = std::make_unique<test::AdminSession>();
    test::invoices::setUp(*s_);
}

void TestFactureData::cleanup() { s_.reset(); }

void TestFactureData::numbersPerYearWithSuffix() {
    Invoices i(*s_);
    // Nothing has been invoiced yet in 2026, so the next number is 1.
    QCOMPARE(i.f.NextDocument(), int64_t(1));
    i.make();
    QCOMPARE(i.f.BL["NUMERO"].toInt(), int64_t(1));
    QCOMPARE(i.f.BL["EXERCICE"].toInt(), int64_t(2026));
    // Number 15 with suffix 1 is stored as "bis"; the next free number becomes 16, one past the
    // highest.
    i.make(kClient, 15, 1);
    QCOMPARE(i.f.BL["NUMERO"].toInt(), int64_t(15));
    QCOMPARE(i.f.BL["Supp"].toText(), std::string("bis"));
    QCOMPARE(i.f.NextDocument(), int64_t(16));
    // The same number with suffix 2 is "ter", and it does not move the next number, which stays
    // 16.
    i.make(kClient, 15, 2);
    QCOMPARE(i.f.BL["Supp"].toText(), std::string("ter"));
    QCOMPARE(i.f.NextDocument(), int64_t(16));
    // The same number and suffix again: refused with its message, nothing stored.
    const int64_t before = s_->dm.CCE().queryValue("SELECT COUNT(*) FROM BL").toInt();
    i.f.NewInvoice();
    i.f.BL.fieldByName("CLIENT").setValue(Value(kClient));
    // `PostFacture` throws a `DbMessage` for a number and suffix already used; the header may
    // still be in edit, so it is cancelled before counting rows.
    QVERIFY_THROWS_EXCEPTION(DbMessage, i.f.PostFacture(15, 1));
    if (i.f.BL.editing()) i.f.BL.cancel();
    QCOMPARE(s_->dm.CCE().queryValue("SELECT COUNT(*) FROM BL").toInt(), before);
    // The database itself refuses it (U_BL), whoever writes it.
    bool refused = false;
    try {
        // A direct insert with the same `NUMERO`/`SUFFIXE` bypasses the frame; the refusal is
        // recognised by the constraint name `U_BL` in the error text.
        s_->dm.CCE().execute("INSERT INTO BL (CODE, NUMERO, SUFFIXE, CLIENT, OPDATE) VALUES (99, 15, 1, 101, '2026-05-02')");
    } catch (const std::exception& e) {
        refused = std::string(e.what()).find("U_BL") != std::string::npos;
    }
    QVERIFY(refused);
    // Another year starts again at 1.
    s_->dm.CCE().execute("INSERT INTO BL (CODE, CLIENT, OPDATE) VALUES (98, 101, '2025-05-02')");
    // The row inserted with a 2025 date and no `NUMERO` is given 1 by the database, so numbering
    // restarts per year.
    QCOMPARE(s_->dm.CCE().queryValue("SELECT NUMERO FROM BL WHERE CODE = 98").toInt(), int64_t(1));
}

void TestFactureData::totalTtcIsExact() {
    MemTable h;
    for (const char* f : {"MHT", "MTVA", "TIMBRE", "REMISE", "DEBOURS"}) h.addField(f, FieldType::Decimal, 18, 4);
    h.open();
    h.appendRow({Value(D("1000")), Value(D("190")), Value(D("10")), Value(D("50")), Value(D("200"))});
    // 1000 + 190 + 10 - 50 + 200 = 1350: the discount is subtracted and the vouchers (`DEBOURS`)
    // are added.
    QCOMPARE(TFactureDM::TotalTTC(h), D("1350"));
    h.edit();
    h.fieldByName("MHT").setValue(Value(D("0.1")));
    h.fieldByName("MTVA").setValue(Value(D("0.2")));
    h.fieldByName("TIMBRE").setValue(Value(D("0")));
    h.fieldByName("REMISE").setValue(Value(D("0")));
    h.fieldByName("DEBOURS").setValue(Value(D("0")));
    h.post();
    // 0.1 + 0.2 is 0.3 exactly, never 0.30000000000000004.
    QCOMPARE(TFactureDM::TotalTTC(h), D("0.3"));
}

void TestFactureData::arrondirBothWays() {
    auto& c = s_->dm.CCE();
    // `ARRONDIR` rounds a half upward: 0.125 gives 0.13 but -0.125 gives -0.12, and 2.5 gives 3;
    // the large value checks that eight decimals survive.
    QCOMPARE(c.queryValue("SELECT ARRONDIR(0.125, 2) FROM RDB$DATABASE").toDecimal(), D("0.13"));
    QCOMPARE(c.queryValue("SELECT ARRONDIR(-0.125, 2) FROM RDB$DATABASE").toDecimal(), D("-0.12"));
    QCOMPARE(c.queryValue("SELECT ARRONDIR(2.5, 0) FROM RDB$DATABASE").toDecimal(), D("3"));
    QCOMPARE(c.queryValue("SELECT ARRONDIR(123456789.12345678, 4) FROM RDB$DATABASE").toDecimal(), D("123456789.1235"));
    // The C++ `Arrondir` must give the same results as the database function, so amounts on screen
    // match the stored totals.
    QCOMPARE(Arrondir(D("0.125"), 2), D("0.13"));
    QCOMPARE(Arrondir(D("-0.125"), 2), D("-0.12"));
    // A price of 0.125 stored while the company kept three decimals; with two, the line
    // amount is 0.13 on the screen and in the database's total alike.
    Invoices i(*s_);
    i.make();
    // `DECPRIX` is the company's count of price decimals; three here lets a price of 0.125 pass
    // the decimals check.
    s_->setCompany("DECPRIX = 3");
    // With two decimals restored afterwards, the stored price keeps 0.125 while the line amount 1
    // x 0.125 is rounded to 0.13.
    QCOMPARE(i.line(kTransit, "1", "0.125"), TFactureDM::Confirm::Posted);
    s_->setCompany("DECPRIX = 2");
    // (The totals are computed again when the payment mode changes.)
    i.f.BL.edit();
    // Changing the payment mode and posting triggers the recomputation that applies the
    // two-decimal rounding to the line and header.
    i.f.BL.fieldByName("MP").setValue(Value(kCheque));
    i.f.PostFacture();
    i.f.Lines.refresh();
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kTransit)));
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("0.125"));
    QCOMPARE(i.f.Lines["MHT"].toDecimal(), D("0.13"));
    QCOMPARE(i.header("MHT").toDecimal(), D("0.13"));
}

void TestFactureData::databaseTotals() {
    Invoices i(*s_);
    // The invoice is linked to the fixture's directory so its vouchers are offered in `Pieces`.
    i.make(kClient, 0, 0, Value(kDirectory));
    QCOMPARE(balance(*s_, kClient), D("1500"));
    // Discount kinds come from the services: transit takes a percentage, handling an amount per
    // unit.
    i.line(kTransit, "2", "1000", "10");  // 2000, 10 % off: 200
    i.line(kHandling, "3", "100", "5");   // 300, 5 a unit off: 15
    i.line(kStorage, "1", "50");          // 50 at 9 %
    QCOMPARE(i.header("MHT").toDecimal(), D("2350"));
    QCOMPARE(i.header("REMISE").toDecimal(), D("215"));
    // (2000 - 200) x 19 % + (300 - 15) x 19 % + 50 x 9 %
    QCOMPARE(i.header("MTVA").toDecimal(), D("400.65"));
    // The fixture's default payment mode is not cash, so no stamp duty is charged.
    QCOMPARE(i.header("TIMBRE").toDecimal(), D("0"));
    // 2350 - 215 + 400.65 = 2535.65 is added to the client's starting balance of 1500.
    QCOMPARE(balance(*s_, kClient), D("1500") + D("2535.65"));
    // A voucher billed: DEBOURS; the client owes it too.
    i.f.Pieces.locate("CODE", Value(kVoucher2));
    // `AddPiece` bills the current row of `Pieces`; the header's `DEBOURS` then holds that
    // voucher's amount.
    i.f.AddPiece();
    QCOMPARE(i.header("DEBOURS").toDecimal(), D("200"));
    // Cash: the stamp duty of the default scale, 1 % of 2735.65.
    i.f.BL.edit();
    i.f.BL.fieldByName("MP").setValue(Value(kCash));
    i.f.PostFacture();
    // 2535.65 + 200 = 2735.65; 1 % of it is 27.3565, rounded to 27.36.
    QCOMPARE(i.header("TIMBRE").toDecimal(), D("27.36"));
    // The guarantee withholding: TAUXRG % of MHT - REMISE, outside the total.
    i.f.BL.edit();
    i.f.BL.fieldByName("TAUXRG").setValue(Value(D("5")));
    i.f.PostFacture();
    // (2350 - 215) x 5 % = 2135 x 0.05 = 106.75; the next check shows it is not subtracted from
    // the total.
    QCOMPARE(i.header("RETENUEG").toDecimal(), D("106.75"));
    QCOMPARE(i.f.TotalTTC(), D("2350") + D("400.65") + D("27.36") - D("215") + D("200"));
    QCOMPARE(balance(*s_, kClient), D("1500") + i.f.TotalTTC());
    // Exempt from VAT: MTVA 0 and the stamp duty follows.
    i.f.BL.edit();
    // `NOTVA` set to 1 makes the invoice VAT-exempt.
    i.f.BL.fieldByName("NOTVA").setValue(Value(1));
    i.f.PostFacture();
    QCOMPARE(i.header("MTVA").toDecimal(), D("0"));
    // Without VAT the base is 2350 - 215 + 200 = 2335, and 1 % of it gives 23.35.
    QCOMPARE(i.header("TIMBRE").toDecimal(), D("23.35"));
    QCOMPARE(balance(*s_, kClient), D("1500") + i.f.TotalTTC());
    // Another client: the whole total moves with it.
    i.f.DeletePiece();
    i.f.BL.edit();
    // Moving the invoice to another client takes the whole total off the first balance and onto
    // the other's; the voucher is removed first.
    i.f.BL.fieldByName("CLIENT").setValue(Value(kOtherClient));
    i.f.PostFacture();
    QCOMPARE(balance(*s_, kClient), D("1500"));
    QCOMPARE(balance(*s_, kOtherClient), i.f.TotalTTC());
}

void TestFactureData::stampDutyScaleIsData() {
    auto& c = s_->dm.CCE();
    // The default scale has a minimum of 5 and a ceiling of 2500, and charges nothing on a zero
    // amount.
    QCOMPARE(c.queryValue("SELECT TIMBRE FROM STAMP_DUTY(100)").toDecimal(), D("5"));           // minimum
    QCOMPARE(c.queryValue("SELECT TIMBRE FROM STAMP_DUTY(1000000)").toDecimal(), D("2500"));    // maximum
    QCOMPARE(c.queryValue("SELECT TIMBRE FROM STAMP_DUTY(0)").toDecimal(), D("0"));
    // A scale of two brackets, changed in the folder.
    c.execute("INSERT INTO TIMBRE_BAREME (SEUIL, TAUX, MINIMUM, MAXIMUM, DECIMALES) VALUES (30000, 1.5, 0, 0, 0)");
    // After the bracket at 30000 with 1.5 % is added, 40000 gives 600 while 20000 still gives 1 %,
    // i.e. 200.
    QCOMPARE(c.queryValue("SELECT TIMBRE FROM STAMP_DUTY(40000)").toDecimal(), D("600"));
    QCOMPARE(c.queryValue("SELECT TIMBRE FROM STAMP_DUTY(20000)").toDecimal(), D("200"));
}

void TestFactureData::editPermission_data() {
    // The user's blocking rule: -2 means no rule, 0 immediate, -1 after printing, a positive value
    // a number of days.
    QTest::addColumn<int>("blocage");  // -2: none
    QTest::addColumn<bool>("printed");
    QTest::addColumn<int>("daysOld");
    QTest::addColumn<bool>("madeHere");
    QTest::addColumn<int>("expected");
    QTest::addRow("no rule") << -2 << false << 30 << false << 0;
    QTest::addRow("immediate, made here") << 0 << false << 0 << true << 0;
    QTest::addRow("immediate, older one") << 0 << false << 0 << false << 2;
    QTest::addRow("after printing, not printed") << -1 << false << 30 << false << 0;
    QTest::addRow("after printing, printed") << -1 << true << 0 << true << 2;
    QTest::addRow("after 3 days, 2 days old") << 3 << false << 2 << false << 0;
    QTest::addRow("after 3 days, 5 days old") << 3 << false << 5 << false << 2;
}

void TestFactureData::editPermission() {
    QFETCH(int, blocage);
    QFETCH(bool, printed);
    QFETCH(int, daysOld);
    QFETCH(bool, madeHere);
    QFETCH(int, expected);
    // The rule is given to the user the test switches to before the invoice is made.
    becomeUser(*s_, blocage == -2 ? std::nullopt : std::optional<int>(blocage));
    Invoices i(*s_);
    i.make();
    const Date working = s_->dm.WorkingDate();
    // Sets the date back by `daysOld` from the working date and sets the printed flag directly in
    // the database, then rereads the header.
    s_->dm.CCE().execute("UPDATE BL SET OPDATE = ?, PRINTED = ? WHERE CODE = ?",
                         {Value(Timestamp{Date{working.day - daysOld}, Time{}}), Value(printed ? 1 : 0), i.f.BL["CODE"]});
    i.f.RereadHeader();
    // Clearing `CurrentDocument` makes the invoice count as one not made in this session, which
    // the immediate rule blocks.
    if (!madeHere) i.f.CurrentDocument.reset();
    // `CanBL` returns 0 when changes are allowed and 2 when the rule blocks them.
    QCOMPARE(i.f.CanBL(), expected);
    if (expected == 0) {
        QCOMPARE(i.line(kTransit, "1", "10"), TFactureDM::Confirm::Posted);
        return;
    }
    // Every change is refused with the message of the rule, and nothing is stored.
    try {
        i.line(kTransit, "1", "10");
        QFAIL("the line was stored");
    } catch (const DbMessage& e) {
        // The refusal text is the one `InvoiceRefusal` builds for code 2.
        QCOMPARE(std::string(e.what()), InvoiceRefusal(2));
    }
    QCOMPARE(realLines(*s_, i.f.BL["CODE"]), 0);
    // The printing may still mark it printed.
    i.f.printing = true;
    QCOMPARE(i.f.CanBL(), 0);
}

void TestFactureData::commentLineAndEntryRow() {
    Invoices i(*s_);
    i.make();
    i.line(kTransit, "1", "100");
    // A blank comment is rejected and returns false; the line count below shows nothing was
    // inserted.
    QVERIFY(!i.f.InsertComment("   "));
    QVERIFY(i.f.InsertComment("Selon votre devis du 3 mars"));
    i.f.Lines.refresh();
    QCOMPARE(i.f.Lines.recordCount(), 3);
    i.f.Lines.moveTo(1);
    QCOMPARE(i.f.Lines["D"].toText(), std::string("Selon votre devis du 3 mars"));
    QVERIFY(i.f.Lines["MHT"].isNull());
    // The entry row is last, shows nothing and is never posted.
    i.f.Lines.last();
    // Order after the insert: the transit line, the comment at index 1, then the entry row, whose
    // `NAUTO` is `kNoCode`.
    QCOMPARE(i.f.Lines["NAUTO"].toInt(), kNoCode);
    QVERIFY(i.f.Lines["D"].isNull());
    i.f.Lines.edit();
    i.f.Lines.fieldByName("QTE").setValue(Value(D("5")));
    // A quantity typed on the entry row and posted leaves its stored `QTE` at 0 and the header's
    // MHT at 100.
    i.f.PostDBL();
    QCOMPARE(s_->dm.CCE().queryValue("SELECT QTE FROM DETAILBL WHERE NAUTO = 2147483647").toDecimal(), D("0"));
    QCOMPARE(i.header("MHT").toDecimal(), D("100"));
}

void TestFactureData::addToQuantities() {
    // Option 11 makes a service entered twice ask whether to add to the existing line; `cleanup`
    // does not reset it, so the test clears it at its end.
    session().defaults.set(11, true);
    Invoices i(*s_);
    i.make();
    i.line(kTransit, "3", "80");  // MHT 240
    s_->host.answers = {mrYes};   // "Ajouter aux quantités"
    // Adding 2 at 100 to 3 at 80 keeps one line: 5 units, and (240 + 200) / 5 = 88 as the unit
    // price.
    QCOMPARE(i.line(kTransit, "2", "100"), TFactureDM::Confirm::Posted);
    QCOMPARE(realLines(*s_, i.f.BL["CODE"]), 1);
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kTransit)));
    QCOMPARE(i.f.Lines["QTE"].toDecimal(), D("5"));
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("88"));
    // "Modifier" stops on the existing line, nothing changes.
    s_->host.answers = {mrNo};
    // Answering No returns `Stopped` and leaves the current row on the existing line (its `NAUTO`
    // is not `kNoCode`), not on the entry row.
    QCOMPARE(i.line(kTransit, "2", "100"), TFactureDM::Confirm::Stopped);
    QCOMPARE(i.f.Lines["QTE"].toDecimal(), D("5"));
    QCOMPARE(i.f.Lines["NAUTO"].toInt() == kNoCode, false);
    session().defaults.set(11, false);
}

void TestFactureData::ttcEntry() {
    Invoices i(*s_);
    i.make();
    // A price entered incl. tax at 19 % VAT: 119 / 1.19 = 100 stored as price excl. tax.
    i.line(kTransit, "1", "119", "0", true);
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kTransit)));
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("100"));
    // The discount is converted the same way: 11.9 incl. tax becomes 10, and `PUTTC` keeps the 119
    // entered.
    i.line(kHandling, "1", "119", "11.9", true);
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kHandling)));
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("100"));
    QCOMPARE(i.f.Lines["REMISE"].toDecimal(), D("10"));
    QCOMPARE(i.f.Lines["PUTTC"].toDecimal(), D("119"));
}

void TestFactureData::invoiceDiscount() {
    Invoices i(*s_);
    i.make();
    i.line(kTransit, "1", "600");   // percentage
    i.line(kHandling, "2", "200");  // per unit
    QCOMPARE(i.header("MHT").toDecimal(), D("1000"));
    // An invoice discount equal to the whole MHT (1000) or below zero is refused and leaves
    // `REMISE` at 0.
    QVERIFY(!i.f.AffecterRemise(D("1000")));
    QVERIFY(!i.f.AffecterRemise(D("-1")));
    QCOMPARE(i.header("REMISE").toDecimal(), D("0"));
    // 50 over MHT 1000 is spread pro rata: the 600 line takes 30, stored as 5 % since its discount
    // is a percentage.
    QVERIFY(i.f.AffecterRemise(D("50")));
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kTransit)));
    QCOMPARE(i.f.Lines["REMISE"].toDecimal(), D("5"));
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kHandling)));
    // The handling line takes 20 of the 50, stored per unit as 20 / 2 = 10.
    QCOMPARE(i.f.Lines["REMISE"].toDecimal(), D("10"));
    QCOMPARE(i.header("REMISE").toDecimal(), D("50"));
}

void TestFactureData::raiseAndLowerPrices() {
    Invoices i(*s_);
    i.make();
    // With no line yet, `CheckPlusMoinsPrix` refuses by throwing.
    QVERIFY_THROWS_EXCEPTION(DbMessage, i.f.CheckPlusMoinsPrix());  // no line yet
    i.line(kTransit, "1", "100");
    i.f.InsertComment("Texte");
    i.line(kStorage, "1", "33.33");
    i.f.CheckPlusMoinsPrix();
    i.f.PlusMoinsPrix(10);
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kTransit)));
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("110"));
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kStorage)));
    // Raising by 10 %: 33.33 x 1.1 = 36.663, rounded to 36.66; the comment line in between is
    // skipped.
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("36.66"));  // 36.663 rounded
    i.f.PlusMoinsPrix(-50);
    QVERIFY(i.f.Lines.locate("PRODUIT", Value(kStorage)));
    // Lowering by 50 % works from the stored prices: 36.66 / 2 = 18.33 and 110 / 2 = 55.
    QCOMPARE(i.f.Lines["PUHT"].toDecimal(), D("18.33"));
    QCOMPARE(i.header("MHT").toDecimal(), D("55") + D("18.33"));
}

void TestFactureData::lineOrder() {
    Invoices i(*s_);
    i.make();
    i.line(kTransit, "1", "1");
    i.line(kHandling, "1", "1");
    i.f.Lines.first();
    // Moving the first line up does nothing.
    i.f.MoveLine(-1);  // not before the first
    QCOMPARE(i.f.Lines["PRODUIT"].toInt(), int64_t(kTransit));
    i.f.MoveLine(1);
    i.f.Lines.refresh();
    i.f.Lines.first();
    QCOMPARE(i.f.Lines["PRODUIT"].toInt(), int64_t(kHandling));
    i.f.Lines.moveTo(1);
    // Moving the last real line down stops before the entry row, which stays last.
    i.f.MoveLine(1);  // never past the entry row
    i.f.Lines.refresh();
    i.f.Lines.last();
    QCOMPARE(i.f.Lines["NAUTO"].toInt(), kNoCode);
    i.f.Lines.moveTo(1);
    QCOMPARE(i.f.Lines["PRODUIT"].toInt(), int64_t(kTransit));
}

void TestFactureData::vouchersOneByOne() {
    Invoices i(*s_);
    i.make(kClient, 0, 0, Value(kDirectory));
    QCOMPARE(i.f.Pieces.recordCount(), 3);
    QVERIFY(i.f.Pieces.locate("CODE", Value(kVoucher1)));
    i.f.AddPiece();
    // Only the voucher picked is billed; the header's `DEBOURS` is its amount, 1250.5.
    QCOMPARE(i.header("DEBOURS").toDecimal(), D("1250.5"));
    // Billed ones first.
    i.f.Pieces.first();
    QCOMPARE(i.f.Pieces["CODE"].toInt(), int64_t(kVoucher1));
    QCOMPARE(i.f.Pieces["NATURE"].toInt(), int64_t(0));
    // A voucher's amount changed elsewhere: the invoice follows.
    s_->dm.CCE().execute("UPDATE BED SET MONTANT = 1000 WHERE CODE = 901");
    // After the amount of billed voucher 901 is changed in the database, both the header and the
    // balance show the new 1000 on reread.
    QCOMPARE(i.header("DEBOURS").toDecimal(), D("1000"));
    QCOMPARE(balance(*s_, kClient), D("1500") + D("1000"));
    // With the answer No, `DeletePiece` keeps the voucher and `DEBOURS` stays 1000.
    s_->host.answers = {mrNo};
    i.f.DeletePiece();
    QCOMPARE(i.header("DEBOURS").toDecimal(), D("1000"));
    i.f.Pieces.first();
    // The billed voucher is listed first; deleting it brings `DEBOURS` to 0 and the balance back
    // to 1500.
    i.f.DeletePiece();
    QCOMPARE(i.header("DEBOURS").toDecimal(), D("0"));
    QCOMPARE(balance(*s_, kClient), D("1500"));
    // A voucher deleted meanwhile: the list is read again, nothing else.
    i.f.Pieces.locate("CODE", Value(kVoucher3));
    s_->dm.CCE().execute("DELETE FROM BED WHERE CODE = 903");
    // Billing a voucher that was deleted meanwhile stores nothing and rereads the list, which
    // drops from 3 to 2 rows.
    i.f.AddPiece();
    QCOMPARE(i.f.Pieces.recordCount(), 2);
}

void TestFactureData::billAllReportsRefusals() {
    Invoices i(*s_);
    i.make(kClient, 0, 0, Value(kDirectory));
    const Value mine = i.f.BL["CODE"];
    // Another workstation bills voucher 902 on another invoice after this list was read.
    s_->dm.CCE().execute("INSERT INTO BL (CODE, CLIENT, OPDATE, REPERTOIRE) VALUES (77, 101, '2026-06-01', 801)");
    s_->dm.CCE().execute("UPDATE BED SET DOCUMENT = 77 WHERE CODE = 902");
    QCOMPARE(i.f.Pieces.recordCount(), 3);
    // `AddAllDebt` bills each voucher in turn and counts the refusals instead of stopping at the
    // first; the first refusal text is kept for the report.
    const TFactureDM::BillingReport r = i.f.AddAllDebt();
    QCOMPARE(r.billed, 2);
    QCOMPARE(r.refused, 1);
    QVERIFY2(r.firstRefusal.find("déjà facturé") != std::string::npos, r.firstRefusal.c_str());
    i.f.ReportBilling(r);
    QVERIFY(!s_->host.messages.empty());
    QVERIFY(s_->host.messages.back().find("1 bon de débours n'a pas pu être facturé.") == 0);
    QCOMPARE(i.header("DEBOURS").toDecimal(), D("2501"));
    // The refused voucher stays on the other invoice (77) and exactly two are billed on this one.
    QCOMPARE(s_->dm.CCE().queryValue("SELECT DOCUMENT FROM BED WHERE CODE = 902").toInt(), int64_t(77));
    QCOMPARE(s_->dm.CCE().queryValue("SELECT COUNT(*) FROM BED WHERE DOCUMENT = ?", {mine}).toInt(), int64_t(2));
}

void TestFactureData::badInput_data() {
    QTest::addColumn<QString>("qte");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("clientSql");  // run before the line
    QTest::addColumn<QString>("message");    // empty: a stop without message
    QTest::addRow("quantity 0") << "0" << "10" << "0" << "" << "";
    QTest::addRow("quantity below 0") << "-2" << "10" << "0" << "" << "";
    QTest::addRow("negative price") << "1" << "-10" << "0" << "" << "Prix négatif";
    QTest::addRow("too many decimals") << "1" << "10.125" << "0" << "" << "Le prix ne peut pas avoir plus de 2 décimales.";
    QTest::addRow("negative discount") << "1" << "10" << "-1" << "" << "La remise ne peut pas être négative.";
    QTest::addRow("discount above the line") << "1" << "10" << "150" << ""
                                             << "Il n'est pas possible d'attribuer une remise supérieure au prix";
    QTest::addRow("blocked client") << "1" << "10" << "0" << "UPDATE CLIENTS SET ETAT = 1 WHERE CODE = 101"
                                    << "Il n'est pas possible d'établir ce document pour ce client.";
    QTest::addRow("incomplete client") << "1" << "10" << "0" << "UPDATE ENTREPRISE SET FIELDS = 4, DEFAULTS = 67108864"
                                       << "Adresse";
}

void TestFactureData::badInput() {
    QFETCH(QString, qte);
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(QString, clientSql);
    QFETCH(QString, message);
    Invoices i(*s_);
    i.make();
    if (!clientSql.isEmpty()) {
        s_->dm.CCE().execute(clientSql.toStdString());
        // The company and tax settings are cached, so both queries are refreshed and the session's
        // defaults and fields flags reread after the SQL.
        s_->dm.RefreshQuery(s_->dm.TX);
        s_->dm.RefreshQuery(s_->dm.Entreprise);
        session().defaults = Flags32::of(s_->dm.Entreprise["DEFAULTS"].toInt());
        session().fields = Flags32::of(s_->dm.Entreprise["FIELDS"].toInt());
    }
    std::string said;
    TFactureDM::Confirm r = TFactureDM::Confirm::Posted;
    try {
        r = i.line(kTransit, qte.toUtf8().constData(), price.toUtf8().constData(), discount.toUtf8().constData());
    } catch (const std::exception& e) {
        said = e.what();
    }
    // A quantity of 0 or below returns `BadQuantity` with no message; every other case must throw
    // a text containing the expected message.
    if (message.isEmpty())
        QCOMPARE(r, TFactureDM::Confirm::BadQuantity);
    else
        QVERIFY2(said.find(message.toStdString()) != std::string::npos, said.c_str());
    // Nothing stored half: no line, totals untouched, the entry row current again.
    QCOMPARE(realLines(*s_, i.f.BL["CODE"]), 0);
    QCOMPARE(i.header("MHT").toDecimal(), D("0"));
    QVERIFY(!i.f.Lines.editing());
    // The session's flags are global, so they are cleared here whatever the row changed.
    session().defaults = Flags32{};
    session().fields = Flags32{};
}

void TestFactureData::closedPeriod() {
    Invoices i(*s_);
    i.make();
    i.line(kTransit, "1", "100");
    // `DATEVERROUS` at the end of the year puts the invoice's date inside a closed period.
    s_->setCompany("DATEVERROUS = '2026-12-31'");
    try {
        i.line(kTransit, "1", "100");
        QFAIL("a line was added in a closed period");
    } catch (const DbMessage& e) {
        QVERIFY2(std::string(e.what()).find("Période clôturée.") == 0, e.what());
    }
    QCOMPARE(realLines(*s_, i.f.BL["CODE"]), 1);
    // The printing alone may still mark it printed.
    s_->dm.CCE().execute("UPDATE BL SET PRINTED = 1 WHERE CODE = ?", {i.f.BL["CODE"]});
}

void TestFactureData::duplicateInstalment() {
    Invoices i(*s_);
    i.make();
    // Instalments are opened for the current invoice; a posted one gets the invoice's `CODE` in
    // `DOCUMENT`.
    i.f.OpenEcheances();
    i.f.Echeances.append();
    i.f.Echeances.fieldByName("ECHEANCE").setValue(Value(1));
    i.f.Echeances.fieldByName("MONTANT").setValue(Value(D("500")));
    i.f.Echeances.post();
    QCOMPARE(i.f.Echeances["DOCUMENT"], i.f.BL["CODE"]);
    i.f.Echeances.append();
    i.f.Echeances.fieldByName("ECHEANCE").setValue(Value(1));
    try {
        // A second instalment with the same number is refused with "Echéance déjà introduite.".
        i.f.Echeances.post();
        QFAIL("the instalment was stored twice");
    } catch (const std::exception& e) {
        QVERIFY2(std::string(e.what()).find("Echéance déjà introduite.") == 0, e.what());
    }
}

void TestFactureData::deleteInvoice() {
    Invoices i(*s_);
    i.make(kClient, 0, 0, Value(kDirectory));
    i.line(kTransit, "1", "100");
    i.f.Pieces.locate("CODE", Value(kVoucher1));
    i.f.AddPiece();
    const Value code = i.f.BL["CODE"];
    QVERIFY(balance(*s_, kClient) != D("1500"));
    s_->host.answers = {mrNo};
    // The first answer is No, so `DeleteInvoice` returns false and keeps the invoice.
    QVERIFY(!i.f.DeleteInvoice());
    // The second call deletes the header and its lines, frees the billed voucher and restores the
    // client's balance.
    QVERIFY(i.f.DeleteInvoice());
    auto& c = s_->dm.CCE();
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BL WHERE CODE = ?", {code}).toInt(), int64_t(0));
    QCOMPARE(realLines(*s_, code), 0);
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BED WHERE DOCUMENT IS NOT NULL").toInt(), int64_t(0));
    // One entry row remains in `DETAILBL` after the deletion.
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM DETAILBL WHERE NAUTO = 2147483647").toInt(), int64_t(1));
    QCOMPARE(balance(*s_, kClient), D("1500"));
}

void TestFactureData::creditedLinesStay() {
    Invoices i(*s_);
    i.make();
    i.line(kTransit, "2", "100");
    const Value code = i.f.BL["CODE"];
    // `RL` set to 1 on the line is what the refusals below answer with "Ligne facturée.".
    s_->dm.CCE().execute("UPDATE DETAILBL SET RL = 1 WHERE BL = ?", {code});
    i.f.Lines.refresh();
    i.f.Lines.first();
    s_->host.answers = {mrYes};
    try {
        // The confirmation is answered Yes, so the refusal comes from the credited line, not from
        // the user.
        i.f.DeleteLine();
        QFAIL("a credited line was deleted");
    } catch (const std::exception& e) {
        QVERIFY2(std::string(e.what()).find("Ligne facturée.") == 0, e.what());
    }
    s_->host.answers = {mrYes};
    try {
        // The invoice's deletion is refused too, with either message, and the credited line is
        // still stored afterwards.
        i.f.DeleteInvoice();
        QFAIL("an invoice with a credited line was deleted");
    } catch (const std::exception& e) {
        QVERIFY2(std::string(e.what()).find("Ligne facturée.") == 0 || std::string(e.what()).find("possède un avoir") != std::string::npos,
                 e.what());
    }
    QCOMPARE(realLines(*s_, code), 1);
}

QTEST_MAIN(TestFactureData)
#include "test_facture_data.moc"
