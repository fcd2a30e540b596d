// Database error translation: the folder database refuses a post or a delete with a named
// exception or a violated constraint; these routines turn that into a French message, or
// repair a duplicate number, code or identity and let the data set try again.
//
// A data set's tag selects its duplicate-key handling:
//   0     default;
//   1     the window computed the record's code automatically (other parties, services,
//         charges): a duplicate code is replaced by a fresh automatic code;
//   2003  short reference list with a label edit (generic lists, ports, payment modes): on an
//         error the entered values are kept and the focus goes back to the label edit.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dataset.h"

namespace nav {

class TDM;

// Data-set modes (DataSet::tag) the handlers know.
constexpr int kModeAutomaticCode = 1;
constexpr int kModeLabelEdit = 2003;

// Raised with the French message; the main window's exception handler shows it in the
// application's message box.
class DbMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The French message of the exception names found in `text`, or an empty text when there is
// none.  `ds`, when given, tells "Ligne livrée." from "Ligne facturée." by its DETAIL field.
// Delete context selects the delete messages of the directory references.  The handlers keep
// this message for the length of one call only: it never reaches another error.
std::string TranslateDbError(const DataSet* ds, bool deleteContext, const std::string& text);

// The constraint key of a refused post, from the constraint names in the error text:
// "U_PRODUITS", "U_CHARGES", "U_GC", "U_MP", "U_CLIENTS", "PK", "U_" (a numbered document),
// "U_BANQUES", "U_CAISSES", "BED_FACTURE", "PK_ECHEANCES", or empty when none is found.
std::string ConstraintKey(const std::string& text);

// Delete-error and post-error handlers of the queries (see AttachErrorHandlers).
void TreatDeleted(TDM& dm, DataSet& ds, const std::exception& error, ErrorAction& action);
void TreatEdited(TDM& dm, DataSet& ds, const std::exception& error, ErrorAction& action);

// For every query of the list that does not cache updates: TreatEdited becomes its post-error
// handler and TreatDeleted its delete-error handler, unless it already has its own.  For the
// fields of every data set of the list: a currency field stops showing the currency symbol,
// ESTABLISHEDBY is labelled "Utilisateur" and DT "Date et heure".
void AttachErrorHandlers(TDM& dm, const std::vector<DataSet*>& sets);

// The focus target of a data set in mode 2003, for code that owns a lone data set: called when
// a post of that data set ends with a message.  The data frames name a field instead
// (DataSet::errorFocusField) and route the request to their window.  An empty function
// removes the target.
void SetErrorFocus(DataSet& ds, std::function<void()> focus);

// Handler calls that leave the record unchanged (no known name, no repair) are retried at most
// this many times in a row for one post or delete; the next failure shows the database's own
// message.
constexpr int kMaxUnrepairedRetries = 3;

// True for the refusal of a change to a row another transaction changed and committed while
// this one waited for it (the engine's "update conflicts with concurrent update"): trying the
// same change again succeeds once the rows it changes are free.
bool ConcurrentUpdate(const std::string& text);

// What the handlers of one data module remember between the failed attempts of one post or
// delete: the operation they last retried without any change, and how many times in a row.
// The data module owns it (TDM::unrepaired); any repair, message or other operation starts the
// count again.
struct UnrepairedRetries {
    const DataSet* ds = nullptr;
    bool deleting = false;
    DataSetState state = DataSetState::Inactive;
    int row = -1;
    std::vector<Value> values;
    int count = 0;
};

}  // namespace nav
