/*
 * Holds the data of the charge vouchers. BEC holds the headers dated between :BOF and :EOF and
 * filtered by the TX and PX criteria. Lines holds the DETAILSBEC rows read for the current header,
 * including an entry row whose NL is kEntryRow, which can never be posted or deleted. InfosBEC
 * reads an earlier line of one charge, and Codes is a one-row memory table holding the charge
 * picked on the entry row. BEC's afterScroll and afterCancel reopen Lines for the current header.
 * ConfirmLine posts an unsaved header before it writes a line, then refreshes the header to pick
 * up the totals. Prices are typed and shown either before tax or with taxes, using factor 1 +
 * TVA/100 plus TIC × UTIC.
 */
#include "vouchers/bec_data.h"

#include <stdexcept>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "vouchers/bed_data.h"

namespace nav {

namespace {

// A supplier equal to this value counts as missing, and an Exercice equal to it means no fiscal
// year is loaded.
constexpr int64_t kNone = 2147483647;

// Null reads as zero, and every value is brought to 4 decimals so it compares with stored amounts:
// 2.5 becomes 2.5000.
Decimal dec(const Value& v) { return v.isNull() ? Decimal(0, 4) : v.toDecimal().rescaled(4); }

// A NUMERIC(18,4) product brought back to 4 decimals, as the folder database computes it
// (its intermediate values are 64-bit integers: a product that does not fit raises).
Decimal product4(const Decimal& a, const Decimal& b) { return (a.rescaled(4) * b.rescaled(4)).rescaled(4); }

const Decimal kHundred(100, 0);
const Decimal kOne(1, 0);

}  // namespace

TDataBEC::TDataBEC(TDM& dm) : TVoucherList(dm, {"AND (  (DEBOUR+CHARGE=0)", "OR(CHARGE=1))"}) {

    declare(BEC, "BEC", "");
    // The DETAILSBEC join with its charge test sits between the !PX marks, and the supplier test
    // between the !TX marks, matching the two criteria added below.
    BEC.SqlTemplate = {"SELECT DISTINCT A.*", "FROM BEC A", "!PX", "JOIN DETAILSBEC B ON  (B.BEC=A.CODE)",
                       "AND (B.CHARGE=:PX)", "!PX", "WHERE (A.OPDATE BETWEEN :BOF AND :EOF)", "!TX",
                       "AND   (A.FOURNISSEUR=:TX)", "!TX"};
    BEC.setUpdateTable("BEC");
    BEC.setKeyFields("CODE");
    Field& date = BEC.addField("OPDATE", FieldType::Timestamp);
    date.displayLabel = "Date";
    date.required = true;
    BEC.addField("NUMERO", FieldType::Integer).displayLabel = "N°";
    BEC.addField("FACTURE", FieldType::String, 100).displayLabel = "Facture";
    Field& ttc = BEC.addCalcField("TTC", FieldType::Decimal, 0, 4);
    ttc.displayLabel = "Total TTC";
    ttc.displayFormat = ",0.00##";
    BEC.addCalcField("CodeTX", FieldType::String, 100).displayLabel = "Fournisseur";
    BEC.addCalcField("LabelTX", FieldType::String, 200).displayLabel = "Nom ou raison sociale";
    Field& author = BEC.addCalcField("EtabliPar", FieldType::String, 100);
    author.displayLabel = "Etabli par";
    author.visible = false;
    for (auto [name, type, size, label] :
         {std::tuple{"CODE", FieldType::Integer, 0, "Code"}, std::tuple{"EXERCICE", FieldType::Integer, 0, "Exercice"},
          std::tuple{"FOURNISSEUR", FieldType::Integer, 0, "Fournisseur"},
          std::tuple{"NBC", FieldType::String, 100, "BC N°"}, std::tuple{"DATEBC", FieldType::Timestamp, 0, "Date"},
          std::tuple{"MEMO", FieldType::String, 200, "Notes"}, std::tuple{"MP", FieldType::Integer, 0, "Mode de règlement"},
          std::tuple{"NOTVA", FieldType::SmallInt, 0, "Exon. TVA"},
          std::tuple{"NOTIC", FieldType::SmallInt, 0, "Exon. TIC/Timbre VN"},
          std::tuple{"COMMERCIAL", FieldType::Integer, 0, "Etabli par"},
          std::tuple{"CHAUFFEUR", FieldType::String, 100, "Chauffeur"},
          std::tuple{"MATRICULE", FieldType::String, 100, "Matricule"}}) {
        Field& f = BEC.addField(name, type, size);
        f.displayLabel = label;
        f.visible = false;
    }
    // These money totals start at zero. They feed calcHeader's TTC and the capacity check.
    for (auto [name, label] : {std::pair{"HT", "Total HT"}, std::pair{"REMISE", "Remise"}, std::pair{"TVA", "TVA"},
                               std::pair{"TIC", "TIC"}, std::pair{"TIMBRE", "Timbre"}}) {
        Field& f = AddMoneyField(BEC, name, label);
        f.visible = false;
        f.defaultValue = Value(Decimal(0, 4));
    }
    BEC.fieldByName("FOURNISSEUR").required = true;
    BEC.fieldByName("NOTVA").defaultValue = Value(0);
    BEC.fieldByName("NOTIC").defaultValue = Value(0);
    // A new voucher records the session's current user as its author. Its payment mode comes from
    // Agents.MP_SUPPLIER when Agents has a row.
    BEC.fieldByName("COMMERCIAL").defaultExpression = [] { return Value(int64_t(session().currentUser)); };
    BEC.fieldByName("MP").defaultExpression = [this] {
        TDM& d = this->dm();
        return d.Agents.active() && !d.Agents.isEmpty() ? d.Agents["MP_SUPPLIER"] : Value();
    };
    // The totals are the folder's: never sent back.
    for (const char* name : {"HT", "REMISE", "TVA", "TIC"}) BEC.fieldByName(name).readOnly = true;
    BEC.addIndex("OPDATE", "OPDATE;NUMERO");
    BEC.addIndex("FACTURE", "FACTURE;NUMERO;OPDATE", true);
    BEC.setIndexName("OPDATE");
    BEC.onCalcFields = [this](DataSet& ds) { calcHeader(ds); };
    // The checks run in this order: lock, supplier, required fields, year, closed period. CODE is
    // taken from NextId only after all of them pass, so a refused post uses up no id.
    BEC.beforePost = [this](DataSet& ds) {
        CanBE();
        if (ds["FOURNISSEUR"].isNull() || ds["FOURNISSEUR"].toInt() == kNone)
            throw DbMessage("La saisie du champ fournisseur est obligatoire.");
        RequireFields(ds);
        const std::optional<Date> d = ds["OPDATE"].toDate();
        // A date whose year differs from Exercice is refused, unless no fiscal year is loaded.
        if (d && Exercice != kNone && d->year() != Exercice)
            throw DbMessage("La date du bon doit appartenir à l'exercice " + std::to_string(Exercice) + ".");
        CheckClosedPeriod(locks(), TVoucherList::lockedDocument(ds, false));
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(11)));
    };
    BEC.beforeDelete = [this](DataSet&) { CanBE(); };
    BEC.afterCancel = [this](DataSet&) { OpenDetailsBE(); };
    // openedFor_ holds the CODE the lines were last read for, so scroll events that stay on the
    // same header do not query again. Inserts are skipped because NewVoucher opens the lines
    // itself.
    BEC.afterScroll = [this](DataSet&) {
        if (BEC.state() != DataSetState::Insert && !(BEC.recNo() >= 0 && BEC["CODE"] == openedFor_)) OpenDetailsBE();
    };

    declare(Lines, "Lines", JoinSqlLines({"SELECT *", "FROM DETAILSBEC", "WHERE (BEC=:BEC)", "OR    (BEC IS NULL)"}));
    Lines.setUpdateTable("DETAILSBEC");
    Lines.setKeyFields("NL");
    Lines.addCalcField("REF", FieldType::String, 50).displayLabel = "Réf.";
    Lines.addCalcField("D", FieldType::String, 100).displayLabel = "Désignation";
    AddMoneyField(Lines, "QTE", "Quantité");
    AddMoneyField(Lines, "PUHT", "P.U. HT");
    AddMoneyField(Lines, "TVA", "TVA");
    Field& mht = Lines.addCalcField("MHT", FieldType::Decimal, 0, 4);
    mht.displayLabel = "Total HT";
    mht.displayFormat = ",0.00##";
    AddMoneyField(Lines, "REMISE", "Remise");
    for (auto [name, type] : {std::pair{"NL", FieldType::Integer}, std::pair{"BEC", FieldType::Integer},
                              std::pair{"CHARGE", FieldType::Integer}, std::pair{"TREMISE", FieldType::SmallInt},
                              std::pair{"ITEM", FieldType::Integer}, std::pair{"INFOSBE", FieldType::Memo}})
        Lines.addField(name, type).visible = false;
    AddMoneyField(Lines, "TIC", "TIC").visible = false;
    AddMoneyField(Lines, "UTIC", "UTIC").visible = false;
    // The rates are the charge's, set by the folder.
    for (const char* name : {"TVA", "TIC", "UTIC"}) Lines.fieldByName(name).readOnly = true;
    // Lines appear in ITEM order, then NL. MoveLine reorders them by swapping ITEM values.
    Lines.addIndex("ITEM", "ITEM;NL");
    Lines.setIndexName("ITEM");
    Lines.onCalcFields = [this](DataSet& ds) { calcLine(ds); };
    // The entry row aborts its post. A new line takes the CODE of the current header when it has
    // none.
    Lines.beforePost = [this](DataSet& ds) {
        if (ds["NL"].toInt() == kEntryRow) throw Abort();
        if (ds["BEC"].isNull()) ds.fieldByName("BEC").setValue(BEC["CODE"]);
    };
    Lines.beforeDelete = [](DataSet& ds) {
        if (ds["NL"].toInt() == kEntryRow) throw Abort();
    };

    // TIC here is the product TIC*UTIC. PickCharge reads only QTE and PUHT and takes its rates
    // from Charges.
    declare(InfosBEC, "InfosBEC",
            JoinSqlLines({"SELECT QTE, PUHT, REMISE, TVA, TIC*UTIC AS TIC", "FROM DETAILSBEC", "WHERE (BEC=:BEC)",
                    "AND   (CHARGE=:CHARGE)"}));
    InfosBEC.readOnly = true;
    addCriterion("TX", FieldType::Integer);
    addCriterion("PX", FieldType::Integer);
    declare(Codes, "Codes");
    Codes.addField("PX", FieldType::Integer).displayLabel = "Charge";
}

