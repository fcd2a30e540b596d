// The SQL text of reports: view macros, optional sections, comments, parameters and the
// trailing clean-up, for the queries of a document report (parameters from the document on
// screen) and of a catalogue report (parameters from the run's parameter record).
//
// Every primitive works line by line and writes the lines it visits in upper case, so the
// text sent to the database is upper case throughout.  Macros:
//   NAME?           the temporary view NAME of this run (NAME + ViewSuffix)
//   NAME#?          in NAME.View, the view's own name (does not register it again)
//   !MARK ... !MARK a section, kept (catalogue) when its filter is set, else dropped
//   /* ... */       comments, dropped
//   :NAME           a parameter, replaced by its literal value
// Values only enter the statement as numbers or dates written by the program: a text value
// of a document is never substituted, so nothing typed by a user can change the statement.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/value.h"

namespace nav {

using SqlLines = std::vector<std::string>;

// Upper case of a UTF-8 text: ASCII and the accented letters of Western European languages.
std::string UpperText(const std::string& s);

// In every line (written in upper case first), every occurrence of upper-case `what`
// becomes `with`, inserted unchanged.
void ReplaceText(SqlLines& lines, const std::string& what, const std::string& with);
// Drops the text between pairs of `marker` (carried from line to line) and the markers; a
// line entirely inside a section becomes empty.  Lines are written in upper case.
void StripSections(SqlLines& lines, const std::string& marker);
// Drops /* ... */ comments, across lines too.
void StripComments(SqlLines& lines);
// The words written just before each "?" (back to a space, a comma or the line start).
std::vector<std::string> ViewReferences(const SqlLines& lines);
// While the last line is empty or "WHERE", removes it; then while it is empty or "AND".
void TrailingCleanUp(SqlLines& lines);
// "_" + the run's code, a minus sign written "_" (code -5 gives "__5").
std::string ViewSuffix(int64_t runCode);

// The temporary views of one run, in the order they were created.
class ReportViews {
public:
    explicit ReportViews(int64_t runCode = 1) : suffix_(ViewSuffix(runCode)) {}
    const std::string& suffix() const { return suffix_; }
    // Called with a view's name the first time a text refers to it: creates the view and
    // answers whether it exists now.
    std::function<bool(const std::string& name)> create;
    // Creates (through `create`) and lists a view not yet listed (case ignored).  A view met
    // again while it is being created (a view using itself, two views using each other) is
    // not created twice.  A view that could not be created is not listed: there is nothing
    // to drop at the end of the run.
    void Register(const std::string& name);
    void CollectViewReferences(const SqlLines& lines);
    const std::vector<std::string>& names() const { return names_; }
    // Replaces NAME#? and NAME? of every listed view by NAME + suffix.
    void ApplyMacros(SqlLines& lines) const;
    // Runs "DROP VIEW NAME_suffix" for every view; a failed view is tried again on the next
    // pass, at most `maxPasses` passes.  True when the last pass dropped everything;
    // `remaining` receives the views still there.
    bool Drop(const std::function<void(const std::string& sql)>& exec, int maxPasses = 20,
              std::vector<std::string>* remaining = nullptr);

private:
    std::string suffix_;
    std::vector<std::string> names_;
    std::set<std::string> creating_;
};

// One field of the document on screen, as the document expansion sees it.
struct DocumentField {
    std::string name;
    FieldType type;
    Value value;
};
std::vector<DocumentField> DocumentFields(const DataSet& document);

// Document report: view macros, comments, the document's fields (32-bit integers in
// decimal, floats with ".", dates as 'MM/DD/YYYY'; other types are not substituted), then
// the trailing clean-up.
void ExpandDocumentSql(SqlLines& lines, const ReportViews& views, const std::vector<DocumentField>& document);

// The run's parameter record for a catalogue report: column name (upper case) -> value.
using CatalogueParams = std::map<std::string, Value>;
// Catalogue report: view macros, the markers of the filters that are set, comments, the
// sections left, the parameters, then the trailing clean-up.
void ExpandCatalogueSql(SqlLines& lines, const ReportViews& views, const CatalogueParams& params);

// Joins lines with line feeds.
std::string JoinLines(const SqlLines& lines);

}  // namespace nav
