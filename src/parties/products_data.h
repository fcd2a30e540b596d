// The data frame of the services window: the services (table PRODUITS, PC = 0), and for the
// current one its price in each price list, written through to PRIXPRODUITS.
#pragma once

#include <string>

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TDataProduitsF : public DataFrame {
public:
    explicit TDataProduitsF(TDM& dm);

    // Opens the services (NATURE 0 for new ones) and the natures of prices.
    void OpenProduits();
    // Reopens Prix for the current service.
    void OpenPrix();
    // The service whose prices Prix holds (-1: none yet).
    int64_t Produit = -1;

    // ---- the routines the window's commands call
    void InsertProduit();
    // Refused to a user other than the administrator when the service is marked
    // "Suppression impossible"; otherwise asks, then deletes.
    void DeleteProduit();
    // Asks for a new reference and posts it.
    void ChangeCode();
    // The filter of the services ("(FAMILLE IN (0, ...))", empty: none).
    void setFilter(const std::string& filter);
    const std::string& filter() const { return filter_; }
    // The tab becomes active again: the current service is posted and the list read again,
    // staying on that service.
    void ActivationRefresh();

    // "SELECT *", "FROM PRODUITS", "WHERE PC=0"; ordered by REF or D.
    Query Produits;
    // One row per price list with this service's price (cached; each posted row is written to
    // PRIXPRODUITS), and one stored price.
    Query Prix, Prices;
    // (0, "Prix TTC") and (1, "Prix HT").
    MemTable Natures;
    // The family the filter dialog chose last (FAMILLE).
    MemTable Filtres;

private:
    void beforePostProduit(DataSet& ds);
    void writePrice(DataSet& ds);
    void calcPrice(DataSet& ds);
    std::string filter_;
};

// The name of a price nature: "Prix TTC" for 0, "Prix HT" for 1, empty otherwise.
std::string PriceNatureName(const Value& nature);

// The prices of a value in a price list: HT and TTC (null when the value is).  Nature 0: the
// value includes the tax, HT = Arrondir(VALEUR / (1 + TVA / 100), decimals); nature 1: HT =
// Arrondir(VALEUR, decimals), TTC = VALEUR * (1 + TVA / 100).
struct PricePair {
    Value ht, ttc;
};
PricePair PricesOf(const Value& value, int64_t nature, const Decimal& tva, int decimals);

}  // namespace nav
