// The family filter of the services: the families below a family, and the filter text that
// lists the services of that family, of its descendants and of family 0.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "data/frame.h"

namespace nav {

class TFiltresDM : public DataFrame {
public:
    explicit TFiltresDM(TDM& dm);

    // ", " + F followed, depth first in the order the database returns them, by FamilleX of
    // each family of nature 0 whose MASTER is F.  A family met twice (a loop in the tree) is
    // not followed again.
    std::string FamilleX(int64_t famille);
    // "(FAMILLE IN (0" + FamilleX(famille) + "))".
    std::string Filtre(int64_t famille);

private:
    std::string familleX(int64_t famille, std::set<int64_t>& seen);
};

}  // namespace nav
