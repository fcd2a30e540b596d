// Small constructors the windows share: a lookup edit over a list keyed by CODE, and the round
// mark the icon columns show.
#pragma once

#include <QColor>
#include <QIcon>

#include "core/dataset.h"

class QWidget;

namespace nav {

class TzeDBLookupEdit;

// A lookup edit over `list` keyed by CODE, showing and searching `display` in the order of the
// index `index`, named `name` (the windows bind it to their field).
TzeDBLookupEdit* NewLookupEdit(QWidget* parent, const char* name, DataSet& list, const char* display, const char* index);

// A round mark of colour `c`, for the icon columns (a voucher not billed or not attached yet).
QIcon RoundMark(const QColor& c);

}  // namespace nav
