// The period criteria of the document lists: the first and last day (BOF, EOF) of the fiscal
// year a list shows, set together when the working year changes.
#pragma once

#include <optional>

#include "core/dataset.h"
#include "core/value.h"

namespace nav {

// Puts BOF and EOF of `criteria` (its current row, edited and posted) at the bounds of the
// fiscal year `year`; the first year of a folder starts at the folder's start date.
void SetYearBounds(DataSet& criteria, int year, std::optional<Date> folderStart);

}  // namespace nav
