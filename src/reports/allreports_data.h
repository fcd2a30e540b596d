// The frame of the report catalogue window: the chosen entry (from the data module's
// Imprimante row), its definition, its templates, queries and views, the filter record, and
// printing, designing and creating templates, queries and views.  No widget.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/dataset.h"
#include "data/frame.h"
#include "reports/catalogue.h"
#include "reports/run.h"

namespace nav {

class TAllReportsDM : public DataFrame {
public:
    explicit TAllReportsDM(TDM& dm);

    // The filter record: one row, integer columns edited by the lookup fields (0 or empty:
    // no filter).
    MemTable Codes;
    TfrDM fr;

    // Reads the entry of Imprimante (its .xfr and rights) and opens the filter record.
    void OpenEntry();
    const EntryDefinition& definition() const { return definition_; }
    const QString& pathName() const { return pathName_; }
    const std::string& rights() const { return rights_; }
    QString entryCaption() const;
    // The administrator and users holding right 114 create and change templates.
    static bool canDesign();

    QStringList templates() const;
    QStringList queries() const;        // .sql of the entry's folder
    QStringList sharedQueries() const;  // .sql of the program's "Queries" folder
    QStringList views() const;
    // The names a template's .qr lists ("?NAME" for a shared query).
    QStringList checkedQueries(const QString& templateName) const;
    // Rewrites the .qr: the checked names in list order, upper case, shared ones after "?".
    void setCheckedQueries(const QString& templateName, const QStringList& local, const QStringList& shared) const;

    // A filter field: its definition keyword, caption, column of the filter record and the
    // lookup list's SQL (CODE first, then the columns shown).
    struct Lookup {
        const char* keyword;
        const char* label;
        const char* column;
        const char* sql;
    };
    static const std::vector<Lookup>& lookups();
    // The rows of a lookup list: code and shown text.
    std::vector<std::pair<int64_t, QString>> lookupRows(const Lookup& l);
    // Sets (or clears, with 0) a filter value.
    void setFilter(const char* column, int64_t code);

    // The filter record's codes merged into `f` (whose sales options and period the window
    // gives), then the run's parameters.
    CatalogueFilters withCodes(CatalogueFilters f) const;

    // Print: no template or a start after the end fail with their French message; the report
    // runs in the preview with the entry's rights.
    bool Imprimer(const QString& templateName, const CatalogueFilters& f);
    bool Concevoir(const QString& templateName, const CatalogueFilters& f);
    QString Nouveau(const QString& from, const QString& typed);
    QString NouvelleRequete(const QString& typed, bool view);

private:
    EntryDefinition definition_;
    QString file_, pathName_;
    std::string rights_ = "0000";
};

}  // namespace nav
