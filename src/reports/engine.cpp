/*
 * Lays a report template out over in-memory tables and paints the result. Tables are copied from
 * datasets into ReportTable. ReportEngine::Impl then walks the template's bands and nested data
 * blocks and evaluates the bracketed expressions of texts and conditions: fields, page counters,
 * aggregates, library functions, or JavaScript through a QJSEngine bridge. Text is measured at a
 * fixed 600 dpi and bands are cut into pages measured in millimetres. prepare answers a
 * PreparedReport of positioned items per page, with total page counts filled in at the end.
 * PaintPage draws a page at any scale for RenderPage, WritePdf and PrintPages.
 */
#include "reports/engine.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>
#include <unordered_map>

#include "core/dataset.h"
#include "core/format.h"
#include "reports/functions.h"
#include "reports/sqlexpand.h"

namespace nav::report {

// ---------------------------------------------------------------- data

int ReportTable::columnIndex(const QString& name) const {
    // Aliases are tried first, case-insensitively, then the upper-cased column names. An alias can
    // therefore hide a column whose real name is the same text. Answers -1 when neither matches.
    for (size_t i = 0; i < aliases.size(); ++i)
        if (!aliases[i].isEmpty() && aliases[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    const std::string u = UpperText(name.toStdString());
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == u) return int(i);
    return -1;
}

ReportTable TableFromDataSet(DataSet& ds, const QString& name, bool currentOnly, const FieldAliases& aliases) {
    ReportTable t;
    t.name = name;
    // An inactive dataset gives a disabled table without columns or rows. Expressions that name
    // its fields then read null without a warning.
    if (!ds.active()) {
        t.enabled = false;
        return t;
    }
    for (int i = 0; i < ds.fieldCount(); ++i) {
        t.columns.push_back(UpperText(ds.field(i).name));
        t.aliases.emplace_back();
        t.hidden.push_back(false);
    }
    // Each alias line is "FIELD=Alias". A leading "-" also hides the column from the designer's
    // dataset list. For example, "-CODE=Code client" sets the alias "Code client" and hides CODE.
    // Everything after the first "=" is the alias; a field that matches no column is ignored.
    for (const QString& a : aliases) {
        QString line = a;
        const bool hide = line.startsWith('-');
        if (hide) line.remove(0, 1);
        const QString field = line.section('=', 0, 0).trimmed(), alias = line.section('=', 1).trimmed();
        const std::string u = UpperText(field.toStdString());
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i] == u) {
                t.aliases[i] = alias;
                t.hidden[i] = hide;
            }
    }
    const int n = ds.fieldCount();
    auto copyRow = [&](int r) {
        std::vector<Value> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) row[size_t(c)] = ds.valueAt(r, c);
        t.rows.push_back(std::move(row));
    };
    // currentOnly copies just the dataset's current record, and nothing when the dataset is empty
    // or has no current record.
    if (currentOnly) {
        if (!ds.isEmpty() && ds.recNo() >= 0) copyRow(ds.recNo());
    } else {
        t.rows.reserve(size_t(ds.recordCount()));
        for (int r = 0; r < ds.recordCount(); ++r) copyRow(r);
    }
    return t;
}

ReportTable* ReportData::find(const QString& name) {
    const int i = indexOf(name);
    return i < 0 ? nullptr : &tables[size_t(i)];
}

