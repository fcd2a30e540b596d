// The data frame of the families of services: a tree of families (table FAMILLE, "SELECT *",
// "FROM FAMILLE", "WHERE (CODE<>2147483647)", "AND   (CODE<>0)") with their accounting account.
#pragma once

#include "parties/tree_data.h"

namespace nav {

class TFamillesProduitsDM : public TTreeDM {
public:
    explicit TFamillesProduitsDM(TDM& dm);
};

}  // namespace nav
