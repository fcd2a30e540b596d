#include "data/errors.h"

#include <cctype>
#include <string_view>
#include <limits>
#include <map>
#include <random>

#include "core/helpers.h"
#include "data/dm.h"

namespace nav {

namespace {

enum class Context { Any, Delete, Post };

struct NamedMessage {
    const char* name;
    Context context;
    const char* message;
};

const char* const kDuplicateSupplierInvoice =
    "Une autre facture du même fournisseur portant le même nuuméro existe déjà.\r"
    "Veuillez introduire un autre numéro pour cette facture";

// Exception names of the folder database and their messages, in the order they are tested.
// F1 and PRODUIT_ are completed by TranslateDbError.
const NamedMessage kNames[] = {
    {"BED_REPERTOIRE", Context::Delete,
     "Vous tentez de supprimer un répertoire auquel est associé un ou plusieurs bons de débours.\r"
     "Retirez ces bons de débours du présent répertoire pour pouvoir continuer."},
    {"BL_REPERTOIRE", Context::Delete,
     "Vous tentez de supprimer un répertoire associé à une ou plusieurs factures de vente.\r"
     "Supprimez ou modifiez ces factures afin de pouvoir continuer."},
    {"RL_REPERTOIRE", Context::Delete,
     "Vous tentez de supprimer un répertoire associé à un ou plusieurs avoirs client.\r"
     "Supprimez ou modifiez ces factures afin de pouvoir continuer."},
    {"BED_REPERTOIRE", Context::Post, "Le répertoire auquel vous tentez d'attribuer ce bon de débous n'existe plus."},
    {"BL_REPERTOIRE", Context::Post, "Le répertoire auquel vous tentez d'attribuer cette facture n'existe plus."},
    {"RL_REPERTOIRE", Context::Post, "Le répertoire auquel vous tentez d'attribuer cet avoir n'existe plus."},
    {"EX_VERROUS", Context::Any, "Période clôturée.\rInsertions, modifications et suppressions sont interdites."},
    {"T1", Context::Any, "Vous n'êtes pas autorisé à modifier le nom du tiers."},
    {"E00900", Context::Any,
     "Vous tentez de facturer un bon débours créé \"Pour compléter un avoir\".\r"
     "Déclarez-le de type : \"Ordiniare\" ou \"Pour facturation\" afin de pouvoir le facturer"},
    {"E00901", Context::Any,
     "Vous tentez de facturer un bon débours créé \"Pour règlement\".\r"
     "Déclarez-le de type : \"Ordiniare\" ou \"Pour facturation\" afin de pouvoir le facturer"},
    {"E00902", Context::Any,
     "Vous tentez de facturer un bon débours créé \"Pour règlement\".\r"
     "Déclarez-le de type : \"Ordiniare\" ou \"Pour facturation\" afin de pouvoir le facturer"},
    // The folder raises it for a second voucher of one supplier with the same supplier invoice
    // number: the message says so, as a refused voucher post does.
    {"BED_FACTURE", Context::Any, kDuplicateSupplierInvoice},
    {"BED_AVOIR", Context::Any,
     "Il n'est pas possible de modifier le montant du présent bon de débours.\rCe document est associé à un avoir."},
    {"BED_CLIENT", Context::Any,
     "Il n'est pas possible de modifier le nom du client pour ce débours.\r"
     "Ce document est associé à une facture et/ou à un avoir."},
    {"REP_BL", Context::Any,
     "Il n'est pas possible de modifier le nom du client pour ce document.\r"
     "Pour pouvoir réaliser cette opération, il est recommandé de supprimer tous les débours associés à cette facture."},
    {"EXEBEC_CLIENT", Context::Any,
     "Il n'est pas possible de modifier le nom du client pour ce document.\r"
     "Ce document est associé à une facture et/ou à un avoir."},
    {"EXBEC_BL", Context::Any,
     "Il n'est pas possible de supprimer ce bon de charges\rIl est associé à une facture de vente comme débours"},
    {"EXBEC_RL", Context::Any,
     "Vous n'êtes pas autorisé à effectuer cette opération.\rCette erreur se produit lorsque :\r"
     "1. Vous essayez d'affecter des débours non facturés à un avoir,\r"
     "2. Vous essayez de supprimer d'une facture des débours affectés à des avoirs,\r"
     "3. Vous essayez de supprimer un bon de charges associé à un avoir.\r\r"
     "Pour remédier à ce problème, supprimez d'abord le débours en question de la facture d'avoir à laquelle il "
     "est associé."},
    {"EXBEC_BE", Context::Any,
     "Il n'est pas possible de supprimer ce bon de charges\rIl est associé à un bon d'entrée comme charges"},
    {"EXBEC_BEI", Context::Any,
     "Il n'est pas possible de supprimer ce bon de charges\r"
     "Il est associé à un dossier d'importation comme charge d'imporation"},
    {"C5", Context::Any, "La somme des détails du règlement dépasse le montant du règlement"},
    {"R2", Context::Any,
     "Il n'est pas possible d'attribuer une remise supérieure au prix de vente, d'achat ou de commande"},
    {"R4", Context::Any,
     "Opération innaplicable\rVérifiez que :\r- Le type de document affecté est valable\r"
     "- Le document affecté appartient bien au tiers sélectionné"},
    // The treasury's own refusals: an allocation above what remains due (another workstation's
    // allocation may have come first), a settled document deleted, a register in use, and the
    // checks of a miscellaneous operation that the folder keeps too.
    {"AFFECTATION_DEPASSEE", Context::Any,
     "Le montant affecté dépasse ce qui reste à régler sur ce document.\r"
     "Un autre règlement lui a peut-être été affecté entre-temps : actualisez la liste des documents à régler."},
    {"DOCUMENT_REGLE", Context::Any,
     "Ce document est réglé en tout ou en partie.\rRetirez-le d'abord des règlements auxquels il est affecté."},
    {"CAISSE_UTILISEE", Context::Any,
     "Impossible de supprimer.\rCette caisse ou banque figure sur des règlements ou des opérations diverses."},
    {"DIVERS_MONTANT", Context::Any, "La valeur du montant doit être supérieure à \"0\""},
    {"DIVERS_TRANSFERT", Context::Any,
     "Opération innaplicable\rLa caisse d'origine & la caisse de déstination sont identiques"},
    {"S1", Context::Any, "Impossible de supprimer cette ligne.\rCette ligne est issue d'un ou plusieurs mouvements."},
    {"C1", Context::Any, "Impossible de modifier le client."},
    {"C2", Context::Any, "Impossible de modifier le type de vente de ce BL."},
    {"X1", Context::Any, "La quantité saisie dépasse la quantité présente dans le document d'origine."},
    {"X2", Context::Any, "Vous ne pouvez pas modifier le client, ni le type de livraison."},
    {"X4", Context::Any, "La quantité fournie ou livrée dépasse la quantité commandée"},
    {"X6", Context::Any, "La ligne que vous tentez de retourner a fait l'objet d'une facturation"},
    {"X7", Context::Any, "Vous ne pouvez pas rajouter ce bon de livraison à ce bon de retour."},
    {"F1", Context::Any, "Ligne facturée."},
    {"F2", Context::Any, "Le présent document possède un avoir, un retour ou il est issu d'autres documents"},
    {"F3", Context::Any, "BL facturé ou partiellement facturé"},
    {"D3", Context::Any, "La valeur totale des montant affectés au autres taux dépasse la valeur de la facture d'achat"},
    {"D4", Context::Any, "Vous n'êtes pas autorisé à modifier le nom du délégué sur BL"},
    {"X8", Context::Any, "Il n'est pas possible de modifier le type d'avoir ou le nom du client."},
    {"X9", Context::Any, "Créance maximale autorisée atteinte."},
    {"C7", Context::Any, " La modification du tiers, ou de type de document n'est pas autorisée."},
    {"PRODUIT_", Context::Any, "Suppression non autorisée.\r"},
    // Deletions the folder database refuses: reserved rows, and reference rows still in use.
    {"TIERS_UTILISE", Context::Any,
     "Vous ne pouvez pas supprimer ce tiers.\rIl figure sur des documents, des règlements ou des répertoires."},
    {"LIGNE_RESERVEE", Context::Any, "Cette ligne est réservée au programme : elle ne peut pas être supprimée."},
    {"FAMILLE_UTILISEE", Context::Any,
     "Vous ne pouvez pas supprimer cette famille.\rElle contient des sous-familles ou des prestations."},
    {"DECOUPAGE_UTILISE", Context::Any,
     "Vous ne pouvez pas supprimer ce niveau du découpage.\rDes sous-niveaux ou des tiers y sont rattachés."},
    // A voucher that another invoice billed meanwhile (another workstation).
    {"DEBOURS_FACTURE", Context::Any,
     "Ce bon de débours est déjà facturé sur une autre facture.\rIl n'est pas possible de le facturer une deuxième fois."},
    {"TARIF_UTILISE", Context::Any,
     "Vous ne pouvez pas supprimer ce tarif.\rIl est affecté à des clients, ou c'est le tarif par défaut de "
     "l'entreprise."},
};

const char* const kCannotContinue = "\rImpossible de continuer";

// Constraint names of a refused post and the key each sets, in the order they are tested.
struct ConstraintName {
    const char* name;
    const char* key;
    bool exactCase;
};

const ConstraintName kConstraints[] = {
    {"U_PRODUITS", "U_PRODUITS", false},
    // The charges' own unique code; charges have no NATURE and follow the charge path of
    // U_PRODUITS.
    {"U_CHARGES", "U_CHARGES", false},
    {"U_GC", "U_GC", false},
    {"U_MP", "U_MP", true},
    {"U_CLIENTS", "U_CLIENTS", true},
    {"PK_", "PK", false},
    // Numbered documents: a duplicate NUMERO within its fiscal year.
    {"U_RF", "U_", false},
    {"U_BL", "U_", false},
    {"U_RL", "U_", false},
    {"U_BED", "U_", false},
    {"U_BEC", "U_", false},
    {"U_PAYMENT", "U_", false},
    {"U_BE", "U_", false},
    {"U_IOPRODUCTION", "U_", false},
    {"U_PV", "U_", false},
    {"U_DEVIS", "U_", false},
    {"U_BC", "U_", false},
    {"U_BCC", "U_", false},
    {"U_BS", "U_", false},
    {"U_PRJ", "U_", false},
    {"U_MISSIONS", "U_", false},
    {"U_SCALE", "U_", false},
    {"U_REGLEMENT", "U_", false},
    {"U_DOTATIONS", "U_", false},
    {"U_REINTEGRATION", "U_", false},
    {"U_INTERVENTIONS", "U_", false},
    {"U_MONEYLENT", "U_", false},
    {"U_TI", "U_", false},
    {"U_PROVISIONS", "U_", false},
    {"U_BM", "U_", false},
    {"U_SOUCHE", "U_", false},
    {"U_DEPENSES", "U_", false},
    {"U_REPERTOIRE", "U_", false},
    {"U_BANQUES", "U_BANQUES", false},
    {"U_CAISSES", "U_CAISSES", false},
    {"BED_FACTURE", "BED_FACTURE", false},
    {"PK_ECHEANCES", "PK_ECHEANCES", false},
};

// True when `text` holds `name` at `pos` (ASCII letters compared without case unless exact).
bool matchesAt(const std::string& text, size_t pos, const char* name, bool exactCase) {
    for (size_t i = 0; name[i]; ++i) {
        if (pos + i >= text.size()) return false;
        const unsigned char a = static_cast<unsigned char>(text[pos + i]);
        const unsigned char b = static_cast<unsigned char>(name[i]);
        if (exactCase ? a != b : std::toupper(a) != std::toupper(b)) return false;
    }
    return true;
}

// The error text without the values of a refused key ("Problematic key value is (...)"):
// those are the user's data, and a code such as "CLT1" or "ABC12" must not read as an
// exception or constraint name.
std::string withoutKeyValues(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        if (e == std::string::npos) e = text.size();
        const std::string_view line(text.data() + pos, e - pos);
        if (line.find("Problematic key value is") == std::string_view::npos) out.append(line).push_back('\n');
        pos = e + 1;
    }
    return out;
}

// ---- messages of the repairs

const char* const kDuplicateNumberPrompt =
    "Référence en double\rLe n° introduit existe déjà,\rVeuillez introduire un autre numéro";
const char* const kDuplicateNumber = "Numéro en double, impossible de continuer";
const char* const kDuplicateReferencePrompt =
    "Référence en double\rLe code que vous avez inséré existe déjà, Veuillez insérer un autre code";
const char* const kDuplicateThirdPartyPrompt =
    "Référence en double\rLe code tiers que vous avez inséré existe déjà.\rVeuillez insérer un autre code";
const char* const kDuplicateReference = "Référence en double, impossible de continuer";

// The creation and modification messages of a duplicate code, by what the record is.
struct DuplicateCodeMessages {
    const char* creating;
    const char* editing;
};

const DuplicateCodeMessages kProductCode = {
    "Le code que vous essayez d'attribuer à ce produit est déjà affecté.\rLa création du produit est abandonnée",
    "Le code que vous essayez d'attribuer à ce produit est déjà affecté.\rLa modification du présent produit est "
    "abandonnée"};
const DuplicateCodeMessages kPackagingCode = {
    "Le code que vous essayez d'attribuer à cet emballage est déjà affecté.\rLa création de l'emballage est "
    "abandonnée",
    "Le code que vous essayez d'attribuer à cet emballage est déjà affecté.\rLa modification du présent emballage "
    "est abandonnée"};

const std::map<int, DuplicateCodeMessages> kThirdPartyCode = {
    {4,
     {"Le code que vous essayez d'attribuer à ce tiers est déjà affecté.\rLa création du tiers est abandonnée",
      "Le code que vous essayez d'attribuer à ce tiers est déjà affecté.\rLa modification du présent tiers est "
      "abandonnée"}},
    {8,
     {"Le code que vous essayez d'attribuer à cette structure ou chantier est déjà affecté.\rLa création de la "
      "structure ou du chantier est abandonnée",
      "Le code que vous essayez d'attribuer à cette structure ou chantier est déjà affecté.\rLa modification de la "
      "présente structure ou chantier est abandonnée"}},
    {15,
     {"Le code que vous essayez d'attribuer à cet organisme est déjà affecté.\rLa création de l'organisme est "
      "abandonnée",
      "Le code que vous essayez d'attribuer à cet organisme est déjà affecté.\rLa modification du présent organisme "
      "est abandonnée"}},
    {16,
     {"Le code que vous essayez d'attribuer à ce groupe est déjà affecté.\rLa création du groupe est abandonnée",
      "Le code que vous essayez d'attribuer à ce groupe est déjà affecté.\rLa modification du présent groupe est "
      "abandonnée"}},
};

// ---- helpers

// The trimmed text as a whole integer, or false.
bool readInteger(const std::string& text, int64_t& out) {
    const std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        if (v > (std::numeric_limits<int64_t>::max() - (t[i] - '0')) / 10) return false;
        v = v * 10 + (t[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

bool isEmptyValue(const Field& f) {
    const Value& v = f.value();
    return v.isNull() || (v.isText() && v.text().empty());
}

// Integer value of a field, or nothing when the data set has no such field or it is null.
bool intField(const DataSet& ds, const char* name, int64_t& out) {
    Field* f = ds.findField(name);
    if (!f || f->isNull()) return false;
    out = f->asInt();
    return true;
}

int formatSetting(TDM& dm, const char* column) {
    const CodeFormat f = dm.formatOf(column);
    return f.prefix * 100 + f.digits;
}

// A random identity for a record whose key was taken: 1 to 2147483646 either side of zero,
// never -1, 0 or 1.
int64_t RandomIdentity() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uniform_int_distribution<int64_t> magnitude(0, 2147483646);
    std::bernoulli_distribution negative(0.5);
    for (;;) {
        int64_t v = magnitude(gen);
        if (negative(gen)) v = -v;
        if (v < -1 || v > 1) return v;
    }
}

}  // namespace

bool ConcurrentUpdate(const std::string& text) {
    return text.find("update conflicts with concurrent update") != std::string::npos;
}

namespace {

// One call of a post-error or delete-error handler: the data module, the refused data set and
// the message the call ends with (empty while there is none).  The message lives as long as
// the call.
struct Handling {
    TDM& dm;
    DataSet& ds;
    std::string pending;

    void forgetUnrepaired() { dm.unrepaired = UnrepairedRetries(); }

    // Counts one more unchanged retry of this operation; false once the bound is passed.  The
    // data set calls its handler once per failed attempt, synchronously, so the last such
    // operation is enough to count the consecutive retries: the same data set, the same kind
    // of operation and the same values.
    bool mayRetryUnchanged(bool deleting) {
        std::vector<Value> values;
        values.reserve(size_t(ds.fieldCount()));
        for (int i = 0; i < ds.fieldCount(); ++i) values.push_back(ds.field(i).value());
        UnrepairedRetries& last = dm.unrepaired;
        const bool same = last.ds == &ds && last.deleting == deleting && last.state == ds.state() &&
                          last.row == ds.recNo() && last.values == values;
        if (!same) {
            last = UnrepairedRetries();
            last.ds = &ds;
            last.deleting = deleting;
            last.state = ds.state();
            last.row = ds.recNo();
            last.values = std::move(values);
        }
        if (last.count >= kMaxUnrepairedRetries) {
            forgetUnrepaired();
            return false;
        }
        ++last.count;
        return true;
    }

    // Raises the message, after giving the focus back to the label edit of a data set in mode
    // 2003, or cancelling the changes of any other data set being edited.
    [[noreturn]] void raise() {
        forgetUnrepaired();
        if (ds.tag == kModeLabelEdit)
            ds.requestFocus(ds.errorFocusField);
        else if (ds.editing())
            ds.cancel();
        throw DbMessage(pending);
    }

    // Asks for another value of a text code; true when the user gave a non-blank one.
    bool askCode(const char* prompt, std::string answer, Field& code) {
        if (!dm.host().inputBox(prompt, answer)) return false;
        answer = Trim(answer);
        if (answer.empty()) return false;
        code.setValue(Value(answer));
        return true;
    }
};

// The outcome of a key's effect.
enum class Repair { None, Changed };

Repair duplicateNumber(Handling& h) {
    DataSet& ds = h.ds;
    Field* numero = ds.findField("NUMERO");
    if (!numero) return Repair::None;
    if (ds.state() == DataSetState::Insert) {
        // Another workstation took this number meanwhile: move on to the next one.
        numero->setValue(Value(numero->asInt() + 1));
        return Repair::Changed;
    }
    if (ds.state() == DataSetState::Edit) {
        std::string answer = numero->asString();
        int64_t n = 0;
        if (h.dm.host().inputBox(kDuplicateNumberPrompt, answer) && readInteger(answer, n) && n > 1) {
            numero->setValue(Value(n));
            return Repair::Changed;
        }
        h.pending = kDuplicateNumber;
    }
    return Repair::None;
}

// A duplicate REF that the user replaces, or that gets a fresh automatic charge code when the
// window made the code itself.
Repair duplicateReference(Handling& h, bool charge) {
    DataSet& ds = h.ds;
    Field* ref = ds.findField("REF");
    if (!ref) return Repair::None;
    if (charge && ds.tag == kModeAutomaticCode && formatSetting(h.dm, "FORMAT_CHARGE") > 0) {
        const std::string code = h.dm.CodeCharge(ds);
        if (code.empty()) {
            h.pending =
                "Le programme ne peut pas affecter un code automatique à cette charge\r"
                "La création de la charge est abandonnée";
            return Repair::None;
        }
        ref->setValue(Value(code));
        return Repair::Changed;
    }
    if (h.askCode(kDuplicateReferencePrompt, ref->asString(), *ref)) return Repair::Changed;
    h.pending = kDuplicateReference;
    return Repair::None;
}

Repair duplicateProduct(Handling& h) {
    DataSet& ds = h.ds;
    int64_t nature = 0;
    if (!intField(ds, "NATURE", nature)) return Repair::None;
    const bool editing = ds.state() == DataSetState::Edit;
    switch (nature) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: {
            // A code the window made itself, taken meanwhile by another workstation: a fresh one.
            Field* ref = ds.findField("REF");
            if (ds.tag == kModeAutomaticCode && ref && !editing && formatSetting(h.dm, "FORMAT_PRODUIT") > 0) {
                const std::string code = h.dm.CodeProduit(ds);
                if (code.empty()) {
                    h.pending =
                        "Le programme ne peut pas affecter un code automatique à cet article\r"
                        "La création de l'article est abandonnée";
                    return Repair::None;
                }
                ref->setValue(Value(code));
                return Repair::Changed;
            }
            // With automatic codes outside mode 2003 the post is tried again as it is.
            if (ds.tag == kModeLabelEdit || formatSetting(h.dm, "FORMAT_PRODUIT") == 0) {
                const DuplicateCodeMessages& m = nature == 2 ? kPackagingCode : kProductCode;
                h.pending = editing ? m.editing : m.creating;
            }
            return Repair::None;
        }
        case 8: return duplicateReference(h, false);
        case 10: return duplicateReference(h, true);
        default: return Repair::None;
    }
}

Repair duplicateThirdParty(Handling& h) {
    DataSet& ds = h.ds;
    const int f = formatSetting(h.dm, "FORMAT_TIERS");
    const int mode = ds.tag;
    const bool editing = ds.state() == DataSetState::Edit;
    Field* principal = ds.findField("PRINCIPAL");
    if (mode == kModeLabelEdit || f == 0) {
        int64_t kind = 0;
        if (intField(ds, "FRCLT", kind)) {
            auto it = kThirdPartyCode.find(int(kind));
            if (it != kThirdPartyCode.end()) h.pending = editing ? it->second.editing : it->second.creating;
        }
    }
    if (mode == kModeAutomaticCode && f > 0) {
        const std::string code = principal ? h.dm.CodeTiers(ds) : std::string();
        if (code.empty()) {
            h.pending =
                "Le programme ne peut pas affecter un code automatique à ce tiers\r"
                "La création du tiers est abandonnée";
            return Repair::None;
        }
        principal->setValue(Value(code));
        return Repair::Changed;
    }
    if (mode == 0 || f == 0) {
        // A message already set for this kind of party ends the post: there is nothing to ask.
        if (!h.pending.empty() || !principal) return Repair::None;
        if (h.askCode(kDuplicateThirdPartyPrompt, std::string(), *principal)) return Repair::Changed;
        h.pending = kDuplicateReference;
    }
    return Repair::None;
}

// The message of a key whose repairs went on until the data set would retry no more (a typed
// number followed by a long run of numbers taken meanwhile, say).
const char* exhaustedMessage(const std::string& key) {
    if (key == "U_") return kDuplicateNumber;
    if (key == "PK") return "Identifiant en double, impossible de continuer";
    return kDuplicateReference;
}

}  // namespace

void SetErrorFocus(DataSet& ds, std::function<void()> focus) {
    if (focus)
        ds.onFocusRequest = [f = std::move(focus)](DataSet&, const std::string&) { f(); };
    else
        ds.onFocusRequest = nullptr;
}

std::string TranslateDbError(const DataSet* ds, bool deleteContext, const std::string& text) {
    std::string pending;
    const NamedMessage* found = nullptr;
    const std::string scanned = withoutKeyValues(text);
    // Every match replaces the previous one: the last position wins, and at one position the
    // name lower in the table.
    for (size_t pos = 0; pos < scanned.size(); ++pos)
        for (const NamedMessage& n : kNames) {
            if (n.context == Context::Delete && !deleteContext) continue;
            if (n.context == Context::Post && deleteContext) continue;
            if (matchesAt(scanned, pos, n.name, false)) found = &n;
        }
    if (!found) return pending;
    pending = found->message;
    const std::string name = found->name;
    if (name == "F1" && ds) {
        if (Field* detail = ds->findField("DETAIL"); detail && !detail->isNull() && detail->isNumeric()) {
            const int64_t d = detail->asInt();
            if (d >= 7 && d <= 10) pending = "Ligne livrée.";
        }
    } else if (name == "PRODUIT_") {
        pending += text;
    }
    pending += kCannotContinue;
    return pending;
}

std::string ConstraintKey(const std::string& text) {
    const char* key = "";
    const std::string scanned = withoutKeyValues(text);
    for (size_t pos = 0; pos < scanned.size(); ++pos)
        for (const ConstraintName& c : kConstraints)
            if (matchesAt(scanned, pos, c.name, c.exactCase)) key = c.key;
    return key;
}

void TreatDeleted(TDM& dm, DataSet& ds, const std::exception& error, ErrorAction& action) {
    Handling h{dm, ds, TranslateDbError(&ds, true, error.what())};
    action = ErrorAction::Retry;
    if (!h.pending.empty()) {
        h.forgetUnrepaired();
        if (ds.editing()) ds.cancel();
        throw DbMessage(h.pending);
    }
    // No known name: the delete is tried again a few times (a record locked by another
    // workstation may be released meanwhile), then the database's own message is shown.
    if (ds.retriesExhausted() || !h.mayRetryUnchanged(true)) {
        h.forgetUnrepaired();
        throw DbMessage(error.what());
    }
    dm.host().processEvents();
}

void TreatEdited(TDM& dm, DataSet& ds, const std::exception& error, ErrorAction& action) {
    Handling h{dm, ds, {}};
    // An empty required field explains the refusal better than anything the database says.
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field& f = ds.field(i);
        if (f.required && isEmptyValue(f)) {
            h.forgetUnrepaired();
            throw DbMessage("Le champ \"" + f.label() + "\" doit avoir une valeur.");
        }
    }