// Gives null while Codes is closed or has no row.
Value TDataBEC::pickedCharge() const { return Codes.active() && !Codes.isEmpty() ? Codes["PX"] : Value(); }

void TDataBEC::setPickedCharge(const Value& charge) {
    if (!Codes.active() || Codes.isEmpty()) return;
    // When the value is unchanged nothing is written, so PX's onChange does not fire again.
    if (Codes["PX"] == charge) return;
    if (!Codes.editing()) Codes.edit();
    Codes.fieldByName("PX").setValue(charge);
    Codes.post();
}

void TDataBEC::open() {
    // Codes gets its single row once; later calls leave it as it is.
    if (!Codes.active()) {
        Codes.open();
        Codes.appendRow({});
    }
    openCriteria();
    RefreshLists();
    LoadExercice();
}

void TDataBEC::RefreshLists() {
    for (Query* q : {&FX, &Charges, &MP}) dm().RefreshQuery(*q);
}

// Does nothing until there is a criteria row and a fiscal year. Any unposted header is dropped,
// and openedFor_ is cleared so the lines are read again.
void TDataBEC::FindCriteria() {
    if (!Criteria.active() || Criteria.isEmpty() || Exercice == kNone) return;
    if (BEC.editing()) BEC.cancel();
    CurrentDocument = 0;
    openedFor_ = Value();
    runCriteria(Criteria, BEC, {}, true);
    OpenDetailsBE();
}

