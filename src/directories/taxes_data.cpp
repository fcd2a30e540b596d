/*
 * Declares the other-taxes query over TIC with its three fields, an index on LIBELLE that orders
 * it, and a check before each post; open() only opens the query.
 */
#include "directories/taxes_data.h"

namespace nav {

TTaxesData::TTaxesData(TDM& dm) : DataFrame(dm) {
    declare(Taxes, "Taxes", "SELECT *\r\nFROM TIC");
    Taxes.addField("CODE", FieldType::Integer).visible = false;
    Field& label = Taxes.addField("LIBELLE", FieldType::String, 100);
    label.displayLabel = "Libellé";
    label.required = true;
    Taxes.addField("UM", FieldType::String, 20).displayLabel = "Unité de quantification";
    Taxes.fieldByName("CODE").defaultValue = Value(1);
    Taxes.fieldByName("UM").defaultValue = Value("U");
    Taxes.addIndex("LIBELLE", "LIBELLE", true);
    Taxes.setIndexName("LIBELLE");
    Taxes.beforePost = [](DataSet& ds) {
        RequireFields(ds);
        // A cleared CODE falls back to 1, the same value the field default gives new rows.
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(1));
    };
}

void TTaxesData::open() { Taxes.open(); }

}  // namespace nav
