/*
 * Holds the data of the directory window. TDirectoryCriteria keeps a one-row criteria dataset,
 * Codes, whose field changes re-run the Parent list query built from a template. It also follows
 * the working fiscal year by observing the shared Exercices dataset. TDirectoriesData adds the
 * bill-of-lading and customs criteria, the directory fields with their checks before post, the
 * numbering of new directories, and the Lines query that lists a directory's vouchers next to the
 * client's unattached ones. Attaching or detaching writes REPERTOIRE on the BED row through Piece
 * and mirrors it on the cached Lines row. open must run first: it opens the criteria, the lookups
 * and the Renumbering row, then loads the year, which runs the first search.
 */
#include "directories/directories_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/period.h"
#include "data/errors.h"

namespace nav {

namespace {

constexpr int64_t kAllPorts = 2147483647;

std::string lines(std::initializer_list<const char*> l) {
    // Joins the parts with CRLF and adds no trailing separator; for example, {"A", "B"} gives
    // "A\r\nB".
    std::string s;
    for (const char* x : l) {
        if (!s.empty()) s += "\r\n";
        s += x;
    }
    return s;
}

}  // namespace

std::string DirectoryNumberDisplay(const Value& numero, const Value& exercice, const Value& exportFlag) {
    // A null NUMERO gives empty text. Otherwise the number and the exercice are joined by "/", and
    // "/ Exp" is appended when the export flag is 1; for example, 12, E and 1 give "12/E/ Exp".
    if (numero.isNull()) return {};
    return numero.toText() + "/" + exercice.toText() + (exportFlag.toInt() == 1 ? "/ Exp" : "");
}

// ---------------------------------------------------------------- criteria shared with the chooser

TDirectoryCriteria::TDirectoryCriteria(TDM& dm) : DataFrame(dm) {
    declare(Codes, "Codes");
    addCriterion("CLIENT", FieldType::Integer);
    addCriterion("BOF", FieldType::Date);
    addCriterion("EOF", FieldType::Date);
    addCriterion("PORT", FieldType::Integer);
    addCriterion("EXPORT", FieldType::Integer);

    declare(Ports, "Ports", "SELECT *\r\nFROM PORTS");
    Ports.readOnly = true;
    Ports.addIndex("PORT", "PORT", true);
    Ports.addIndex("REF", "REF", true);
    Ports.setIndexName("PORT");

    declare(ExportKinds, "_Export");
    ExportKinds.addField("CODE", FieldType::Integer);
    ExportKinds.addField("LABEL", FieldType::String, 20).displayLabel = "Nature";

    // Registering as an observer lets dataSetChanged follow the year. observing_ records whether
    // the destructor still has to deregister, and dataSetDestroyed clears it once Exercices is
    // gone.
    dm.Exercices.addObserver(this);
    observing_ = true;
}

TDirectoryCriteria::~TDirectoryCriteria() {
    if (observing_) dm().Exercices.removeObserver(this);
}

void TDirectoryCriteria::declareList(std::vector<std::string> sqlTemplate) {
    // Parent gets no fixed SQL, only the template lines. The NUMERO index orders by NUMERO and
    // then EXERCICE, and it is the order in effect at open.
    declare(Parent, "Parent", "");
    Parent.SqlTemplate = std::move(sqlTemplate);
    Parent.onCalcFields = [this](DataSet& ds) { calcNumber(ds); };
    Parent.addIndex("NUMERO", "NUMERO;EXERCICE");
    Parent.addIndex("OPDATE", "OPDATE");
    Parent.setIndexName("NUMERO");
}

void TDirectoryCriteria::addNumberFields() {
    Parent.addCalcField("Number", FieldType::String, 100).displayLabel = "N°";
    Parent.addCalcField("ePort", FieldType::String, 100).displayLabel = "Port";
}

void TDirectoryCriteria::calcNumber(DataSet& ds) {
    ds.fieldByName("Number").setValue(DirectoryNumberDisplay(ds["NUMERO"], ds["EXERCICE"], ds["EXPORT"]));
    // The port's name, from the shared general codes without moving them.
    Query& gc = dm().GC;
    // ePort is GC's EXTENSION for the row's PORT code, or null while GC is closed.
    ds.fieldByName("ePort").setValue(gc.active() ? gc.lookup("CODE", ds["PORT"], "EXTENSION") : Value());
}

Field& TDirectoryCriteria::addCriterion(const std::string& name, FieldType type, int size) {
    Field& f = Codes.addField(name, type, size);
    // Every criterion's change re-runs the search through criterionChanged.
    f.onChange = [this](Field&) { criterionChanged(); };
    return f;
}

void TDirectoryCriteria::openCriteria() {
    // The first open appends the single empty criteria row, and ExportKinds gets its two fixed
    // rows, 0 and 1. Ports is refreshed on every call.
    if (!Codes.active()) {
        Codes.open();
        Codes.appendRow({});
    }
    if (!ExportKinds.active()) {
        ExportKinds.open();
        ExportKinds.appendRow({Value(0), Value("Importation")});
        ExportKinds.appendRow({Value(1), Value("Exportation")});
    }
    dm().RefreshQuery(Ports);
}

void TDirectoryCriteria::criterionChanged() {
    // The flag stops re-entry from changes made while Codes posts or while the search runs. Codes
    // is posted first so the search reads the committed values.
    if (settingCriteria_) return;
    ScopedFlag busy(settingCriteria_);
    if (Codes.editing()) Codes.post();
    FindCriteria();
}

void TDirectoryCriteria::FindCriteria() {
    // No fiscal year yet (a folder being set up): nothing to list.
    if (!Codes.active() || Codes.isEmpty() || Exercice == 2147483647 || Exercice <= 0) return;
    if (Codes.editing()) Codes.post();
    // Codes supplies the parameters and Parent receives the result.
    runCriteria(Codes, Parent, {}, true);
}

void TDirectoryCriteria::LoadExercice() {
    const int year = dm().fiscalYear();
    // A reopen with the same year neither resets the bounds nor searches again.
    if (year != Exercice) SetExercice(year);
}

void TDirectoryCriteria::SetExercice(int year) {
    Exercice = year;
    {
        // The year bounds are written under the flag, so changing BOF and EOF does not start a
        // search for each; a single FindCriteria follows.
        ScopedFlag busy(settingCriteria_);
        SetYearBounds(Codes, year, dm().folderStart());
    }
    FindCriteria();
    // The window's callback runs last, after the list already shows the new year.
    if (onExerciceChanged) onExerciceChanged();
}

bool TDirectoryCriteria::LocateNumero(int64_t numero) {
    if (!Parent.active() || Parent.editing()) return false;
    return Parent.locate("NUMERO", Value(numero));
}

void TDirectoryCriteria::dataSetChanged(DataSet& ds, DataChange change, int) {
    // The working fiscal year moved: the list follows it.
    if (&ds != &dm().Exercices || !ds.active() || ds.editing() || !Codes.active()) return;
    if (change != DataChange::StateChanged && change != DataChange::RowChanged && change != DataChange::Reset) return;
    if (ds.isEmpty()) return;
    const int year = int(ds["EXERCICE"].toInt());
    // An unchanged year, or one of 0 or below, leaves the list as it is.
    if (year != Exercice && year > 0) SetExercice(year);
}

void TDirectoryCriteria::dataSetDestroyed(DataSet& ds) {
    // Once Exercices is destroyed, the destructor must not deregister from it.
    if (&ds == &dm().Exercices) observing_ = false;
}

// ---------------------------------------------------------------- the directory window's frame

TDirectoriesData::TDirectoriesData(TDM& dm) : TDirectoryCriteria(dm) {
    // Applied bill of lading and declaration, and what the user picked.
    addCriterion("BL", FieldType::String, 200);
    addCriterion("D10", FieldType::String, 200);
    for (const char* picked : {"BILL", "CUSTOMS"}) {
        // BILL maps to BL and CUSTOMS to D10. The picked field is what the filter lookup writes,
        // while the applied one is the criterion the query uses.
        const std::string applied = std::string(picked) == "BILL" ? "BL" : "D10";
        Codes.addField(picked, FieldType::String, 200).onChange = [this, applied](Field& f) {
            if (settingCriteria_) return;
            // A blank pick counts for nothing; no pick (cleared: null or empty) clears the
            // criterion.
            const Value v = f.value();
            const bool cleared = v.isNull() || v.text().empty();
            // For example, "  " is ignored and leaves the previous criterion in place, while null
            // or "" clears it.
            if (!cleared && Trim(v.text()).empty()) return;
            {
                // The applied field is set under the flag so that its own onChange does not
                // search; one criterionChanged follows.
                ScopedFlag busy(settingCriteria_);
                Codes.fieldByName(applied).setValue(cleared ? Value() : v);
            }
            criterionChanged();
        };
    }

    // Every column but NUMBER, the number text of the shared lookups: its name is that of the
    // calculated Number (field names ignore case).
    declareList({"SELECT CODE, NUMERO, EXERCICE, EXPORT, PORT, UNIK, CLIENT, OPDATE, FOURNISSEUR, DESIGNATION, PV, UM,",
                 "       DEVISE, MONTANT, D10, DATE_D10, BL, SHIP, LANDINGDATE", "FROM REPERTOIRE", "WHERE (OPDATE BETWEEN :BOF AND :EOF)", "!CLIENT",
                 "AND   (CLIENT=:CLIENT)", "!CLIENT", "!PORT", "AND   (PORT=:PORT)", "!PORT", "!EXPORT",
                 "AND   (EXPORT=:EXPORT)", "!EXPORT", "!BL", "AND   (BL=:BL)", "!BL", "!D10", "AND   (D10=:D10)",
                 "!D10"});
    // The grid's columns, in order; then the other columns of the directory.
    Field& exportFlag = Parent.addField("EXPORT", FieldType::SmallInt);
    exportFlag.displayLabel = " ";
    // EXPORT is required, and new directories start at 0.
    exportFlag.required = true;
    exportFlag.defaultValue = Value(0);
    Parent.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    addNumberFields();
    Parent.addField("D10", FieldType::String, 30).displayLabel = "Déc. de douane";
    Parent.addField("BL", FieldType::String, 200).displayLabel = "BL";
    Parent.addField("DESIGNATION", FieldType::String, 200).displayLabel = "Désignation des marchandises";
    Field& amount = Parent.addField("MONTANT", FieldType::Decimal, 0, 4);
    amount.displayLabel = "Montant";
    amount.displayFormat = ",0.00##";
    // The client's code and name are calculated from TX in onCalcFields below.
    Parent.addCalcField("cTiers", FieldType::String, 100).displayLabel = "Client";
    Parent.addCalcField("rsTiers", FieldType::String, 100).displayLabel = "Société";
    Parent.addField("FOURNISSEUR", FieldType::String, 100).displayLabel = "Fournisseur/ Client étranger";
    struct Hidden {
        const char* name;
        FieldType type;
        int size;
        const char* label;
        bool required;
    };
    for (const Hidden& h : {Hidden{"CODE", FieldType::Integer, 0, "Code", false},
                            Hidden{"NUMERO", FieldType::Integer, 0, "N°", true},
                            Hidden{"EXERCICE", FieldType::Integer, 0, "Exercice", true},
                            Hidden{"PORT", FieldType::Integer, 0, "Port", false},
                            Hidden{"UNIK", FieldType::Integer, 0, "UNIK", false},
                            Hidden{"CLIENT", FieldType::Integer, 0, "Client", true},
                            Hidden{"PV", FieldType::String, 30, "Poids / Volume", false},
                            Hidden{"UM", FieldType::String, 5, "Unité", false},
                            Hidden{"DEVISE", FieldType::Integer, 0, "Devise", false},
                            Hidden{"DATE_D10", FieldType::Timestamp, 0, "Date du D3 / D10", false},
                            Hidden{"SHIP", FieldType::String, 200, "Navire", false},
                            Hidden{"LANDINGDATE", FieldType::Date, 0, "Date d'accostage", false}}) {
        Field& f = Parent.addField(h.name, h.type, h.size);
        f.displayLabel = h.label;
        f.required = h.required;
        f.visible = false;
    }
    // This replaces the handler set by declareList, so it calls calcNumber itself to keep Number
    // and ePort filled.
    Parent.onCalcFields = [this](DataSet& ds) {
        calcNumber(ds);
        Query& tx = this->dm().TX;
        ds.fieldByName("cTiers").setValue(tx.active() ? tx.lookup("CODE", ds["CLIENT"], "PRINCIPAL") : Value());
        ds.fieldByName("rsTiers").setValue(tx.active() ? tx.lookup("CODE", ds["CLIENT"], "RSOUNOM") : Value());
    };
    Parent.beforePost = [this](DataSet& ds) {
        RequireFields(ds);
        const bool inserting = ds.state() == DataSetState::Insert;
        if (inserting || ds.fieldByName("EXERCICE").modified()) {
            // A directory of a year the folder does not hold could never be listed again.
            const int year = int(ds["EXERCICE"].toInt());
            const std::optional<Date> start = this->dm().folderStart();
            // The first allowed year is the folder start's year, or 1 without one; the last is the
            // company's FIN when set and above 0. With start year S and FIN L, a year outside S to
            // L is refused. Without FIN, only S is checked.
            const int first = start ? start->year() : 1;
            const int last = this->dm().Entreprise.active() && !this->dm().Entreprise.isEmpty()
                                 ? int(this->dm().Entreprise["FIN"].toInt())
                                 : 0;
            if (year < first || (last > 0 && year > last))
                throw DbMessage("L'exercice " + std::to_string(year) + " n'est pas un exercice de ce dossier" +
                                (last > 0 ? " (exercices " + std::to_string(first) + " à " + std::to_string(last) + ")"
                                          : std::string()) +
                                ".");
        }
        // The date checks apply only to new rows; an existing directory keeps its date.
        if (inserting) {
            // The list of a year shows the directories dated in it.
            const std::optional<Date> date = ds["OPDATE"].toDate();
            if (!date) throw DbMessage("Le champ \"Date\" doit avoir une valeur.");
            if (date->year() != int(ds["EXERCICE"].toInt()))
                throw DbMessage("La date du répertoire doit appartenir à l'exercice " + ds["EXERCICE"].toText() + ".");
        }
        // A null CODE is taken from the data module's NextId.
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(20)));
    };

    // The first branch (NATURE 0) lists the vouchers of the directory. The second (NATURE 1) lists
    // the client's vouchers that are in no directory. The NATURE index lists the directory's own
    // vouchers first.
    declare(Lines, "Lines",
            lines({"SELECT CAST(0 AS SMALLINT) AS NATURE,", "A.CODE,", "A.NUMERO,", "A.OPDATE,", "A.NBC,",
                   "A.DATEBC,", "A.FACTURE,", "A.MONTANT,", "B.RSOUNOM AS LABELTX,", "A.REPERTOIRE,", "A.CHARGE,",
                   "C.NUMERO AS CLIENTINVOICE,", "C.OPDATE AS INVOICEDATE,", "C.SUFFIXE AS INVOICESUFFIXE,",
                   "D.NUMERO AS CREDITENOTENUMBER,", "D.OPDATE AS CREDITNAOTEDATE", "FROM BED A",
                   "LEFT JOIN CLIENTS B ON (B.CODE=A.FOURNISSEUR)", "LEFT JOIN BL C ON (C.CODE=A.DOCUMENT)",
                   "LEFT JOIN RL D ON (D.CODE=A.RL)", "WHERE (A.REPERTOIRE=:PARENT)", "UNION ALL",
                   "SELECT 1, A.CODE, A.NUMERO, A.OPDATE, A.NBC, A.DATEBC, A.FACTURE, A.MONTANT, B.RSOUNOM, NULL, "
                   "A.CHARGE,",
                   "C.NUMERO,", "C.OPDATE,", "C.SUFFIXE,", "D.NUMERO,", "D.OPDATE", "FROM BED A",
                   "LEFT JOIN CLIENTS B ON (B.CODE=A.FOURNISSEUR)", "LEFT JOIN BL C ON (C.CODE=A.DOCUMENT)",
                   "LEFT JOIN RL D ON (D.CODE=A.RL)", "WHERE (A.CLIENT=:CLIENT)", "AND   (A.REPERTOIRE IS NULL)"}));
    // The database row is written through Piece, and Lines, with cached updates on, only mirrors
    // the change for the grid.
    Lines.setCachedUpdates(true);
    Lines.addField("REPERTOIRE", FieldType::Integer).displayLabel = " ";
    Lines.addField("NUMERO", FieldType::Integer).displayLabel = "Chrono.";
    Lines.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Lines.addField("FACTURE", FieldType::String, 100).displayLabel = "Facture";
    Field& lineAmount = Lines.addField("MONTANT", FieldType::Decimal, 0, 4);
    lineAmount.displayLabel = "Montant";
    lineAmount.displayFormat = ",0.00##";
    Lines.addField("LABELTX", FieldType::String, 100).displayLabel = "Fournisseur";
    Lines.addCalcField("eCharge", FieldType::String, 100).displayLabel = "Charge";
    Lines.addField("NBC", FieldType::String, 20).displayLabel = "N°";
    Lines.addField("DATEBC", FieldType::Timestamp).displayLabel = "Date";
    Lines.addCalcField("ClientInvoiceNumber", FieldType::String, 40).displayLabel = "N°";
    Lines.addField("INVOICEDATE", FieldType::Timestamp).displayLabel = "Date";
    Lines.addField("CREDITENOTENUMBER", FieldType::Integer).displayLabel = "N°";
    Lines.addField("CREDITNAOTEDATE", FieldType::Timestamp).displayLabel = "Date";
    for (const char* h : {"NATURE", "CODE", "CHARGE", "CLIENTINVOICE", "INVOICESUFFIXE"})
        Lines.addField(h, FieldType::Integer).visible = false;
    Lines.addIndex("NATURE", "NATURE;OPDATE;NUMERO");
    Lines.setIndexName("NATURE");
    Lines.onCalcFields = [this](DataSet& ds) {
        const Value& invoice = ds["CLIENTINVOICE"];
        // The sales invoice number is built from NUMERO and its suffix, and stays null when the
        // voucher has no invoice.
        ds.fieldByName("ClientInvoiceNumber")
            .setValue(invoice.isNull() ? Value() : Value(NumberText(invoice.toInt(), int(ds["INVOICESUFFIXE"].toInt()))));
        Query& charges = this->dm().Charges;
        // The charge label comes from the shared Charges list, which OpenLines refreshes before
        // each open.
        ds.fieldByName("eCharge").setValue(charges.active() ? charges.lookup("CODE", ds["CHARGE"], "D") : Value());
    };

    // This returns the highest number in one numbering scope: exercice, UNIK and export flag.
    declare(MaxNUMERO, "MaxNUMERO",
            lines({"SELECT MAX(NUMERO)", "FROM REPERTOIRE", "WHERE (EXERCICE=:EXERCICE)", "AND   (UNIK=:UNIK)",
                   "AND   (EXPORT=:EXPORT)"}));
    declare(Piece, "Piece", lines({"SELECT CODE, REPERTOIRE", "FROM BED", "WHERE (CODE=:CODE)"}));

    declare(CX, "CX", lines({"SELECT CODE,", "PRINCIPAL,", "RSOUNOM,", "MOUVEMENT", "FROM CLIENTS", "WHERE FRCLT IN (0, 1)"}));
    CX.readOnly = true;
    CX.setLabel("PRINCIPAL", "Code");
    CX.setLabel("RSOUNOM", "Nom ou raison sociale");
    CX.setLabel("MOUVEMENT", "Solde");
    CX.addIndex("PRINCIPAL", "PRINCIPAL", true);
    CX.addIndex("RSOUNOM", "RSOUNOM", true);
    CX.setIndexName("RSOUNOM");
    declare(Currencies, "Currencies", lines({"SELECT CODE, LABEL, EXTENSION", "FROM GC", "WHERE NATURE=3"}));
    Currencies.readOnly = true;
    Currencies.addIndex("EXTENSION", "EXTENSION", true);
    Currencies.setIndexName("EXTENSION");
    // These hold the distinct BL and D10 values of the year, and reloadSearchLists reopens them
    // when the year changes.
    declare(BL, "BL", lines({"SELECT DISTINCT BL", "FROM REPERTOIRE", "WHERE (BL IS NOT NULL)", "AND   (EXERCICE=:EXERCICE)"}));
    BL.readOnly = true;
    declare(Customs, "Customs",
            lines({"SELECT DISTINCT D10", "FROM REPERTOIRE", "WHERE (D10 IS NOT NULL)", "AND   (EXERCICE=:EXERCICE)"}));
    Customs.readOnly = true;

    declare(Renumbering, "Renumbering");
    Renumbering.addField("NUMERO", FieldType::Integer).displayLabel = "Numéro";
    Renumbering.addField("EXERCICE", FieldType::Integer).displayLabel = "Exercice";
    Renumbering.addField("EXPORT", FieldType::SmallInt).displayLabel = "Export";
    Renumbering.addField("PORT", FieldType::Integer).displayLabel = "Port";
}

