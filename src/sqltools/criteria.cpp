/*
 * Expands list-window SQL templates against a one-row criteria table, and reads, writes and lists
 * the template text files. ExpandCriteria works on a copy of the lines in fixed steps: it erases
 * each criterion's markers according to CriterionIsSet, removes comments, drops the sections still
 * bracketed, inserts literals and macros in one left-to-right pass of substitute, and cuts
 * trailing blank, WHERE and AND lines. RunCriteriaQuery takes a template from the query or from a
 * file read by ReadTextFile, sets the expansion as the query's SQL and reopens the query. The
 * word-filter functions split a search text at "/" into a filter text and a row predicate.
 */
#include "sqltools/criteria.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/helpers.h"
#include "core/pattern.h"

namespace nav {

namespace {

// Goes through unsigned char because std::toupper is undefined for negative values, which bytes
// from 0x80 take where char is signed.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper(std::string s) {
    for (char& c : s) c = up(c);
    return s;
}

// True when `s` holds `pat` at `pos`, ignoring the case of ASCII letters.
bool matchAt(const std::string& s, size_t pos, const std::string& pat) {
    // A pattern running past the end never matches, so callers may test any position up to the
    // end.
    if (pos + pat.size() > s.size()) return false;
    for (size_t i = 0; i < pat.size(); ++i)
        if (up(s[pos + i]) != up(pat[i])) return false;
    return true;
}

// Returns the first case-insensitive match at or after `from`, or npos; an empty pattern is never
// found, which keeps the eraseAllCi loop from running forever.
size_t findCi(const std::string& s, const std::string& pat, size_t from = 0) {
    if (pat.empty() || s.size() < pat.size()) return std::string::npos;
    for (size_t i = from; i + pat.size() <= s.size(); ++i)
        if (matchAt(s, i, pat)) return i;
    return std::string::npos;
}

void eraseAllCi(std::string& s, const std::string& pat) {
    // Searches again from the erase position rather than from the start, so text that slides into
    // that place after an erase is checked too. Example: erasing "!A" from "x!ay!A" leaves "xy".
    for (size_t p = findCi(s, pat); p != std::string::npos; p = findCi(s, pat, p)) s.erase(p, pat.size());
}

// Step 2: block comments (over several lines) and line comments.
void removeComments(std::vector<std::string>& lines) {
    bool inBlock = false;
    for (std::string& line : lines) {
        std::string rest = line, out;
        for (;;) {
            if (inBlock) {
                const size_t e = rest.find("*/");
                if (e == std::string::npos) {
                    rest.clear();
                    break;
                }
                rest.erase(0, e + 2);
                inBlock = false;
                continue;
            }
            const size_t b = rest.find("/*"), d = rest.find("--");
            if (b == std::string::npos && d == std::string::npos) {
                out += rest;
                break;
            }
            if (b != std::string::npos && (d == std::string::npos || b < d)) {
                out += rest.substr(0, b);
                rest.erase(0, b + 2);
                inBlock = true;
                continue;
            }
            // A line comment ends the line: the rest is discarded and no block state is set.
            out += rest.substr(0, d);
            break;
        }
        line = out;
    }
}

// Step 3: drops what lies between pairs of `marker`, and the markers themselves.
void stripSections(std::vector<std::string>& lines, const std::string& marker) {
    // `inside` carries across lines, so a section opened on one line and closed on a later one
    // drops the whole span; the lines in between are left empty, not removed. Markers match
    // case-insensitively. Example with marker "$X": "A $X B $x C" becomes "A  C".
    bool inside = false;
    for (std::string& line : lines) {
        std::string out;
        size_t pos = 0;
        for (size_t m = findCi(line, marker); m != std::string::npos; m = findCi(line, marker, pos)) {
            if (!inside) out += line.substr(pos, m - pos);
            inside = !inside;
            pos = m + marker.size();
        }
        if (!inside) out += line.substr(pos);
        line = out;
    }
}

// How one criteria column replaces its ":NAME".
struct Param {
    std::string marker;   // ":NAME"
    std::string literal;  // the value, or the default, as a literal
    bool bareNull = false;  // null without a default: "(:N" -> "(NULL", "=:N" -> " IS NULL", ":N" -> "NULL"
};

// Appends an inserted value.  A negative number right after a "-" of the template would
// make "--", the start of a comment to the end of the line: a blank keeps them apart.
void insertValue(std::string& out, const std::string& value) {
    if (!value.empty() && value[0] == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += value;
}

// Steps 4 and 5 on one line, in one pass over the template text: at each place the columns
// are tried in column order, then the macros.  What is inserted is never scanned again.
std::string substitute(const std::string& line, const std::vector<Param>& params, const std::string& today) {
    static const std::string kMaxInt = "[MAXINT]", kMinInt = "[MININT]", kToday = "[TODAY]";
    std::string out;
    size_t i = 0;
    // Only a ':' or '[' can start a replacement; a ':' or '[' that starts none of them falls
    // through and is copied like any other character.
    while (i < line.size()) {
        const char c = line[i];
        if (c == ':') {
            const Param* hit = nullptr;
            // The first column in column order whose ":NAME" matches here, case ignored, is taken.
            for (const Param& p : params)
                if (matchAt(line, i, p.marker)) {
                    hit = &p;
                    break;
                }
            if (hit) {
                if (!hit->bareNull) {
                    insertValue(out, hit->literal);
                } else if (i > 0 && line[i - 1] == '=') {
                    out.pop_back();  // the "=" of the template, emitted just before
                    out += " IS NULL";
                } else {
                    out += "NULL";  // "(:N" reads "(NULL" as the "(" stays
                }
                // Scanning resumes after the marker in the template, not inside the inserted text,
                // which is what keeps inserted values from being scanned for markers, parameters
                // or macros.
                i += hit->marker.size();
                continue;
            }
        } else if (c == '[') {
            if (matchAt(line, i, kMaxInt)) {
                out += "2147483647";
                i += kMaxInt.size();
                continue;
            }
            if (matchAt(line, i, kMinInt)) {
                // The negative bound goes through insertValue, so "x-[MININT]" becomes "x-
                // -2147483648" rather than starting a line comment.
                insertValue(out, "-2147483648");
                i += kMinInt.size();
                continue;
            }
            if (matchAt(line, i, kToday)) {
                out += today;
                i += kToday.size();
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Accepts only the lead-byte ranges listed: 0xC2–0xDF take one continuation byte, 0xE0–0xEF two
// and 0xF0–0xF4 three, while any other byte from 0x80 up fails as a lead. ReadTextFile uses the
// result to choose between UTF-8 and Windows-1252.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n;
        if (c < 0x80) n = 0;
        else if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c >= 0xE0 && c <= 0xEF) n = 2;
        else if (c >= 0xF0 && c <= 0xF4) n = 3;
        else return false;
        // A sequence cut short by the end of the text fails: a lone lead byte 0xC3 as the last
        // byte gives i + 1 >= size.
        if (i + size_t(n) >= s.size() && n > 0) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(n) + 1;
    }
    return true;
}

// Writes one to three bytes, which covers every value k80 can hold, since it is an unsigned short
// table. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 characters 0x80 to 0x9F (the others are the same as in Unicode).
const unsigned short k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string fromWindows1252(const std::string& s) {
    std::string out;
    // Reserves a little extra, since every byte from 0x80 up grows to two or three bytes.
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Bytes 0x80 to 0x9F go through k80; every other byte is its own code point, so 0xE9
        // becomes U+00E9.
        appendUtf8(out, c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c);
    }
    return out;
}

// UTF-8 to Windows-1252; false when a character has no place there.
bool toWindows1252(const std::string& s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned cp;
        int n;
        // The code point is built from the lead byte's payload bits and six bits from each
        // following byte: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
        if (c < 0x80) cp = c, n = 0;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 2;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 3;
        else return false;
        // A sequence cut short by the end of the text fails the whole conversion, as does any lead
        // byte outside these patterns.
        if (n && i + size_t(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        i += size_t(n) + 1;
        // ASCII and 0xA0–0xFF map to the byte of the same value.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += char(cp);
            continue;
        }
        int found = -1;
        // Other code points are looked up in k80 by linear search, and the byte written is 0x80
        // plus the index. A code point absent from the table fails the whole conversion, and
        // EncodeTextFile then writes UTF-8.
        for (int k = 0; k < 32; ++k)
            if (k80[k] == cp) found = k;
        if (found < 0) return false;
        out += char(0x80 + found);
    }
    return true;
}

// The LIKE operand that finds `word` anywhere: "%" and "_" typed in a search box are
// characters to find, so a word holding one is escaped with "\", itself escaped then.
std::string likeContaining(const std::string& word) {
    // A word without "%" or "_" needs no ESCAPE clause, and a backslash in it is then an ordinary
    // character.
    if (word.find_first_of("%_") == std::string::npos) return SqlText("%" + word + "%");
    std::string escaped;
    for (char c : word) {
        // The backslash is escaped too, because once ESCAPE '\' is given a lone one would escape
        // the next character. Example: "5%" gives the pattern "%5\%%" followed by ESCAPE '\'.
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return SqlText("%" + escaped + "%") + " ESCAPE '\\'";
}

}  // namespace

// ------------------------------------------------------------------------------ criteria

Value CriterionDefault(const Field& f) {
    // A default expression, when present, takes precedence over the stored default value and is
    // called anew each time.
    if (f.defaultExpression) return f.defaultExpression();
    return f.defaultValue;
}

std::string CriterionLiteral(const Field& f, const Value& v) {
    // The integer types are also written through SqlFloat, from toInt, and decimals are first
    // brought to the column's scale. A date that converts to nothing gives the keyword NULL; Time,
    // Blob and any type not listed give an empty text.
    switch (f.type) {
        case FieldType::String:
        case FieldType::Memo: return SqlText(v.toText());
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::BigInt: return SqlFloat(v.toInt());
        case FieldType::Float: return SqlFloat(v.toDouble());
        case FieldType::Decimal: return SqlFloat(v.toDecimal(f.scale));
        case FieldType::Date:
        case FieldType::Timestamp: {
            const auto d = v.toDate();
            return d ? SqlDate(*d) : std::string("NULL");
        }
        case FieldType::Boolean: return v.toBool() ? "TRUE" : "FALSE";
        case FieldType::Time:
        case FieldType::Blob: return {};
    }
    return {};
}

bool CriterionIsSet(const Field& f) {
    const Value& v = f.value();
    // A null value is never set, whatever the default; a non-null value is always set when the
    // column's default is null.
    if (v.isNull()) return false;
    const Value d = CriterionDefault(f);
    if (d.isNull()) return true;
    // Values are compared by their literals, so two values that write the same literal for this
    // column type count as equal and leave the criterion unset. For decimals this means equal at
    // the column's scale.
    return CriterionLiteral(f, v) != CriterionLiteral(f, d);
}

std::vector<std::string> ExpandCriteria(const std::vector<std::string>& templateLines, const DataSet& criteria,
                                        Date today) {
    // Works on a copy; the caller's template lines are left unchanged.
    std::vector<std::string> lines = templateLines;
    const int n = criteria.fieldCount();

    // 1. The markers of set criteria go ("!" sections stay); those of the others too ("$").
    for (int k = 0; k < n; ++k) {
        const Field& f = criteria.field(k);
        // For a set criterion its "!NAME" markers are erased, so the text between them survives
        // step 3 unbracketed; for an unset one its "$NAME" markers go instead. The other kind
        // stay, to be stripped with their contents.
        const std::string marker = (CriterionIsSet(f) ? "!" : "$") + f.name;
        for (std::string& line : lines) eraseAllCi(line, marker);
    }
    // 2. Comments.
    removeComments(lines);
    // 3. The sections still bracketed by markers are dropped.
    for (int k = 0; k < n; ++k) {
        // Comments are already gone at this point, so a marker written inside one cannot open or
        // close a section. Each criterion strips both marker kinds, though step 1 has left only
        // one of them bracketing anything.
        const Field& f = criteria.field(k);
        stripSections(lines, "$" + f.name);
        stripSections(lines, "!" + f.name);
    }
    // 4 and 5. Parameters in column order, then the built-in macros.
    std::vector<Param> params;
    for (int k = 0; k < n; ++k) {
        const Field& f = criteria.field(k);
        Param p;
        p.marker = ":" + f.name;
        const Value& v = f.value();
        // A non-null value, even one equal to the default, is inserted as itself. A null falls
        // back to the default's literal, and only a null with a null default becomes a bare NULL,
        // shaped by substitute.
        if (!v.isNull()) {
            p.literal = CriterionLiteral(f, v);
        } else {
            const Value d = CriterionDefault(f);
            if (!d.isNull()) p.literal = CriterionLiteral(f, d);
            else p.bareNull = true;
        }
        params.push_back(std::move(p));
    }
    // The date is formatted once and used for every line.
    const std::string todayText = SqlDate(today);
    for (std::string& line : lines) line = substitute(line, params, todayText);
    // 6. Trailing clean-up.
    auto lastIs = [&](const char* word) {
        // Trailing lines are dropped while they are blank or WHERE, and then while they are blank
        // or AND. Each line is compared trimmed and upper-cased, so "  where " counts as WHERE.
        const std::string t = upper(Trim(lines.back()));
        return t.empty() || t == word;
    };
    while (!lines.empty() && lastIs("WHERE")) lines.pop_back();
    while (!lines.empty() && lastIs("AND")) lines.pop_back();
    return lines;
}

std::string ExpandCriteriaText(const std::vector<std::string>& templateLines, const DataSet& criteria, Date today) {
    std::string out;
    bool first = true;
    for (const std::string& line : ExpandCriteria(templateLines, criteria, today)) {
        // Lines are joined by single line feeds, with none after the last; an empty expansion
        // gives an empty text.
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    return out;
}

// ------------------------------------------------------------------------------ files

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // Stopping when pos reaches the end is why a final line feed adds no empty line. An empty text
    // gives no lines, and "a\n\nb" gives "a", "" and "b".
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(pos, e - pos);
        // Only a CR right before the LF is removed, so CR LF text splits like LF text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = e + 1;
    }
    return lines;
}

TextFile ReadTextFile(const std::string& fileName) {
    const std::string failure = "Impossible de lire le fichier \"" + fileName + "\".";
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing. A directory or an empty name fails
    // with the same message as an unreadable file.
    if (fileName.empty() || std::filesystem::is_directory(fileName, ec)) throw std::runtime_error(failure);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error(failure);
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error(failure);
    TextFile f;
    std::string text = ss.str();
    // A NUL byte anywhere marks the file as not text; this is checked before the byte-order mark
    // and the encoding.
    if (text.find('\0') != std::string::npos)
        throw std::runtime_error("Le fichier \"" + fileName + "\" n'est pas un fichier texte.");
    // The UTF-8 byte-order mark is removed from the text and remembered in `bom`; a text shorter
    // than three bytes does not match.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
        f.bom = true;
    }
    // The whole file is converted as soon as any byte sequence fails validUtf8; pure ASCII stays
    // flagged as UTF-8.
    if (!validUtf8(text)) {
        text = fromWindows1252(text);
        f.utf8 = false;
    }
    // One CR LF anywhere sets crlf for the whole file. Then only CRs directly before an LF are
    // dropped, so a lone CR stays in the text.
    f.crlf = text.find("\r\n") != std::string::npos;
    f.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) f.text += text[i];
    return f;
}

