// The data frame of the company identity window: the company row of the folder (ENTREPRISE)
// with its name, legal numbers, contacts, bank and logo.  Posting it refreshes the shared
// company row that the headers and the printed documents read.
#pragma once

#include <cstdint>
#include <string>

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TEntrepriseDM : public DataFrame {
public:
    explicit TEntrepriseDM(TDM& dm);

    // "select * from ENTREPRISE": the one company row.
    Query Entreprise;
    void open();

    // Loads a picture file into LOGO, the row being put in edit.  A file that cannot be read,
    // is not a picture, weighs more than kMaxLogoBytes or measures more than kMaxLogoSide
    // pixels on a side is refused with a French message and the logo stays as it was.
    void LoadLogo(const std::string& fileName);
    // Clears LOGO, the row being put in edit.
    void ClearLogo();
    static constexpr int64_t kMaxLogoBytes = 2 * 1024 * 1024;
    static constexpr int kMaxLogoSide = 4000;
};

// Shared by the company windows: after the company row was posted, the shared row, the
// session's option flags and currency and the backstage header follow it.
void CompanyRowPosted(TDM& dm);

}  // namespace nav
