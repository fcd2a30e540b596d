/*
 * Declares the CAISSES query with its fields, defaults, name index and post and delete hooks, and
 * supplies the checks the tab calls. open sets the opening balance read-only from the session
 * rights before loading. CheckDelete throws to keep the last register, and ActivationRefresh posts
 * a pending edit and reloads. Each post or delete refreshes the register lists shown elsewhere.
 */
#include "treasury/caisses_data.h"

#include "data/dm.h"
#include "data/errors.h"
#include "data/rules.h"
#include "data/session.h"

namespace nav {

TCaissesData::TCaissesData(TDM& dm) : DataFrame(dm) {
    declare(Caisses, "Caisses", JoinSqlLines({"SELECT *", "FROM CAISSES"}));
    Caisses.addField("CODE", FieldType::Integer).visible = false;
    Caisses.addField("LIBELLE", FieldType::String, 100).displayLabel = "Libellé";
    // The opening balance defaults to zero at scale 4.
    AddMoneyField(Caisses, "REPORT", "Ancien solde").defaultValue = Value(Decimal(0, 4));
    AddMoneyField(Caisses, "MOUVEMENT", "Mouvements").readOnly = true;
    AddMoneyField(Caisses, "I_CLIENT", "Instances client").readOnly = true;
    AddMoneyField(Caisses, "I_ENTREPRISE", "Instances entreprise").readOnly = true;
    Caisses.addField("NCOMPTE", FieldType::String, 50).displayLabel = "N° Compte bancaire";
    Caisses.addField("NATURE", FieldType::SmallInt).visible = false;
    Caisses.addField("CCP", FieldType::String, 100).displayLabel = "N° CCP";
    Caisses.addField("PCN", FieldType::String, 10).displayLabel = "N° de compte comptable";
    Caisses.addField("JOURNAL", FieldType::String, 10).displayLabel = "Journal comptable";
    AddRegisterBalance(Caisses);
    // A new register is posted with CODE 1: the folder gives it its own identity.
    Caisses.fieldByName("CODE").defaultValue = Value(1);
    Caisses.addIndex("LIBELLE", "LIBELLE", true);
    Caisses.setIndexName("LIBELLE");
    Caisses.beforePost = [this](DataSet& ds) {
        // A register without a name could not be told from another in the pickers.
        RefuseBlankLabel(ds, "LIBELLE", "Le champ \"Libellé\" doit avoir une valeur.", true);
        // The defaults are applied again here in case the field was cleared to null before
        // posting.
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(1));
        if (ds["REPORT"].isNull()) ds.fieldByName("REPORT").setValue(Value(Decimal(0, 4)));
    };
    // The registers' names and balances shown elsewhere follow.
    Caisses.afterPost = [this](DataSet&) { RefreshRegisterLists(this->dm()); };
    Caisses.afterDelete = [this](DataSet&) { RefreshRegisterLists(this->dm()); };
}

bool TCaissesData::openingBalanceLocked() {
    const SessionState& s = session();
    return s.currentUser != 1 && s.V[1][25];
}

void TCaissesData::open() {
    // Recomputed on each open, before loading, so a change of user or rights takes effect.
    Caisses.fieldByName("REPORT").readOnly = openingBalanceLocked();
    dm().RefreshQuery(Caisses);
}

void TCaissesData::CheckDelete() {
    // Nothing to count when the query is closed or the row is still being inserted.
    if (!Caisses.active() || Caisses.state() == DataSetState::Insert) return;
    int registers;
    if (Caisses.editing()) {
        // While editing, a refresh would disturb the pending change, so a separate count is asked
        // for; otherwise the list is reread so others' changes count.
        registers = int(dm().QueryValue("SELECT COUNT(*) FROM CAISSES").toInt());
    } else {
        Caisses.refresh();
        registers = Caisses.recordCount();
    }
    // With one register left the count is 1 and deletion is refused.
    if (registers < 2) throw DbMessage("Impossible de supprimer.\rIl doit y avoir au moins une caisse ou banque.");
}

void TCaissesData::ActivationRefresh() {
    if (!Caisses.active()) return;
    if (Caisses.state() == DataSetState::Insert) return;
    if (Caisses.editing()) {
        try {
            // A refused post is swallowed; the record then stays in edit and the reload below is
            // skipped, so the user's change is kept.
            Caisses.post();
        } catch (...) {
        }
    }
    if (!Caisses.editing()) dm().RefreshQuery(Caisses);
}

}  // namespace nav
