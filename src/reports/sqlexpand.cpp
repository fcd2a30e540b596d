/*
 * Prepares report SQL text line by line. Upper-casing, literal replacement and the removal of
 * marker-delimited sections are the primitives, and the two expansions chain them in a fixed
 * order: view macros, comments, parameters, then the trailing clean-up. ReportViews holds the
 * run's view names and suffix: Register creates a view through the caller's `create` callback the
 * first time a text names it, ApplyMacros rewrites references to the suffixed names, and Drop
 * removes the views over several passes.
 */
#include "reports/sqlexpand.h"

#include <algorithm>
#include <cmath>

#include "core/helpers.h"

namespace nav {

// ASCII letters shift by 32 and only the two-byte forms below change; every other byte is copied,
// so the byte length never changes.
std::string UpperText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            out += char(c - 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // U+00E0..U+00FE (but not U+00F7) -> U+00C0..U+00DE
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            out += char(c);
            out += (d >= 0xA0 && d <= 0xBE && d != 0xB7) ? char(d - 0x20) : char(d);
            ++i;
        } else if (c == 0xC5 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x93) {
            out += "\xC5\x92";  // œ -> Œ
            ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}

void ReplaceText(SqlLines& lines, const std::string& what, const std::string& with) {
    const std::string w = UpperText(what);
    for (std::string& line : lines) {
        // Lines are upper-cased even when `what` is empty; an empty `what` replaces nothing, which
        // also avoids an endless search.
        line = UpperText(line);
        if (w.empty()) continue;
        std::string out;
        size_t pos = 0;
        // The search resumes past the match and never inside `with`: replacing "A?" with "A_1" in
        // "a? A?" gives "A_1 A_1".
        for (size_t hit; (hit = line.find(w, pos)) != std::string::npos; pos = hit + w.size()) {
            out.append(line, pos, hit - pos);
            out += with;
        }
        out.append(line, pos, std::string::npos);
        line = std::move(out);
    }
}

void StripSections(SqlLines& lines, const std::string& marker) {
    const std::string m = UpperText(marker);
    // `inside` carries across lines: "A !X B !X C" with marker "!X" gives "A  C", and lines
    // between an opening and a closing marker become "".
    bool inside = false;
    for (std::string& line : lines) {
        line = UpperText(line);
        if (m.empty()) continue;
        std::string out;
        size_t pos = 0;
        for (;;) {
            const size_t hit = line.find(m, pos);
            const size_t end = hit == std::string::npos ? line.size() : hit;
            if (!inside) out.append(line, pos, end - pos);
            if (hit == std::string::npos) break;
            inside = !inside;
            pos = hit + m.size();
        }
        line = std::move(out);
    }
}

// With every closer turned into an opener, both ends of a comment are the same marker, so
// StripSections drops it by toggling, across lines too.
void StripComments(SqlLines& lines) {
    ReplaceText(lines, "*/", "/*");
    StripSections(lines, "/*");
}

std::vector<std::string> ViewReferences(const SqlLines& lines) {
    std::vector<std::string> out;
    for (const std::string& raw : lines) {
        const std::string line = UpperText(raw);
        // Walks back from each "?" to a space, a comma or the line start; "FROM VENTES?, STOCK?"
        // yields "VENTES" and "STOCK", and repeats are kept.
        for (size_t q = line.find('?'); q != std::string::npos; q = line.find('?', q + 1)) {
            size_t b = q;
            while (b > 0 && line[b - 1] != ' ' && line[b - 1] != ',') --b;
            const std::string w = Trim(line.substr(b, q - b));
            if (!w.empty()) out.push_back(w);
        }
    }
    return out;
}

void TrailingCleanUp(SqlLines& lines) {
    // Only whole lines go, compared trimmed: ["WHERE A = 1", "AND", ""] loses "" and "AND" and
    // keeps the condition.
    auto last = [&] { return UpperText(Trim(lines.back())); };
    while (!lines.empty() && (last().empty() || last() == "WHERE")) lines.pop_back();
    while (!lines.empty() && (last().empty() || last() == "AND")) lines.pop_back();
}

// Run code 42 gives "_42".
std::string ViewSuffix(int64_t runCode) {
    std::string s = "_" + std::to_string(runCode);
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

// ---------------------------------------------------------------- views of a run

void ReportViews::Register(const std::string& name) {
    const std::string n = UpperText(Trim(name));
    if (n.empty()) return;
    if (std::find(names_.begin(), names_.end(), n) != names_.end()) return;
    // A name in creating_ is already being created higher up the call stack, so this call returns
    // instead of recursing.
    if (creating_.count(n)) return;
    creating_.insert(n);
    bool created = true;
    // A throwing `create` leaves the name unlisted and out of creating_; with no `create` set,
    // every new name is listed.
    try {
        if (create) created = create(n);
    } catch (...) {
        creating_.erase(n);
        throw;
    }
    creating_.erase(n);
    if (created) names_.push_back(n);
}

void ReportViews::CollectViewReferences(const SqlLines& lines) {
    for (const std::string& v : ViewReferences(lines)) Register(v);
}

// Only registered views are rewritten; names are upper case and ReplaceText upper-cases the lines,
// so the case the SQL was written in does not matter.
void ReportViews::ApplyMacros(SqlLines& lines) const {
    for (const std::string& v : names_) {
        ReplaceText(lines, v + "#?", v + suffix_);
        ReplaceText(lines, v + "?", v + suffix_);
    }
}

bool ReportViews::Drop(const std::function<void(const std::string&)>& exec, int maxPasses,
                       std::vector<std::string>* remaining) {
    // Each pass retries only the views whose DROP threw in the previous pass.
    std::vector<std::string> left = names_;
    for (int pass = 0; pass < maxPasses && !left.empty(); ++pass) {
        std::vector<std::string> failed;
        for (const std::string& v : left) {
            try {
                exec("DROP VIEW " + v + suffix_);
            } catch (...) {
                failed.push_back(v);
            }
        }
        left = std::move(failed);
    }
    if (remaining) *remaining = left;
    // Only the views still there stay listed, so a later Drop retries just those; maxPasses 0 runs
    // nothing.
    names_ = left;
    return left.empty();
}

// ---------------------------------------------------------------- expansions

std::vector<DocumentField> DocumentFields(const DataSet& document) {
    // An inactive dataset gives no fields; an active but empty one gives every field with a null
    // value.
    std::vector<DocumentField> out;
    if (!document.active()) return out;
    for (int i = 0; i < document.fieldCount(); ++i) {
        const Field& f = document.field(i);
        out.push_back({f.name, f.type, document.isEmpty() ? Value() : f.value()});
    }
    return out;
}

namespace {

std::string dateLiteral(const Value& v) {
    const auto d = v.toDate();
    return d ? SqlDate(*d) : std::string("NULL");
}

// Null gives "0"; a Decimal is written through its own overload, not through a double.
std::string floatLiteral(const Value& v) {
    if (v.isNull()) return "0";
    if (v.isDecimal()) return SqlFloat(std::get<Decimal>(v));
    return SqlFloat(v.toDouble());
}

}  // namespace

// Macros come before comments and parameters after them, so a ":NAME" inside a comment is gone
// before substitution.
void ExpandDocumentSql(SqlLines& lines, const ReportViews& views, const std::vector<DocumentField>& document) {
    views.ApplyMacros(lines);
    StripComments(lines);
    for (const DocumentField& f : document) {
        // A field of a type not handled below leaves its ":NAME" in the text.
        const std::string param = ":" + UpperText(f.name);
        switch (f.type) {
        case FieldType::Integer:
            ReplaceText(lines, param, std::to_string(f.value.toInt()));
            break;
        case FieldType::Float:
            ReplaceText(lines, param, floatLiteral(f.value));
            break;
        case FieldType::Date:
        case FieldType::Timestamp:
            ReplaceText(lines, param, dateLiteral(f.value));
            break;
        default:
            break;  // small integers, decimals, texts: left as they are
        }
    }
    TrailingCleanUp(lines);
}

void ExpandCatalogueSql(SqlLines& lines, const ReportViews& views, const CatalogueParams& params) {
    auto value = [&](const char* column) -> Value {
        auto it = params.find(column);
        return it == params.end() ? Value() : it->second;
    };
    // Set means present, not null and not zero.
    auto isSet = [&](const char* column) {
        const Value v = value(column);
        return !v.isNull() && v.toDouble() != 0;
    };
    views.ApplyMacros(lines);
    // 2. Markers of the filters that are set: the sections stay.
    static const std::pair<const char*, const char*> filters[] = {
        {"!CAISSE", "CAISSE"},       {"!FOURNISSEUR", "FOURNISSEUR"},   {"!PRODUIT", "PRODUIT"},
        {"!PORT", "PORT"},           {"!FAMILLEPRODUIT", "FAMILLE"},    {"!TARIF", "TARIF"},
        {"!ATERME", "ATERME"},       {"!COMPTANT", "COMPTANT"},         {"!AVOIR", "AVOIR"},
        {"!PRESTATION", "PRESTATION"}, {"!FAMILLETIERS", "FAMILLETIERS"}, {"!REGION", "REGION"},
        {"!ACTIVITY", "ACTIVITY"},   {"!DECOUPAGE", "DECOUPAGE"},       {"!CLIENT", "CLIENT"},
        {"!CHARGE", "CHARGE"}};
    // Removing both markers of a set filter keeps its section's text. UNIT, DELEGUE and DISPONIBLE
    // have no filter here, so their sections are always dropped in step 4.
    for (const auto& [marker, column] : filters)
        if (isSet(column)) ReplaceText(lines, marker, "");
    // 3. Comments.
    StripComments(lines);
    // 4. The sections left.
    for (const char* s : {"UNIT", "CAISSE", "FOURNISSEUR", "PRODUIT", "PORT", "DELEGUE", "FAMILLEPRODUIT", "TARIF",
                          "FAMILLETIERS", "ATERME", "COMPTANT", "AVOIR", "PRESTATION", "REGION", "ACTIVITY",
                          "DECOUPAGE", "DISPONIBLE", "CLIENT", "CHARGE"})
        StripSections(lines, std::string("!") + s);
    // 5. Parameters.
    auto integer = [&](const char* column) { return std::to_string(value(column).toInt()); };
    static const std::pair<const char*, const char*> integers[] = {
        {":CAISSE", "CAISSE"}, {":FOURNISSEUR", "FOURNISSEUR"}, {":PRODUIT", "PRODUIT"}};
    for (const auto& [p, c] : integers) ReplaceText(lines, p, integer(c));
    ReplaceText(lines, ":REPERTOIRE", floatLiteral(value("REPERTOIRE")));
    static const std::pair<const char*, const char*> more[] = {
        {":PORT", "PORT"},         {":DELEGUE", "DELEGUE"},     {":FAMILLEPRODUIT", "FAMILLE"},
        {":TARIF", "TARIF"},       {":FAMILLETIERS", "FAMILLETIERS"}, {":ATERME", "ATERME"},
        {":COMPTANT", "COMPTANT"}, {":AVOIR", "AVOIR"},         {":PRESTATION", "PRESTATION"},
        {":REGION", "REGION"},     {":ACTIVITY", "ACTIVITY"},   {":DECOUPAGE", "DECOUPAGE"},
        {":CLIENT", "CLIENT"},     {":CHARGE", "CHARGE"}};
    // Truncated toward zero: 2.7 gives "2", -2.7 gives "-2".
    for (const auto& [p, c] : more) {
        const Value v = value(c);
        // AVOIR: its integral part.
        ReplaceText(lines, p, std::to_string(int64_t(std::trunc(v.toDouble()))));
    }
    // A missing or dateless value gives NULL.
    ReplaceText(lines, ":DEBUT", dateLiteral(value("DATEDEBUT")));
    ReplaceText(lines, ":FIN", dateLiteral(value("DATEFIN")));
    TrailingCleanUp(lines);
}

// {"A", "B"} gives "A\nB", with no final line feed.
std::string JoinLines(const SqlLines& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace nav
