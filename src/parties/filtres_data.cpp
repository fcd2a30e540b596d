/*
 * Builds the family filter text by walking the FAMILLE tree with one query per family, sharing one
 * set of seen codes across the whole walk.
 */
#include "parties/filtres_data.h"

#include "data/dm.h"

namespace nav {

TFiltresDM::TFiltresDM(TDM& dm) : DataFrame(dm) {}

std::string TFiltresDM::FamilleX(int64_t famille) {
    std::set<int64_t> seen;
    return familleX(famille, seen);
}

std::string TFiltresDM::familleX(int64_t famille, std::set<int64_t>& seen) {
    // The family is marked before its children are read, so a child pointing back to it is
    // skipped.
    seen.insert(famille);
    std::string text = ", " + std::to_string(famille);
    dm().connect();
    const auto rows =
        dm().CCE().queryRows("SELECT CODE, NATURE\rFROM FAMILLE\rWHERE MASTER=" + std::to_string(famille));
    for (const auto& row : rows) {
        const int64_t code = row[0].toInt();
        // A child whose NATURE is null or not 0, or whose code was seen, is skipped along with its
        // whole subtree.
        if (row[1].isNull() || row[1].toInt() != 0 || seen.count(code)) continue;
        text += familleX(code, seen);
    }
    return text;
}

std::string TFiltresDM::Filtre(int64_t famille) { return "(FAMILLE IN (0" + FamilleX(famille) + "))"; }

}  // namespace nav