void TDirectoriesData::open() {
    // The criteria open first, because LoadExercice posts Codes and runs the first search.
    openCriteria();
    dm().RefreshQuery(CX);
    dm().RefreshQuery(Currencies);
    // The Renumbering row is created once and reused by each renumbering.
    if (!Renumbering.active()) {
        Renumbering.open();
        Renumbering.appendRow({});
    }
    LoadExercice();
}

void TDirectoriesData::RefreshLists(bool withLines) {
    for (Query* q : {&dm().Ports, &dm().CX, &dm().TX, &dm().GC, &CX, &Ports, &Currencies}) dm().RefreshQuery(*q);
    // The shared lists are always refreshed. The lines and the search lists are reloaded only once
    // the window is Ready and asks for them.
    if (Ready && withLines) {
        OpenLines();
        reloadSearchLists();
    }
}

void TDirectoriesData::reloadSearchLists() {
    for (Query* q : {&BL, &Customs}) {
        q->close();
        q->setParam("EXERCICE", Value(Exercice));
        q->open();
    }
}

void TDirectoriesData::SetExercice(int year) {
    Exercice = year;
    // The BL and D10 lists are reloaded for the new year, and values picked from the previous
    // year's lists are cleared under the flag. The base then runs the single search.
    reloadSearchLists();
    {
        ScopedFlag busy(settingCriteria_);
        if (!Codes.editing()) Codes.edit();
        for (const char* c : {"BL", "D10", "BILL", "CUSTOMS"}) Codes.fieldByName(c).setValue(Value());
        Codes.post();
    }
    TDirectoryCriteria::SetExercice(year);
}