std::string EncodeTextFile(const std::string& text, const TextFile& like) {
    std::string body;
    body.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // With crlf, a CR is written before every LF.
        if (c == '\n' && like.crlf) body += '\r';
        body += c;
    }
    if (!like.utf8) {
        std::string cp;
        // A Windows-1252 file is written back in that encoding, with no byte-order mark, when
        // every character fits. Otherwise it falls through to UTF-8, with a mark only if the file
        // had one.
        if (toWindows1252(body, cp)) return cp;
    }
    return like.bom ? "\xEF\xBB\xBF" + body : body;
}

std::vector<std::string> ReadTextLines(const std::string& fileName) { return SplitLines(ReadTextFile(fileName).text); }

std::vector<std::string> FindFiles(const std::string& folder, const std::string& mask) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder, and failures while iterating, from
    // throwing: the listing just ends with what was found so far.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (!it->is_regular_file(fe)) continue;
        const std::string name = it->path().filename().string();
        // Both the name and the mask are case-folded before matching, so "*.SQL" finds "a.sql".
        if (MatchesPattern(FoldCase(name), FoldCase(mask), kMaskSyntax)) out.push_back(name);
    }
    // Names are ordered ignoring case, and the exact comparison breaks ties, so "A.sql" comes
    // before "a.sql" whatever order the folder gives.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = upper(a), ub = upper(b);
        return ua != ub ? ua < ub : a < b;
    });
    return out;
}