// Names compare case-insensitively and the first match wins.
int ReportData::indexOf(const QString& name) const {
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// One string per text item on the page, its wrapped lines joined with spaces; an out-of-range page
// gives an empty list.
QStringList PreparedReport::pageTexts(int page) const {
    QStringList out;
    if (page < 0 || page >= int(pages.size())) return out;
    for (const PageItem& it : pages[size_t(page)].items)
        if (it.kind == PageItem::Text) out << it.lines.join(' ');
    return out;
}

// ---------------------------------------------------------------- formats

QString FormatReportValue(const Value& v, const QString& format) {
    // The format is "kind" or "kind:n". For example, "money:3" prints three decimals, and plain
    // "money" or "number" prints two. A null value prints as nothing whatever the format. Any
    // other or empty kind falls through to the value's own type further down.
    if (v.isNull()) return {};
    const QString kind = format.section(':', 0, 0);
    bool hasN = false;
    const int n = format.section(':', 1, 1).toInt(&hasN);
    // Numbers, and text that Decimal::parse accepts, become decimals. Infinite or NaN doubles and
    // other types give nullopt, and the caller then prints the value's plain text.
    auto decimal = [&]() -> std::optional<Decimal> {
        if (v.isDecimal()) return std::get<Decimal>(v);
        if (v.isInt()) return Decimal::fromInt(v.toInt());
        if (v.isDouble() && std::isfinite(v.toDouble())) return Decimal::fromDouble(v.toDouble());
        if (v.isText()) return Decimal::parse(v.text());
        return std::nullopt;
    };
    if (kind == "text") return QString::fromStdString(v.toText());
    if (kind == "date" || kind == "datetime") {
        // A timestamp keeps its time only under "datetime". Anything convertible to a date prints
        // as a date; anything else prints as its text.
        if (kind == "datetime" && v.isTimestamp()) return QString::fromStdString(FormatTimestamp(std::get<Timestamp>(v)));
        if (auto d = v.toDate()) return QString::fromStdString(FormatDate(*d));
        return QString::fromStdString(v.toText());
    }
    if (kind == "money" || kind == "number") {
        if (auto d = decimal()) {
            return QString::fromStdString(FormatDecimal(*d, hasN ? n : 2));
        }
        return QString::fromStdString(v.toText());
    }
    if (kind == "integer") {
        // Rescaled to zero decimals before the integer is formatted.
        if (auto d = decimal()) return QString::fromStdString(FormatInteger(d->rescaled(0).units));
        return QString::fromStdString(v.toText());
    }
    if (kind == "qty") {
        if (auto d = decimal()) {
            // The normalized decimal's scale is used as the number of places.
            const Decimal x = d->normalized();
            return QString::fromStdString(FormatDecimal(x, x.scale));
        }
        return QString::fromStdString(v.toText());
    }
    // The value's own kind.
    if (v.isDecimal()) return QString::fromStdString(FormatDecimal(std::get<Decimal>(v), 2));
    if (v.isDouble()) {
        const double x = v.toDouble();
        // Whole doubles below 1e15 print without decimals, so 3.0 gives "3" while 3.25 goes
        // through FormatDouble with two places.
        if (x == std::trunc(x) && std::fabs(x) < 1e15) return QString::number(qint64(x));
        return QString::fromStdString(FormatDouble(x, 2));
    }
    if (v.isDate() || v.isTimestamp()) {
        if (auto d = v.toDate()) return QString::fromStdString(FormatDate(*d));
    }
    if (std::holds_alternative<bool>(v)) return v.toBool() ? "Oui" : "Non";
    return QString::fromStdString(v.toText());
}

namespace {

// Only numeric values count as zero, so the text "0" is not hidden by hideZero.
bool isZero(const Value& v) {
    if (v.isDecimal()) return std::get<Decimal>(v).units == 0;
    if (v.isInt()) return v.toInt() == 0;
    if (v.isDouble()) return v.toDouble() == 0;
    return false;
}

// Written into texts instead of the total page count while pages are laid out. Once every page
// exists, prepare replaces it in items flagged pageNumbers.
const QString kTotalPagesMark = QStringLiteral("\x01TP\x01");

QFont makeFont(const FontSpec& f) {
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Measures at a fixed resolution so that the layout does not depend on the output device.
constexpr double kLayoutDpi = 600;
// Millimetres per layout pixel. For example, a font 100 px high at 600 dpi measures 100 × 25.4 /
// 600 ≈ 4.23 mm.
constexpr double kPxToMm = 25.4 / kLayoutDpi;

// A 4×4 image carrying 600 dpi, built once and used only as the paint device of the cached font
// metrics.
QPaintDevice& layoutDevice() {
    static QImage img = [] {
        QImage i(4, 4, QImage::Format_RGB32);
        i.setDotsPerMeterX(int(std::lround(kLayoutDpi / 0.0254)));
        i.setDotsPerMeterY(int(std::lround(kLayoutDpi / 0.0254)));
        return i;
    }();
    return img;
}

// Literal holds text. Field and FuncField hold table and column indexes, -1 when unresolved.
// Aggregate holds its argument in inner, absent for COUNT(). Js holds translated source that is
// compiled on first evaluation and kept in compiled.
struct Expr {
    enum Kind { Literal, Field, FuncField, Aggregate, Page, TotalPages, Line, Today, Js } kind = Literal;
    QString text;  // literal text, or the JavaScript source
    int table = -1, column = -1;
    QString function;  // FuncField: library function; Aggregate: SUM, COUNT, MIN, MAX, AVG
    std::shared_ptr<Expr> inner;
    QJSValue compiled;
    bool compiledOk = false;
};

// A text split into literal runs and bracketed expressions; hasTotalPages marks texts that need
// the total page count filled in later.
struct CompiledText {
    std::vector<Expr> parts;
    bool hasTotalPages = false;
};

}  // namespace

// ---------------------------------------------------------------- the engine

struct ReportEngine::Impl {
    // The template and data are held by reference and must outlive the engine. functions may be
    // null, in which case each call builds its own temporary library object.
    const Template& t;
    ReportData& data;
    Tfszelva* functions;
    PreparedReport out;

    // Current row of each table (-1: none).
    std::vector<int> cur;
    // Rows in scope for totals, per table, and every row printed so far.
    std::vector<std::vector<int>> scope, printed;
    int lineNo = 0;  // row number within the data block being printed

    // Pages.
    double y = 0;
    double bottom = 0;
    bool pageOpen = false;
    // Only printBand sets this. A page holding just its page header and repeated headers still
    // takes an oversized band instead of breaking again.
    bool bandOnPage = false;
    // For each page, the index of the first page of its numbering group. groupStart is the group
    // now open and changes only when a block resets page numbers.
    std::vector<int> pageGroup;
    int groupStart = 0;
    // Repeating headers of the blocks being printed; openPage places them again under the page
    // header of every new page.
    std::vector<const Band*> repeatHeaders;

    // Scripts.
    std::unique_ptr<QJSEngine> js;
    QObject* bridge = nullptr;
    // Keyed by the object's address, so the template must not move or change while this engine
    // lives.
    std::map<const void*, CompiledText> textCache;
    std::map<QString, std::shared_ptr<Expr>> exprCache;
    // Keyed by file name, or by a hash of the image bytes for field images. Null images are cached
    // too, so a missing picture warns only once.
    std::map<QString, QImage> fileImages;
    std::unordered_map<std::string, std::pair<QFont, std::shared_ptr<QFontMetricsF>>> fonts;
    QStringList warned;

    // Each enabled non-empty table starts on its first row, so fields used outside any data block,
    // such as in the title or page header, read that row.
    Impl(const Template& tt, ReportData& dd, Tfszelva* f) : t(tt), data(dd), functions(f) {
        cur.assign(data.tables.size(), -1);
        scope.resize(data.tables.size());
        printed.resize(data.tables.size());
        for (size_t i = 0; i < data.tables.size(); ++i)
            if (data.tables[i].enabled && !data.tables[i].rows.empty()) cur[i] = 0;
    }

    QString fileName() const { return QFileInfo(t.fileName).fileName(); }

    // Each distinct message is kept once, in first-seen order.
    void warn(const QString& w) {
        if (!warned.contains(w)) {
            warned << w;
            out.warnings << w;
        }
    }

    // Throws, ending the whole prepare call. The message names the template file, the source line
    // and the object being evaluated.
    [[noreturn]] void scriptFail(int line, const QString& what, const QString& why) {
        throw ScriptError(QString("Erreur de script dans le modèle \"%1\", ligne %2 (%3) : %4")
                              .arg(fileName())
                              .arg(line)
                              .arg(what, why)
                              .toStdString());
    }

    // Metrics are built once per family, size and style combination on the 600 dpi layout device.
    // The returned reference stays valid because unordered_map does not move its elements when it
    // grows.
    const std::pair<QFont, std::shared_ptr<QFontMetricsF>>& font(const FontSpec& f) {
        const std::string key = f.family.toStdString() + "|" + std::to_string(f.size) + (f.bold ? "b" : "") +
                                (f.italic ? "i" : "") + (f.underline ? "u" : "");
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            QFont q = makeFont(f);
            it = fonts.emplace(key, std::make_pair(q, std::make_shared<QFontMetricsF>(q, &layoutDevice()))).first;
        }
        return it->second;
    }

    // ---------------------------------------------------------- expressions

    void ensureJs();
    Value jsToValue(const QJSValue& v);
    QJSValue valueToJs(const Value& v);

    // Dataset."FIELD" (the dataset name in quotes when it holds spaces).
    static const QRegularExpression& fieldRef() {
        static const QRegularExpression re(
            QStringLiteral("(?:\"([^\"]+)\"|([A-Za-z_\\x{00C0}-\\x{017F}][A-Za-z0-9_\\x{00C0}-\\x{017F}]*))\\.\"([^\"]+)\""));
        return re;
    }

    // Warns when the table is unknown, or when the field is unknown in an enabled table; disabled
    // tables have no columns and give no warning. Answers true only when both indexes were found.
    bool resolve(const QString& table, const QString& column, int& ti, int& ci) {
        ti = data.indexOf(table);
        ci = ti < 0 ? -1 : data.tables[size_t(ti)].columnIndex(column);
        if (ti < 0) warn(QString("Le modèle \"%1\" utilise le jeu de données \"%2\", qui n'existe pas.").arg(fileName(), table));
        else if (ci < 0 && data.tables[size_t(ti)].enabled)
            warn(QString("Le modèle \"%1\" utilise le champ \"%2\" du jeu de données \"%3\", qui n'existe pas.")
                     .arg(fileName(), column, table));
        return ti >= 0 && ci >= 0;
    }

    // Forms are tried in a fixed order: page counters, DATE, a lone field, a one-argument library
    // function of a lone field, an aggregate, and finally JavaScript. Results are cached by the
    // untrimmed source, so equal texts share one Expr.
    std::shared_ptr<Expr> compileExpr(const QString& source) {
        auto it = exprCache.find(source);
        if (it != exprCache.end()) return it->second;
        auto e = std::make_shared<Expr>();
        const QString s = source.trimmed();
        static const QRegularExpression whole(QStringLiteral("^(?:\"([^\"]+)\"|([A-Za-z_\\x{00C0}-\\x{017F}][A-Za-z0-9_\\x{00C0}-\\x{017F}]*))\\.\"([^\"]+)\"$"));
        static const QRegularExpression func(QStringLiteral("^([A-Za-z_]+)\\s*\\((.*)\\)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        QRegularExpressionMatch m;
        const QString up = s.toUpper();
        // These keywords are case-insensitive, with or without a trailing "#".
        if (up == "PAGE" || up == "PAGE#") {
            e->kind = Expr::Page;
        } else if (up == "TOTALPAGES" || up == "TOTALPAGES#") {
            e->kind = Expr::TotalPages;
        } else if (up == "LINE" || up == "LINE#") {
            e->kind = Expr::Line;
        } else if (up == "DATE" || up == "DATE()") {
            e->kind = Expr::Today;
        } else if ((m = whole.match(s)).hasMatch()) {
            e->kind = Expr::Field;
            resolve(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1), m.captured(3), e->table, e->column);
        } else if ((m = func.match(s)).hasMatch() && whole.match(m.captured(2).trimmed()).hasMatch() &&
                   isLibraryFunction(m.captured(1))) {
            const auto f = whole.match(m.captured(2).trimmed());
            e->kind = Expr::FuncField;
            e->function = m.captured(1);
            resolve(f.captured(1).isEmpty() ? f.captured(2) : f.captured(1), f.captured(3), e->table, e->column);
        } else if ((m = func.match(s)).hasMatch() &&
                   QStringList{"SUM", "COUNT", "MIN", "MAX", "AVG"}.contains(m.captured(1).toUpper()) &&
                   balanced(m.captured(2))) {
            e->kind = Expr::Aggregate;
            e->function = m.captured(1).toUpper();
            // The argument is compiled and cached like any expression. COUNT() with no argument
            // has no inner and counts the rows in scope.
            if (!m.captured(2).trimmed().isEmpty()) e->inner = compileExpr(m.captured(2));
        } else {
            e->kind = Expr::Js;
            e->text = toJs(s);
        }
        exprCache[source] = e;
        return e;
    }

    // True when every ")" closes an earlier "(" and none stay open. Parentheses inside single- or
    // double-quoted strings are not counted.
    static bool balanced(const QString& s) {
        int depth = 0;
        QChar quote;
        for (QChar c : s) {
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == '"' || c == '\'') quote = c;
            else if (c == '(') ++depth;
            else if (c == ')' && --depth < 0) return false;
        }
        return depth == 0;
    }

    // Only library functions taking exactly one argument qualify. Other library calls reach the
    // function through the JavaScript wrappers built in ensureJs.
    bool isLibraryFunction(const QString& name) {
        for (const auto& f : Tfszelva::functions())
            if (f.arguments == 1 && name.compare(f.name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    // Field references become calls of the bridge.
    QString toJs(const QString& s) {
        QString out;
        qsizetype pos = 0;
        auto it = fieldRef().globalMatch(s);
        while (it.hasNext()) {
            const auto m = it.next();
            // A match inside a JavaScript string is left alone: count the quotes before it.
            out += s.mid(pos, m.capturedStart() - pos);
            int ti, ci;
            resolve(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1), m.captured(3), ti, ci);
            out += QString("__f(%1,%2)").arg(ti).arg(ci);
            pos = m.capturedEnd();
        }
        out += s.mid(pos);
        return out;
    }

    // Null for unresolved indexes, a disabled table, or a table without a current row.
    Value fieldValue(int ti, int ci) const {
        if (ti < 0 || ci < 0) return Value();
        const ReportTable& tb = data.tables[size_t(ti)];
        const int r = cur[size_t(ti)];
        if (!tb.enabled || r < 0 || r >= int(tb.rows.size())) return Value();
        return tb.rows[size_t(r)][size_t(ci)];
    }

    // bandTable is the table of the band being printed, -1 for page and report bands. Aggregates
    // without a field argument total over that table.
    Value evaluate(Expr& e, int line, const QString& what, int bandTable) {
        switch (e.kind) {
        case Expr::Literal: return Value(e.text.toStdString());
        case Expr::Field: return fieldValue(e.table, e.column);
        case Expr::FuncField: {
            if (!functions) {
                Tfszelva local(nullptr);
                return local.call(e.function.toStdString(), {fieldValue(e.table, e.column)});
            }
            return functions->call(e.function.toStdString(), {fieldValue(e.table, e.column)});
        }
        // The page number counts from the start of the numbering group. For example, with
        // groupStart 3 and four pages opened, this gives 1.
        case Expr::Page: return Value(int64_t(out.pages.size()) - groupStart);
        case Expr::TotalPages: return Value(kTotalPagesMark.toStdString());
        case Expr::Line: return Value(int64_t(lineNo));
        case Expr::Today: return Value(Date::today());
        case Expr::Aggregate: return aggregate(e, line, what, bandTable);
        case Expr::Js: {
            ensureJs();
            if (!e.compiledOk) {
                // The source is wrapped in a function so that it is compiled once and called at
                // each evaluation. The newline keeps a trailing // comment from swallowing the
                // closing parenthesis.
                e.compiled = js->evaluate("(function(){ return (" + e.text + "\n); })");
                // Compile and run-time errors both abort the layout through scriptFail.
                if (e.compiled.isError()) scriptFail(line, what, e.compiled.toString());
                e.compiledOk = true;
            }
            const QJSValue r = e.compiled.call();
            if (r.isError()) scriptFail(line, what, r.toString());
            return jsToValue(r);
        }
        }
        return Value();
    }

    // The rows come from the argument field's table, or the band's table when the argument is not
    // a field. For each row in scope the table's current row is moved there and the argument
    // evaluated; the previous current row is restored afterwards.
    Value aggregate(Expr& e, int line, const QString& what, int bandTable) {
        int ti = bandTable;
        if (e.inner && (e.inner->kind == Expr::Field || e.inner->kind == Expr::FuncField)) ti = e.inner->table;
        if (ti < 0) return Value();
        const std::vector<int>& rows = scopeRows(ti);
        // COUNT counts every row in scope, including rows whose argument is null.
        if (e.function == "COUNT") return Value(int64_t(rows.size()));
        if (!e.inner) return Value();
        const int saved = cur[size_t(ti)];
        std::optional<Decimal> sum, best;
        for (int r : rows) {
            cur[size_t(ti)] = r;
            const Value v = evaluate(*e.inner, line, what, ti);
            // Null values are skipped by SUM, MIN and MAX. AVG still divides by every row: values
            // 10, null and 20 over three rows give 30 / 3 = 10.
            if (v.isNull()) continue;
            Decimal d = v.isDecimal() ? std::get<Decimal>(v)
                        : v.isInt()   ? Decimal::fromInt(v.toInt())
                                      : Decimal::fromDouble(v.toDouble());
            sum = sum ? *sum + d : d;
            if (!best || (e.function == "MIN" ? d < *best : *best < d)) best = d;
        }
        cur[size_t(ti)] = saved;
        // SUM of no values is 0 with two decimals. MIN and MAX of no values, and AVG with no rows
        // or no values, are null.
        if (e.function == "SUM") return sum ? Value(*sum) : Value(Decimal(0, 2));
        if (e.function == "AVG") {
            if (!sum || rows.empty()) return Value();
            return Value(sum->toDouble() / double(rows.size()));
        }
        return best ? Value(*best) : Value();
    }

    const std::vector<int>& scopeRows(int ti) {
        // The summary band totals over every row printed in the report; every other band uses the
        // scope set by the block or group being printed.
        return summaryScope ? printed[size_t(ti)] : scope[size_t(ti)];
    }
    bool summaryScope = false;

    // Splits an object's text into literal runs and bracketed expressions. For example, "Total :
    // [SUM(T."X")] €" becomes the literal "Total : ", an aggregate, and the literal " €". Nested
    // brackets are counted and quoted text is skipped while looking for the closing "]".
    CompiledText& compiledText(const ReportObject& o) {
        auto it = textCache.find(&o);
        if (it != textCache.end()) return it->second;
        CompiledText c;
        const QString& s = o.text;
        qsizetype i = 0;
        QString literal;
        while (i < s.size()) {
            if (s[i] == '[') {
                // The matching bracket, quotes and nested brackets skipped.
                int depth = 0;
                QChar quote;
                qsizetype j = i;
                for (; j < s.size(); ++j) {
                    const QChar ch = s[j];
                    if (!quote.isNull()) {
                        if (ch == quote) quote = QChar();
                    } else if (ch == '"' || ch == '\'') {
                        quote = ch;
                    } else if (ch == '[') {
                        ++depth;
                    } else if (ch == ']' && --depth == 0) {
                        break;
                    }
                }
                // A "[" without its closing "]" stops the layout with a script error for this
                // object.
                if (j >= s.size()) scriptFail(o.line, objectName(o), "crochet \"[\" sans \"]\" correspondant.");
                if (!literal.isEmpty()) {
                    Expr l;
                    l.text = literal;
                    c.parts.push_back(l);
                    literal.clear();
                }
                auto e = compileExpr(s.mid(i + 1, j - i - 1));
                if (e->kind == Expr::TotalPages) c.hasTotalPages = true;
                // Each part is a copy of the cached expression, so its compiled JavaScript is kept
                // with this object's text.
                c.parts.push_back(*e);
                i = j + 1;
            } else {
                literal += s[i++];
            }
        }
        if (!literal.isEmpty()) {
            Expr l;
            l.text = literal;
            c.parts.push_back(l);
        }
        return textCache.emplace(&o, std::move(c)).first->second;
    }

    static QString objectName(const ReportObject& o) {
        return o.name.isEmpty() ? QString("objet <%1>").arg(o.kind == ObjectKind::Text ? "text" : "image") : o.name;
    }

    QString textOf(const ReportObject& o, int bandTable, bool& hasPages) {
        CompiledText& c = compiledText(o);
        hasPages = c.hasTotalPages;
        // Only a text made of one expression and no literal honours hideZero. In mixed texts every
        // expression is formatted with the object's format and zeros still print.
        if (c.parts.size() == 1 && c.parts[0].kind != Expr::Literal) {
            const Value v = evaluate(c.parts[0], o.line, objectName(o), bandTable);
            if (o.hideZero && isZero(v)) return {};
            return FormatReportValue(v, o.format);
        }
        QString out;
        for (Expr& e : c.parts) {
            if (e.kind == Expr::Literal) {
                out += e.text;
                continue;
            }
            const Value v = evaluate(e, o.line, objectName(o), bandTable);
            out += FormatReportValue(v, o.format);
        }
        return out;
    }

    // An empty condition is true. Surrounding brackets are optional. Null is false, and text is
    // true when non-empty, so even the text "0" counts as true. Other values use their boolean
    // conversion.
    bool condition(const QString& expr, int line, const QString& what, int bandTable) {
        if (expr.trimmed().isEmpty()) return true;
        QString s = expr.trimmed();
        if (s.startsWith('[') && s.endsWith(']')) s = s.mid(1, s.size() - 2);
        auto e = compileExpr(s);
        const Value v = evaluate(*e, line, what, bandTable);
        if (v.isNull()) return false;
        if (v.isText()) return !v.text().empty();
        return v.toBool();
    }

    // ---------------------------------------------------------- layout

    QStringList wrap(const QString& text, const QFontMetricsF& fm, double widthMm, bool wrapOn) {
        QStringList lines;
        const double width = widthMm / kPxToMm;
        for (const QString& para : text.split('\n')) {
            if (!wrapOn || fm.horizontalAdvance(para) <= width) {
                lines << para;
                continue;
            }
            QString line;
            for (const QString& word : para.split(' ')) {
                const QString candidate = line.isEmpty() ? word : line + ' ' + word;
                if (fm.horizontalAdvance(candidate) <= width || line.isEmpty()) {
                    if (line.isEmpty() && fm.horizontalAdvance(word) > width) {
                        // A word longer than the width is cut.
                        QString piece;
                        for (QChar ch : word) {
                            if (!piece.isEmpty() && fm.horizontalAdvance(piece + ch) > width) {
                                lines << piece;
                                piece.clear();
                            }
                            piece += ch;
                        }
                        line = piece;
                    } else {
                        line = candidate;
                    }
                } else {
                    lines << line;
                    line = word;
                }
            }
            lines << line;
        }
        return lines;
    }

    struct Placed {
        PageItem item;
        // The object's bottom edge, used to grow the band to fit its lowest object.
        double bottom = 0;  // relative to the band top, for growing
        bool stretch = false;
    };

    // File images are read from the template's folder. Field images take the value's bytes, or its
    // text, and an empty value gives a null image without a warning.
    QImage imageOf(const ReportObject& o, int bandTable) {
        if (!o.file.isEmpty()) {
            auto it = fileImages.find(o.file);
            if (it != fileImages.end()) return it->second;
            const QString path = QFileInfo(t.fileName).absolutePath() + "/" + o.file;
            QImage img(path);
            if (img.isNull())
                warn(QString("L'image \"%1\" du modèle \"%2\" (ligne %3) n'existe pas ou n'est pas une image.")
                         .arg(o.file, fileName())
                         .arg(o.line));
            fileImages[o.file] = img;
            return img;
        }
        QString f = o.field.trimmed();
        if (f.startsWith('[') && f.endsWith(']')) f = f.mid(1, f.size() - 2);
        auto e = compileExpr(f);
        const Value v = evaluate(*e, o.line, objectName(o), bandTable);
        const std::string* bytes = nullptr;
        if (auto b = std::get_if<Bytes>(&v)) bytes = &b->data;
        else if (v.isText()) bytes = &v.text();
        if (!bytes || bytes->empty()) return {};
        const QString key = QString::number(qHash(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size()))));
        auto it = fileImages.find(key);
        if (it != fileImages.end()) return it->second;
        QImage img;
        if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size())))
            warn(QString("Le champ %1 de l'image du modèle \"%2\" (ligne %3) ne contient pas une image lisible.")
                     .arg(o.field, fileName())
                     .arg(o.line));
        fileImages[key] = img;
        return img;
    }

    // Builds the items of a band and answers its height.
    double build(const Band& b, int bandTable, std::vector<Placed>& items) {
        double height = b.height;
        for (const ReportObject& o : b.objects) {
            if (!condition(o.visible, o.line, objectName(o), bandTable)) continue;
            Placed p;
            PageItem& it = p.item;
            it.rect = QRectF(o.left, o.top, o.width, o.height);
            it.color = o.color;
            it.fill = o.fill;
            it.frame = o.frame;
            it.frameColor = o.frameColor;
            it.width = o.kind == ObjectKind::Line ? o.lineWidth : o.frameWidth;
            p.stretch = o.stretch;
            p.bottom = o.top + o.height;
            switch (o.kind) {
            case ObjectKind::Line:
                it.kind = PageItem::Line;
                it.line = QLineF(o.left, o.top, o.x2, o.y2);
                // A line's bottom is its lower end, whichever point that is.
                p.bottom = std::max(o.top, o.y2);
                break;
            case ObjectKind::Rect:
                it.kind = PageItem::Rect;
                break;
            case ObjectKind::Image:
                it.kind = PageItem::Image;
                it.image = imageOf(o, bandTable);
                break;
            case ObjectKind::Text: {
                it.kind = PageItem::Text;
                bool pages = false;
                const QString text = textOf(o, bandTable, pages);
                it.pageNumbers = pages;
                const auto& [qf, fm] = font(o.font);
                it.font = qf;
                it.align = o.align;
                it.valign = o.valign;
                it.padding = o.padding;
                it.lineHeight = fm->height() * kPxToMm;
                // Text is wrapped to the object width minus the padding on both sides.
                it.lines = text.isEmpty() ? QStringList() : wrap(text, *fm, o.width - 2 * o.padding, o.wrap);
                const double textHeight = double(it.lines.size()) * it.lineHeight + 2 * o.padding;
                // A grow object only ever gets taller, and its text is never cut.
                if (o.grow && textHeight > o.height) {
                    it.rect.setHeight(textHeight);
                    p.bottom = o.top + textHeight;
                } else if (!o.grow) {
                    // What does not fit is cut (at least one line shows).
                    const int fit = std::max(1, int((o.height - 2 * o.padding + 0.01) / it.lineHeight));
                    while (it.lines.size() > fit) it.lines.removeLast();
                }
                break;
            }
            }
            height = std::max(height, p.bottom);
            items.push_back(std::move(p));
        }
        return height;
    }

    // Stretch objects are extended down to the band's final height. Every item is shifted by the
    // left margin and the current y, and y then moves below the band.
    void place(std::vector<Placed>& items, double height) {
        PreparedPage& page = out.pages.back();
        for (Placed& p : items) {
            PageItem& it = p.item;
            if (p.stretch) it.rect.setHeight(height - it.rect.top());
            it.rect.translate(t.marginLeft, y);
            it.line.translate(t.marginLeft, y);
            page.items.push_back(std::move(it));
        }
        y += height;
    }

    // The footer is built only to measure it, so its expressions are evaluated once more for this
    // purpose.
    double footerHeight() {
        if (!t.pageFooter) return 0;
        std::vector<Placed> items;
        return build(*t.pageFooter, -1, items);
    }

    void openPage() {
        out.pages.emplace_back();
        pageGroup.push_back(groupStart);
        pageOpen = true;
        bandOnPage = false;
        y = t.marginTop;
        // Space for the page footer is reserved whenever that footer prints on this page, whatever
        // its visible condition later gives.
        bottom = t.pageSize().height() - t.marginBottom;
        const bool first = out.pages.size() == 1;
        if (t.pageFooter && (!first || t.pageFooter->printOnFirstPage)) bottom -= footerHeight();
        // The page header and repeated headers are placed with no fit check, and they do not set
        // bandOnPage.
        if (t.pageHeader && (!first || t.pageHeader->printOnFirstPage) &&
            condition(t.pageHeader->visible, t.pageHeader->line, "pageHeader", -1)) {
            std::vector<Placed> items;
            const double h = build(*t.pageHeader, -1, items);
            place(items, h);
        }
        for (const Band* h : repeatHeaders) {
            std::vector<Placed> items;
            const double hh = build(*h, -1, items);
            place(items, hh);
        }
    }

    void closePage() {
        if (!pageOpen) return;
        const bool first = out.pages.size() == 1;
        if (t.pageFooter && (!first || t.pageFooter->printOnFirstPage) &&
            condition(t.pageFooter->visible, t.pageFooter->line, "pageFooter", -1)) {
            std::vector<Placed> items;
            const double h = build(*t.pageFooter, -1, items);
            // The footer is pinned so that it ends at the bottom margin, whatever height is left
            // above it.
            y = t.pageSize().height() - t.marginBottom - h;
            place(items, h);
        }
        pageOpen = false;
    }

    void newPage() {
        closePage();
        openPage();
    }

    void printBand(const Band& b, int bandTable) {
        // An invisible band prints nothing and does not open a page.
        if (!condition(b.visible, b.line, "bande " + BandKindName(b.kind), bandTable)) return;
        if (!pageOpen) openPage();
        std::vector<Placed> items;
        double h = build(b, bandTable, items);
        // A band that does not fit moves to a new page, unless nothing has printed on this page
        // yet. A first band is placed even if it overflows.
        if (y + h > bottom + 0.001 && bandOnPage) {
            newPage();
            items.clear();
            h = build(b, bandTable, items);  // page numbers of the new page
        }
        place(items, h);
        bandOnPage = true;
    }

    // Rows of a block for the current master row.
    std::vector<int> rowsOf(const DataBlock& blk, int ti, int masterTable) {
        std::vector<int> rows;
        const ReportTable& tb = data.tables[size_t(ti)];
        if (!tb.enabled) return rows;
        if (blk.currentOnly) {
            if (!tb.rows.empty()) rows.push_back(std::max(0, cur[size_t(ti)]));
            return rows;
        }
        std::vector<std::pair<int, int>> links;  // detail column, master column
        // The link reads "DETAIL=MASTER;…" and only applies under a master block. A pair naming an
        // unknown field is dropped with a warning, so a block whose pairs are all unknown takes
        // every row.
        if (!blk.link.trimmed().isEmpty() && masterTable >= 0) {
            for (const QString& pair : blk.link.split(';', Qt::SkipEmptyParts)) {
                const int dc = tb.columnIndex(pair.section('=', 0, 0).trimmed());
                const int mc = data.tables[size_t(masterTable)].columnIndex(pair.section('=', 1).trimmed());
                if (dc < 0 || mc < 0) {
                    warn(QString("Le lien \"%1\" du modèle \"%2\" (ligne %3) nomme un champ qui n'existe pas.")
                             .arg(pair, fileName())
                             .arg(blk.line));
                    continue;
                }
                links.push_back({dc, mc});
            }
        }
        std::vector<Value> masterValues;
        for (auto [dc, mc] : links) masterValues.push_back(fieldValue(masterTable, mc));
        // The filter is evaluated with each candidate row made current; the table's current row is
        // put back afterwards.
        const int saved = cur[size_t(ti)];
        for (int r = 0; r < int(tb.rows.size()); ++r) {
            bool ok = true;
            for (size_t k = 0; k < links.size() && ok; ++k)
                ok = compareValues(tb.rows[size_t(r)][size_t(links[k].first)], masterValues[k]) == 0;
            if (ok && !blk.filter.trimmed().isEmpty()) {
                cur[size_t(ti)] = r;
                ok = condition(blk.filter, blk.line, "filtre de " + blk.dataset, ti);
            }
            if (ok) rows.push_back(r);
        }
        cur[size_t(ti)] = saved;
        return rows;
    }

    void processBlock(const DataBlock& blk, int masterTable) {
        const int ti = data.indexOf(blk.dataset);
        if (ti < 0) {
            warn(QString("Le modèle \"%1\" (ligne %2) utilise le jeu de données \"%3\", qui n'existe pas.")
                     .arg(fileName())
                     .arg(blk.line)
                     .arg(blk.dataset));
            return;
        }
        const std::vector<int> rows = rowsOf(blk, ti, masterTable);
        // The scope is set to all of the block's rows before the header prints, so totals in the
        // block header cover the whole block.
        scope[size_t(ti)] = rows;
        if (rows.empty()) return;
        const size_t repeatDepth = repeatHeaders.size();
        if (blk.header) {
            cur[size_t(ti)] = rows.front();
            printBand(*blk.header, ti);
            // While this block runs, its repeating header is placed again on every new page, until
            // it is dropped at the end.
            if (blk.header->repeat) repeatHeaders.push_back(&*blk.header);
        }
        std::vector<QString> keys(blk.groups.size());
        std::vector<size_t> groupFirst(blk.groups.size(), 0);
        const int savedLine = lineNo;
        for (size_t k = 0; k < rows.size(); ++k) {
            const int r = rows[k];
            cur[size_t(ti)] = r;
            // Groups: the first level whose key changes closes the deeper ones.
            size_t changed = blk.groups.size();
            for (size_t g = 0; g < blk.groups.size(); ++g) {
                QString e = blk.groups[g].expr.trimmed();
                if (e.startsWith('[') && e.endsWith(']')) e = e.mid(1, e.size() - 2);
                // Group keys are compared as text, formatted without a format.
                const QString key = FormatReportValue(evaluate(*compileExpr(e), blk.groups[g].line, "groupe", ti), "");
                if ((k == 0 || key != keys[g]) && changed == blk.groups.size()) changed = g;
                keys[g] = key;
            }
            // Group footers are printed before any page break, so they stay on the page of the
            // rows they total.
            if (k > 0 && changed < blk.groups.size()) closeGroups(blk, ti, rows, groupFirst, k, changed);
            // With newPage, every row after the first starts a page, and resetPageNumbers also
            // starts a new numbering group. On the first row, numbering restarts only when
            // something has already printed on the open page.
            if (k > 0 && blk.newPage) {
                if (blk.resetPageNumbers) {
                    closePage();
                    groupStart = int(out.pages.size());
                    openPage();
                } else {
                    newPage();
                }
            } else if (k == 0 && blk.resetPageNumbers && pageOpen && bandOnPage) {
                closePage();
                groupStart = int(out.pages.size());
                openPage();
            }
            for (size_t g = changed; g < blk.groups.size(); ++g) {
                groupFirst[g] = k;
                if (blk.groups[g].header) printBand(*blk.groups[g].header, ti);
            }
            // LINE counts from 1 within this block; the saved value is restored after the loop, so
            // a master block's numbering carries on.
            lineNo = int(k) + 1;
            if (blk.row) printBand(*blk.row, ti);
            printed[size_t(ti)].push_back(r);
            for (const DataBlock& d : blk.details) processBlock(d, ti);
            // Detail blocks may move this table's current row or scope. Resetting them here makes
            // aggregates in the after band total this row alone.
            cur[size_t(ti)] = r;
            scope[size_t(ti)] = {r};
            if (blk.after) printBand(*blk.after, ti);
        }
        lineNo = savedLine;
        cur[size_t(ti)] = rows.back();
        // The remaining group footers close here, and the scope goes back to every row of the
        // block for the block footer.
        if (!blk.groups.empty()) closeGroups(blk, ti, rows, groupFirst, rows.size(), 0);
        scope[size_t(ti)] = rows;
        if (blk.footer) printBand(*blk.footer, ti);
        repeatHeaders.resize(repeatDepth);
    }

    // Footers print from the deepest level up to from. Each one sees its group's rows, from
    // first[g] to end - 1, with the group's last row current. For example, first[g] = 2 and end =
    // 5 give rows[2] to rows[4].
    void closeGroups(const DataBlock& blk, int ti, const std::vector<int>& rows, const std::vector<size_t>& first,
                     size_t end, size_t from) {
        const int saved = cur[size_t(ti)];
        cur[size_t(ti)] = rows[end - 1];
        for (size_t g = blk.groups.size(); g-- > from;) {
            scope[size_t(ti)].assign(rows.begin() + long(first[g]), rows.begin() + long(end));
            if (blk.groups[g].footer) printBand(*blk.groups[g].footer, ti);
        }
        cur[size_t(ti)] = saved;
    }

    PreparedReport prepare() {
        out = PreparedReport{};
        out.name = t.name;
        out.pageSize = t.pageSize();
        // The template script runs before any band, so the functions it defines are there for
        // every expression. Its errors report the script's own line and message.
        if (!t.script.trimmed().isEmpty()) {
            ensureJs();
            const QJSValue r = js->evaluate(t.script, t.fileName, t.scriptLine);
            if (r.isError())
                scriptFail(r.property("lineNumber").toInt(), "script", r.property("message").toString());
        }
        openPage();
        if (t.title) printBand(*t.title, -1);
        for (const DataBlock& b : t.data) processBlock(b, -1);
        if (t.summary) {
            // Only while the summary prints do aggregates total over every printed row.
            summaryScope = true;
            printBand(*t.summary, -1);
            summaryScope = false;
        }
        closePage();
        // Page counts, per numbering group.
        for (size_t p = 0; p < out.pages.size(); ++p) {
            const int start = pageGroup[p];
            size_t end = p;
            while (end < out.pages.size() && pageGroup[end] == start) ++end;
            const QString total = QString::number(int(end) - start);
            for (PageItem& it : out.pages[p].items)
                if (it.pageNumbers)
                    for (QString& l : it.lines) l.replace(kTotalPagesMark, total);
        }
        // out is moved into the result, so this Impl keeps no copy of the pages.
        return std::move(out);
    }
};

