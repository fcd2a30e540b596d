// The frame of the document print dialog: the templates and queries of a document kind's
// report folder, the query lists of templates, printing the document on screen (and marking
// it printed), printing the documents of a period, new templates and queries.
#pragma once

#include <QString>
#include <QStringList>

#include "core/dataset.h"
#include "data/frame.h"
#include "reports/run.h"

namespace nav {

class TDM;

class TFileReportData : public DataFrame {
public:
    TFileReportData(TDM& dm, DataSet* document, const QString& datasetName, const QString& folder);
    ~TFileReportData();

    TfrDM& fr() { return fr_; }
    DataSet* document() const { return document_; }
    const QString& folder() const { return folder_; }

    // The administrator and users holding right 114 create and change templates and queries.
    static bool canDesign();

    QStringList templates() const;  // sorted
    QStringList queries() const;
    // The queries the template's .qr lists (as written, case ignored when compared).
    QStringList checkedQueries(const QString& templateName) const;
    // Rewrites the .qr with the checked names in list order; write errors are ignored.
    void setCheckedQueries(const QString& templateName, const QStringList& checked) const;

    // Runs the template for the current document: preview when `preview`, otherwise straight
    // to the printer.  After printing, a PRINTED column that is not 1 becomes 1 (errors
    // ignored).  Answers whether the report was shown or printed.
    bool print(const QString& templateName, bool preview);
    // Prints the template for every document whose OPDATE lies in [start, end]; answers how
    // many were printed.
    int printList(const QString& templateName, Date start, Date end, bool preview);
    // Opens the designer on the template.
    bool design(const QString& templateName);

    // New template (a copy of `from` with its .qr) or new query file; throw with the French
    // message.  Answer the new name or path.
    QString newTemplate(const QString& from, const QString& typed);
    QString newQuery(const QString& typed);

private:
    void markPrinted();

    DataSet* document_;
    QString datasetName_, folder_;
    TfrDM fr_;
};

}  // namespace nav