int64_t TDataBEC::NextNumber() { return dm().NextNumber(11, Exercice, std::nullopt); }

void TDataBEC::NewVoucher() {
    if (BEC.state() == DataSetState::Insert) return;
    BEC.checkBrowseMode();
    CurrentDocument = 0;
    BEC.insert();
    // The new header is dated at the working date with a default time. OpenDetailsBE then reads
    // the lines for code 0, since the header is being inserted.
    BEC.fieldByName("OPDATE").setValue(Value(Timestamp{dm().WorkingDate(), Time{}}));
    OpenDetailsBE();
}

void TDataBEC::PostBEC(int64_t I) {
    const bool inserting = BEC.state() == DataSetState::Insert;
    if (inserting) {
        if (BEC["CODE"].isNull()) BEC.fieldByName("CODE").setValue(Value(dm().NextId(11)));
        // A typed number above zero is kept; 0 or a negative number takes NextNumber.
        BEC.fieldByName("NUMERO").setValue(Value(I > 0 ? I : NextNumber()));
    }
    if (!BEC.editing()) return;
    BEC.post();
    if (inserting) {
        // CurrentDocument marks the header just made, which CanBE reports as justMade. The lines
        // are read again for the new CODE.
        CurrentDocument = BEC["CODE"].toInt();
        OpenDetailsBE();
    }
}

