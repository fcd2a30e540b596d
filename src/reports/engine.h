// The banded report engine: lays the bands of a template out over the run's data into
// pages of positioned items (texts, lines, frames, pictures), then paints those pages on the
// screen, a printer or a PDF file.
//
// Expressions, written between brackets in texts ([Facture."NUMERO"]), are JavaScript run by
// Qt's script engine; a field is written Dataset."FIELD" ("Paramètres entreprise"."NIF" for
// a dataset whose name holds spaces).  A bracket holding just a field, a library function of
// a field (ToLetters(Facture."TTC")) or a total (SUM(Lignes."MHT")) is computed natively on
// the exact decimals: amounts never go through a binary fraction on their way to the page.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "core/value.h"
#include "reports/template.h"

class QPainter;
class QPrinter;

namespace nav {
class DataSet;
class Tfszelva;
}

namespace nav::report {

// One dataset as a report sees it: a copy of its rows.
struct ReportTable {
    QString name;                      // user name ("Facture", "Paramètres entreprise")
    std::vector<std::string> columns;  // upper-case field names
    std::vector<QString> aliases;      // the user name of each column (empty: none)
    std::vector<bool> hidden;
    std::vector<std::vector<Value>> rows;
    bool enabled = true;
    int columnIndex(const QString& name) const;  // alias or field name, case ignored; -1 none
};

// "FIELD=Alias" lines; a leading "-" hides the field.
using FieldAliases = std::vector<QString>;

// Copies a data set: every row, or only the current one.
ReportTable TableFromDataSet(DataSet& ds, const QString& name, bool currentOnly = false,
                             const FieldAliases& aliases = {});

struct ReportData {
    std::vector<ReportTable> tables;
    ReportTable* find(const QString& name);
    int indexOf(const QString& name) const;
};

// What is painted.
struct PageItem {
    enum Kind { Text, Line, Rect, Image } kind = Text;
    QRectF rect;  // millimetres
    QLineF line;
    QStringList lines;  // text lines, already broken
    QFont font;
    int align = 0, valign = 0;
    double lineHeight = 0;  // millimetres
    double padding = 0;
    QColor color, fill, frameColor;
    int frame = 0;
    double width = 0.2;  // line or frame width, millimetres
    QImage image;
    bool pageNumbers = false;  // holds the page-count mark, replaced when all pages are known
};

struct PreparedPage {
    std::vector<PageItem> items;
};

struct PreparedReport {
    QString name;
    QSizeF pageSize{210, 297};  // millimetres
    std::vector<PreparedPage> pages;
    QStringList warnings;  // French, one per problem met (a picture that is not one, ...)
    // Texts of a page, in drawing order (for find and tests).
    QStringList pageTexts(int page) const;
};

// A script error while laying out: French, naming the template file, the line and the object.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReportEngine {
public:
    ReportEngine(const Template& t, ReportData& data, Tfszelva* functions = nullptr);
    ~ReportEngine();
    // Lays the report out.  Throws ScriptError for an expression or a script that fails.
    PreparedReport prepare();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Painting: `scale` device units per millimetre.
void PaintPage(QPainter& p, const PreparedReport& r, int page, double scale);
QImage RenderPage(const PreparedReport& r, int page, double dpi);
// Writes every page to a PDF file; false with a French message when the file cannot be written.
bool WritePdf(const PreparedReport& r, const QString& fileName, QString* error = nullptr);
// Prints the pages (`from`, `to` 1-based, 0 for all) on a printer already set up.
void PrintPages(const PreparedReport& r, QPrinter& printer, int from = 0, int to = 0);

// Display text of a value by an object's format ("money", "number:N", "integer", "qty",
// "date", "datetime", "text" or "" for the value's own kind).
QString FormatReportValue(const Value& v, const QString& format);

}  // namespace nav::report