void TDirectoriesData::OrderBy(const std::string& indexName) {
    // The order cannot change while a directory is being edited.
    if (Parent.editing()) return;
    Parent.setIndexName(indexName);
}

void TDirectoriesData::NewDirectory() {
    Parent.insert();
    // The date comes from WorkingDate with today, the working year and the folder start; EXERCICE
    // is the working year.
    Parent.fieldByName("OPDATE").setValue(Value(WorkingDate(Date::today(), Exercice, dm().folderStart())));
    Parent.fieldByName("EXERCICE").setValue(Value(Exercice));
}

bool TDirectoriesData::continuous() {
    if (!dm().Entreprise.active()) dm().RefreshQuery(dm().Entreprise);
    // The company row is read on first use, and the mode is on only when CONTNUE is 1.
    return !dm().Entreprise.isEmpty() && dm().Entreprise["CONTNUE"].toInt() == 1;
}

int64_t TDirectoriesData::NextNumero(int exercice, const Value& port, int exportFlag) {
    // The database puts a directory without port in scope 0.
    const Value unik = continuous() ? Value(kAllPorts) : (port.isNull() ? Value(0) : port);
    MaxNUMERO.close();
    MaxNUMERO.setParam("EXERCICE", Value(exercice));
    MaxNUMERO.setParam("UNIK", unik);
    MaxNUMERO.setParam("EXPORT", Value(exportFlag));
    MaxNUMERO.open();
    const Value max = MaxNUMERO.isEmpty() ? Value() : MaxNUMERO.field(0).value();
    MaxNUMERO.close();
    return max.isNull() ? 1 : max.toInt() + 1;
}