void TDataBEC::OpenDetailsBE() {
    const bool inserting = BEC.state() == DataSetState::Insert;
    // With no stored current header, the lines are read for code 0.
    const Value code = inserting || !BEC.active() || BEC.recNo() < 0 ? Value(int64_t(0)) : BEC["CODE"];
    Lines.close();
    Lines.setParam("BEC", code);
    Lines.open();
    // openedFor_ stays null while inserting, so the first afterScroll after the post reads the
    // lines again.
    openedFor_ = inserting ? Value() : code;
    setPickedCharge(Value());
}

void TDataBEC::CanBE() {
    // Without a current header there is nothing to check. Otherwise nav::CanBE decides from the
    // lock table whether the voucher may change.
    if (!BEC.active() || (BEC.recNo() < 0 && !BEC.editing())) return;
    LockedDocument d = TVoucherList::lockedDocument(BEC, !BEC.editing());
    d.justMade = !d.inserting && CurrentDocument != 0 && BEC["CODE"].toInt() == CurrentDocument;
    nav::CanBE(locks(), d, true);
}

void TDataBEC::DeleteVoucher() {
    // An unposted new header is simply cancelled, without any question.
    if (BEC.state() == DataSetState::Insert) {
        BEC.cancel();
        OpenDetailsBE();
        return;
    }
    if (!BEC.active() || BEC.recNo() < 0) return;
    if (BEC.editing()) BEC.cancel();
    CanBE();
    if (!confirm("Êtes vous sûr de vouloir supprimer ce document ?")) return;
    // The folder deletes the lines with the voucher, in the same statement.
    BEC.remove();
    openedFor_ = Value();
    OpenDetailsBE();
}

void TDataBEC::Renumber() {
    // Abort is swallowed, so a cancelled or rejected answer leaves NUMERO as it was.
    try {
        RenameField(BEC, "NUMERO", "Veuillez introduire un nouveau numéro pour ce bon de charges",
                    [](const std::string& answer) {
                        int64_t n = 0;
                        try {
                            // A number that cannot be read stays 0 and is ignored below.
                            n = TypedDocumentNumber(answer);
                        } catch (const DbMessage&) {
                        }
                        if (n <= 0) throw Abort();  // anything but a positive number is ignored
                        return Value(n);
                    });
    } catch (const Abort&) {
    }
}

bool TDataBEC::LocateNumero(int64_t numero) {
    if (!BEC.active()) return false;
    // Pending edits are dropped before the search. The result is false when no voucher has that
    // number.
    if (BEC.editing()) BEC.cancel();
    return BEC.locate("NUMERO", Value(numero));
}

bool TDataBEC::onEntryRow() const {
    // A row being inserted never counts as the entry row, even when its NL equals kEntryRow.
    return Lines.active() && Lines.state() != DataSetState::Insert && Lines.recNo() >= 0 && Lines["NL"].toInt() == kEntryRow;
}

