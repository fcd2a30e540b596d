/*
 * Decides the lock, closed-period, invoice-permission and client-completeness rules as functions
 * of a LockSettings snapshot and a LockedDocument view. SessionLocks builds the snapshot from the
 * session, the open user row and the company row. LockedDocumentOf or CanBL builds the document
 * view from a header data set. DocumentLocked and InvoiceEditPermission then decide without any
 * window, and CanBE, CheckClosedPeriod and CheckClientComplete turn a refusal into a thrown
 * DbMessage. The register balance field, the register list refresh and the blank-note test sit
 * alongside these rules.
 */
#include "data/rules.h"

#include <QString>
#include <QTextDocument>

#include "core/helpers.h"
#include "core/rtf.h"
#include "data/dm.h"
#include "data/errors.h"

namespace nav {

namespace {

// The date plus a number of days lies before the working date.
bool expired(std::optional<Date> date, int64_t days, Date working) {
    // Compares day numbers: a document on day 100 with a delay of 5 is expired from working day
    // 106 on, not on day 105. A missing date is never expired.
    return date && int64_t(date->day) + days < int64_t(working.day);
}

}  // namespace

LockedDocument LockedDocumentOf(const DataSet& ds, bool deleting) {
    LockedDocument d;
    // A null COMMERCIAL reads as author 0.
    d.author = ds["COMMERCIAL"].isNull() ? 0 : ds["COMMERCIAL"].toInt();
    d.inserting = ds.state() == DataSetState::Insert;
    const Field& date = ds.fieldByName("OPDATE");
    // While editing, the value from before the edit is the stored date; in browse mode the current
    // value is. An inserted row has no stored date.
    if (!d.inserting) d.storedDate = (ds.editing() ? date.oldValue() : date.value()).toDate();
    // A deletion checks the stored date in place of an edited one.
    d.newDate = deleting ? d.storedDate : date.value().toDate();
    return d;
}

bool DocumentLocked(const LockSettings& s, const LockedDocument& d, bool justMadeStaysOpen) {
    // The administrator is never locked, whatever the other rules say.
    if (s.currentUser == 1) return false;
    // The author-only option locks another user's document regardless of delays.
    if (s.authorOnly && d.author != s.currentUser) return true;
    if (!s.blocage) return false;
    const int64_t days = *s.blocage;
    // A positive delay locks when either the stored date or the new date is too old. Moving an old
    // document to a recent date therefore does not unlock it, and a new document cannot be dated
    // back past the delay.
    if (days > 0) {
        if (!d.inserting && expired(d.storedDate, days, s.workingDate)) return true;
        return expired(d.newDate, days, s.workingDate);
    }
    // A delay of 0 locks every saved document at once. A document being inserted stays open, and
    // so does the one just made in this window when justMadeStaysOpen is set. Negative delays lock
    // nothing here.
    if (days == 0) return !d.inserting && !(justMadeStaysOpen && d.justMade);
    return false;
}

void CanBE(const LockSettings& s, const LockedDocument& d, bool justMadeStaysOpen) {
    if (DocumentLocked(s, d, justMadeStaysOpen))
        throw DbMessage("Enregistrement verrouillé.\rLa modification, l'ajout et la suppression ne sont pas autorisés.");
}

void CheckClosedPeriod(const LockSettings& s, const LockedDocument& d) {
    // New documents, and folders without a closing date, skip the check. A date equal to the
    // closing date passes; only earlier dates are refused.
    if (d.inserting || !s.closingDate) return;
    const Date limit = *s.closingDate;
    if ((d.storedDate && *d.storedDate < limit) || (d.newDate && *d.newDate < limit))
        throw DbMessage("Période clôturée.\rLes modifications sont interdites.");
}

int InvoiceEditPermission(const LockSettings& s, const LockedDocument& d, bool printDialogShowing) {
    // The print dialog and the administrator are always allowed. base holds the author-only
    // refusal (1), which an expired delay turns into 2.
    if (printDialogShowing || s.currentUser == 1) return 0;
    const int base = s.authorOnly && d.author != s.currentUser ? 1 : 0;
    if (!s.blocageBL) return base;
    const int64_t days = *s.blocageBL;
    // With a negative delay, only a printed invoice is locked by time.
    if (days < 0) return d.printed ? 2 : base;
    if (days > 0) {
        if (!d.inserting && expired(d.storedDate, days, s.workingDate)) return 2;
        return expired(d.newDate, days, s.workingDate) ? 2 : base;
    }
    // A delay of 0 locks a saved invoice unless it is the one just made in this window.
    return !d.inserting && !d.justMade ? 2 : base;
}

int CanBL(TDM& dm, const DataSet& header, std::optional<int64_t> currentDocument, bool printDialogShowing) {
    const LockSettings s = SessionLocks(dm);
    LockedDocument d;
    d.inserting = header.state() == DataSetState::Insert;
    // An inactive header, or an empty one that is not inserting, has nothing to lock, so the
    // permission is 0.
    if (!header.active() || (header.isEmpty() && !d.inserting)) return 0;
    const Field& opdate = header.fieldByName("OPDATE");
    d.author = header["COMMERCIAL"].toInt();
    if (!d.inserting) d.storedDate = header.editing() ? opdate.oldValue().toDate() : opdate.value().toDate();
    d.newDate = opdate.value().toDate();
    d.printed = header["PRINTED"].toInt() == 1;
    // Needs a current document and a non-null CODE equal to it: CODE 42 with currentDocument 42
    // keeps a delay-0 invoice editable.
    d.justMade = currentDocument && !header["CODE"].isNull() && header["CODE"].toInt() == *currentDocument;
    return InvoiceEditPermission(s, d, printDialogShowing);
}

std::string InvoiceRefusal(int permission) {
    if (permission == 1) return "Vous ne pouvez pas modifier un document établi par un autre utilisateur.";
    if (permission == 2) return "Vous ne pouvez pas modifier ce document.\rLe délai qui vous est alloué est expiré.";
    return {};
}

// Order matters: ClientIncompleteness reads column i + 1 of its row for entry i, so this list must
// follow that SELECT's column order.
const std::vector<ClientRequiredColumn>& ClientRequiredColumns() {
    static const std::vector<ClientRequiredColumn> columns = {
        {2, "ADRESSE", "", "Adresse", "Adresse"},
        {3, "NRC", "", "Registre de commerce", "N° RC"},
        {4, "AI", "", "N° d'article d'imposition", "N° d'article d'imposition"},
        {5, "IFISC", "", "Matricule fiscal", "N° d'identification fiscale"},
        {6, "NIS_NIF", "", "NIS / NIF", "NIS"},
        {7, "DECOUPAGE", "0", "Découpage ou localisation du tiers", "Découpage ou localisation du tiers"},
        {8, "REGION", "2147483647", "Région", "Région"},
        {9, "FAMILLE", "", "Famille de tiers", "Famille"},
        {10, "ACTIVITY", "", "Activité", "Activité"},
    };
    return columns;
}

bool ClientColumnEmpty(const ClientRequiredColumn& c, const Value& v) {
    // A column without any value is as empty as one holding its empty value.
    const std::string t = Trim(v.toText());
    // Trims before comparing, so "  " counts as empty, " 0 " counts as empty for DECOUPAGE, and
    // 2147483647 counts as empty for REGION.
    return v.isNull() || t.empty() || t == c.empty;
}

std::string ClientIncompleteness(TDM& dm, int64_t client) {
    dm.connect();
    const auto rows = dm.CCE().queryRows(
        "SELECT FRCLT, ADRESSE, NRC, AI, IFISC, NIS_NIF, DECOUPAGE, REGION, FAMILLE, ACTIVITY\rFROM CLIENTS\rWHERE CODE=" +
        std::to_string(client));
    // An unknown client yields empty text, so it is not refused.
    if (rows.empty()) return {};
    const std::vector<Value>& r = rows[0];
    std::string text;
    // The prospect message comes first, and messages for missing fields are still appended after
    // it.
    if (r[0].toInt() == 5) text = "Convertissez d'abord le prospect en client pour pouvoir compléter l'opération.";
    const Flags32 fields = session().fields;
    const auto& columns = ClientRequiredColumns();
    // Only columns whose bit is set in ENTREPRISE.FIELDS are required; each empty one appends its
    // label's message.
    for (size_t i = 0; i < columns.size(); ++i) {
        const ClientRequiredColumn& c = columns[i];
        if (fields[c.bit] && ClientColumnEmpty(c, r[i + 1]))
            text += std::string("Le champ \"") + c.label + "\" doit avoir une valeur";
    }
    return text;
}

void CheckClientComplete(TDM& dm, int64_t client) {
    const std::string text = ClientIncompleteness(dm, client);
    if (!text.empty()) throw DbMessage(text);
}

bool NoteIsBlank(const std::string& note) {
    // Whitespace alone is blank, without any parsing.
    if (Trim(note).empty()) return true;
    std::string plain;
    if (IsRichText(note)) {
        try {
            plain = RtfToPlainText(note);
        } catch (const std::exception&) {
            return false;  // unreadable: kept as it is
        }
    } else {
        const QString text = QString::fromStdString(note);
        // Text that Qt does not take for markup is plain and already known to be non-blank.
        if (!Qt::mightBeRichText(text)) return false;
        QTextDocument doc;
        doc.setHtml(text);
        plain = doc.toPlainText().toStdString();
    }
    // A document holding a picture or a table only still shows something: its characters are
    // the object replacement character.
    return QString::fromStdString(plain).trimmed().isEmpty();
}

LockSettings SessionLocks(TDM& dm) {
    LockSettings s;
    const SessionState& st = session();
    s.currentUser = st.currentUser;
    // DEFAULTS bit 18 is the author-only option.
    s.authorOnly = st.defaults[18];
    // Without an open user row, or with null values, the delays stay empty and no delay lock
    // applies.
    if (dm.Agents.active() && !dm.Agents.isEmpty()) {
        const Value b = dm.Agents["BLOCAGE"], bl = dm.Agents["BLOCAGE_BL"];
        if (!b.isNull()) s.blocage = b.toInt();
        if (!bl.isNull()) s.blocageBL = bl.toInt();
    }
    s.workingDate = dm.WorkingDate();
    // Without an open company row, closingDate stays empty and no period counts as closed.
    if (dm.Entreprise.active() && !dm.Entreprise.isEmpty()) s.closingDate = dm.Entreprise["DATEVERROUS"].toDate();
    return s;
}

void AddRegisterBalance(DataSet& registers) {
    // Decimal with 4 decimals; the sum is computed through toDecimal on both columns.
    Field& balance = registers.addCalcField("SOLDE", FieldType::Decimal, 0, 4);
    balance.displayLabel = "Nouveau solde";
    balance.displayFormat = ",0.00##";
    // Assigning here replaces any earlier calc handler of the data set.
    registers.onCalcFields = [](DataSet& ds) {
        ds.fieldByName("SOLDE").setValue(Value(ds["REPORT"].toDecimal() + ds["MOUVEMENT"].toDecimal()));
    };
}

void RefreshRegisterLists(TDM& dm) {
    // A list being edited is skipped so the refresh cannot discard a pending change; closed lists
    // stay closed.
    for (Query* q : {&dm.Caisses, &dm.Caisse, &dm.CB})
        if (q->active() && !q->editing()) dm.RefreshQuery(*q);
}

}  // namespace nav