void TDirectoriesData::PostParent(int64_t numero) {
    if (!Parent.editing()) return;
    // Only a new directory gets a number: a typed value of 1 or more is kept, otherwise the next
    // number of its scope is used. Continuous mode also sets UNIK.
    if (Parent.state() == DataSetState::Insert) {
        if (continuous()) Parent.fieldByName("UNIK").setValue(Value(kAllPorts));
        Parent.fieldByName("NUMERO")
            .setValue(Value(numero >= 1 ? numero
                                        : NextNumero(int(Parent["EXERCICE"].toInt()), Parent["PORT"],
                                                     int(Parent["EXPORT"].toInt()))));
    }
    Parent.post();
}

void TDirectoriesData::DeleteDirectory() {
    // An unsaved insert is just cancelled, without confirmation.
    if (Parent.state() == DataSetState::Insert) {
        Parent.cancel();
        return;
    }
    if (!Parent.active() || Parent.recNo() < 0) return;
    if (confirm("Êtes vous sûr de vouloir supprimer ce bon ?")) Parent.remove();
}

void TDirectoriesData::StartRenumbering() {
    if (!Renumbering.active()) {
        Renumbering.open();
        Renumbering.appendRow({});
    }
    Renumbering.edit();
    // The current directory's four key fields are copied into the single Renumbering row that the
    // dialog edits.
    for (const char* f : {"NUMERO", "EXERCICE", "EXPORT", "PORT"}) Renumbering.fieldByName(f).setValue(Parent[f]);
    Renumbering.post();
}

