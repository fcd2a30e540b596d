// A folder of the version-42 layout (docs/upgrade.md), made by the tests: the tables of the
// folder scripts with the older columns, without the current procedures, triggers and views,
// but with objects of its own that the upgrade strips (a procedure calling another, a trigger
// calling a procedure, a view over a view, a computed column), and a few rows of every kind
// the conversion changes.
#pragma once

#include <string>

namespace test {

// Writes the folder file `path`; `extraClients` more third parties (for the benchmark) are
// added in one transaction.
void MakeVersion42Folder(const std::string& path, int extraClients = 0);

// What the rows of the fixture hold, as the upgraded folder must show them.
struct Version42Rows {
    static constexpr int clients = 4;  // besides the reserved "nobody" and the extras
};

}  // namespace test
