// The frame of the payment modes (table MP) offered on vouchers and payments: the label,
// whether the mode is subject to stamp duty, cash or on credit with its term in days, and
// whether cheque-book stubs are followed.  The row 2147483647 ("no mode") is never listed.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TMPData : public DataFrame {
public:
    explicit TMPData(TDM& dm);
    void open();

    // "SELECT *", "FROM MP", "WHERE CODE<>2147483647", ordered by label; mode 2003: a refused
    // post keeps the entry and brings the focus back to the label.
    Query MP;
};

}  // namespace nav