bool TDirectoriesData::RenumberingComplete() {
    if (Renumbering.editing()) Renumbering.post();
    // The values are complete with a port, and a NUMERO and EXERCICE above 0.
    return !Renumbering["PORT"].isNull() && Renumbering["NUMERO"].toInt() > 0 && Renumbering["EXERCICE"].toInt() > 0;
}

void TDirectoriesData::Renumber() {
    // Incomplete values, an insert, or no current row leave the directory untouched. On post, the
    // exercice check of beforePost runs when EXERCICE changed.
    if (!RenumberingComplete() || Parent.state() == DataSetState::Insert || Parent.recNo() < 0) return;
    Parent.edit();
    for (const char* f : {"NUMERO", "EXERCICE", "EXPORT", "PORT"}) Parent.fieldByName(f).setValue(Renumbering[f]);
    Parent.post();
}

void TDirectoriesData::OpenLines() {
    const bool current = Parent.active() && Parent.recNo() >= 0 && Parent.state() != DataSetState::Insert;
    Lines.close();
    // Without a saved directory both parameters are null, so neither branch's equality matches and
    // the list is empty.
    Lines.setParam("PARENT", current ? Parent["CODE"] : Value());
    Lines.setParam("CLIENT", current ? Parent["CLIENT"] : Value());
    // The charge labels of vouchers made since the shared list was read.
    dm().RefreshQuery(dm().Charges);
    Lines.open();
}

