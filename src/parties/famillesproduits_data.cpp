#include "parties/famillesproduits_data.h"

#include "data/dm.h"

namespace nav {

TFamillesProduitsDM::TFamillesProduitsDM(TDM& dm)
    : TTreeDM(dm, "SELECT *\r\nFROM FAMILLE\r\nWHERE (CODE<>2147483647)\r\nAND   (CODE<>0)", "MASTER", "LIBELLE",
              "Libellé") {
    // The database gives new families NATURE 0 (families of services).
    Lines.setLabel("PCN", "N° PCN");
    Lines.addIndex("LIBELLE", "LIBELLE", true);
    Lines.setIndexName("LIBELLE");
    // The pickers of the other windows show the change.
    auto shared = [this](DataSet&) { this->dm().RefreshQuery(this->dm().Familles); };
    Lines.afterPost = shared;
    Lines.afterDelete = shared;
}

}  // namespace nav
