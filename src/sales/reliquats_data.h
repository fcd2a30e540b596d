// The data of the invoice-lines browser (TFTrouveBL): a generic finder of documents and their
// lines, whose three SQL texts (all lines of a period, the lines of one document, the
// documents of a period) are given by the derived browser; PrepareAvoir gives those of the
// credit notes' browser (TFacture_To_Avoir), which lists a client's invoice lines with the
// quantity still open on each (MOUVEMENT) and lets the user type the quantity to deduct (MVT)
// in its local copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "data/frame.h"
#include "sales/rl_data.h"

namespace nav {

class TrouveBLData : public DataFrame {
public:
    explicit TrouveBLData(TDM& dm);

    // ---- the texts of the derived browser
    std::string SQL_O, SQL_Details, SQL_Parent;
    Date Date1, Date2;

    // ---- data sets (cached updates: nothing typed here reaches the folder)
    Query Lines;  // the lines; MVT is typed; calculated "N°"
    Query BL;     // the documents; calculated "N°"
    MemTable Codes;  // Tiers: the client

    // ---- state
    int Affichage = 0;  // 0 simple, 1 separated
    std::optional<int64_t> cBL;
    int64_t Rep = 0;
    std::optional<Date> Debut, Fin;

    void ShowMe(int64_t tiers, int64_t repertoire, int affichage);
    // The search (nothing when the mode and the period are those of the last one).
    void Rechercher(int affichage);
    // Runs the search again whatever the last one was (after the lines were taken).
    void Refresh();
    // The separated display: the lines of the invoice now current in BL.
    void ScrollBL();
    // The first document with that number becomes current.
    bool LocateNumber(int64_t numero);
    // The quantities typed in MVT, as deductions of the credit note.
    std::vector<TFDataRL::Deduction> Selection();

private:
    void declareSet(Query& q, bool lines);
    std::string filter() const;
};

// The texts and the period of the credit notes' browser.
void PrepareAvoir(TrouveBLData& d);

}  // namespace nav
