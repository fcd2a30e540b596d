// The frame of the other taxes (table TIC) that charges carry beside VAT.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TTaxesData : public DataFrame {
public:
    explicit TTaxesData(TDM& dm);
    void open();

    // "SELECT *", "FROM TIC"; ordered by LIBELLE.  A new tax is posted with CODE 1 and the
    // folder gives it its own identity.
    Query Taxes;
};

}  // namespace nav
