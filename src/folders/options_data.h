// The data frame of the options window: the company row's options (decimals, VAT, thresholds,
// currency, locks), its option flags (DEFAULTS) and mandatory fields (FIELDS), and the
// formats of automatic codes.  Nothing reaches the folder before "Valider"; "Annuler" drops
// everything typed, the row's fields included.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"
#include "data/session.h"

namespace nav {

class TOptionsDM : public DataFrame {
public:
    explicit TOptionsDM(TDM& dm);

    // "select * from ENTREPRISE".
    Query Entreprise;
    // Opens the row and takes its flags and code formats.
    void open();

    // Option number n: n > 0 is DEFAULTS bit n - 1, n < 0 FIELDS bit |n| - 1.
    bool option(int n) const;
    void setOption(int n, bool on);
    Flags32 defaults, fields;

    // A code format: letters x 100 + digits.
    struct CodeFormat {
        int letters = 0, digits = 0;
        int packed() const { return letters * 100 + digits; }
    };
    CodeFormat produit, charge, tiers;

    // Checks the formats (charge, third party, service: digits without letters, then their
    // length), writes the formats and the flags into the row and posts it.  A refusal raises
    // its French message with nothing saved.
    void Valider();
    // Drops what was typed.
    void Annuler();
};

}  // namespace nav
