/*
 * Declares the payment-mode query with its fields, its calculated display columns, its label index
 * and its posting rules. Four numeric flags default to 0 and stay hidden, except DUREE, which is
 * shown as the term column. Before a post the label must not be blank, and a new row takes its
 * CODE from the shared id counter. After a post or a delete, the data module's own MP list is read
 * again.
 */
#include "treasury/mp_data.h"

#include "data/dm.h"
#include "data/errors.h"

namespace nav {

TMPData::TMPData(TDM& dm) : DataFrame(dm) {
    declare(MP, "MP", JoinSqlLines({"SELECT *", "FROM MP", "WHERE CODE<>2147483647"}), kModeLabelEdit);
    MP.errorFocusField = "MPAIEMENT";
    MP.addField("CODE", FieldType::Integer).visible = false;
    MP.addField("MPAIEMENT", FieldType::String, 100).displayLabel = "Libellé";
    struct Flag {
        const char* name;
        FieldType type;
    };
    // Each flag defaults to 0, so a new row posts with every flag off and a term of 0 days.
    for (const Flag& f : {Flag{"TIMBRE", FieldType::SmallInt}, Flag{"MODE", FieldType::SmallInt},
                          Flag{"DUREE", FieldType::Integer}, Flag{"SOUCHE", FieldType::SmallInt}}) {
        Field& x = MP.addField(f.name, f.type);
        x.defaultValue = Value(0);
        x.visible = false;
    }
    Field& term = MP.fieldByName("DUREE");
    term.displayLabel = "Echéance(j)";
    term.visible = true;
    MP.addCalcField("eTimbre", FieldType::String, 15).displayLabel = "Timbre";
    MP.addCalcField("eMode", FieldType::String, 100).displayLabel = "Modalités";
    MP.addCalcField("eSouche", FieldType::String, 3).displayLabel = "Souches";
    MP.onCalcFields = [](DataSet& ds) {
        // TIMBRE and SOUCHE count as set only when they are exactly 1, while MODE counts as on
        // credit for any nonzero value; for example MODE 2 shows "A terme", but SOUCHE 2 shows
        // "Non".
        ds.fieldByName("eTimbre").setValue(Value(ds["TIMBRE"].toInt() == 1 ? "Assujeti" : "Non assujeti"));
        ds.fieldByName("eMode").setValue(Value(ds["MODE"].toInt() != 0 ? "A terme" : "Comptant"));
        ds.fieldByName("eSouche").setValue(Value(ds["SOUCHE"].toInt() == 1 ? "Oui" : "Non"));
    };
    MP.addIndex("MPAIEMENT", "MPAIEMENT", true);
    MP.setIndexName("MPAIEMENT");
    MP.beforePost = [this](DataSet& ds) {
        RefuseBlankLabel(ds, "MPAIEMENT", "Le champ libellé doit avoir une valeur.", true);
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(13)));
    };
    // The payment modes the documents offer follow.
    auto shared = [this](DataSet&) {
        Query& modes = this->dm().MP;
        // The shared list is skipped while it is closed or being edited, so a refresh never
        // discards a pending edit there.
        if (modes.active() && !modes.editing()) this->dm().RefreshQuery(modes);
    };
    MP.afterPost = shared;
    MP.afterDelete = shared;
}

void TMPData::open() { dm().RefreshQuery(MP); }

}  // namespace nav
