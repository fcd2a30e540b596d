// The fiscal years of the open folder and the choice of the working year ("Ouvrir un
// exercice"): the years from the folder's first one to the last one created (ENTREPRISE.FIN),
// and, for a user allowed to, the next year to create.  Widget-free: the window TOpenExe shows
// the list and calls `choose`.
#pragma once

#include <string>
#include <vector>

namespace nav {

class TDM;

class TOpenExeData {
public:
    explicit TOpenExeData(TDM& dm);

    // Reads the folder's years again.
    void load();
    int first() const { return first_; }
    int last() const { return last_; }
    // The administrator, or a user holding the first flag of his second rights word.
    bool mayCreate() const;
    struct Item {
        int year;
        bool isNew;
        std::string caption;  // the year, then "\rNouvel\rexercice" for the year to create
    };
    const std::vector<Item>& items() const { return items_; }

    // Opens the year of item `index`: a new year is created first, after the user confirmed
    // it.  The working year, the user's last year (COURANT) and the quick-bar caption follow.
    // False when the user declined the creation (nothing changed).
    bool choose(int index);

private:
    TDM& dm_;
    int first_ = 2000, last_ = 0;
    std::vector<Item> items_;
};

// Makes `year` the working year of the session and the last year of `user` (reopened at his
// next login).
void OpenFiscalYear(TDM& dm, int user, int year);

}  // namespace nav
