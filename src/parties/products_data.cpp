/*
 * Backs the services window with several datasets: Produits lists the services, Prix shows one row
 * per price list for the current service, Prices is a working query onto one stored PRIXPRODUITS
 * row, and Natures and Filtres are memory tables for the editors and the family filter. Prix keeps
 * cached updates, so its beforePost handler writePrice is what stores each price, reopening Prices
 * for that service and list. OpenPrix reads the current Produits row to set Produit, so Produits
 * must be open and positioned first. calcPrice derives HT and TTC from a Prix row's value and
 * nature, using the service's or the company's VAT rate.
 */
#include "parties/products_data.h"

#include <QString>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"

namespace nav {

namespace {

// Default FAMILLE of a new service; beforePostProduit treats it, like null or 0, as no family
// chosen.
constexpr int64_t kNoFamily = 2147483647;

// Moves the focus to the field, then throws, when its value is below zero; a null value passes.
void refuseNegative(DataFrame& f, DataSet& ds, const char* field, const char* message) {
    const Value v = ds[field];
    if (!v.isNull() && v.toDecimal() < Decimal(0, 0)) {
        f.focusField(ds, field);
        throw DbMessage(message);
    }
}

}  // namespace

std::string PriceNatureName(const Value& nature) {
    if (nature.isNull()) return {};
    // Codes other than 0 and 1 give an empty name rather than an error.
    return nature.toInt() == 0 ? "Prix TTC" : nature.toInt() == 1 ? "Prix HT" : "";
}

// Example with nature 0, VALEUR 120, TVA 20 and 2 decimals: 12000 / 120 gives 100, rounded to
// 100.00, and TTC stays 120. Any other nature, with VALEUR 100 and TVA 20: 100 * 120 = 12000,
// shifted two places to 120, and HT is 100 rounded.
PricePair PricesOf(const Value& value, int64_t nature, const Decimal& tva, int decimals) {
    if (value.isNull()) return {};
    const Decimal v = value.toDecimal();
    const Decimal hundred(100, 0);
    if (nature == 0) {
        // HT = VALEUR / (1 + TVA / 100), computed as VALEUR * 100 / (100 + TVA).
        const Decimal ht = Arrondir(DivideDecimal(v * hundred, hundred + tva, decimals + 4), decimals);
        return {Value(ht), Value(v)};
    }
    // TTC = VALEUR * (1 + TVA / 100), exact.
    const Decimal product = v * (hundred + tva);
    // Adding 2 to the scale divides by 100 without a division, so TTC keeps every digit; its
    // calculated field holds 8 decimals for this.
    const Decimal ttc = Decimal(product.units, product.scale + 2).normalized();
    return {Value(Arrondir(v, decimals)), Value(ttc)};
}

TDataProduitsF::TDataProduitsF(TDM& dm) : DataFrame(dm) {
    declare(Produits, "Produits", "SELECT *\r\nFROM PRODUITS\r\nWHERE PC=0");
    Produits.addField("CODE", FieldType::Integer).visible = false;
    Produits.addField("NATURE", FieldType::Integer).visible = false;
    Produits.addField("REF", FieldType::String, 50).displayLabel = "Réf.";
    Produits.addField("D", FieldType::String, 100).displayLabel = "Désignation";
    Produits.addField("FAMILLE", FieldType::Integer).defaultValue = Value(kNoFamily);
    Produits.addField("ABREVUM", FieldType::String, 10).defaultValue = Value("U");
    Produits.addField("ETAT", FieldType::SmallInt).defaultValue = Value(0);
    Produits.addField("TREMISE", FieldType::SmallInt).defaultValue = Value(0);
    Produits.addField("DELETION", FieldType::SmallInt).defaultValue = Value(0);
    Produits.addField("TVA", FieldType::Decimal, 0, 4).displayLabel = "TVA";
    Produits.addField("PC", FieldType::SmallInt).defaultValue = Value(0);
    Produits.setLabel("FAMILLE", "Famille");
    Produits.setLabel("ABREVUM", "Unité de mesure");
    Produits.setLabel("ETAT", "Produit bloqué");
    Produits.setLabel("TREMISE", "Remise par unité");
    Produits.setLabel("PCN", "N° de compte");
    Produits.setLabel("DELETION", "Suppression impossible");
    Produits.addIndex("REF", "REF", true);
    Produits.addIndex("D", "D;REF", true);
    Produits.setIndexName("REF");
    Produits.beforePost = [this](DataSet& ds) { beforePostProduit(ds); };

    // The prices are never applied as such: each posted row is written to PRIXPRODUITS.
    Prix.setCachedUpdates(true);
    // The LEFT JOIN keeps a row for each price list even when the service has no stored price:
    // VALEUR is then null, NATURE falls back to the list's own, REMISE to 0 and QX to 1.
    declare(Prix, "Prix",
            "SELECT A.CODE,\r\n       A.LIBELLE,\r\n       COALESCE(C.NATURE, A.NATURE) AS NATURE,\r\n       C.VALEUR,\r\n"
            "       COALESCE(C.REMISE, 0) AS REMISE,\r\n       COALESCE(C.QX, 1) AS QX\r\nFROM TPRIX A\r\n"
            "LEFT JOIN PRIXPRODUITS C ON  (C.TARIF=A.CODE)\r\n                         AND (C.PRODUIT=:PRODUIT)");
    Prix.addField("CODE", FieldType::Integer).visible = false;
    Prix.addField("LIBELLE", FieldType::String, 100).displayLabel = "Tarif";
    Prix.addField("NATURE", FieldType::SmallInt).displayLabel = "Nature";
    Prix.addField("VALEUR", FieldType::Decimal, 0, 4).displayLabel = "Valeur";
    Prix.addField("REMISE", FieldType::Decimal, 0, 4).displayLabel = "Remise";
    Prix.addField("QX", FieldType::Decimal, 0, 4).displayLabel = "Quantité par défaut";
    Prix.addCalcField("eNature", FieldType::String, 40).displayLabel = "Nature";
    Prix.addCalcField("HT", FieldType::Decimal, 0, 4).displayLabel = "Prix HT";
    Prix.addCalcField("TTC", FieldType::Decimal, 0, 8).displayLabel = "Prix TTC";
    Prix.fieldByName("CODE").readOnly = true;
    Prix.fieldByName("LIBELLE").readOnly = true;
    Prix.onCalcFields = [this](DataSet& ds) { calcPrice(ds); };
    Prix.beforeInsert = [](DataSet&) { throw Abort(); };  // one row per price list, none added
    Prix.beforeDelete = [](DataSet&) { throw Abort(); };  // a price is cleared, not deleted
    Prix.beforePost = [this](DataSet& ds) { writePrice(ds); };
    // A cleared price shows the list's own nature again.
    Prix.afterPost = [](DataSet& ds) {
        if (ds["VALEUR"].isNull()) ds.refresh();
    };
    // Opened by writePrice for each posted row, with that service and that price list as
    // parameters.
    declare(Prices, "Prices", "SELECT *\r\nFROM PRIXPRODUITS\r\nWHERE (PRODUIT=:PRODUIT)\r\nAND   (TARIF=:TARIF)");

    declare(Natures, "Natures");
    Natures.addField("CODE", FieldType::Integer);
    Natures.addField("Nature", FieldType::String, 40);
    declare(Filtres, "Filtres");
    Filtres.addField("FAMILLE", FieldType::Integer);
}

void TDataProduitsF::OpenProduits() {
    // Natures is filled only on its first opening, so opening the services again does not append
    // the two rows a second time.
    if (!Natures.active()) {
        Natures.open();
        Natures.appendRow({Value(0), Value("Prix TTC")});
        Natures.appendRow({Value(1), Value("Prix HT")});
    }
    if (!Filtres.active()) Filtres.open();
    Produits.fieldByName("NATURE").defaultValue = Value(0);
    // "La remise est un Montant": new services take an amount per unit.
    Produits.fieldByName("TREMISE").defaultValue = Value(session().defaults[21] ? 1 : 0);
    // Reset so that no price can be written until OpenPrix sets it from a saved service.
    Produit = -1;
    Produits.open();
}

void TDataProduitsF::OpenPrix() {
    // A price still being edited is posted, and so written through writePrice, before the close.
    if (Prix.active() && Prix.editing()) Prix.post();
    Prix.close();
    // A row being inserted counts as unsaved: Produit becomes -1 and the null PRODUIT parameter
    // matches no PRIXPRODUITS row, leaving every VALEUR null.
    const bool saved = Produits.active() && Produits.recNo() >= 0 && Produits.state() != DataSetState::Insert;
    Produit = saved ? Produits["CODE"].toInt() : -1;
    Prix.setParam("PRODUIT", saved ? Value(Produit) : Value());
    Prix.open();
}

void TDataProduitsF::calcPrice(DataSet& ds) {
    const Value nature = ds["NATURE"];
    ds.fieldByName("eNature").setValue(PriceNatureName(nature));
    Decimal tva(0, 0);
    // The rate comes from the current service, then from the company when the service has none;
    // without either it stays 0, and HT and TTC are then VALEUR itself apart from rounding.
    Value rate = Produits.active() && Produits.recNo() >= 0 ? Produits["TVA"] : Value();
    if (rate.isNull() && dm().Entreprise.active() && !dm().Entreprise.isEmpty()) rate = dm().Entreprise["TVA"];
    if (!rate.isNull()) tva = rate.toDecimal();
    const PricePair p = PricesOf(ds["VALEUR"], nature.toInt(), tva, dm().decimalsOfPrices());
    ds.fieldByName("HT").setValue(p.ht);
    ds.fieldByName("TTC").setValue(p.ttc);
}

void TDataProduitsF::writePrice(DataSet& ds) {
    // The three checks run before the Produit test, so a negative entry is reported even for an
    // unsaved service.
    refuseNegative(*this, ds, "VALEUR", "Un prix ne peut pas être négatif.");
    refuseNegative(*this, ds, "REMISE", "La remise ne peut pas être négative.");
    refuseNegative(*this, ds, "QX", "La quantité par défaut ne peut pas être négative.");
    // Produit is -1 while the current service is new or unsaved (see OpenPrix).
    if (Produit < 0) throw DbMessage("Enregistrez d'abord la prestation pour pouvoir saisir ses prix.");
    const Value value = ds["VALEUR"];
    Prices.close();
    Prices.setParam("PRODUIT", Value(Produit));
    Prices.setParam("TARIF", ds["CODE"]);
    Prices.open();
    if (value.isNull()) {
        // No value: the stored price of that list goes.
        if (!Prices.isEmpty()) Prices.remove();
        Prices.close();
        return;
    }
    // No stored row yet for this service and list: one is appended with both keys; otherwise the
    // stored row is edited in place.
    if (Prices.isEmpty()) {
        Prices.append();
        Prices.fieldByName("PRODUIT").setValue(Value(Produit));
        Prices.fieldByName("TARIF").setValue(ds["CODE"]);
    } else {
        Prices.edit();
    }
    // Stored values are brought to four decimals; a null REMISE or QX stays null.
    auto four = [](const Value& v) { return v.isNull() ? Value() : Value(v.toDecimal().rescaled(4)); };
    Prices.fieldByName("NATURE").setValue(ds["NATURE"]);
    Prices.fieldByName("VALEUR").setValue(four(value));
    Prices.fieldByName("REMISE").setValue(four(ds["REMISE"]));
    Prices.fieldByName("QX").setValue(four(ds["QX"]));
    Prices.post();
    // Closed after each write, so the next posted row reopens it with its own parameters.
    Prices.close();
}

// ---------------------------------------------------------------- posting a service

void TDataProduitsF::beforePostProduit(DataSet& ds) {
    // Only new services can get an automatic reference; an edited service must keep a typed one.
    const bool inserting = ds.state() == DataSetState::Insert;
    if (Trim(ds["D"].toText()).empty()) {
        focusField(ds, "D");
        throw DbMessage("Le champ \"Désignation\" doit avoir une valeur.");
    }
    // "Famille" among the attributes the company requires of services.
    const Value family = ds["FAMILLE"];
    // The family check applies only when that session flag is set; null, 0 and the kNoFamily
    // default all count as missing.
    if (session().fields[1] && (family.isNull() || family.toInt() == kNoFamily || family.toInt() == 0)) {
        focusField(ds, "FAMILLE");
        throw DbMessage("Le champ \"Famille\" doit avoir une valeur");
    }
    refuseNegative(*this, ds, "TVA", "Le taux de TVA ne peut pas être négatif.");
    // 1. The company's rate.
    if (ds["TVA"].isNull() && dm().Entreprise.active() && !dm().Entreprise.isEmpty())
        ds.fieldByName("TVA").setValue(dm().Entreprise["TVA"]);
    // 2. The database gives each new service its own code.
    if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(1));
    // 3 and 4. The reference.
    Field& ref = ds.fieldByName("REF");
    const std::string typed = Trim(ref.asString());
    // Leading and trailing spaces are removed from the stored reference, and an all-blank one
    // becomes null.
    if (typed != ref.asString()) ref.setValue(typed.empty() ? Value() : Value(typed));
    const CodeFormat f = dm().formatOf("FORMAT_PRODUIT");
    // A format with neither prefix nor digits means references are only typed by hand.
    const bool automatic = f.prefix != 0 || f.digits != 0;
    // Cleared on every post and set only when the reference is generated here.
    ds.tag = 0;
    if (!typed.empty()) return;
    if (!inserting || !automatic) {
        focusField(ds, "REF");
        throw DbMessage("Le champ \"Référence\" doit avoir une valeur.");
    }
    const std::string code = dm().CodeProduit(ds);
    // An empty code from CodeProduit abandons the whole insert: the row is cancelled before the
    // message is thrown.
    if (code.empty()) {
        ds.cancel();
        throw DbMessage(
            "Le programme ne peut pas affecter un code automatique à cet article\rLa création de l'article est "
            "abandonnée");
    }
    ref.setValue(code);
    // The code was made here: a code taken meanwhile by another workstation is made again.
    ds.tag = kModeAutomaticCode;
}