// True as soon as one row is not the entry row; scrolled uses this to lock the supplier.
bool TDataBEC::hasRealLines() const {
    if (!Lines.active()) return false;
    for (int i = 0; i < Lines.recordCount(); ++i)
        if (const_cast<Query&>(Lines).valueAt(i, Lines.fieldByName("NL").index()).toInt() != kEntryRow) return true;
    return false;
}

TDataBEC::Rates TDataBEC::ratesOf(bool entry) const {
    Rates r;
    // The entry row has no stored rates yet, so they come from the charge list for the picked
    // charge; all are zero when nothing is picked.
    if (entry) {
        const Value charge = pickedCharge();
        if (charge.isNull() || !Charges.active()) return r;
        Query& c = const_cast<Query&>(Charges);
        r.tva = dec(c.lookup("CODE", charge, "TVA"));
        r.tic = dec(c.lookup("CODE", charge, "TIC"));
        r.utic = dec(c.lookup("CODE", charge, "UTIC"));
    } else {
        r.tva = dec(Lines["TVA"]);
        r.tic = dec(Lines["TIC"]);
        r.utic = dec(Lines["UTIC"]);
    }
    return r;
}

TDataBEC::Entry TDataBEC::ShownLine() const {
    Entry e;
    if (!Lines.active() || Lines.recNo() < 0) return e;
    // The entry row and unposted rows are shown as stored. Saved lines are converted when
    // pricesWithTaxes is set.
    const bool saved = Lines.state() != DataSetState::Insert && Lines["NL"].toInt() != kEntryRow;
    e.quantity = dec(Lines["QTE"]);
    e.price = dec(Lines["PUHT"]);
    e.discount = dec(Lines["REMISE"]);
    if (!saved) return e;
    const Rates r = ratesOf(false);
    // t is 1 with taxes and 0 without, which turns the factor and the TIC term on or off: factor 1
    // + t*TVA/100.
    const Decimal t(pricesWithTaxes ? 1 : 0, 0);
    const Decimal factor = DivideDecimal(t * r.tva, kHundred, 6) + kOne;
    try {
        // With taxes, PUHT 100, TVA 19, TIC 2 and UTIC 1.5 give 1.19 × 100 + 3 = 122.0000; without
        // taxes the price stays 100. The discount is converted only on lines whose TREMISE is 1.
        e.price = Arrondir(factor * e.price + t * (r.tic * r.utic), 4);
        if (Lines["TREMISE"].toInt() == 1) e.discount = Arrondir(factor * e.discount, 4);
    } catch (const std::overflow_error&) {
        // Too large to show with its taxes: shown before tax.
    }
    return e;
}

TDataBEC::Entry TDataBEC::PickCharge(const Value& charge) const {
    Entry e;
    if (charge.isNull()) return e;
    // Prefills only on a stored voucher; a new header gives zeros.
    const bool saved = BEC.active() && BEC.state() != DataSetState::Insert && BEC.recNo() >= 0;
    if (!saved) return e;
    Query& q = const_cast<Query&>(InfosBEC);
    q.close();
    q.setParam("BEC", BEC["CODE"]);
    q.setParam("CHARGE", charge);
    q.open();
    // The first line found with this charge gives its quantity and price; the discount stays zero.
    // A negative result shows as 0.
    if (!q.isEmpty()) {
        Query& c = const_cast<Query&>(Charges);
        const Decimal tva = dec(c.lookup("CODE", charge, "TVA"));
        const Decimal g = dec(c.lookup("CODE", charge, "TIC")) * dec(c.lookup("CODE", charge, "UTIC"));
        const Decimal t(pricesWithTaxes ? 1 : 0, 0);
        const Decimal factor = DivideDecimal(t * tva, kHundred, 6) + kOne;
        try {
            e.price = Arrondir(factor * dec(q["PUHT"]) + t * g, 4);
        } catch (const std::overflow_error&) {
            e.price = dec(q["PUHT"]);
        }
        e.quantity = dec(q["QTE"]);
        if (e.price < Decimal(0, 4)) e.price = Decimal(0, 4);
    }
    q.close();
    return e;
}

