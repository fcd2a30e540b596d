// Criteria templates of the list windows and the search-box word filter.
//
// A list window keeps its SQL as a template with markers and a one-row criteria table that
// the search fields edit.  Before each search the template is expanded against that row:
//
//   !NAME ... !NAME   kept only when criterion NAME is set
//   $NAME ... $NAME   kept only when criterion NAME is not set
//   :NAME             the value of NAME as an SQL literal
//   [MAXINT] [MININT] [TODAY]   2147483647, -2147483648, today as 'MM/DD/YYYY'
//   /* ... */  --     comments, removed
//
// A criterion is set when its value is not null and differs from the column's default.
// Values only ever enter the statement as literals (texts quoted with inner quotes doubled,
// numbers with ".", dates as 'MM/DD/YYYY'), and inserted values are never scanned again for
// markers, parameters or macros: what a user types in a criterion cannot change the
// statement.  The only SQL text taken as it is comes from the program's own templates.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/value.h"
#include "data/ui.h"

namespace nav {

// A query carrying its criteria template.  The template is never changed; every expansion
// overwrites the query's own SQL text.
class TzeFDQuery : public nav::Query {
public:
    explicit TzeFDQuery(fb::Connection* conn = nullptr) : nav::Query(conn) {}
    // The SQL template, one line per item.
    std::vector<std::string> SqlTemplate;
};

// The column's default as a value: its default expression when it has one, else its
// default value (null when neither is given).
Value CriterionDefault(const Field& f);
// True when the criterion's value is not null and differs from the column's default.
bool CriterionIsSet(const Field& f);
// A non-null value of criterion column `f` as an SQL literal, by the column's type:
// texts quoted with inner quotes doubled; small integers, integers and large integers in
// decimal; floats and decimals with "." as separator; dates, date-times and timestamps as
// 'MM/DD/YYYY'; booleans as TRUE/FALSE; any other type an empty text.
std::string CriterionLiteral(const Field& f, const Value& v);

// Expands a template against the current row of a criteria table (see above).  `today` is
// the date of [TODAY].  Trailing lines that are empty, "WHERE" or "AND" are removed.
std::vector<std::string> ExpandCriteria(const std::vector<std::string>& templateLines, const DataSet& criteria,
                                        Date today = Date::today());
// The same, joined with line feeds: the text sent to the database.
std::string ExpandCriteriaText(const std::vector<std::string>& templateLines, const DataSet& criteria,
                               Date today = Date::today());

// A text file as read: its text in UTF-8 with LF line ends, and how it was written so that
// saving it again keeps its form.
struct TextFile {
    std::string text;
    bool utf8 = true;   // false: Windows-1252 (files written by older workstations)
    bool bom = false;   // began with a UTF-8 byte-order mark
    bool crlf = false;  // its lines ended with CR LF
};
// Reads a text file: UTF-8, or Windows-1252 when the bytes are not UTF-8.  A file that cannot
// be read, or that holds NUL bytes (not a text file), throws std::runtime_error with a
// French message.
TextFile ReadTextFile(const std::string& fileName);
// The bytes to write for `text` (UTF-8, LF line ends) in the form of `like`: the same line
// ends and byte-order mark, Windows-1252 when `like` was and every character has a place
// there, UTF-8 otherwise.
std::string EncodeTextFile(const std::string& text, const TextFile& like);
// The lines of a text file read by ReadTextFile.
std::vector<std::string> ReadTextLines(const std::string& fileName);
// Splits a text into lines (LF or CR LF; a last line end adds no empty line).
std::vector<std::string> SplitLines(const std::string& text);

// What the interface does around a criteria search.  Without them a search repaints nothing
// and a refused statement is only left in the closed query.
struct CriteriaHooks {
    // Lets the interface repaint between closing and opening the list.
    std::function<void()> repaint;
    // The expanded statement could not be opened: the interface puts `sql` on the clipboard
    // and shows it.  `error` is the database's message.
    std::function<void(const std::string& sql, const std::string& error)> openFailed;
};
// The hooks of the running application: the session host repaints and shows refused queries.
CriteriaHooks CriteriaHooksOf(Ui& ui);

// Takes the template (the query's own when it is a TzeFDQuery and no file is named,
// otherwise the file's), expands it against the criteria row, sets it as the query's SQL,
// closes and reopens the query and, when asked, moves to its last row.  Returns false when
// the database refused the statement: the query stays closed and the failure hook has
// shown the statement.  A template file that cannot be read, or a plain query given without
// a file, throws std::runtime_error with a French message.
bool RunCriteriaQuery(const DataSet& criteria, nav::Query& query, const std::string& fileName, bool goToLast,
                      const CriteriaHooks& hooks = {});

// The filter text of a search box: the base filter (as it is when it begins with "(",
// otherwise put in parentheses), then, when the search text begins with "/" and has at
// least two characters, one term (FIELD LIKE '%word%') per non-empty word between the "/",
// each joined to what precedes by "AND".  A "%" or "_" typed in a word is a character to
// find: such a word is written with "\" before them and ESCAPE '\'.
std::string WordsFilterText(const std::string& searchText, const std::string& baseFilter, const std::string& fieldName);
// The words of a search text: none unless it begins with "/" and has at least two characters;
// then the non-empty parts between the "/".
std::vector<std::string> SearchWords(const std::string& searchText);
// Applies that filter to `ds` (only when `active` and a field name is given): the base filter
// is the filter text, the words are matched as typed by a filter predicate (a "%", "_" or
// quote in a word is a character to find), case ignored; filtering is on when either is
// present and off otherwise.  A search text without words removes the words of an earlier
// search.  A base filter the list cannot read throws FieldError (French message).
void ApplyWordsFilter(bool active, DataSet& ds, const std::string& searchText, const std::string& baseFilter,
                      const std::string& fieldName);

// The names of the files of `folder` matching `mask` ("*" and "?", case ignored, as the file
// names of the workstations' disks are), sorted ignoring case.  A missing folder lists none.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& mask);

}  // namespace nav