// ---------------------------------------------------------------- commands

void TDataProduitsF::InsertProduit() {
    // Opening on demand first sets the field defaults OpenProduits assigns, which the insert then
    // uses.
    if (!Produits.active()) OpenProduits();
    Produits.insert();
}

void TDataProduitsF::DeleteProduit() {
    // Nothing to delete without a current row, unless a row is being edited or inserted.
    if (!Produits.active() || (Produits.recNo() < 0 && !Produits.editing())) return;
    // Apart from user 1, nobody may delete a service whose DELETION is 1.
    if (session().currentUser != 1 && Produits["DELETION"].toInt() == 1)
        throw DbMessage("La suppression de cette prestation est interdite par votre administrateur");
    if (!confirm("Êtes vous sûr de vouloir supprimer cette prestation ?")) return;
    Produits.remove();  // a row being inserted is cancelled
}

void TDataProduitsF::ChangeCode() {
    // A service still being inserted gets its reference through the ordinary post instead.
    if (!Produits.active() || Produits.recNo() < 0 || Produits.state() == DataSetState::Insert) return;
    std::string answer = Produits["REF"].toText();
    if (!host().inputBox("Veuillez introduire une nouvelle référence (Code) pour cet article", answer)) return;
    // Example: " ab12 " becomes "AB12"; an answer that trims to nothing, or a cancelled box,
    // leaves the reference unchanged.
    answer = QString::fromStdString(Trim(answer)).toUpper().toStdString();
    if (answer.empty()) return;
    Produits.edit();
    Produits.fieldByName("REF").setValue(answer);
    Produits.post();
}

void TDataProduitsF::setFilter(const std::string& filter) {
    filter_ = filter;
    // An empty filter turns filtering off instead of applying empty filter text.
    Produits.setFilterText(filter);
    Produits.setFiltered(!filter.empty());
}

void TDataProduitsF::ActivationRefresh() {
    // A service being inserted is left untouched, with no post and no refresh.
    if (!Produits.active() || Produits.state() == DataSetState::Insert) return;
    // Taken before the post and the refresh so that the cursor can go back to the same service
    // afterwards.
    const Value code = Produits.recNo() >= 0 ? Produits["CODE"] : Value();
    try {
        // A refused post is swallowed here; the editing test after it decides what follows.
        if (Produits.editing()) Produits.post();
    } catch (const std::exception&) {
    }
    if (Produits.editing()) return;  // refused: the user's entry stays as it is
    Produits.refresh();
    if (!code.isNull()) Produits.locate("CODE", code);
}

}  // namespace nav
