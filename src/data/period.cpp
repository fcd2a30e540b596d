/*
 * Writes the fiscal-year bounds BOF and EOF into the criteria row, entering edit mode only when
 * needed, and posts them together.
 */
#include "data/period.h"

#include "core/helpers.h"

namespace nav {

void SetYearBounds(DataSet& criteria, int year, std::optional<Date> folderStart) {
    if (!criteria.editing()) criteria.edit();
    criteria.fieldByName("BOF").setValue(Value(FiscalYearStart(year, folderStart)));
    criteria.fieldByName("EOF").setValue(Value(FiscalYearEnd(year)));
    criteria.post();
}

}  // namespace nav
