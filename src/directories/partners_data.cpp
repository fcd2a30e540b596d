/*
 * Declares the frame behind "Autres tiers". Tiers reads the CLIENTS rows whose FRCLT is 4, and
 * Contacts and Balance read one party's lines through their TIERS parameter. Handlers on each data
 * set fill keys and defaults before a post and enforce the two user rights. Every move in Tiers
 * closes both line lists, so they are read again for the new party. The window calls the named
 * operations, and PostOrCancel ends every pending entry when the window closes.
 */
#include "directories/partners_data.h"

#include <QString>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"

namespace nav {

namespace {

// A party whose CODE equals this value is never deleted: beforeDelete aborts and DeletePartner
// returns early.
constexpr int64_t kReservedParty = 2147483647;
constexpr int kRightGeneralLocked = 124;  // first rights word, bit 23
constexpr int kRightBalance = 125;        // first rights word, bit 24


}  // namespace

TDataPartner::TDataPartner(TDM& dm) : DataFrame(dm) {
    // The query keeps only rows with FRCLT=4, and beforePost forces FRCLT to 4, so a party saved
    // here stays in this list.
    declare(Tiers, "Tiers",
            "select CODE, PRINCIPAL, RSOUNOM, MOUVEMENT, NCOMPTE, ADRESSE, BIRTHDATE, NSS, N_PIECE, LIV_PIECE, "
            "DATE_PIECE, FRCLT, PCN\r\nfrom CLIENTS\r\nWHERE FRCLT=4");
    Tiers.addField("PRINCIPAL", FieldType::String, 100).displayLabel = "Code";
    Tiers.addField("RSOUNOM", FieldType::String, 100).displayLabel = "Nom ou raison sociale";
    Tiers.addField("MOUVEMENT", FieldType::Decimal, 0, 4).displayLabel = "Solde";
    struct Hidden {
        const char* name;
        FieldType type;
        int size;
        const char* label;
    };
    for (const Hidden& h :
         {Hidden{"CODE", FieldType::Integer, 0, "Code"}, Hidden{"NCOMPTE", FieldType::String, 100, "N° de compte"},
          Hidden{"ADRESSE", FieldType::String, 100, "Adresse"}, Hidden{"BIRTHDATE", FieldType::Timestamp, 0, "Date de naissance"},
          Hidden{"NSS", FieldType::String, 20, "N° Séc. Sociale"}, Hidden{"N_PIECE", FieldType::String, 50, "N° Pièce d'identité"},
          Hidden{"LIV_PIECE", FieldType::String, 100, "Lieu de délivrance"}, Hidden{"DATE_PIECE", FieldType::Timestamp, 0, "Date"},
          Hidden{"FRCLT", FieldType::SmallInt, 0, "Nature"}, Hidden{"PCN", FieldType::String, 10, "Compte comptable"}}) {
        Field& f = Tiers.addField(h.name, h.type, h.size);
        f.displayLabel = h.label;
        f.visible = false;
    }
    Tiers.fieldByName("MOUVEMENT").readOnly = true;
    Tiers.fieldByName("FRCLT").defaultValue = Value(4);
    // These are the two index names that the window's grid cell search chooses between.
    Tiers.addIndex("PRINCIPAL", "PRINCIPAL", true);
    Tiers.addIndex("RSOUNOM", "RSOUNOM;PRINCIPAL", true);
    Tiers.setIndexName("PRINCIPAL");
    Tiers.beforePost = [this](DataSet& ds) {
        // tag is reset to 0 on every post and becomes kModeAutomaticCode only when a code is
        // generated.
        ds.tag = 0;
        // CODE is filled only once, while it is still null.
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(10)));
        ds.fieldByName("FRCLT").setValue(Value(4));
        Field& code = ds.fieldByName("PRINCIPAL");
        // The code is replaced by its UpperTrimmed form when the two differ, and by null when that
        // form is empty.
        const std::string typed = UpperTrimmed(code.asString());
        if (typed != code.asString()) code.setValue(typed.empty() ? Value() : Value(typed));
        if (!typed.empty()) return;
        // Only a new party under a code format gets an automatic code; an existing party with an
        // empty code reaches the error below.
        if (ds.state() == DataSetState::Insert && automaticCodes()) {
            const std::string made = this->dm().CodeTiers(ds);
            if (made.empty()) {
                // The insertion is cancelled before the message is thrown, so the new row is
                // discarded.
                ds.cancel();
                throw DbMessage(
                    "Le programme ne peut pas affecter un code automatique à ce tiers\r"
                    "La création du tiers est abandonnée");
            }
            code.setValue(Value(made));
            ds.tag = kModeAutomaticCode;
            return;
        }
        // The window maps a focus request for PRINCIPAL to its code box, so the cursor lands there
        // before the error aborts the post.
        focusField(ds, "PRINCIPAL");
        throw DbMessage("Le champ \"Code du tiers\" doit avoir une valeur.");
    };
    Tiers.beforeDelete = [](DataSet& ds) {
        if (ds["CODE"].toInt() == kReservedParty) throw Abort();
    };
    Tiers.afterScroll = [this](DataSet&) {
        // The lists of another party are read when their tab shows.
        if (Contacts.active()) Contacts.close();
        if (Balance.active()) Balance.close();
    };

    declare(Contacts, "Contacts", "SELECT *\r\nFROM CONTACTS\r\nWHERE TIERS=:TIERS");
    Contacts.addField("LINE", FieldType::Integer).visible = false;
    Contacts.addField("TIERS", FieldType::Integer).visible = false;
    Contacts.addField("NL", FieldType::Integer).visible = false;
    for (auto [name, label] : {std::pair{"CONTACT", "Contact"}, std::pair{"TEL", "Tél. Bureau"}, std::pair{"FAX", "Fax"},
                               std::pair{"MOBILE", "Tél. mobile"}, std::pair{"EMAIL", "e-mail"}})
        Contacts.addField(name, FieldType::String, 100).displayLabel = label;
    Contacts.beforePost = [this](DataSet& ds) {
        // This check also guards posts that do not come through the grid, whose edit triggers the
        // window already turns off.
        if (generalLocked()) throw DbMessage("Vous n'avez pas le droit de modifier les contacts de ce tiers.");
        if (ds["LINE"].isNull()) ds.fieldByName("LINE").setValue(Value(this->dm().NextId(15)));
        // currentParty throws while the party is unsaved, so no contact can be saved for a new
        // party.
        if (ds["TIERS"].isNull()) ds.fieldByName("TIERS").setValue(currentParty());
    };
    Contacts.beforeDelete = [](DataSet&) {
        if (generalLocked()) throw DbMessage("Vous n'avez pas le droit de supprimer les contacts de ce tiers.");
    };

    declare(Balance, "Balance", "SELECT *\r\nFROM ANCIEN_SOLDE\r\nWHERE (TIERS=:TIERS)\r\nAND   (NATURE=:NATURE)");
    Balance.addField("LINE", FieldType::Integer).visible = false;
    Balance.addField("NATURE", FieldType::SmallInt).visible = false;
    Balance.addField("TIERS", FieldType::Integer).visible = false;
    Balance.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Balance.addField("INFOS", FieldType::String, 300).displayLabel = "Observations/ Documents justificatifs";
    Field& amount = Balance.addField("MONTANT", FieldType::Decimal, 0, 4);
    amount.displayLabel = "Montant";
    amount.defaultValue = Value(Decimal(0, 4));
    Balance.fieldByName("NATURE").defaultValue = Value(1);
    // Balance lines are refused as soon as an edit starts, whereas contacts are checked only at
    // post.
    Balance.beforeEdit = [](DataSet&) {
        if (balanceLocked()) throw DbMessage("Vous n'avez pas le droit de modifier l'ancien solde de ce tiers.");
    };
    Balance.beforeDelete = [](DataSet&) {
        if (balanceLocked()) throw DbMessage("Vous n'avez pas le droit de supprimer l'ancien solde de ce tiers.");
    };
    Balance.beforePost = [this](DataSet& ds) {
        if (ds["LINE"].isNull()) ds.fieldByName("LINE").setValue(Value(this->dm().NextId(14)));
        if (ds["TIERS"].isNull()) ds.fieldByName("TIERS").setValue(currentParty());
        // NATURE is forced to 1, the same value OpenBalance passes as its parameter.
        ds.fieldByName("NATURE").setValue(Value(1));
        if (ds["MONTANT"].isNull()) ds.fieldByName("MONTANT").setValue(Value(Decimal(0, 4)));
    };
    // The folder database moves the party's balance: show it.
    Balance.afterPost = [this](DataSet&) { reloadParty(); };
    Balance.afterDelete = [this](DataSet&) { reloadParty(); };
}

