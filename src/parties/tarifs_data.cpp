/*
 * Keeps the price lists of TPRIX in Lines, showing each list's default nature by name, requiring a
 * label, giving new lists a code from dm().NextId and refusing to delete the list whose code is 1.
 * After each post or delete, the shared dm().TPrix query is read again so that it matches Lines.
 */
#include "parties/tarifs_data.h"

#include "data/dm.h"
#include "data/errors.h"
#include "parties/products_data.h"
#include "parties/tree_data.h"

namespace nav {

TTarifsDM::TTarifsDM(TDM& dm) : DataFrame(dm) {
    declare(Lines, "Lines", "SELECT *\r\nFROM TPRIX");
    Lines.addField("CODE", FieldType::Integer).visible = false;
    Lines.addField("LIBELLE", FieldType::String, 100).displayLabel = "Libellé du tarif";
    Lines.addField("NATURE", FieldType::SmallInt).visible = false;
    Lines.fieldByName("NATURE").defaultValue = Value(1);
    Lines.addCalcField("eNATURE", FieldType::String, 40).displayLabel = "Nature (Valeur par défaut)";
    Lines.onCalcFields = [](DataSet& ds) { ds.fieldByName("eNATURE").setValue(PriceNatureName(ds["NATURE"])); };
    Lines.beforePost = [this](DataSet& ds) {
        RequireLabel(ds, "LIBELLE", "Libellé du tarif");
        // A new list has no CODE until posted; it is taken here, after the label has been checked.
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(this->dm().NextId(17));
    };
    Lines.beforeDelete = [](DataSet& ds) {
        // The list with code 1 can be renamed or have its nature changed, but it can never be
        // deleted.
        if (ds["CODE"].toInt() == 1)
            throw DbMessage(
                "Vous ne pouvez pas supprimer ce tarif.\rIl est cependant possible de le renommer ou modifier sa nature.");
    };
    // The shared list of price lists follows.
    auto shared = [this](DataSet&) { this->dm().RefreshQuery(this->dm().TPrix); };
    Lines.afterPost = shared;
    Lines.afterDelete = shared;
}

void TTarifsDM::open() { Lines.open(); }

}  // namespace nav