    const std::string text = error.what();
    h.pending = TranslateDbError(&ds, false, text);
    const std::string key = ConstraintKey(text);
    action = ErrorAction::Retry;

    Repair repair = Repair::None;
    if (key == "PK_ECHEANCES") {
        h.pending = "Echéance déjà introduite.\rVeuillez introduire un autre numéro pour cette échéance.";
    } else if (key == "PK") {
        // Only an identity is drawn again: a key of several columns (a price of a client for a
        // service, a charge of a supplier) names other rows, and another value would write the
        // row for somebody else.
        int keys = 0;
        for (int i = 0; i < ds.fieldCount(); ++i) keys += ds.field(i).inKey ? 1 : 0;
        if (ds.fieldCount() > 0 && (keys == 0 || (keys == 1 && ds.field(0).inKey))) {
            ds.field(0).setValue(Value(RandomIdentity()));
            repair = Repair::Changed;
        } else {
            h.pending = "Cette ligne vient d'être enregistrée sur un autre poste de travail.\rVeuillez recommencer.";
        }
    } else if (key == "U_BANQUES") {
        h.pending =
            "La banque que vous essayez d'introduire figure dans la liste des banques\r"
            "Il n'est pas possible de l'insérer une deuxième fois\rImpossible de continuer";
    } else if (key == "U_CAISSES") {
        h.pending =
            "La caisse ou compte bancaire que vous essayez d'introduire figure dans la liste des caisses et comptes et "
            "bancaires\rIl n'est pas possible de l'insérer une deuxième fois\rImpossible de continuer";
    } else if (key == "U_PRODUITS") {
        repair = duplicateProduct(h);
    } else if (key == "U_CHARGES") {
        repair = duplicateReference(h, true);
    } else if (key == "U_CLIENTS") {
        repair = duplicateThirdParty(h);
    } else if (key == "BED_FACTURE") {
        h.pending = kDuplicateSupplierInvoice;
    } else if (key == "U_MP") {
        h.pending = "Référence en double\rLe mode de paiement introduit existe déjà.\rVeuillez insérer un autre mode";
    } else if (key == "U_GC") {
        int64_t nature = 0;
        if (intField(ds, "NATURE", nature) && nature == 37)
            h.pending =
                "Le code que vous essayez d'attribuer à ce port est déjà affecté.\r"
                "Veuillez introduire un autre code pour pouvoir continuer.";
        else
            // The other lists (activities, families, regions, currencies) are unique by label:
            // retrying the same label could only fail again.
            h.pending =
                "Le libellé que vous essayez d'attribuer figure déjà dans cette liste.\r"
                "Veuillez introduire un autre libellé pour pouvoir continuer.";
    } else if (key == "U_") {
        repair = duplicateNumber(h);
    }