// ------------------------------------------------------------------------------ running

CriteriaHooks CriteriaHooksOf(Ui& ui) {
    // The hooks keep only a pointer to `ui`, which must outlive them.
    Ui* target = &ui;
    return {[target] { target->repaint(); },
            [target](const std::string& sql, const std::string& error) { target->queryRefused(sql, error); }};
}

bool RunCriteriaQuery(const DataSet& criteria, nav::Query& query, const std::string& fileName, bool goToLast,
                      const CriteriaHooks& hooks) {
    std::vector<std::string> tpl;
    // A file name, when given, is used even for a TzeFDQuery; the query's own template is taken
    // only when there is no file name.
    auto* carrier = dynamic_cast<TzeFDQuery*>(&query);
    if (carrier && fileName.empty())
        tpl = carrier->SqlTemplate;
    else if (fileName.empty())
        throw std::runtime_error("Aucun modèle de requête n'est donné pour la liste \"" + query.name + "\".");
    else
        tpl = ReadTextLines(fileName);

    // Reading the file and expanding the template both happen before the query is closed, so a
    // failure in either leaves the query as it was.
    const std::string sql = ExpandCriteriaText(tpl, criteria);
    query.close();
    query.setSql(sql);
    // The repaint hook runs after closing and before opening, while the list is empty.
    if (hooks.repaint) hooks.repaint();
    try {
        query.open();
    } catch (const Abort&) {
        // Abort passes through unchanged: it is neither reported to the hook nor turned into a
        // false return.
        throw;
    } catch (const std::exception& e) {
        try {
            // The query is closed again, with any error from that ignored, so it is closed when
            // the failure hook gets the statement and the database's message. Exceptions not
            // derived from std::exception propagate.
            query.close();
        } catch (...) {
        }
        if (hooks.openFailed) hooks.openFailed(sql, e.what());
        return false;
    }
    // Only a successful open moves to the last row.
    if (goToLast) query.last();
    return true;
}