// ---------------------------------------------------------------- scripts

namespace {

// Made visible to JavaScript as __z. f reads a field of a table's current row, and call runs a
// library function with an array of arguments.
class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(ReportEngine::Impl* impl) : impl_(impl) {}
    Q_INVOKABLE QJSValue f(int table, int column);
    Q_INVOKABLE QJSValue call(const QString& name, const QJSValue& args);

private:
    ReportEngine::Impl* impl_;
};

}  // namespace

// Whole numbers below 9e15 become integers and other numbers doubles. Dates keep only their date
// part. Any other value becomes its JavaScript string form.
Value ReportEngine::Impl::jsToValue(const QJSValue& v) {
    if (v.isNull() || v.isUndefined()) return Value();
    if (v.isBool()) return Value(v.toBool());
    if (v.isNumber()) {
        const double d = v.toNumber();
        if (d == std::trunc(d) && std::fabs(d) < 9e15) return Value(int64_t(d));
        return Value(d);
    }
    if (v.isDate()) {
        const QDate d = v.toDateTime().date();
        return Value(Date::fromYmd(d.year(), d.month(), d.day()));
    }
    return Value(v.toString().toStdString());
}

// Decimals reach scripts as doubles, dates and timestamps as text in the "date" format, and binary
// values as null.
QJSValue ReportEngine::Impl::valueToJs(const Value& v) {
    if (v.isNull()) return QJSValue(QJSValue::NullValue);
    if (auto b = std::get_if<bool>(&v)) return QJSValue(*b);
    if (v.isInt()) return QJSValue(double(v.toInt()));
    if (v.isDouble() || v.isDecimal()) return QJSValue(v.toDouble());
    if (v.isDate() || v.isTimestamp()) return QJSValue(FormatReportValue(v, "date"));
    if (std::holds_alternative<Bytes>(v)) return QJSValue(QJSValue::NullValue);
    return QJSValue(QString::fromStdString(v.toText()));
}

