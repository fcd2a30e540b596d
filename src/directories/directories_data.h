// The data frames of the case directories (répertoires).  A directory groups the documents of
// one shipment: one client, one fiscal year, one port, one direction (import or export).
//
// TDirectoryCriteria is what the directory window and the directory chooser of the
// disbursement vouchers share: the one-row criteria table `Codes` their lists are searched
// with, the list's criteria template, the fiscal year shown (it follows the working year of
// the session), their own copy of the ports for the pickers, and the Importation/Exportation
// table.  TDirectoriesData adds the directory window's entry: numbering, the vouchers of a
// directory ("Débours"), the search lists and renumbering.
#pragma once

#include <functional>
#include <string>

#include "core/dataset.h"
#include "data/frame.h"
#include "sqltools/criteria.h"

namespace nav {

// NUMERO, "/", EXERCICE, then "/ Exp" for an export directory: 12/2024, 12/2024/ Exp.
std::string DirectoryNumberDisplay(const Value& numero, const Value& exercice, const Value& exportFlag);

class TDirectoryCriteria : public DataFrame, public DataSetObserver {
public:
    ~TDirectoryCriteria() override;

    // The criteria the list is searched with: CLIENT, BOF, EOF, PORT, EXPORT (each change
    // searches again).
    MemTable Codes;
    // "SELECT *", "FROM PORTS": CODE, REF (the port's code), PORT (its name); orders PORT and REF.
    Query Ports;
    // "_Export": CODE 0 "Importation", CODE 1 "Exportation".
    MemTable ExportKinds;

    // The fiscal year shown; 2147483647 until the first year is loaded.
    int Exercice = 2147483647;
    // False while the window builds.
    bool Ready = false;

    // The directories (REPERTOIRE) matching the criteria, with their calculated Number and
    // ePort.
    TzeFDQuery Parent;
    // Searches the list again with the criteria, positioned on its last row.
    void FindCriteria();
    // Loads the working fiscal year when it is not the one shown.
    void LoadExercice();
    // Shows another fiscal year: the date criteria become its first and last days, the list
    // is searched again once.
    virtual void SetExercice(int year);
    // Moves the list to the first directory with that number; false when none.
    bool LocateNumero(int64_t numero);

    // Called after the fiscal year shown changed (the window bounds its date pickers).
    std::function<void()> onExerciceChanged;

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

protected:
    explicit TDirectoryCriteria(TDM& dm);
    // Declares the list with its criteria template.  The derived frame then declares its
    // columns, the calculated Number and ePort where it wants them (addNumberFields).
    void declareList(std::vector<std::string> sqlTemplate);
    void addNumberFields();
    // Computes Number and ePort of the list's record.
    void calcNumber(DataSet& ds);
    // Adds a criteria column whose changes search the list again.
    Field& addCriterion(const std::string& name, FieldType type, int size = 0);
    // Opens the criteria row and the small lists; the list itself opens with the year.
    void openCriteria();
    // A criterion changed: the row is posted and the list searched again (not while the frame
    // sets several criteria at once).
    void criterionChanged();
    // True while the frame changes criteria itself.
    bool settingCriteria_ = false;

private:
    bool observing_ = false;
};

class TDirectoriesData : public TDirectoryCriteria {
public:
    explicit TDirectoriesData(TDM& dm);

    // Parent: every column of the directories, and the calculated cTiers and rsTiers.
    // "Débours": the vouchers of the directory (NATURE 0), then the client's vouchers without
    // directory (NATURE 1); cached updates; ordered NATURE;OPDATE;NUMERO.
    Query Lines;
    // The highest number of a numbering scope.
    Query MaxNUMERO;
    // One voucher, edited to attach it to the directory or detach it.
    Query Piece;
    // Clients (FRCLT 0 or 1) with their balance, and the currencies.
    Query CX, Currencies;
    // The distinct bills of lading and customs declarations of the fiscal year.
    Query BL, Customs;
    // The values of the renumbering dialog: NUMERO, EXERCICE, EXPORT, PORT.
    MemTable Renumbering;

    // Opens everything and loads the working fiscal year.
    void open();
    // Reloads the frame's lists of clients, ports and currencies (and, when `lines`, the
    // vouchers of the directory and the bill and declaration lists).
    void RefreshLists(bool lines);

    // A new directory: dated the working date, in the fiscal year shown.
    void NewDirectory();
    // Posts the directory.  A new one takes `numero` when it is 1 or more, otherwise the next
    // number of its scope; with continuous numbering its scope is every port (UNIK 2147483647).
    void PostParent(int64_t numero);
    // MAX(NUMERO) + 1 within the fiscal year, direction and scope (the port, or every port
    // with continuous numbering); 1 for the first.
    int64_t NextNumero(int exercice, const Value& port, int exportFlag);
    // True when the company numbers directories across all ports (option CONTNUE).
    bool continuous();
    // Deletes the current directory after the question; cancels a directory being inserted.
    void DeleteDirectory();

    // Renumbering: the dialog's values start from the directory's; Renumber posts the
    // directory with them at once (UNIK does not change).
    void StartRenumbering();
    bool RenumberingComplete();
    void Renumber();

    // The vouchers of the current directory and of its client.
    void OpenLines();
    bool canAttach();
    bool canDetach();
    // Attaches the current voucher line to the directory / takes it off (after the question).
    void AttachVoucher();
    void DetachVoucher();

    // A bill of lading or declaration picked in the filter: applied when not blank, cleared
    // when nothing is picked.
    void SetExercice(int year) override;
    // Orders the list by number (NUMERO;EXERCICE) or by date (OPDATE).
    void OrderBy(const std::string& indexName);

private:
    void reloadSearchLists();
    void writePiece(const Value& directory);
};

}  // namespace nav
