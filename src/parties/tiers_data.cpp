/*
 * Holds the data behind the third-party windows: the Tiers master over CLIENTS filtered by kind,
 * detail datasets (OldBalance, Contacts, Disbursement, and Prices with its Price writer) reopened
 * for the current third party by the Open methods, and read-only picker lists. The tag given at
 * construction fixes the FRCLT filter, the FRCLT of new rows and the NATURE of balance lines.
 * Checks and identities are applied in the beforePost hooks: beforePostTiers checks the name,
 * duplicates, required columns and the code, while the detail hooks drop rows appended but left
 * blank and take new ids from NextId. The command methods check for a current row and ask for
 * confirmation before changing data.
 */
#include "parties/tiers_data.h"

#include <QString>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/rules.h"
#include "data/session.h"

namespace nav {

namespace {

// The largest 32-bit int; it is REGION's default, marks the disbursement entry row, is a CODE
// DeleteTiers refuses to remove and is left out of the breakdown and charge lists.
constexpr int64_t kReserved = 2147483647;

// Both messages break lines with \r, as the other messages here do.
const char* const kNoCodeCreating =
    "Le programme ne peut pas affecter un code automatique à ce tiers\rLa création du tiers est abandonnée";
const char* const kNoCodeChanging =
    "Le programme ne peut pas affecter un code automatique à ce tiers\rLa modification du tiers est abandonnée";

// A picker's list: read-only, ordered by its label.
void pickerList(Query& q, const char* label) {
    q.readOnly = true;
    q.addIndex(label, label, true);
    q.setIndexName(label);
}

// A value of spaces only counts as blank, as does a null one.
bool blankText(const Value& v) { return Trim(v.toText()).empty(); }

}  // namespace

TData_Tiers::TData_Tiers(TDM& dm, int tag) : DataFrame(dm), tag_(tag) {
    // This SQL is a placeholder; OpenTiers replaces it with one filtered by the kind before the
    // first open.
    declare(Tiers, "Tiers", "SELECT *\r\nFROM CLIENTS");
    Tiers.addField("CODE", FieldType::Integer).visible = false;
    Tiers.addField("PRINCIPAL", FieldType::String, 100).displayLabel = "Code";
    Tiers.addField("RSOUNOM", FieldType::String, 100).displayLabel = "Nom ou raison sociale";
    Tiers.addField("FRCLT", FieldType::SmallInt).displayLabel = "Type";
    Tiers.addField("DECOUPAGE", FieldType::Integer).defaultValue = Value(0);
    // The window's region picker treats this same value as empty.
    Tiers.addField("REGION", FieldType::Integer).defaultValue = Value(kReserved);
    Tiers.addField("FAMILLE", FieldType::Integer);
    Tiers.addField("ACTIVITY", FieldType::Integer);
    // Evaluated for each new row: the company's TARIF, or null when no company row is open.
    Tiers.addField("PRIX", FieldType::Integer).defaultExpression = [this]() -> Value {
        TDM& m = this->dm();
        return m.Entreprise.active() && !m.Entreprise.isEmpty() ? m.Entreprise["TARIF"] : Value();
    };
    for (const char* f : {"GRILLE", "ETAT", "DEBOUR", "CHARGE"})
        Tiers.addField(f, FieldType::SmallInt).defaultValue = Value(0);
    // The balance is the database's: the window never writes it.
    Field& balance = Tiers.addField("MOUVEMENT", FieldType::Decimal, 0, 4);
    balance.readOnly = true;
    balance.displayLabel = "Solde";
    Tiers.addField("SOLDEMAX", FieldType::Decimal, 0, 4).displayLabel = "Créance max .";
    Tiers.addField("INFOS", FieldType::Memo).displayLabel = "Observations";
    // Example: MOUVEMENT 150.5 gives NewSolde 150.5000 and SoldeFr -150.5000.
    Tiers.addCalcField("NewSolde", FieldType::Decimal, 0, 4).displayLabel = "Créance";
    Tiers.addCalcField("SoldeFr", FieldType::Decimal, 0, 4).displayLabel = "Dette";
    Tiers.onCalcFields = [](DataSet& ds) {
        const Decimal m = ds["MOUVEMENT"].toDecimal().rescaled(4);
        ds.fieldByName("NewSolde").setValue(Value(m));
        ds.fieldByName("SoldeFr").setValue(Value(-m));
    };
    const std::pair<const char*, const char*> labels[] = {
        {"ADRESSE", "Adresse"},
        {"NCOMPTE", "N° de compte"},
        {"NRC", "N° RC"},
        {"AI", "N° d'article d'imposition"},
        {"IFISC", "N° d'identification fiscale"},
        {"NIS_NIF", "NIS"},
        {"DECOUPAGE", "Découpage ou localisation du tiers"},
        {"REGION", "Région"},
        {"FAMILLE", "Famille"},
        {"ACTIVITY", "Activité"},
        {"PRIX", "Tarif app/Défaut"},
        {"GRILLE", "Activer les tarifs spéciaux"},
        {"ETAT", "Tiers bloqué"},
        {"DEBOUR", "Débours"},
        {"CHARGE", "Charges et produits"},
        {"PCN_CLIENT", "N° de compte comptable"},
        {"PCN_DEBOUR", "N° de compte comptable (débours)"},
        {"PCN_CHARGE", "N° de compte comptable (charges)"},
        {"RISQUE", "Risque"},
        {"REMISE", "Remise accordée"},
        {"BIRTHDATE", "Date de naissance"},
        {"NSS", "N° de sécurité sociale"},
        {"N_PIECE", "N° de la pièce d'identité"},
        {"LIV_PIECE", "Délivrée à"},
        {"DATE_PIECE", "Délivrée le"},
    };
    for (auto [field, label] : labels) Tiers.setLabel(field, label);
    Tiers.addIndex("PRINCIPAL", "PRINCIPAL", true);
    // The name index uses PRINCIPAL as tiebreaker; these two are the orders the window's list can
    // switch between.
    Tiers.addIndex("RSOUNOM", "RSOUNOM;PRINCIPAL", true);
    Tiers.setIndexName("PRINCIPAL");
    Tiers.beforePost = [this](DataSet& ds) { beforePostTiers(ds); };

    // Both parameters are set by OpenSolde, together with the defaults that keep appended rows
    // inside the filter.
    declare(OldBalance, "OldBalance", "SELECT *\r\nFROM ANCIEN_SOLDE\r\nWHERE (TIERS=:TIERS)\r\nAND   (NATURE=:NATURE)");
    OldBalance.addField("LINE", FieldType::Integer).visible = false;
    OldBalance.addField("NATURE", FieldType::SmallInt).visible = false;
    OldBalance.addField("TIERS", FieldType::Integer).visible = false;
    OldBalance.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    OldBalance.addField("MONTANT", FieldType::Decimal, 0, 4).displayLabel = "Montant TTC";
    OldBalance.addField("INFOS", FieldType::String, 300).displayLabel = "Observations/ Documents justificatifs";
    OldBalance.fieldByName("MONTANT").defaultValue = Value(Decimal(0, 4));
    OldBalance.beforePost = [this](DataSet& ds) {
        // A row appended by Enter and left as it came is not kept.
        if (ds.state() == DataSetState::Insert && ds["OPDATE"].isNull() && blankText(ds["INFOS"]) &&
            ds["MONTANT"].toDecimal() == Decimal(0, 0)) {
            ds.cancel();
            return;
        }
        // A LINE is taken only when missing, so editing an existing line keeps its number.
        if (ds["LINE"].isNull()) ds.fieldByName("LINE").setValue(this->dm().NextId(14));
    };
    // The third party's row is read again so that its balance shows the change (a row being
    // edited gets it back when it is posted).
    auto rereadBalance = [this](DataSet&) {
        // Nothing is reread while Tiers is being edited or has no current row.
        if (Tiers.active() && !Tiers.editing() && Tiers.recNo() >= 0) Tiers.refreshRecord();
    };
    OldBalance.afterPost = rereadBalance;
    OldBalance.afterDelete = rereadBalance;

    declare(Contacts, "Contacts", "SELECT *\r\nFROM CONTACTS\r\nWHERE TIERS=:TIERS");
    Contacts.addField("LINE", FieldType::Integer).visible = false;
    Contacts.addField("TIERS", FieldType::Integer).visible = false;
    Contacts.addField("NL", FieldType::Integer).visible = false;
    Contacts.addField("CONTACT", FieldType::String, 100).displayLabel = "Contact";
    Contacts.addField("TEL", FieldType::String, 100).displayLabel = "Tél. Bureau";
    Contacts.addField("FAX", FieldType::String, 100).displayLabel = "Fax";
    Contacts.addField("MOBILE", FieldType::String, 100).displayLabel = "Tél. mobile";
    Contacts.addField("EMAIL", FieldType::String, 100).displayLabel = "e-mail";
    Contacts.beforePost = [this](DataSet& ds) {
        bool typed = false;
        // A contact counts as typed when any one of the five visible columns has text.
        for (const char* f : {"CONTACT", "TEL", "FAX", "MOBILE", "EMAIL"}) typed = typed || !blankText(ds[f]);
        if (ds.state() == DataSetState::Insert && !typed) {
            ds.cancel();
            return;
        }
        // As for the balance lines, the LINE id is given once, on the first post.
        if (ds["LINE"].isNull()) ds.fieldByName("LINE").setValue(this->dm().NextId(15));
    };

    declare(Disbursement, "Disbursement",
            "SELECT *\r\nFROM FD\r\nWHERE (FOURNISSEUR=:TIERS)\r\nOR    (FOURNISSEUR=2147483647)");
    Disbursement.addField("FOURNISSEUR", FieldType::Integer).visible = false;
    Disbursement.addField("DEBOURS", FieldType::Integer).visible = false;
    Disbursement.addCalcField("Charge", FieldType::String, 100).displayLabel = "Débours";
    Disbursement.onCalcFields = [this](DataSet& ds) {
        const Value charge = ds["DEBOURS"];
        // Nothing on the entry row and on a row being inserted.
        if (charge.isNull() || charge.toInt() == kReserved || ds.state() == DataSetState::Insert) return;
        ds.fieldByName("Charge").setValue(this->dm().ChargeLabel(charge));
    };
    Disbursement.addIndex("DEBOURS", "DEBOURS");
    // Rows are ordered by charge code.
    Disbursement.setIndexName("DEBOURS");

    // The special prices are never applied as such: each posted row is written to PRIXCLIENTS.
    Prices.setCachedUpdates(true);
    // One row per product with PC=0; the LEFT JOIN leaves PRIXHT null where the client has no
    // special price, and TX is always null.
    declare(Prices, "Prices",
            "SELECT A.REFERENCE,\r\n       A.LABEL,\r\n       A.CODE,\r\n       B.PRIXHT,\r\n"
            "       CAST(NULL AS INTEGER) AS TX\r\nFROM PRODUITS A\r\nLEFT JOIN PRIXCLIENTS B ON  (B.PRODUIT=A.CODE)\r\n"
            "                        AND (B.CLIENT=:CLIENT)\r\nWHERE (A.PC=0)");
    Prices.addField("REFERENCE", FieldType::String, 50).displayLabel = "Réf.";
    Prices.addField("LABEL", FieldType::String, 100).displayLabel = "Désignation";
    Prices.addField("CODE", FieldType::Integer).visible = false;
    Prices.addField("PRIXHT", FieldType::Decimal, 0, 4).displayLabel = "Prix HT";
    Prices.addField("TX", FieldType::Integer).visible = false;
    Prices.fieldByName("TX").displayLabel = " ";
    // PRIXHT is the only column that can be changed.
    for (const char* f : {"REFERENCE", "LABEL", "CODE", "TX"}) Prices.fieldByName(f).readOnly = true;
    Prices.addIndex("REFERENCE", "REFERENCE", true);
    Prices.setIndexName("REFERENCE");
    Prices.beforeInsert = [](DataSet&) { throw Abort(); };  // one row per service, none added
    Prices.beforeDelete = [](DataSet&) { throw Abort(); };  // a price is cleared, not deleted
    // Each posted row is written at once to PRIXCLIENTS by writePrice.
    Prices.beforePost = [this](DataSet& ds) { writePrice(ds); };
    // Reopened by writePrice for each posted price, on one product and one client.
    declare(Price, "Price", "SELECT *\r\nFROM PRIXCLIENTS\r\nWHERE (PRODUIT=:PRODUIT)\r\nAND   (CLIENT=:CLIENT)");

    declare(Decoupage, "Decoupage", "SELECT *\r\nFROM DECOUPAGE\r\nWHERE (CODE<>2147483647)");
    pickerList(Decoupage, "DECOUPAGE");
    declare(Famille, "Famille", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=4");
    pickerList(Famille, "LABEL");
    declare(Activities, "Activities", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=2");
    pickerList(Activities, "LABEL");
    declare(Regions, "Regions", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=8");
    pickerList(Regions, "LABEL");
    declare(PriceLists, "PriceLists", "SELECT CODE, LIBELLE\r\nFROM TPRIX");
    pickerList(PriceLists, "LIBELLE");
    declare(ChargesList, "ChargesList", "SELECT CODE, REF, D\r\nFROM CHARGES\r\nWHERE (CODE<>0) AND (CODE<>2147483647)");
    pickerList(ChargesList, "D");
}

// Tag 0 shows FRCLT 1 and 0, tag 1 shows -1 and 0, so a row with FRCLT 0 appears in both windows;
// unknown tags fall back to the client filter.
std::string TData_Tiers::kindFilter() const {
    switch (tag_) {
        case 0: return "FRCLT IN (0,1)";
        case 1: return "FRCLT IN (-1,0)";
        case 2: return "FRCLT=2";
        case 3: return "FRCLT=11";
        case 5: return "FRCLT=5";
        default: return "FRCLT IN (0,1)";
    }
}

// Each kind's new rows get a value its own filter accepts; unknown tags get 1, like clients.
int TData_Tiers::newKind() const {
    switch (tag_) {
        case 1: return -1;
        case 2: return 2;
        case 3: return 11;
        case 5: return 5;
        default: return 1;
    }
}

// The old balance lines are kept apart per side: 1 for clients, -1 for suppliers, 0 for any other
// tag.
int TData_Tiers::balanceNature() const { return tag_ == 0 ? 1 : tag_ == 1 ? -1 : 0; }

void TData_Tiers::OpenTiers() {
    // The kind's SQL and FRCLT default are set once; later calls only refresh the pickers and open
    // the list again.
    if (!opened_) {
        Tiers.setSql("SELECT *\r\nFROM CLIENTS\rWHERE " + kindFilter());
        Tiers.fieldByName("FRCLT").defaultValue = Value(newKind());
        opened_ = true;
    }
    // The pickers are refreshed before the list opens, so the first row shown finds its labels.
    DoBars();
    Tiers.open();
}

void TData_Tiers::DoBars() {
    for (Query* q : {&Decoupage, &Famille, &Activities, &Regions, &PriceLists, &ChargesList}) dm().RefreshQuery(*q);
    dm().RefreshQuery(dm().Produits);
}

void TData_Tiers::OpenSolde(const Value& client) {
    // A line still being edited is posted before the close would lose it.
    if (OldBalance.active() && OldBalance.editing()) OldBalance.post();
    OldBalance.close();
    OldBalance.setParam("TIERS", client);
    OldBalance.setParam("NATURE", Value(balanceNature()));
    // Defaults match the parameters, so a line appended here still belongs to the query's rows.
    OldBalance.fieldByName("TIERS").defaultValue = client;
    OldBalance.fieldByName("NATURE").defaultValue = Value(balanceNature());
    OldBalance.open();
}

void TData_Tiers::OpenContact() {
    if (Contacts.active() && Contacts.editing()) Contacts.post();
    // Null when the list is not open, which leaves the contact list empty.
    const Value client = Tiers.active() ? Tiers["CODE"] : Value();
    Contacts.close();
    Contacts.setParam("TIERS", client);
    Contacts.fieldByName("TIERS").defaultValue = client;
    Contacts.open();
}

void TData_Tiers::OpenDebours() {
    if (Disbursement.active() && Disbursement.editing()) Disbursement.post();
    const Value supplier = Tiers.active() ? Tiers["CODE"] : Value();
    Disbursement.close();
    Disbursement.setParam("TIERS", supplier);
    Disbursement.fieldByName("FOURNISSEUR").defaultValue = supplier;
    Disbursement.open();
    // The grid starts on the entry row.
    Disbursement.locate("FOURNISSEUR", Value(kReserved));
}

void TData_Tiers::OpenPrix() {
    // A pending price is posted first, which writes it through writePrice.
    if (Prices.active() && Prices.editing()) Prices.post();
    Prices.close();
    Prices.setParam("CLIENT", Tiers.active() ? Tiers["CODE"] : Value());
    Prices.open();
}

// ---------------------------------------------------------------- posting a third party

void TData_Tiers::beforePostTiers(DataSet& ds) {
    const bool inserting = ds.state() == DataSetState::Insert;
    const std::string name = Trim(ds["RSOUNOM"].toText());
    if (name.empty()) {
        focusField(ds, "RSOUNOM");
        throw DbMessage("Le champ \"Nom ou raison sociale\" doit avoir une valeur.");
    }
    // 1. Another third party of the same kinds with that name.
    if (inserting && CheckDouble) {
        // Counts names only within the window's kind filter, so a client window ignores suppliers
        // with FRCLT -1.
        const Value count = dm().QueryValue("SELECT COUNT(RSOUNOM)\rFROM CLIENTS\rWHERE (RSOUNOM=" + SqlText(name) +
                                            ")" + "\rAND  " + kindFilter());
        if (count.toInt() > 0 &&
            !confirm("Un autre tiers portant le même nom figure dans la liste des tiers.\rDésirez vous le créer quand "
                     "même ?")) {
            // Refusing drops the new row as well as the post.
            ds.cancel();
            throw DbMessage("Opération abandonnée.");
        }
    }
    // 2. The attributes the company requires of every client saved.
    const int64_t kind = ds["FRCLT"].toInt();
    const SessionState& s = session();
    // Checked only when session default 28 is set and the row is a client (FRCLT 0 or 1); each
    // column is required only when its bit is set in the session's fields.
    if (s.defaults[28] && !ds["FRCLT"].isNull() && (kind == 0 || kind == 1)) {
        for (const ClientRequiredColumn& c : ClientRequiredColumns()) {
            if (!s.fields[c.bit] || !ClientColumnEmpty(c, ds[c.column])) continue;
            focusField(ds, c.column);
            throw DbMessage(std::string("Le champ \"") + c.title + "\" doit avoir une valeur");
        }
    }
    // 3. Identity.
    if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(dm().NextId(10));
    // 4. Credit limit: the company's, or none (-1).
    if (ds["SOLDEMAX"].isNull()) {
        Value limit;
        if (dm().Entreprise.active() && !dm().Entreprise.isEmpty()) limit = dm().Entreprise["CREANCEMAX"];
        ds.fieldByName("SOLDEMAX").setValue(limit.isNull() ? Value(Decimal(-1, 0)) : limit);
    }
    // 5 and 7. The code.
    const Field& frclt = ds.fieldByName("FRCLT");
    // Only an edit can change the kind, and only a value truly different from the old one counts.
    const bool kindChanged = !inserting && frclt.modified() && compareValues(frclt.value(), frclt.oldValue()) != 0;
    settleCode(ds, kindChanged);
    // 6. Notes without any visible text are stored empty.
    Field& infos = ds.fieldByName("INFOS");
    if (!infos.isNull() && NoteIsBlank(infos.asString())) infos.setValue(Value());
}

void TData_Tiers::settleCode(DataSet& ds, bool kindChanged) {
    // The typed code is trimmed in place: "  C12 " becomes "C12", and blanks become null.
    Field& code = ds.fieldByName("PRINCIPAL");
    const std::string typed = Trim(code.asString());
    if (typed != code.asString()) code.setValue(typed.empty() ? Value() : Value(typed));
    // A change of kind always gets a generated code, even if one was typed.
    if (kindChanged) {
        // Codes are unique per kind: another kind takes a code of its own.
        const std::string c = dm().CodeTiers(ds);
        if (c.empty()) {
            ds.cancel();
            throw DbMessage(kNoCodeChanging);
        }
        code.setValue(c);
        return;
    }
    if (!typed.empty()) return;
    const CodeFormat f = dm().formatOf("FORMAT_TIERS");
    // Without a prefix and digits in FORMAT_TIERS no code can be generated, so the user must type
    // one.
    if (f.prefix == 0 && f.digits == 0) {
        focusField(ds, "PRINCIPAL");
        throw DbMessage("Le champ \"Code\" doit avoir une valeur.");
    }
    const std::string c = dm().CodeTiers(ds);
    // An empty code from the generator drops the whole row as well as the post.
    if (c.empty()) {
        ds.cancel();
        throw DbMessage(kNoCodeCreating);
    }
    code.setValue(c);
}

// ---------------------------------------------------------------- special prices

void TData_Tiers::writePrice(DataSet& ds) {
    // The client is the one Prices was opened for, looked up in Tiers to read ETAT.
    const Value client = Prices.param("CLIENT");
    if (Tiers.active() && Tiers.lookup("CODE", client, "ETAT").toInt() == 1)
        throw DbMessage("Ce client est bloqué : ses tarifs spéciaux ne peuvent pas être modifiés.\r"
                        "Débloquez-le pour pouvoir continuer.");
    const Value price = ds["PRIXHT"];
    // A null price is allowed: it removes the client's row for that product.
    if (!price.isNull() && price.toDecimal() < Decimal(0, 0)) {
        focusField(ds, "PRIXHT");
        throw DbMessage("Un prix ne peut pas être négatif.");
    }
    Price.close();
    Price.setParam("PRODUIT", ds["CODE"]);
    Price.setParam("CLIENT", client);
    Price.open();
    if (price.isNull()) {
        // No price: the client's row for that service goes.
        if (!Price.isEmpty()) Price.remove();
    } else if (Price.isEmpty()) {
        Price.append();
        Price.fieldByName("CLIENT").setValue(client);
        Price.fieldByName("PRODUIT").setValue(ds["CODE"]);
        Price.fieldByName("PRIXHT").setValue(price);
        Price.post();
    } else if (compareValues(Price["PRIXHT"], price) != 0) {
        Price.edit();
        Price.fieldByName("PRIXHT").setValue(price);
        Price.post();
    }
    // Closed after each row, so the next post reopens it with its own product.
    Price.close();
}

void TData_Tiers::DeletePrice() {
    if (!Prices.active() || Prices.recNo() < 0) return;
    if (!confirm("Êtes vous sûr de vouloir retirer ce prix de la liste des tarifs spéciaux ?")) return;
    // Clearing PRIXHT and posting runs writePrice, which deletes the PRIXCLIENTS row.
    Prices.edit();
    Prices.fieldByName("PRIXHT").clear();
    Prices.post();
}

// ---------------------------------------------------------------- commands

void TData_Tiers::InsertTiers() {
    // Opens the list when needed, so insert works even before the first open.
    if (!Tiers.active()) OpenTiers();
    Tiers.insert();
}

void TData_Tiers::DeleteTiers() {
    if (!Tiers.active() || (Tiers.recNo() < 0 && !Tiers.editing())) return;
    // The row with CODE 2147483647 is never deleted.
    if (Tiers["CODE"].toInt() == kReserved) return;
    if (!confirm("Êtes vous sûr de vouloir supprimer ce tiers ?")) return;
    Tiers.remove();  // a row being inserted is cancelled
}

void TData_Tiers::Rename() {
    if (!Tiers.active()) return;
    // Nothing to rename while the first row of an empty list is being typed.
    if (Tiers.state() == DataSetState::Insert && Tiers.recordCount() <= 1) return;
    if (Tiers.recNo() < 0) return;
    std::string answer = Tiers["PRINCIPAL"].toText();
    if (!host().inputBox("Veuillez introduire un nouveau code pour ce tiers", answer)) return;
    // The answer is trimmed and upper-cased: " ab12 " becomes "AB12"; the post then runs
    // beforePostTiers, which keeps that typed code unless the kind changed.
    answer = QString::fromStdString(Trim(answer)).toUpper().toStdString();
    if (answer.empty()) return;
    Tiers.edit();
    Tiers.fieldByName("PRINCIPAL").setValue(answer);
    Tiers.post();
}

void TData_Tiers::TypeCode(const std::string& text) {
    if (!Tiers.active()) return;
    // Only a new row, or an empty list, takes the typed code; an existing third party keeps its
    // code.
    if (Tiers.state() != DataSetState::Insert && !Tiers.isEmpty()) return;
    if (!Tiers.editing()) Tiers.edit();  // an empty list starts a new row
    Tiers.fieldByName("PRINCIPAL").setAsText(text);
}

bool TData_Tiers::FindCode(const std::string& text) {
    const std::string code = Trim(text);
    // Nothing is searched while a row is being edited, so Enter cannot move away from unsaved
    // changes.
    if (!Tiers.active() || Tiers.editing() || code.empty()) return false;
    return Tiers.locate("PRINCIPAL", Value(code), LocateOptions{true, false});
}

void TData_Tiers::DeleteOldBalance() {
    // A line being inserted can be removed even before it has a row number.
    if (!OldBalance.active() || (OldBalance.recNo() < 0 && !OldBalance.editing())) return;
    if (!confirm("Êtes vous sûr de vouloir supprimer cette ligne ?")) return;
    OldBalance.remove();
}

void TData_Tiers::DeleteContact() {
    if (!Contacts.active() || (Contacts.recNo() < 0 && !Contacts.editing())) return;
    if (!confirm("Êtes vous sûr de vouloir supprimer ce contact ?")) return;
    Contacts.remove();
}

void TData_Tiers::DeleteDebours() {
    // The entry row is shared by every supplier and is never removed.
    if (!Disbursement.active() || Disbursement.recNo() < 0) return;
    if (Disbursement["FOURNISSEUR"].toInt() == kReserved) return;  // the entry row
    if (!confirm("Êtes vous sûr de vouloir supprimer ce débours ?")) return;
    Disbursement.remove();
}

void TData_Tiers::AddDebours(const Value& charge) {
    if (!Disbursement.active() || !Tiers.active() || Tiers.recNo() < 0) return;
    // Null, 2147483647 and 0 are the charge codes the charge list itself leaves out.
    if (charge.isNull() || charge.toInt() == kReserved || charge.toInt() == 0) return;
    // A pending edit is dropped so that the new row can be appended.
    if (Disbursement.editing()) Disbursement.cancel();
    bool listed = false;
    // Scans the loaded rows, skipping the entry row: if charge 7 is already listed, nothing is
    // appended and only the entry row is selected again.
    for (int row = 0; row < Disbursement.recordCount() && !listed; ++row) {
        const int f = Disbursement.fieldByName("FOURNISSEUR").index();
        const int d = Disbursement.fieldByName("DEBOURS").index();
        listed = Disbursement.valueAt(row, f).toInt() != kReserved &&
                 compareValues(Disbursement.valueAt(row, d), charge) == 0;
    }
    if (!listed) {
        Disbursement.append();
        Disbursement.fieldByName("FOURNISSEUR").setValue(Tiers["CODE"]);
        Disbursement.fieldByName("DEBOURS").setValue(charge);
        Disbursement.post();
    }
    // Returns to the entry row, ready for the next charge.
    Disbursement.locate("FOURNISSEUR", Value(kReserved));
}

bool TData_Tiers::canClose() {
    std::vector<DataSet*> pending;
    // Only these three datasets are checked for pending edits.
    for (DataSet* ds : {static_cast<DataSet*>(&Tiers), static_cast<DataSet*>(&OldBalance),
                        static_cast<DataSet*>(&Contacts)})
        if (ds->editing()) pending.push_back(ds);
    if (pending.empty()) return true;
    // Answering yes keeps the window open with its edits; answering no cancels every pending edit
    // and lets it close.
    if (confirm("Il n'est pas possible de fermer cette fenêtre.\rDes modifications sont pendantes.\rDésirez-vous "
                "enregistrer les modifications apportées à ce tiers ?"))
        return false;
    for (DataSet* ds : pending) ds->cancel();
    return true;
}

}  // namespace nav