    if (!h.pending.empty()) h.raise();

    if (repair == Repair::Changed) {
        // The values changed: the data set bounds these retries itself.  When it will retry no
        // more, the user reads the constraint's message, never the database's own text.
        if (ds.retriesExhausted()) {
            h.pending = exhaustedMessage(key);
            h.raise();
        }
        h.forgetUnrepaired();
    } else if (ConcurrentUpdate(text) && !ds.retriesExhausted()) {
        // Another workstation changed a row this post changes too (a document's totals, a third
        // party's balance) and has committed meanwhile: the post goes again, as it is, within
        // the data set's own bound.
        h.forgetUnrepaired();
    } else if (ds.retriesExhausted() || !h.mayRetryUnchanged(false)) {
        // Nothing known and nothing repaired: after a few tries the database's own message is
        // shown, as any other message.
        h.pending = text;
        h.raise();
    }
    dm.host().processEvents();
}

void AttachErrorHandlers(TDM& dm, const std::vector<DataSet*>& sets) {
    TDM* module = &dm;
    for (DataSet* ds : sets) {
        if (!ds) continue;
        if (dynamic_cast<Query*>(ds) && !ds->cachedUpdates()) {
            if (!ds->onPostError)
                ds->onPostError = [module](DataSet& d, const std::exception& e, ErrorAction& a) {
                    TreatEdited(*module, d, e, a);
                };
            if (!ds->onDeleteError)
                ds->onDeleteError = [module](DataSet& d, const std::exception& e, ErrorAction& a) {
                    TreatDeleted(*module, d, e, a);
                };
        }
        for (int i = 0; i < ds->fieldCount(); ++i) ds->field(i).currency = false;
        // Also for the fields a query discovers when it opens later.
        ds->setLabel("ESTABLISHEDBY", "Utilisateur");
        ds->setLabel("DT", "Date et heure");
    }
}

}  // namespace nav
