// The data frame of the breakdown window: the territorial or sector breakdown (table
// DECOUPAGE), a tree of labelled nodes ("SELECT *", "FROM DECOUPAGE", "WHERE (CODE<>2147483647)").
#pragma once

#include "parties/tree_data.h"

namespace nav {

class TDecoupageDM : public TTreeDM {
public:
    explicit TDecoupageDM(TDM& dm);
    // Opens the breakdown on its last row.
    void open() override;
};

}  // namespace nav
