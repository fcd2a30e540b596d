// The frame of the other parties (CLIENTS rows with FRCLT 4): the people or firms the business
// exchanges money with outside sales and purchases, their contacts and their opening balance.
// The balance MOUVEMENT is kept by the folder database; the frame re-reads the party after each
// change of its opening balance.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TDataPartner : public DataFrame {
public:
    explicit TDataPartner(TDM& dm);
    // Opens the parties.
    void open();

    // The other parties, ordered by PRINCIPAL (second order RSOUNOM).
    Query Tiers;
    // The contacts of the current party.
    Query Contacts;
    // The opening balance of the current party (ANCIEN_SOLDE, NATURE 1).
    Query Balance;

    // True when the company makes third-party codes itself (FORMAT_TIERS not 0).
    bool automaticCodes();
    // A new party.
    void NewPartner();
    // Deletes the current party after the question; the reserved party is never deleted.
    void DeletePartner();
    // Asks for a new code of the saved current party and posts it at once.
    void RenameCode();
    // Reads the contacts / the opening balance of the current party.
    void OpenContacts();
    void OpenBalance();
    // Deletes the current contact / opening-balance line after the question.
    void DeleteContact();
    void DeleteBalanceLine();
    // Leaving the contacts or the opening balance: a pending line is posted, a new line nothing
    // was typed in is dropped.
    void EndLinesEntry();
    // Closing the window: a pending party whose required fields are empty is dropped, any other
    // is posted (and dropped when the post fails).
    void PostOrCancel();

    // Rights of a user other than the administrator: with right bit 23 (first rights word) the
    // general data, the code and the contacts cannot be changed; without bit 24 the opening
    // balance lines can be neither changed nor deleted.
    static bool generalLocked();
    static bool balanceLocked();

private:
    // The current party's code, or a French message when there is none saved.
    Value currentParty() const;
    void reloadParty();
};

}  // namespace nav