void TDataPartner::open() { dm().RefreshQuery(Tiers); }

bool TDataPartner::automaticCodes() {
    const CodeFormat f = dm().formatOf("FORMAT_TIERS");
    // Automatic codes are on when FORMAT_TIERS has a prefix or digits; with both at zero, codes
    // are typed by hand.
    return f.prefix != 0 || f.digits != 0;
}

// User 1 is never limited. For other users the general data are locked when they hold
// kRightGeneralLocked, and the balance is locked when they lack kRightBalance.
bool TDataPartner::generalLocked() { return session().currentUser != 1 && session().hasRight(kRightGeneralLocked); }

bool TDataPartner::balanceLocked() { return session().currentUser != 1 && !session().hasRight(kRightBalance); }

Value TDataPartner::currentParty() const {
    // All four checks are needed, because an unsaved or unselected party has no CODE to attach
    // lines to.
    if (!Tiers.active() || Tiers.recNo() < 0 || Tiers.state() == DataSetState::Insert || Tiers["CODE"].isNull())
        throw DbMessage("Enregistrez d'abord le tiers.");
    return Tiers["CODE"];
}

void TDataPartner::reloadParty() {
    // Only the current party is reread, so its MOUVEMENT shows the moved balance. The reread is
    // skipped while the party is being edited.
    if (Tiers.active() && Tiers.recNo() >= 0 && !Tiers.editing()) Tiers.refreshRecord();
}