Decimal TDataBEC::ParseAmount(const std::string& text, const char* what) {
    // A blank text reads as zero. A parse that throws counts as too large, and an empty result
    // means not a number.
    const std::string t = Trim(text);
    if (t.empty()) return Decimal(0, 4);
    std::optional<Decimal> d;
    try {
        d = Decimal::parse(t);
    } catch (const std::exception&) {
        throw DbMessage(std::string("La valeur \"") + t + "\" est trop grande (" + what + ").");
    }
    if (!d) throw DbMessage(std::string("La valeur \"") + t + "\" n'est pas un nombre valable pour : " + what + ".");
    // The check uses the normalized scale: "1.2300" is accepted (scale 2) while "1.23456" is
    // refused (scale 5).
    if (d->normalized().scale > 4)
        throw DbMessage(std::string("La valeur \"") + t + "\" a plus de 4 décimales (" + what + ").");
    try {
        return d->rescaled(4);
    } catch (const std::overflow_error&) {
        throw DbMessage(std::string("La valeur \"") + t + "\" est trop grande (" + what + ").");
    }
}

void TDataBEC::checkCapacity(const Decimal& qte, const Decimal& puht, const Decimal& remise, const Rates& r) const {
    // The line's terms as the folder sums them, and the new totals: each must fit in the
    // folder's amounts, or the line is refused here with a clear message.
    try {
        const Decimal ht = product4(qte, puht);
        const Decimal tva = (product4(ht - remise, r.tva) * Decimal(1, 2)).rescaled(4);  // x 0.01
        const Decimal tic = product4(product4(qte, r.tic), r.utic);
        const Decimal limit(int64_t(999999999999999) * 1000, 4);  // below 10^14, as NUMERIC(18,4) holds
        Decimal total = dec(BEC["HT"]) + ht;
        for (const Decimal& v : {ht, tva, tic, total, dec(BEC["TVA"]) + tva, dec(BEC["TIC"]) + tic})
            if (limit < v || v < -limit) throw std::overflow_error("total");
    } catch (const std::overflow_error&) {
        throw DbMessage("Montant trop élevé : cette ligne dépasse la capacité des totaux du bon.\rVérifiez la quantité et le prix.");
    }
}

