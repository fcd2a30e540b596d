/*
 * Builds the chooser's frame over REPERTOIRE: the directories of one client dated between the BOF
 * and EOF criteria, which the PORT and EXPORT criteria can narrow further. SetClient opens the
 * criteria on first use and then writes the client into the criteria row Codes, and that write is
 * what searches again. current reads CODE from the list's current row.
 */
#include "directories/directoryclient_data.h"

#include "core/helpers.h"

namespace nav {

TDirectoryClientData::TDirectoryClientData(TDM& dm) : TDirectoryCriteria(dm) {
    declareList({"SELECT CODE, OPDATE, NUMERO, EXERCICE, EXPORT, PORT, FOURNISSEUR, DESIGNATION, MONTANT",
                 "FROM REPERTOIRE", "WHERE (OPDATE BETWEEN :BOF AND :EOF)", "AND   (CLIENT=:CLIENT)", "!PORT",
                 "AND   (PORT=:PORT)", "!PORT", "!EXPORT", "AND   (EXPORT=:EXPORT)", "!EXPORT"});
    Parent.readOnly = true;
    Parent.addField("EXPORT", FieldType::SmallInt).displayLabel = " ";
    Parent.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    addNumberFields();
    Parent.addField("DESIGNATION", FieldType::String, 200).displayLabel = "Désignation des marchandises";
    Field& amount = Parent.addField("MONTANT", FieldType::Decimal, 0, 4);
    amount.displayLabel = "Montant";
    amount.displayFormat = ",0.00##";
    Parent.addField("FOURNISSEUR", FieldType::String, 100).displayLabel = "Fournisseur étranger";
    // These key columns stay in the data set, since current() reads CODE, but are hidden from the
    // grid.
    for (const char* h : {"CODE", "NUMERO", "EXERCICE", "PORT"}) Parent.addField(h, FieldType::Integer).visible = false;
}

void TDirectoryClientData::open() {
    openCriteria();
    LoadExercice();
}

void TDirectoryClientData::SetClient(const Value& client) {
    if (!Codes.active()) open();
    // The same client on an already open list returns here, so nothing is searched again.
    if (compareValues(Codes["CLIENT"], client) == 0 && Parent.active()) return;
    Codes.edit();
    Codes.fieldByName("CLIENT").setValue(client);  // searches again
    // The post is guarded by editing(), so a row that has already left edit mode is not posted
    // again.
    if (Codes.editing()) Codes.post();
}

Value TDirectoryClientData::current() const {
    // With no open list or no current row (recNo below zero) the result is a null Value.
    if (!Parent.active() || Parent.recNo() < 0) return Value();
    return Parent["CODE"];
}

}  // namespace nav
