// The data frame of the general-code lists (families of third parties, activities, regions):
// the labels of one nature of the table GC, ordered by label.
#pragma once

#include <string>

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TGCDM : public DataFrame {
public:
    TGCDM(TDM& dm, int nature);

    int nature() const { return nature_; }
    // Opens the list of the nature.
    void open();

    // "SELECT *", "FROM GC", "WHERE (NATURE=:NATURE)"; mode 2003: a refused post keeps the entry
    // and brings the focus back to the label.
    Query Lines;

protected:
    // The message of a post whose label is blank.
    std::string blankLabel_ = "Le champ libellé doit avoir une valeur.";

private:
    int nature_;
};

}  // namespace nav