QJSValue Bridge::f(int table, int column) { return impl_->valueToJs(impl_->fieldValue(table, column)); }

QJSValue Bridge::call(const QString& name, const QJSValue& args) {
    std::vector<Value> a;
    const int n = args.property("length").toInt();
    for (int i = 0; i < n; ++i) a.push_back(impl_->jsToValue(args.property(quint32(i))));
    // A library exception becomes a JavaScript error, which then stops the layout through
    // scriptFail in evaluate.
    try {
        Tfszelva local(nullptr);
        Tfszelva& lib = impl_->functions ? *impl_->functions : local;
        return impl_->valueToJs(lib.call(name.toStdString(), a));
    } catch (const std::exception& e) {
        impl_->js->throwError(QString::fromStdString(e.what()));
        return {};
    }
}

// Created on first need, only once per engine. __f serves the field calls written by toJs. Each
// library function also gets a global JavaScript function of the same name that forwards all its
// arguments to the library.
void ReportEngine::Impl::ensureJs() {
    if (js) return;
    js = std::make_unique<QJSEngine>();
    bridge = new Bridge(this);
    QJSValue b = js->newQObject(bridge);  // owned by the engine
    js->globalObject().setProperty("__z", b);
    js->evaluate("function __f(t, c) { return __z.f(t, c); }");
    QString lib;
    for (const auto& f : Tfszelva::functions())
        lib += QString("function %1() { return __z.call(\"%1\", Array.prototype.slice.call(arguments)); }\n").arg(f.name);
    js->evaluate(lib);
}

