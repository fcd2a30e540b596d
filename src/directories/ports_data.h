// The frames of two general-code lists kept by the reference windows: the ports (nature 37:
// LABEL the port's code, EXTENSION its name) and the currencies (nature 3: LABEL the
// currency's name, EXTENSION its abbreviation).  Both keep a refused entry and bring the focus
// back to their first field (data-set mode 2003).
#pragma once

#include "parties/gc_data.h"

namespace nav {

class TPortsData : public TGCDM {
public:
    explicit TPortsData(TDM& dm);
};

class TDevisesData : public TGCDM {
public:
    explicit TDevisesData(TDM& dm);
};

}  // namespace nav