// ------------------------------------------------------------------------------ word filter

std::string WordsFilterText(const std::string& searchText, const std::string& baseFilter, const std::string& fieldName) {
    std::string result;
    // The base filter is kept as it is when its first character is "(", and put in parentheses
    // otherwise; a blank one adds nothing.
    if (!Trim(baseFilter).empty()) result = baseFilter[0] == '(' ? baseFilter : "(" + baseFilter + ")";
    // Splitting starts at index 0, whose "/" yields an empty first word that is skipped. The loop
    // runs while pos <= size, so a word that ends the text is still taken.
    if (searchText.size() >= 2 && searchText[0] == '/') {
        size_t pos = 0;
        while (pos <= searchText.size()) {
            size_t e = searchText.find('/', pos);
            if (e == std::string::npos) e = searchText.size();
            const std::string word = searchText.substr(pos, e - pos);
            if (!word.empty()) {
                const std::string term = "(" + fieldName + " LIKE " + likeContaining(word) + ")";
                // Terms are joined by "AND" without blanks, and their parentheses keep them apart.
                // Example: base "x=1" and search "/ab/cd" give "(x=1)AND(F LIKE ...)AND(F LIKE
                // ...)".
                result += result.empty() ? term : "AND" + term;
            }
            pos = e + 1;
        }
    }
    return result;
}