void TDataPartner::NewPartner() {
    // Pressing New again keeps the party already being inserted.
    if (Tiers.state() == DataSetState::Insert) return;
    Tiers.checkBrowseMode();
    Tiers.insert();
}

void TDataPartner::DeletePartner() {
    // Deleting an unsaved new party simply discards it, without asking for confirmation.
    if (Tiers.state() == DataSetState::Insert) {
        Tiers.cancel();
        return;
    }
    if (!Tiers.active() || Tiers.recNo() < 0) return;
    if (Tiers["CODE"].toInt() == kReservedParty) return;
    if (confirm("Êtes vous sûr de vouloir supprimer ce tiers ?")) Tiers.remove();
}

void TDataPartner::RenameCode() {
    if (generalLocked()) return;
    RenameField(Tiers, "PRINCIPAL", "Veuillez introduire un nouveau code pour ce tiers");
}

void TDataPartner::OpenContacts() {
    // Closing before setting the parameter means the list is always reread, even when it was
    // already open for this party.
    Contacts.close();
    Contacts.setParam("TIERS", currentParty());
    Contacts.open();
}

void TDataPartner::OpenBalance() {
    Balance.close();
    Balance.setParam("TIERS", currentParty());
    Balance.setParam("NATURE", Value(1));
    Balance.open();
}

void TDataPartner::DeleteContact() {
    if (Contacts.state() == DataSetState::Insert) {
        Contacts.cancel();
        return;
    }
    if (!Contacts.active() || Contacts.recNo() < 0) return;
    if (confirm("Êtes vous sûr de vouloir supprimer ce contact ?")) Contacts.remove();
}

void TDataPartner::DeleteBalanceLine() {
    if (Balance.state() == DataSetState::Insert) {
        Balance.cancel();
        return;
    }
    if (!Balance.active() || Balance.recNo() < 0) return;
    if (confirm("Êtes vous sûr de vouloir supprimer cette ligne ?")) Balance.remove();
}

void TDataPartner::EndLinesEntry() {
    for (DataSet* ds : {static_cast<DataSet*>(&Contacts), static_cast<DataSet*>(&Balance)}) {
        if (!ds->editing()) continue;
        // An existing row being edited is always posted. A new row is posted only when a field was
        // modified, so an untouched blank line is dropped.
        bool typed = ds->state() != DataSetState::Insert;
        for (int i = 0; i < ds->fieldCount() && !typed; ++i) typed = ds->field(i).modified();
        if (typed)
            ds->post();
        else
            ds->cancel();
    }
}

void TDataPartner::PostOrCancel() {
    try {
        EndLinesEntry();
    } catch (...) {
        for (DataSet* ds : {static_cast<DataSet*>(&Contacts), static_cast<DataSet*>(&Balance)})
            if (ds->editing()) ds->cancel();
    }
    if (!Tiers.editing()) return;
    // A party with a blank code is cancelled, unless it is new and codes are automatic, in which
    // case beforePost generates the code.
    const bool codeMissing = Trim(Tiers["PRINCIPAL"].toText()).empty() &&
                             !(Tiers.state() == DataSetState::Insert && automaticCodes());
    if (codeMissing) {
        Tiers.cancel();
        return;
    }
    try {
        Tiers.post();
    } catch (...) {
        if (Tiers.editing()) Tiers.cancel();
    }
}

}  // namespace nav
