/*
 * Backs the document print dialog with one report folder and one document data set: it lists the
 * folder's .fr3 templates and .sql queries, reads and rewrites a template's query list, and runs a
 * template through the owned TfrDM for preview, print or design. Every run binds the document and
 * its dataset name to TfrDM again first, and a run that succeeds marks the document printed.
 */
#include "reports/filereport_data.h"

#include <QDir>

#include "data/dm.h"
#include "reports/catalogue.h"

namespace nav {

// The folder is made absolute once, so every later lookup and run uses the same path whatever the
// working directory becomes.
TFileReportData::TFileReportData(TDM& dm, DataSet* document, const QString& datasetName, const QString& folder)
    : DataFrame(dm), document_(document), datasetName_(datasetName), folder_(QDir(folder).absolutePath()), fr_(dm) {
    fr_.SetReportDocument(document_, datasetName_);
}

TFileReportData::~TFileReportData() { fr_.ClearReportDocument(); }

bool TFileReportData::canDesign() {
    const SessionState& s = session();
    // User code 1 passes without any right check.
    return s.currentUser == 1 || s.hasRight(114);
}

QStringList TFileReportData::templates() const { return ReportFiles(folder_, ".fr3"); }

QStringList TFileReportData::queries() const { return ReportFiles(folder_, ".sql"); }

QStringList TFileReportData::checkedQueries(const QString& templateName) const {
    QStringList out;
    for (const std::string& q : TemplateQueries(folder_.toStdString(), templateName.toStdString()))
        out << QString::fromStdString(q);
    return out;
}

void TFileReportData::setCheckedQueries(const QString& templateName, const QStringList& checked) const {
    std::vector<std::string> names;
    for (const QString& q : checked) names.push_back(q.toStdString());
    WriteTemplateQueries(folder_.toStdString(), templateName.toStdString(), names);
}

void TFileReportData::markPrinted() {
    if (!document_ || !document_->active() || document_->isEmpty()) return;
    Field* f = document_->findField("PRINTED");
    // A missing PRINTED column, or one already at 1, leaves the row untouched and avoids a
    // needless edit and post.
    if (!f || f->asInt() == 1) return;
    try {
        document_->edit();
        f->setValue(Value(1));
        document_->post();
    } catch (const std::exception&) {
        // A failed edit or post is cancelled so the data set does not stay in edit state; a
        // failing cancel is swallowed too, and the print still counts as done.
        try {
            document_->cancel();
        } catch (...) {
        }
    }
}

bool TFileReportData::print(const QString& templateName, bool preview) {
    fr_.SetReportDocument(document_, datasetName_);
    const bool done = fr_.RunDocument(folder_, templateName, preview ? ReportAction::Preview : ReportAction::Print);
    if (done) markPrinted();
    return done;
}

int TFileReportData::printList(const QString& templateName, Date start, Date end, bool preview) {
    if (!document_ || !document_->active()) return 0;
    Field* date = document_->findField("OPDATE");
    if (!date) return 0;
    int printed = 0;
    // Each matching row becomes the current row before print, which reports on the current row;
    // rows with a null date are skipped, both bounds are inclusive, and the cursor ends past the
    // last row.
    for (document_->first(); !document_->eof(); document_->next()) {
        const auto d = date->value().toDate();
        if (!d || *d < start || end < *d) continue;
        if (print(templateName, preview)) ++printed;
    }
    return printed;
}

bool TFileReportData::design(const QString& templateName) {
    fr_.SetReportDocument(document_, datasetName_);
    return fr_.RunDocument(folder_, templateName, ReportAction::Design);
}

QString TFileReportData::newTemplate(const QString& from, const QString& typed) {
    return QString::fromStdString(CreateTemplateCopy(folder_.toStdString(), from.toStdString(), typed.toStdString()));
}

QString TFileReportData::newQuery(const QString& typed) {
    return QString::fromStdString(CreateQueryFile(folder_.toStdString(), typed.toStdString(), false));
}

}  // namespace nav