std::vector<std::string> SearchWords(const std::string& searchText) {
    std::vector<std::string> words;
    // Unlike WordsFilterText, splitting starts after the leading "/". Empty parts are skipped, so
    // "/a//b/" gives "a" and "b".
    if (searchText.size() < 2 || searchText[0] != '/') return words;
    size_t pos = 1;
    while (pos <= searchText.size()) {
        size_t e = searchText.find('/', pos);
        if (e == std::string::npos) e = searchText.size();
        if (e > pos) words.push_back(searchText.substr(pos, e - pos));
        pos = e + 1;
    }
    return words;
}

void ApplyWordsFilter(bool active, DataSet& ds, const std::string& searchText, const std::string& baseFilter,
                      const std::string& fieldName) {
    // When inactive or without a field name, the dataset's filter settings are left as they were.
    if (!active || fieldName.empty()) return;
    // The words are matched as typed, case ignored: a "%", "_" or quote in a word is a
    // character to find, never filter syntax.
    const std::string base = WordsFilterText(std::string(), baseFilter, fieldName);
    // The base text is built from an empty search text, so it carries no LIKE terms. The words are
    // folded once here and matched as substrings of each row's folded field text.
    std::vector<std::string> words = SearchWords(searchText);
    for (std::string& w : words) w = FoldCase(w);
    // Case-insensitive filtering is switched on whether or not there are words.
    ds.setFilterCaseInsensitive(true);
    if (words.empty()) {
        // Without words, any predicate left by an earlier search is removed.
        ds.setFilterPredicate(nullptr);
    } else {
        // The field is resolved to an index once. The predicate captures that index and a copy of
        // the words, and keeps a row only when every word occurs in its text.
        const int fi = ds.fieldByName(fieldName).index();
        ds.setFilterPredicate([fi, words](DataSet& d) {
            const std::string text = FoldCase(d.field(fi).asString());
            for (const std::string& w : words)
                if (text.find(w) == std::string::npos) return false;
            return true;
        });
    }
    // The predicate and the filter text are set before filtering is switched on, which happens
    // when either a base filter or words are present.
    ds.setFilterText(base);
    ds.setFiltered(!base.empty() || !words.empty());
}

}  // namespace nav
