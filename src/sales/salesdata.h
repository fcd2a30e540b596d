// What the sales documents' frames share: the directories offered in a document's header.
#pragma once

#include <string>

#include "core/dataset.h"

namespace nav {

// The directories offered in a sales document's header: their number text, fiscal year,
// export flag, port and client (code and name), ordered by number text.
std::string DirectoryChoicesSql();
// Declares the fields and ordering of a query on DirectoryChoicesSql.
void DescribeDirectoryChoices(Query& q);

}  // namespace nav