bool TDirectoriesData::canAttach() {
    // Attaching needs an unattached line and a saved directory that is not being edited, so the
    // voucher gets a real CODE.
    return Lines.active() && Lines.recNo() >= 0 && Lines["REPERTOIRE"].isNull() && Parent.active() &&
           Parent.recNo() >= 0 && Parent.state() == DataSetState::Browse;
}

bool TDirectoriesData::canDetach() { return Lines.active() && Lines.recNo() >= 0 && !Lines["REPERTOIRE"].isNull(); }

void TDirectoriesData::writePiece(const Value& directory) {
    // The BED row is read back by CODE; if it is gone, the lines are reloaded instead. Otherwise
    // REPERTOIRE is written to the database first and then mirrored on the Lines row.
    const Value voucher = Lines["CODE"];
    Piece.close();
    Piece.setParam("CODE", voucher);
    Piece.open();
    if (Piece.isEmpty()) {
        // Deleted meanwhile: the list shows what is left.
        Piece.close();
        OpenLines();
        return;
    }
    Piece.edit();
    Piece.fieldByName("REPERTOIRE").setValue(directory);
    Piece.post();
    Piece.close();
    Lines.edit();
    Lines.fieldByName("REPERTOIRE").setValue(directory);
    Lines.post();
}

void TDirectoriesData::AttachVoucher() {
    if (!canAttach()) return;
    // The voucher is attached to the current directory's CODE.
    writePiece(Parent["CODE"]);
}

void TDirectoriesData::DetachVoucher() {
    if (!canDetach()) return;
    if (!confirm("Êtes vous sûr de vouloir retirer cette ligne ?")) return;
    // Detaching writes null after the user confirms, which puts the voucher back among the
    // client's unattached ones.
    writePiece(Value());
}

}  // namespace nav