ReportEngine::ReportEngine(const Template& t, ReportData& data, Tfszelva* functions)
    : d(std::make_unique<Impl>(t, data, functions)) {}
ReportEngine::~ReportEngine() = default;

PreparedReport ReportEngine::prepare() { return d->prepare(); }

// ---------------------------------------------------------------- painting

void PaintPage(QPainter& p, const PreparedReport& r, int page, double scale) {
    if (page < 0 || page >= int(r.pages.size())) return;
    auto R = [scale](const QRectF& rc) {
        return QRectF(rc.left() * scale, rc.top() * scale, rc.width() * scale, rc.height() * scale);
    };
    auto pen = [scale](const QColor& c, double w) {
        QPen pn(c.isValid() ? c : QColor(Qt::black));
        pn.setWidthF(std::max(0.5, w * scale));
        pn.setCapStyle(Qt::FlatCap);
        return pn;
    };
    auto frame = [&](const PageItem& it) {
        const QRectF rc = R(it.rect);
        if (it.fill.isValid()) p.fillRect(rc, it.fill);
        if (!it.frame) return;
        p.setPen(pen(it.frameColor, it.width));
        // A frame on all four sides is drawn as one rectangle; otherwise each requested edge is
        // drawn on its own.
        if ((it.frame & FrameAll) == FrameAll) {
            p.setBrush(Qt::NoBrush);
            p.drawRect(rc);
            return;
        }
        if (it.frame & FrameLeft) p.drawLine(rc.topLeft(), rc.bottomLeft());
        if (it.frame & FrameTop) p.drawLine(rc.topLeft(), rc.topRight());
        if (it.frame & FrameRight) p.drawLine(rc.topRight(), rc.bottomRight());
        if (it.frame & FrameBottom) p.drawLine(rc.bottomLeft(), rc.bottomRight());
    };
    for (const PageItem& it : r.pages[size_t(page)].items) {
        switch (it.kind) {
        case PageItem::Line:
            p.setPen(pen(it.color, it.width));
            p.drawLine(QLineF(it.line.p1() * scale, it.line.p2() * scale));
            break;
        case PageItem::Rect:
            frame(it);
            break;
        case PageItem::Image: {
            if (it.image.isNull()) break;
            const QRectF box = R(it.rect);
            QSizeF s = it.image.size();
            // The image is scaled to fit its box, keeping its proportions, and anchored at the top
            // left; the frame is drawn over it.
            s.scale(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.topLeft(), s), it.image);
            frame(it);
            break;
        }
        case PageItem::Text: {
            frame(it);
            if (it.lines.isEmpty()) break;
            p.setFont(it.font);
            p.setPen(it.color);
            // Line spacing comes from the layout metrics scaled to the device. Horizontal
            // alignment and the baseline use the painter's own font metrics.
            const QFontMetricsF fm = p.fontMetrics();
            const QRectF rc = R(it.rect);
            const double pad = it.padding * scale, lh = it.lineHeight * scale;
            const double content = lh * it.lines.size();
            double top = rc.top() + pad;
            // Vertical centring ignores the padding; bottom alignment keeps it.
            if (it.valign & Qt::AlignVCenter) top = rc.top() + (rc.height() - content) / 2;
            else if (it.valign & Qt::AlignBottom) top = rc.bottom() - pad - content;
            for (int i = 0; i < it.lines.size(); ++i) {
                const QString& l = it.lines[i];
                double x = rc.left() + pad;
                if (it.align & (Qt::AlignRight | Qt::AlignHCenter)) {
                    const double w = fm.horizontalAdvance(l);
                    x = (it.align & Qt::AlignRight) ? rc.right() - pad - w : rc.left() + (rc.width() - w) / 2;
                }
                p.drawText(QPointF(x, top + i * lh + fm.ascent()), l);
            }
            break;
        }
        }
    }
}

