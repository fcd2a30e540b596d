/*
 * Names and shows the two columns of the port list (general-code nature 37) and the currency list
 * (nature 3); the port list also gets a French message for a blank code.
 */
#include "directories/ports_data.h"

namespace nav {

TPortsData::TPortsData(TDM& dm) : TGCDM(dm, 37) {
    blankLabel_ = "Le champ \"Code\" doit avoir une valeur.";
    Lines.fieldByName("LABEL").displayLabel = "Code";
    Field& name = Lines.fieldByName("EXTENSION");
    name.displayLabel = "Libellé";
    name.visible = true;
}

TDevisesData::TDevisesData(TDM& dm) : TGCDM(dm, 3) {
    Lines.fieldByName("LABEL").displayLabel = "Libellé";
    Field& abbreviation = Lines.fieldByName("EXTENSION");
    abbreviation.displayLabel = "Abréviation";
    abbreviation.visible = true;
}

}  // namespace nav
