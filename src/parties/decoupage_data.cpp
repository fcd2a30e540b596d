/*
 * Builds the breakdown tree frame over DECOUPAGE and opens it positioned on its last row.
 */
#include "parties/decoupage_data.h"

namespace nav {

TDecoupageDM::TDecoupageDM(TDM& dm)
    : TTreeDM(dm, "SELECT *\r\nFROM DECOUPAGE\r\nWHERE (CODE<>2147483647)", "PARENT", "DECOUPAGE", "Libellé") {}

void TDecoupageDM::open() {
    Lines.open();
    Lines.last();
}

}  // namespace nav