QImage RenderPage(const PreparedReport& r, int page, double dpi) {
    // Pixels per millimetre. The image size is rounded up so the whole page fits.
    const double scale = dpi / 25.4;
    QImage img(int(std::ceil(r.pageSize.width() * scale)), int(std::ceil(r.pageSize.height() * scale)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintPage(p, r, page, scale);
    return img;
}

bool WritePdf(const PreparedReport& r, const QString& fileName, QString* error) {
    // Writes at 600 dpi with zero margins, so item positions in millimetres map straight onto the
    // paper. A failure to begin or end the painter gives the same message.
    QPdfWriter w(fileName);
    constexpr int dpi = 600;
    w.setResolution(dpi);
    w.setPageSize(QPageSize(r.pageSize, QPageSize::Millimeter));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    w.setTitle(r.name);
    w.setCreator("zelva, Navette");
    QPainter p;
    if (!p.begin(&w)) {
        if (error) *error = QString("Le fichier \"%1\" ne peut pas être écrit.").arg(fileName);
        return false;
    }
    for (int i = 0; i < int(r.pages.size()); ++i) {
        if (i > 0) w.newPage();
        PaintPage(p, r, i, dpi / 25.4);
    }
    if (!p.end()) {
        if (error) *error = QString("Le fichier \"%1\" ne peut pas être écrit.").arg(fileName);
        return false;
    }
    return true;
}

void PrintPages(const PreparedReport& r, QPrinter& printer, int from, int to) {
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(r.pageSize, QPageSize::Millimeter));
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!printer.docName().isEmpty() || true) printer.setDocName(r.name);
    QPainter p;
    if (!p.begin(&printer)) return;
    // from and to are 1-based and inclusive, and 0 or less means the first or last page. to is
    // clamped to the page count: from 2 and to 0 on five pages print indexes 1 to 4.
    const int first = from > 0 ? from - 1 : 0;
    const int last = to > 0 ? std::min(to, int(r.pages.size())) - 1 : int(r.pages.size()) - 1;
    const double scale = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first) printer.newPage();
        PaintPage(p, r, i, scale);
    }
    p.end();
}

}  // namespace nav::report

#include "engine.moc"
