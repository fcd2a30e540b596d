// The report catalogue and the files of report folders, without widgets: the menu tree of
// the "Impressions" folder filtered by the user's rights, the entry definitions (.xfr), the
// query lists of templates (.qr), new templates, queries and views, and the parameters of
// a catalogue run.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/value.h"
#include "reports/sqlexpand.h"

namespace nav {

// A sub-menu (children) or an entry (file: the .xfr path) of the catalogue menu.
struct CatalogueNode {
    std::string caption;
    std::string key;     // entries: "001-003;"; sub-menus: "001" (see CatalogueKey)
    std::string file;    // entries only
    std::string rights;  // entries: four digits
    std::vector<CatalogueNode> children;
    bool isEntry() const { return !file.empty(); }
};

// Report keys, the same in the menu and in the users' permission texts: the numbers of the
// entry's folders and its own number, each written with at least three digits (zero-padded)
// and joined with "-"; an entry's key ends with ";".  An entry lying directly in the
// catalogue folder has its number alone ("009;").  `number` is the part of a name before its
// first "-".
std::string CatalogueKeyPart(const std::string& number);
std::string CatalogueKey(const std::string& parentKey, const std::string& number);

// Where `key` stands in a permission text as a whole key: at the start of the text or after
// a character that cannot be part of a key, so that "001-003;" is not found inside
// "001-001-003;" or "1001-003;"; npos when it does not.
size_t FindReportKey(const std::string& permissions, const std::string& key);

// The four rights digits of an entry for a user: "1111" for the administrator, otherwise
// the four characters after the entry's key in the user's rights text; empty when the key
// is absent or followed by "0000" (the entry is not offered).
std::string CatalogueRights(const std::string& key, const std::string& permissions, bool administrator);

// Fills `menu` from `folder`, recursively; answers the number of entries added.  Sub-folders
// "NN-Caption" become sub-menus, files "NN-Caption.xfr" entries; sub-menus without entries go
// (except separators captioned "-").
int BuildCatalogueMenu(const std::string& parentText, const std::string& folder, CatalogueNode& menu,
                       const std::string& permissions, bool administrator);

// What rights digits allow.
struct CatalogueRightsFlags {
    bool saveAndExport = true, print = true, edit = true;
    static CatalogueRightsFlags of(const std::string& digits);
};

// An entry definition (.xfr): one keyword a line.
struct EntryDefinition {
    std::set<std::string> keywords;  // CLIENT, FOURNISSEUR, ... VENTES, DEBUT, FIN
    std::string procedure;           // a line ">NAME"
    bool has(const std::string& k) const { return keywords.count(k) > 0; }
    bool hasStart() const { return has("DEBUT") || has("DEBUT-1"); }
    bool hasPeriod() const { return hasStart() || has("FIN"); }
};
// An unreadable file gives an empty definition.
EntryDefinition ReadEntryDefinition(const std::string& fileName);

// The filter values of a catalogue window and what they give the run's parameter record.
struct CatalogueFilters {
    int64_t charge = 0, produit = 0, client = 0, fournisseur = 0, caisse = 0, famille = 0, tarif = 0, decoupage = 0,
            familleTiers = 0, region = 0, activite = 0, port = 0, repertoire = 0, delegue = 0;
    bool comptant = true, aTerme = true, avoirs = true, factures = true;  // "VENTES"
    std::optional<Date> start, end;  // when the period panel shows
};
CatalogueParams MakeCatalogueParams(const CatalogueFilters& f);

// Period helpers of the catalogue and of the two-dates dialog, in fiscal year `year`.
struct Period {
    Date start, end;
};
Period MonthPeriod(int year, int month);
Period WholeYear(int year);
Date TodayInYear(Date today, int year);

// Query lists of templates: the names a template's .qr lists (as written).
std::vector<std::string> TemplateQueries(const std::string& folder, const std::string& templateName);
// Rewrites a template's .qr with `names`, one a line; false when it cannot be written.
bool WriteTemplateQueries(const std::string& folder, const std::string& templateName,
                          const std::vector<std::string>& names);
// A copy of template `from` under the name typed by the user (".fr3" added when missing,
// the file name part only), with a copy of its query list.  Answers the new name without
// extension; throws std::runtime_error with the French message when it cannot.
std::string CreateTemplateCopy(const std::string& folder, const std::string& from, const std::string& typed);
// An empty query (".sql") or view (".View") file; answers its path; throws with the French
// message when one of that name exists or it cannot be created.
std::string CreateQueryFile(const std::string& folder, const std::string& typed, bool view);

}  // namespace nav
