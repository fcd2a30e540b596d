// The data frame of the price lists (table TPRIX): a label and the list's default nature.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TTarifsDM : public DataFrame {
public:
    explicit TTarifsDM(TDM& dm);

    void open();

    // "SELECT *", "FROM TPRIX"; price list 1 is never deleted.
    Query Lines;
};

}  // namespace nav