// Returns Moved when nothing was written, Refused when the line stays put, and Stored after a line
// is written. Errors are raised as DbMessage.
TDataBEC::Confirm TDataBEC::ConfirmLine(const Entry& typed, int move) {
    auto doMove = [this, move] {
        if (move > 0) Lines.next();
        if (move < 0) Lines.prior();
    };
    // 1, 2: the supplier.
    const Value supplier = BEC.active() && (BEC.recNo() >= 0 || BEC.editing()) ? BEC["FOURNISSEUR"] : Value();
    if (supplier.isNull() || supplier.toInt() == kNone) {
        focusField(BEC, "FOURNISSEUR");
        throw DbMessage("La saisie du nom du fournisseur est obligatoire\rRenseignez le avant de pouvoir poursuivre");
    }
    if (dm().ClientState(supplier) == 1)
        throw DbMessage("Ce fournisseur figure dans la liste des tiers bloqués\rIl n'est pas possible de poursuivre.");
    // No current line counts as the entry row.
    const bool entry = onEntryRow() || Lines.recNo() < 0;
    // The charge picked now (posting a new header reads the lines again and clears it).
    const Value charge = pickedCharge();
    // 3: nothing picked on the entry row.
    if (entry && charge.isNull()) {
        doMove();
        return Confirm::Moved;
    }
    // 4: no quantity.
    if (typed.quantity == Decimal(0, 4)) {
        focusField(Lines, "QTE");
        return Confirm::Refused;  // the window beeps
    }
    // 5: the unit price before tax.
    const Rates r = ratesOf(entry);
    const Decimal t(pricesWithTaxes ? 1 : 0, 0);
    const Decimal g = r.tic * r.utic;
    // Reverses ShownLine's conversion: with taxes, a typed 122 with TVA 19, TIC 2 and UTIC 1.5
    // gives h = (122 − 3) / 1.19 = 100.
    const Decimal factor = DivideDecimal(t * r.tva, kHundred, 6) + kOne;
    Decimal h;
    try {
        h = DivideDecimal(typed.price - t * g, factor, 6);
    } catch (const std::exception&) {
        throw DbMessage("Montant trop élevé : cette ligne dépasse la capacité des totaux du bon.\rVérifiez la quantité et le prix.");
    }
    Decimal R = typed.discount;
    // 6: nothing changed.
    if (!entry && Arrondir(h, 4) == dec(Lines["PUHT"]) && typed.quantity == dec(Lines["QTE"]) &&
        ShownLine().discount == Arrondir(R, 4)) {
        doMove();
        return Confirm::Moved;
    }
    // 7: the lock, and the header first.
    CanBE();
    // Posting a new header reads the lines again and clears the pick; charge was read above for
    // this reason.
    if (BEC.editing()) PostBEC(typedNumber ? typedNumber() : 0);
    // 8: the price.
    if (h < Decimal(0, 0)) {
        focusField(Lines, "PUHT");
        throw DbMessage("Prix négatif");
    }
    if (h == Decimal(0, 0) && !confirm("Vous avez inséré un prix nul, continuer ?")) {
        focusField(Lines, "PUHT");
        return Confirm::Refused;
    }
    // 9: a discount typed with taxes.
    if (!entry && Lines["TREMISE"].toInt() == 1) R = DivideDecimal(R, factor, 4);
    // The price is rounded to the data module's price decimals, then stored with 4.
    const Decimal puht = Arrondir(h, dm().decimalsOfPrices()).rescaled(4);
    const Decimal remise = Arrondir(R, 4);
    // The check runs before the line goes into edit, so a refusal leaves the dataset browsing.
    checkCapacity(typed.quantity, puht, remise, r);
    // 10: the line.
    if (entry) {
        Lines.append();
        Lines.fieldByName("CHARGE").setValue(charge);
        Lines.fieldByName("BEC").setValue(BEC["CODE"]);
    } else {
        Lines.edit();
    }
    try {
        Lines.fieldByName("REMISE").setValue(Value(remise));
        Lines.fieldByName("QTE").setValue(Value(typed.quantity));
        Lines.fieldByName("PUHT").setValue(Value(puht));
        Lines.post();
    } catch (...) {
        // A failed post cancels the line before the error goes on, so Lines is not left in edit.
        if (Lines.editing()) Lines.cancel();
        throw;
    }
    // The folder computes the header totals. Refreshing the record brings them back into BEC.
    reloadHeader();
    if (entry) {
        // Back on the entry row for the next line.
        setPickedCharge(Value());
        Lines.last();
    } else {
        doMove();
    }
    return Confirm::Stored;
}

// Only a stored header that is not being edited is refreshed, so pending header edits are never
// overwritten.
void TDataBEC::reloadHeader() {
    if (BEC.active() && BEC.recNo() >= 0 && !BEC.editing()) BEC.refreshRecord();
}

void TDataBEC::DeleteLine() {
    // The entry row is never deleted. A line still being inserted is cancelled without any
    // question.
    if (!Lines.active() || Lines.recNo() < 0 || onEntryRow()) return;
    if (Lines.state() == DataSetState::Insert) {
        Lines.cancel();
        return;
    }
    CanBE();
    if (!confirm("Êtes vous sûr de vouloir supprimer la ligne sélectionnée ?")) return;
    Lines.remove();
    reloadHeader();
}

void TDataBEC::MoveLine(int direction) {
    // Swaps ITEM with the line above or below; the entry row and the ends of the list stay put.
    if (!Lines.active() || Lines.editing() || Lines.recNo() < 0 || onEntryRow()) return;
    const int row = Lines.recNo(), other = row + (direction > 0 ? 1 : -1);
    if (other < 0 || other >= Lines.recordCount()) return;
    const int nl = Lines.fieldByName("NL").index(), item = Lines.fieldByName("ITEM").index();
    if (Lines.valueAt(other, nl).toInt() == kEntryRow) return;  // the entry row never moves
    CanBE();
    const Value mine = Lines["NL"], theirs = Lines.valueAt(other, nl);
    Value a = Lines["ITEM"], b = Lines.valueAt(other, item);
    // When both ITEM values are 3 and the move is down, this line gets 4 and the other keeps 3.
    if (a == b) b = Value(a.toInt() + (direction > 0 ? 1 : -1));  // two lines at one place: part them
    Lines.edit();
    Lines.fieldByName("ITEM").setValue(b);
    Lines.post();
    if (Lines.locate("NL", theirs)) {
        Lines.edit();
        Lines.fieldByName("ITEM").setValue(a);
        Lines.post();
    }
    // Posting reorders the index, so the moved line is found again by its NL.
    Lines.locate("NL", mine);
}

