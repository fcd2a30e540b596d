// The data frame of a list or document window: the queries and in-memory tables the window
// works on, their SQL, fields, orderings and defaults, the rules that run before a post or a
// delete, and the routines that post and delete.  A frame knows no widget: it asks the user
// through the session host (messages, questions, the input box) and asks for the focus on a
// field through its focus hook, which the window sets.  Frames are driven without any window
// by their tests.
//
// A frame declares each data set once, in its constructor:
//
//     TGCDM::TGCDM(TDM& dm, int nature) : DataFrame(dm) {
//         declare(Lines, "Lines", "SELECT *\r\nFROM GC\r\nWHERE (NATURE=:NATURE)", kModeLabelEdit);
//         Lines.addField(...);
//         Lines.beforePost = [this](DataSet& ds) { ... };
//     }
//
// and everything else follows from that one list: the folder connection, the shared post and
// delete error handlers, the routing of focus requests, closing them all (the tab host closes
// a window's data sets when its tab closes).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "data/ui.h"

namespace nav {

class TDM;

// Refuses a record whose required fields are empty before anything is sent to the folder:
// raises "Le champ \"label\" doit avoir une valeur." for the first one, in field order.
void RequireFields(const DataSet& ds);

// The lines of an SQL text joined as the frames write them ("\r\n" between lines).
std::string JoinSqlLines(std::initializer_list<const char*> lines);
// A money column of a data set: NUMERIC(18,4), shown ",0.00##".
Field& AddMoneyField(DataSet& ds, const char* name, const char* label);

// Before a post: a label `field` that is empty or made of blanks is refused with `message` (the
// field emptied, the focus asked for it through the data set); with `trim` a label kept loses
// its outer blanks.
void RefuseBlankLabel(DataSet& ds, const std::string& field, const std::string& message, bool trim = false);

// The text without its outer blanks, in capitals: how codes and numbers typed in the input box
// are read.
std::string UpperTrimmed(const std::string& s);

class DataFrame {
public:
    explicit DataFrame(TDM& dm);
    virtual ~DataFrame();
    DataFrame(const DataFrame&) = delete;
    DataFrame& operator=(const DataFrame&) = delete;

    TDM& dm() const { return dm_; }
    // Messages, questions and the input box of the running application (a test's recorder).
    SessionHost& host() const;

    // The data sets in declaration order.
    const std::vector<DataSet*>& dataSets() const { return sets_; }
    // Closes every data set, the last declared first; failures are ignored.
    void closeAll();

    // The window's hook: gives the focus to the control that shows `field` of `ds` (when it
    // can take it).  Set by the window; empty in the tests of a frame alone.
    std::function<void(DataSet& ds, const std::string& field)> onFocusField;
    // Asks the window for the focus on a field (nothing without a window).
    void focusField(DataSet& ds, const std::string& field);

    // Runs a criteria search of a list (see sqltools/criteria.h), the interface repainting
    // between closing and opening, and the refused statement shown by the host.
    bool runCriteria(const DataSet& criteria, Query& query, const std::string& fileName = {}, bool goToLast = false);

    // The question of the application: true when the user answers "&Oui".
    bool confirm(const std::string& question);

    // Gives `field` of the saved current record of `ds` a new value asked with the input box
    // (prefilled with the present value) and posts it at once.  The answer is read trimmed and
    // in capitals; a cancelled box or an empty answer changes nothing.  `convert`, when given,
    // turns the answer into the value to store, or raises to refuse it.  True when posted.
    bool RenameField(DataSet& ds, const std::string& field, const std::string& prompt,
                     const std::function<Value(const std::string&)>& convert = {});

protected:
    // Declares a data set of the frame: its name, SQL and data-set mode (Tag), the folder
    // connection, and the shared error handlers of the data module.  Returns the data set.
    Query& declare(Query& q, const std::string& name, const std::string& sql, int tag = 0);
    MemTable& declare(MemTable& t, const std::string& name);

private:
    void adopt(DataSet& ds);
    TDM& dm_;
    std::vector<DataSet*> sets_;
};

}  // namespace nav
