/*
 * Builds the list of a folder's fiscal years from the company row and opens the year the user
 * picks. load re-reads the company query and lists each year from the year of DEBUT (2000 when the
 * row or date is missing) up to FIN. For a user who passes mayCreate, it appends one extra item
 * for the year to create. choose takes an index into that list, writes FIN for a new year once the
 * user confirms, and hands the year to OpenFiscalYear, which updates the working-year query and
 * the user's COURANT column.
 */
#include "folders/openexe_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/session.h"

namespace nav {

TOpenExeData::TOpenExeData(TDM& dm) : dm_(dm) {}

bool TOpenExeData::mayCreate() const {
    const SessionState& s = session();
    return s.currentUser == 1 || s.V[2][0];
}

void TOpenExeData::load() {
    dm_.RefreshQuery(dm_.Entreprise);
    Query& e = dm_.Entreprise;
    const std::optional<Date> start = e.isEmpty() ? std::nullopt : e["DEBUT"].toDate();
    // With no company row, first_ is 2000 and last_ is 0, so the loop adds nothing and the only
    // item that can appear is the creatable year 2000.
    first_ = start ? start->year() : 2000;
    last_ = e.isEmpty() ? 0 : int(e["FIN"].toInt(0));
    items_.clear();
    for (int y = first_; y <= last_; ++y) items_.push_back({y, false, std::to_string(y)});
    if (mayCreate()) {
        // A folder whose last year is not set yet offers its first year only.
        const int y = last_ < first_ ? first_ : last_ + 1;
        items_.push_back({y, true, std::to_string(y) + "\rNouvel\rexercice"});
    }
}

bool TOpenExeData::choose(int index) {
    if (index < 0 || index >= int(items_.size())) return false;
    // The item is copied, so it stays valid even if the list changes during the confirmation
    // dialog.
    const Item item = items_[size_t(index)];
    if (item.isNew) {
        const std::string q = "Vous êtes sur le point de créer un nouvel exercice.\rConfirmer la création de l'année " +
                              std::to_string(item.year) + "?";
        if (dm_.host().messageBox(q, MsgType::Confirmation, mbYes | mbNo) != mrYes) return false;
        Query& e = dm_.Entreprise;
        e.edit();
        try {
            e.fieldByName("FIN").setValue(item.year);
            e.post();
        } catch (...) {
            // If setting or posting FIN fails, the pending edit is cancelled before the error
            // propagates, so the query is not left in edit mode.
            if (e.editing()) e.cancel();
            throw;
        }
    }
    OpenFiscalYear(dm_, session().currentUser, item.year);
    return true;
}

void OpenFiscalYear(TDM& dm, int user, int year) {
    dm.Exercices.edit();
    dm.Exercices.fieldByName("EXERCICE").setValue(year);
    dm.Exercices.post();
    dm.ExecSql("UPDATE COMMERCIAUX\rSET COURANT=" + SqlFloat(int64_t(year)) + "\rWHERE CODE=" + SqlFloat(int64_t(user)));
}

}  // namespace nav