void TDataBEC::BeforeTimbre() {
    CanBE();
    // The stamp needs a supplier. An unposted header is posted first with the number typed in the
    // window.
    const Value supplier = BEC.active() && (BEC.recNo() >= 0 || BEC.editing()) ? BEC["FOURNISSEUR"] : Value();
    if (supplier.isNull() || supplier.toInt() == kNone) throw DbMessage("La saisie du champ fournisseur est obligatoire.");
    if (BEC.editing()) PostBEC(typedNumber ? typedNumber() : 0);
}

void TDataBEC::SetTimbre(const Decimal& value) {
    // A negative value is ignored. Any other value is stored at 4 decimals, and a failed post is
    // cancelled before the error goes on.
    if (value < Decimal(0, 0)) return;
    BeforeTimbre();
    BEC.edit();
    try {
        BEC.fieldByName("TIMBRE").setValue(Value(Arrondir(value, 4).rescaled(4)));
        BEC.post();
    } catch (...) {
        if (BEC.editing()) BEC.cancel();
        throw;
    }
}

bool TDataBEC::AllowSupplierChange() {
    CanBE();
    return confirm("Vous êtes sur le point de modifier le fournisseur de ce bon.\rÊtes vous sûr(e) de vouloir continuer");
}

// A balance of −500 for the supplier gives a debt of 500. A missing row or supplier gives 0.
Decimal TDataBEC::SupplierDebt() const {
    if (!BEC.active() || (BEC.recNo() < 0 && !BEC.editing())) return Decimal(0, 4);
    const Value& supplier = BEC["FOURNISSEUR"];
    if (supplier.isNull()) return Decimal(0, 4);
    return -dm().ThirdPartyBalance(supplier);
}

void TDataBEC::calcHeader(DataSet& ds) {
    const Decimal one(1, 0);
    // NOTVA and NOTIC equal to 1 leave out the TVA and the TIC: HT 100, TVA 19, TIC 3, TIMBRE 1,
    // REMISE 5 with NOTVA 1 give 99.
    const Decimal ttc = (one - Decimal(ds["NOTVA"].toInt(), 0)) * dec(ds["TVA"]) + dec(ds["HT"]) + dec(ds["TIMBRE"]) +
                        (one - Decimal(ds["NOTIC"].toInt(), 0)) * dec(ds["TIC"]) - dec(ds["REMISE"]);
    ds.fieldByName("TTC").setValue(Value(ttc.rescaled(4)));
    ds.fieldByName("LabelTX").setValue(FX.active() ? FX.lookup("CODE", ds["FOURNISSEUR"], "RSOUNOM") : Value());
    ds.fieldByName("CodeTX").setValue(FX.active() ? FX.lookup("CODE", ds["FOURNISSEUR"], "PRINCIPAL") : Value());
    ds.fieldByName("EtabliPar").setValue(ds["COMMERCIAL"].isNull() ? Value() : Value(dm().NomDuCommercial(ds["COMMERCIAL"])));
}

void TDataBEC::calcLine(DataSet& ds) {
    // Rows being inserted and rows without a charge keep empty references.
    if (ds.state() == DataSetState::Insert || ds["CHARGE"].isNull() || ds["CHARGE"].toInt() == kNone) return;
    if (Charges.active()) {
        ds.fieldByName("REF").setValue(Charges.lookup("CODE", ds["CHARGE"], "REF"));
        ds.fieldByName("D").setValue(Charges.lookup("CODE", ds["CHARGE"], "D"));
    }
    try {
        // MHT is PUHT × QTE at 4 decimals; a product too large to fit leaves it unset.
        ds.fieldByName("MHT").setValue(Value(product4(dec(ds["PUHT"]), dec(ds["QTE"]))));
    } catch (const std::overflow_error&) {
    }
}

}  // namespace nav
