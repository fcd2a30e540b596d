/*
 * Runs a report: it reads the report's query list, expands and opens each query, loads the
 * template, and hands the prepared run to the preview, print or design callback. Each run first
 * appends an Events record keyed by a new run code, whose columns receive the matching parameters.
 * Views named in the SQL are created on demand under a suffix derived from that code. The run's
 * folder, mode, parameters and views live in TfrDM members set at the start of run and read by
 * expand, createView and reportError, so those helpers work only during a run. At the end the
 * queries are closed and the views dropped; only when the drop succeeds is the Events record
 * deleted.
 */
#include "reports/run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/helpers.h"
#include "data/dm.h"
#include "reports/functions.h"
#include "sqltools/criteria.h"

namespace nav {

using namespace report;

namespace {

// Aliases shared by both company tables; AddStandingDatasets adds TAP to each copy, with a leading
// "-" in one and without it in the other.
const FieldAliases kCompanyAliases = {
    "PLACE=Place", "LABEL=Label", "EXTENSION=Extension", "RSENTREPRISE=Raison sociale formatée",
    "Raison_sociale=Raison sociale", "Abrv_Raison_sociale=Abrv Raison sociale", "Adresse=Adresse", "Tel=Tel",
    "Fax=Fax", "RC=RC", "IA=IA", "IFisc=IF", "Dirigeant=Dirigeant", "Logo=Logo",
    "LieuFactLiv=Lieu de livraison et de facturation", "Banque=Compte bancaire", "Exercice=Exercice",
    "Autorisation=Autorisation", "NIF=NIF", "Ref=Ref", "WEB=Site web", "EMAIL=e-mail",
    "AUTRESINFOS=Autres informations", "CREANCE=CREANCE", "CAPITAL=CAPITAL", "-Neg=Neg", "-TYPEGEST=TYPEGEST",
    "-ncLIENT=ncLIENT", "-NPV=NPV", "-Reg=Reg"};

bool validIdentifier(const std::string& s) {
    // Accepts 1 to 63 ASCII letters, digits, "_" or "$", since the name is pasted into the SQL
    // text. For example, "P_X$1" passes, while "P X" and an empty name fail.
    if (s.empty() || s.size() > 63) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
            return false;
    return true;
}

}  // namespace

std::optional<SqlLines> ReadReportFile(const QString& fileName) {
    // Any read exception becomes nullopt, so callers treat a missing file and an unreadable file
    // alike.
    try {
        return ReadTextLines(fileName.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString FindReportFile(const QString& folder, const QString& name, const QString& extension) {
    const QDir dir(folder);
    // Matches name plus extension without regard to case, e.g. "facture" with ".fr3" finds
    // "Facture.FR3"; no match gives an empty string.
    const QString wanted = (name + extension).toLower();
    for (const QString& f : dir.entryList(QDir::Files))
        if (f.toLower() == wanted) return dir.filePath(f);
    return {};
}

QStringList ReportFiles(const QString& folder, const QString& extension) {
    QStringList out;
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        if (f.endsWith(extension, Qt::CaseInsensitive)) out << f.left(f.size() - extension.size());
    out.sort(Qt::CaseInsensitive);
    return out;
}

void AddStandingDatasets(TDM& dm, ReportData& data, int64_t runCode) {
    // Entreprise is opened first when needed, so both company tables get its data.
    if (!dm.Entreprise.active()) dm.RefreshQuery(dm.Entreprise);
    FieldAliases hidden = kCompanyAliases, visible = kCompanyAliases;
    hidden.push_back("-TAP=TAP");
    visible.push_back("TAP=TAP");
    data.tables.push_back(TableFromDataSet(dm.Entreprise, "Paramètres entreprise", true, hidden));
    data.tables.push_back(TableFromDataSet(dm.Entreprise, "Entreprise", true, visible));
    // Events joins as data only when this run's record is found. Otherwise an empty, disabled
    // Events table is added, as is the "Infos Règlements" table in every case, so templates find
    // these names.
    if (dm.Events.active() && dm.Events.locate("CODE", Value(runCode))) {
        data.tables.push_back(TableFromDataSet(dm.Events, "Events", true));
    } else {
        ReportTable t;
        t.name = "Events";
        t.enabled = false;
        data.tables.push_back(t);
    }
    ReportTable infos;
    infos.name = "Infos Règlements";
    infos.enabled = false;
    data.tables.push_back(infos);
}

TfrDM::TfrDM(TDM& dm) : dm_(dm) {}
TfrDM::~TfrDM() = default;

QString TfrDM::programDir() const { return QString::fromStdString(session().programDir); }

void TfrDM::SetReportDocument(DataSet* document, const QString& name) {
    document_ = document;
    documentName_ = name;
}

std::string TfrDM::ViewSuffix() const { return nav::ViewSuffix(runCode_); }

void TfrDM::RegisterReportView(const std::string& name) {
    if (views_) views_->Register(name);
}

bool TfrDM::DropReportViews() {
    // With no views object there is nothing to drop, which counts as success.
    if (!views_) return true;
    // The connection's reading transaction has used the views: a fresh one lets them go.
    try {
        if (dm_.CCE().isOpen()) dm_.CCE().readTransaction().commit();
    } catch (...) {
    }
    // Each drop statement reconnects before it executes; the function returns what Drop reports.
    return views_->Drop([this](const std::string& sql) {
        dm_.connect();
        dm_.CCE().execute(sql);
    });
}

std::string TfrDM::expand(SqlLines lines) const {
    // Catalogue runs expand with the run's parameters, document runs with the document's fields,
    // or with none when no document is set. views_ must exist, so this is called only during a
    // run.
    if (catalogue_) ExpandCatalogueSql(lines, *views_, params_);
    else ExpandDocumentSql(lines, *views_, document_ ? DocumentFields(*document_) : std::vector<DocumentField>{});
    return JoinLines(lines);
}

void TfrDM::reportError(const std::string& error, const std::string& sql) {
    // Silent runs drop the error. Otherwise the queryError hook, when set, gets the message and
    // the SQL; without it, an info box shows the error and the SQL joined by "\r".
    if (silent_) return;
    const std::string message = error + "\r" + sql;
    if (queryError) queryError(message, sql);
    else dm_.host().infoBox(message);
}

bool TfrDM::createView(const std::string& name) {
    // The catalogue looks in the program's "Vues" folder first, then in the report's folder.
    QString file;
    if (catalogue_) file = FindReportFile(programDir() + "Vues", QString::fromStdString(name), ".View");
    if (file.isEmpty()) file = FindReportFile(folder_, QString::fromStdString(name), ".View");
    if (file.isEmpty()) {
        reportError("La vue " + name + " est introuvable : le fichier \"" + name + ".View\" n'existe pas dans \"" +
                        folder_.toStdString() + "\".",
                    name + "?");
        return false;
    }
    auto lines = ReadReportFile(file);
    if (!lines) {
        reportError("Le fichier \"" + QFileInfo(file).fileName().toStdString() + "\" ne peut pas être lu.", name);
        return false;
    }
    SqlLines text = *lines;
    // name#? in the view text becomes the name plus the run suffix, so each run creates its own
    // copy of the view.
    ReplaceText(text, name + "#?", name + ViewSuffix());
    std::string sql = expand(text);
    SqlLines expanded;
    // The expanded text is split back into lines so that views referred to inside this view are
    // collected; a second expansion then rewrites those references.
    for (const QString& l : QString::fromStdString(sql).split('\n')) expanded.push_back(l.toStdString());
    views_->CollectViewReferences(expanded);
    sql = expand(expanded);
    try {
        dm_.connect();
        dm_.CCE().execute(sql);
        return true;
    } catch (const std::exception& e) {
        reportError(e.what(), sql);
        return false;
    }
}

void TfrDM::runProcedure(const std::string& procedure, const CatalogueParams& params) {
    // The name is trimmed and upper-cased before the check, e.g. " p_stock " becomes "P_STOCK".
    const std::string name = UpperText(Trim(procedure));
    if (!validIdentifier(name)) {
        dm_.host().infoBox("Le nom de procédure \"" + procedure + "\" n'est pas valable.");
        return;
    }
    try {
        dm_.connect();
        // Reads the rows of type 0 in RDB$PROCEDURE_PARAMETERS for the procedure, in parameter
        // order, with their names trimmed.
        auto rows = dm_.CCE().queryRows(
            "SELECT TRIM(RDB$PARAMETER_NAME) FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME=? AND "
            "RDB$PARAMETER_TYPE=0 ORDER BY RDB$PARAMETER_NUMBER",
            {Value(name)});
        std::string marks;
        std::vector<Value> values;
        for (const auto& r : rows) {
            const std::string p = r[0].toText();
            // DEBUT and FIN take the DATEDEBUT and DATEFIN parameters, and REF takes the run code.
            std::string column = p == "DEBUT" ? "DATEDEBUT" : p == "FIN" ? "DATEFIN" : p;
            Value v;
            if (p == "REF") v = Value(runCode_);
            else if (auto it = params.find(column); it != params.end()) v = it->second;
            static const std::set<std::string> known{"FAMILLETIERS", "REGION", "ACTIVITY", "PRESTATION", "AVOIR",
                                                     "COMPTANT",     "ATERME", "CAISSE",   "FAMILLE",    "TARIF",
                                                     "FOURNISSEUR",  "CLIENT", "PRODUIT",  "CHARGE",     "DATEDEBUT",
                                                     "DATEFIN",      "PORT"};
            // A parameter outside the known list is passed as an empty Value, even when params
            // holds it.
            if (p != "REF" && !known.count(column)) v = Value();
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(v);
        }
        // With no parameters the statement has no parentheses, e.g. "EXECUTE PROCEDURE P"; two
        // parameters give "(?, ?)".
        const std::string sql = "EXECUTE PROCEDURE " + name + (marks.empty() ? "" : "(" + marks + ")");
        try {
            dm_.CCE().execute(sql, values);
        } catch (const std::exception&) {
            // A selectable procedure runs as a query.
            dm_.CCE().queryRows("SELECT * FROM " + name + (marks.empty() ? "" : "(" + marks + ")"), values);
        }
    } catch (const std::exception& e) {
        reportError(e.what(), "EXECUTE PROCEDURE " + name);
    }
}

bool TfrDM::RunDocument(const QString& folder, const QString& name, ReportAction action) {
    return run(folder, name, action, false, {}, false, {});
}

bool TfrDM::RunCatalogue(const QString& folder, const QString& name, ReportAction action, const CatalogueParams& params,
                         bool silentQueryErrors, const std::string& procedure) {
    return run(folder, name, action, true, params, silentQueryErrors, procedure);
}

bool TfrDM::run(const QString& folder, const QString& name, ReportAction action, bool catalogue,
                const CatalogueParams& params, bool silent, const std::string& procedure) {
    if (name.trimmed().isEmpty()) {
        dm_.host().messageBox("Aucun état n'a été detecté.", MsgType::Error, mbOK);
        return false;
    }
    // folder_ ends with "/" so file names can be appended to it, as the template path does.
    folder_ = QDir(folder).absolutePath() + "/";
    catalogue_ = catalogue;
    silent_ = silent;
    params_ = params;
    // printingCustomReport is true only during catalogue runs; the old value is restored before
    // run returns.
    const bool savedPortFlag = dm_.printingCustomReport;
    dm_.printingCustomReport = catalogue;
    // 3. The parameter record of the run.
    dm_.connect();
    // The fresh code keys the Events record, the view suffix and the REF parameter.
    runCode_ = dm_.NextId(1000);
    views_ = std::make_unique<ReportViews>(runCode_);
    views_->create = [this](const std::string& v) { return createView(v); };
    if (!dm_.Events.active()) dm_.Events.open();
    dm_.Events.append();
    dm_.Events.fieldByName("CODE").setValue(Value(runCode_));
    // Only parameters naming an existing Events column are written, and never CODE, which keeps
    // the run code.
    for (const auto& [column, value] : params)
        if (Field* f = dm_.Events.findField(column); f && column != "CODE") f->setValue(value);
    dm_.Events.post();
    // CODE is added after the record is posted, so the procedure and the SQL expansion see the run
    // code.
    params_["CODE"] = Value(runCode_);
    if (catalogue && !procedure.empty()) runProcedure(procedure, params_);

    // The queries are owned outside the try, so they are closed at the end even when a step
    // throws.
    std::vector<std::unique_ptr<Query>> queries;
    ReportRunData rd;
    bool shown = false;
    Tfszelva functions(&dm_);
    DataSet* doc = document_;
    // The functions read the document through a copy of the pointer taken at this point.
    functions.activeDataSet = [doc] { return doc; };
    try {
        // 5. The queries.
        auto qr = ReadReportFile(FindReportFile(folder_, name, ".qr"));
        std::vector<std::pair<QString, Query*>> opened;
        // A missing or unreadable .qr file gives no queries rather than an error.
        for (const std::string& rawLine : qr.value_or(SqlLines{})) {
            QString qname = QString::fromStdString(Trim(rawLine));
            if (qname.isEmpty()) continue;
            QString file;
            // In catalogue runs, a "?" prefix takes the query from the program's Queries folder
            // instead of the report folder.
            if (catalogue && qname.startsWith('?')) {
                qname.remove(0, 1);
                file = FindReportFile(programDir() + "Queries", qname, ".sql");
            } else {
                file = FindReportFile(folder_, qname, ".sql");
            }
            auto lines = file.isEmpty() ? std::nullopt : ReadReportFile(file);
            if (!lines) {
                reportError("Le fichier de requête \"" + qname.toStdString() + ".sql\" est introuvable ou illisible.",
                            qname.toStdString());
                // A missing query file is reported and skipped, and the run goes on.
                continue;
            }
            QString datasetName = qname;
            if (catalogue) {
                // A last line "ALIAS name" names the dataset.
                while (!lines->empty() && Trim(lines->back()).empty()) lines->pop_back();
                if (!lines->empty()) {
                    const std::string last = Trim(lines->back());
                    if (UpperText(last).rfind("ALIAS", 0) == 0) {
                        datasetName = QString::fromStdString(Trim(last.substr(5)));
                        lines->pop_back();
                    }
                }
                // Catalogue dataset names are capitalised, e.g. "VENTES" becomes "Ventes".
                datasetName = datasetName.left(1).toUpper() + datasetName.mid(1).toLower();
            }
            views_->CollectViewReferences(*lines);
            const std::string sql = expand(*lines);
            auto q = std::make_unique<Query>(&dm_.CCE(), sql);
            q->name = datasetName.toStdString();
            q->readOnly = true;
            try {
                q->open();
            } catch (const std::exception& e) {
                reportError(e.what(), sql);
            }
            opened.push_back({datasetName, q.get()});
            queries.push_back(std::move(q));
        }
        // 6. The template and the datasets.
        const QString tfile = FindReportFile(folder_, name, ".fr3");
        // Without a matching .fr3 file, the expected path is still built from folder_ and name and
        // passed to LoadTemplate.
        rd.templateFile = tfile.isEmpty() ? folder_ + name + ".fr3" : tfile;
        rd.tmpl = LoadTemplate(rd.templateFile);
        // Table order: company and standing tables, then the document under its name, then each
        // opened query.
        AddStandingDatasets(dm_, rd.data, runCode_);
        if (document_ && !documentName_.isEmpty())
            rd.data.tables.push_back(TableFromDataSet(*document_, documentName_, true));
        for (auto& [n, q] : opened) rd.data.tables.push_back(TableFromDataSet(*q, n));
        rd.functions = &functions;
        // relayout captures rd by reference, so it works only while this call is running; the
        // preview's designer uses it to lay the pages out again.
        rd.relayout = [&rd](const Template& t) {
            ReportEngine engine(t, rd.data, rd.functions);
            return engine.prepare();
        };
        // 7.
        if (action == ReportAction::Design) {
            if (design) design(rd);
            shown = true;
        } else {
            rd.prepared = rd.relayout(rd.tmpl);
            if (!rd.prepared.warnings.isEmpty()) dm_.host().infoBox(rd.prepared.warnings.join("\r").toStdString());
            if (action == ReportAction::Preview && preview) preview(rd);
            if (action == ReportAction::Print && print) print(rd);
            // shown is true even when no callback was set for the action.
            shown = true;
        }
    } catch (const std::exception& e) {
        dm_.host().messageBox(e.what(), MsgType::Error, mbOK);
    }
    // 8. - 10.
    for (auto& q : queries) {
        try {
            // Close errors are ignored so every query gets closed.
            q->close();
        } catch (...) {
        }
    }
    queries.clear();
    const bool dropped = DropReportViews();
    // The Events record is kept when the views could not be dropped.
    if (dropped && dm_.Events.active() && dm_.Events.locate("CODE", Value(runCode_))) dm_.Events.remove();
    views_.reset();
    dm_.printingCustomReport = savedPortFlag;
    return shown;
}

}  // namespace nav
