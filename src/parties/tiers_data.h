// The data frame of the client and supplier windows: the third parties of one kind (table
// CLIENTS), and for the current one its opening balance, contacts, the disbursement charges a
// supplier provides and a client's special prices, with the lists its pickers show.
//
// The frame's tag selects the kind: 0 clients, 1 suppliers (2, 3 and 5 are kinds no window of
// the program lists).
#pragma once

#include <string>

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TData_Tiers : public DataFrame {
public:
    TData_Tiers(TDM& dm, int tag);

    int tag() const { return tag_; }
    // The kind filter of the tag ("FRCLT IN (0,1)"...), the kind of a new row and the NATURE
    // of its opening balance (0 when the kind has none).
    std::string kindFilter() const;
    int newKind() const;
    int balanceNature() const;

    // Applies the kind filter and defaults of the tag the first time, and opens Tiers.
    void OpenTiers();
    // Posts a pending opening-balance row, then lists the opening balance of the third party.
    void OpenSolde(const Value& client);
    void OpenContact();
    // The disbursement charges of the current supplier, with its entry row.
    void OpenDebours();
    // The services with the current client's special prices.
    void OpenPrix();
    // Reads the lists of the pickers and the shared service list again.
    void DoBars();

    // ---- the routines the window's commands call
    // A new third party (the window then focuses the name or the code).
    void InsertTiers();
    // Asks, then deletes the current third party (nothing on the reserved row).
    void DeleteTiers();
    // Asks for a new code and posts it.
    void Rename();
    // The code field: while a new row is being inserted (or the list is empty) the text typed
    // becomes its code.
    void TypeCode(const std::string& text);
    // The code field's Enter while browsing: the first third party with that code becomes current.
    bool FindCode(const std::string& text);
    // Clears the special price of the current service, after the question.
    void DeletePrice();
    // Deletes the current opening-balance row / contact / disbursement charge, after the question.
    void DeleteOldBalance();
    void DeleteContact();
    void DeleteDebours();
    // Adds a charge to the supplier's disbursement charges unless it is listed already, and goes
    // back to the entry row.
    void AddDebours(const Value& charge);
    // Closing the window: false keeps it open (the third party has changes pending and the user
    // wants to save them); with "&Non" the changes are dropped.
    bool canClose();

    // Mirror of the check box "Vérifier l'existence de ce nom dans la liste des tiers".
    bool CheckDouble = false;

    // "select *" from CLIENTS with the kind filter; ordered by PRINCIPAL or RSOUNOM.
    Query Tiers;
    // Opening balance (ANCIEN_SOLDE), contacts, a supplier's disbursement charges (FD).
    Query OldBalance, Contacts, Disbursement;
    // The services and the client's special prices (cached, written through to PRIXCLIENTS),
    // and one stored special price.
    Query Prices, Price;
    // The pickers' lists: the breakdown, the families of third parties, activities, regions,
    // price lists and the charges a supplier may provide.
    Query Decoupage, Famille, Activities, Regions, PriceLists, ChargesList;

private:
    void beforePostTiers(DataSet& ds);
    void writePrice(DataSet& ds);
    // The code of a third party being posted: typed, or automatic.
    void settleCode(DataSet& ds, bool kindChanged);
    int tag_;
    bool opened_ = false;
};

}  // namespace nav
