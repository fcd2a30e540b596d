// The report run (the report data module TfrDM): finds a template, its query list and its
// SQL files, expands and opens the queries (creating the run's temporary views), lays the
// report out and hands it to the preview, the printer or the designer, then closes the
// queries, drops the views and removes the run's parameter record.  Widget-free: what is
// shown goes through the callbacks, messages through the data module's host.
//
// Files of a report folder F (names compared without regard to case):
//   NAME.fr3  the template      NAME.qr  its queries, one name a line ("?Q": shared query)
//   Q.sql     a query           V.View   CREATE VIEW V#? AS ... (a temporary view)
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "reports/engine.h"
#include "reports/sqlexpand.h"
#include "reports/template.h"

namespace nav {

class TDM;
class Tfszelva;

enum class ReportAction { Design, Preview, Print };

// What a run lays out and shows.
struct ReportRunData {
    report::Template tmpl;
    report::ReportData data;
    report::PreparedReport prepared;
    QString templateFile;
    Tfszelva* functions = nullptr;
    // Lays the template out again (after a change in the designer); throws like the engine.
    std::function<report::PreparedReport(const report::Template&)> relayout;
};

class TfrDM {
public:
    explicit TfrDM(TDM& dm);
    ~TfrDM();

    TDM& dm() { return dm_; }

    // The document of the calling window: its current record feeds the document expansion and
    // the document dataset `name` ("Facture", "RL", "BE", "Règlements", "REPERTOIRE").
    void SetReportDocument(DataSet* document, const QString& name);
    void ClearReportDocument() { SetReportDocument(nullptr, {}); }
    DataSet* document() const { return document_; }
    const QString& documentName() const { return documentName_; }

    // The parts of the current run.
    std::string ViewSuffix() const;
    void RegisterReportView(const std::string& name);
    bool DropReportViews();
    int64_t runCode() const { return runCode_; }

    // Runs a document report: template NAME of `folder` (absolute, the program's
    // "Reports/Facture" for instance) over the document set with SetReportDocument.
    // Answers false when the run could not show or print the report (the message was shown).
    bool RunDocument(const QString& folder, const QString& name, ReportAction action);
    // Runs a catalogue report with the parameter record's values `params` (column -> value).
    bool RunCatalogue(const QString& folder, const QString& name, ReportAction action, const CatalogueParams& params,
                      bool silentQueryErrors = false, const std::string& procedure = {});

    // ---- what is shown: set by the windows (tests set their own)
    std::function<void(ReportRunData&)> preview;
    std::function<void(ReportRunData&)> print;  // without preview nor printer dialog
    std::function<void(ReportRunData&)> design;
    // A refused query or view: the database's text, a carriage return, the expanded SQL.  The
    // default shows it in the host's information box.
    std::function<void(const std::string& message, const std::string& sql)> queryError;

    // Where the program's files are: the "Queries" and "Vues" folders of the catalogue.
    QString programDir() const;

private:
    bool run(const QString& folder, const QString& name, ReportAction action, bool catalogue,
             const CatalogueParams& params, bool silent, const std::string& procedure);
    bool createView(const std::string& name);
    std::string expand(SqlLines lines) const;
    void reportError(const std::string& error, const std::string& sql);
    void runProcedure(const std::string& procedure, const CatalogueParams& params);

    TDM& dm_;
    DataSet* document_ = nullptr;
    QString documentName_;
    // The current run.
    std::unique_ptr<ReportViews> views_;
    int64_t runCode_ = 0;
    QString folder_;
    bool catalogue_ = false;
    bool silent_ = false;
    CatalogueParams params_;
};

// The datasets every report sees: "Paramètres entreprise" and "Entreprise" (the company row
// with its field aliases), "Events" (the run's parameter record) and "Infos Règlements"
// (never bound).
void AddStandingDatasets(TDM& dm, report::ReportData& data, int64_t runCode);

// Reads a text file into lines; nullopt when it cannot be read.
std::optional<SqlLines> ReadReportFile(const QString& fileName);
// The file named `name` + `extension` in `folder`, case ignored; empty when there is none.
QString FindReportFile(const QString& folder, const QString& name, const QString& extension);
// The names of the files of `folder` with `extension`, without it, sorted.
QStringList ReportFiles(const QString& folder, const QString& extension);

}  // namespace nav
