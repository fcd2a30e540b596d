/*
 * Sets up the general-code query for one nature. The nature is both the query parameter and the
 * default of new rows, so every row added to the list belongs to it.
 */
#include "parties/gc_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"

namespace nav {

TGCDM::TGCDM(TDM& dm, int nature) : DataFrame(dm), nature_(nature) {
    declare(Lines, "Lines", "SELECT *\r\nFROM GC\r\nWHERE (NATURE=:NATURE)", kModeLabelEdit);
    Lines.setParam("NATURE", Value(nature));
    Lines.errorFocusField = "LABEL";
    // The grid shows the labels only.
    Lines.addField("CODE", FieldType::Integer).visible = false;
    Lines.addField("NATURE", FieldType::SmallInt).visible = false;
    Lines.addField("LABEL", FieldType::String, 200).displayLabel = "Libellé";
    Lines.addField("EXTENSION", FieldType::String, 100).visible = false;
    Lines.fieldByName("NATURE").defaultValue = Value(nature);
    Lines.addIndex("LABEL", "LABEL", true);
    Lines.setIndexName("LABEL");
    // Before each post a blank label is refused with blankLabel_, and a row without CODE gets
    // NextId(0), so new rows receive their code when saved.
    Lines.beforePost = [this](DataSet& ds) {
        RefuseBlankLabel(ds, "LABEL", blankLabel_);
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(this->dm().NextId(0));
    };
}

void TGCDM::open() { Lines.open(); }

}  // namespace nav
