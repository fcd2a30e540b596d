/*
 * Keeps a table of rows in memory that callers browse, search, order, filter and edit, with a
 * Firebird query as one source of those rows. Rows arrive through doFetch into records_, packed by
 * RowLayout, and view_ holds pointers to the rows that pass the filter, in the active index order;
 * cur_ indexes that view, and activeValue reads the current row through a per-field cache
 * invalidated by version_. Edits go into the edit_ buffer, and post either writes them through
 * doInsert or doUpdate before swapping in a fresh row, or records them as statuses for
 * applyUpdates under cached updates. Fields must be declared before open, which builds the
 * layouts, parses the filter and reads rows at once, in packets, or on first use. Query turns
 * column metadata into fields and builds its INSERT, UPDATE, DELETE and keyed SELECT statements,
 * and SharedRead fills several waiting queries from one statement.
 */
#include "dataset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>

#include "helpers.h"
#include "pattern.h"

namespace nav {

namespace {

// Uppercases byte by byte with std::toupper; field, index, parameter and key names are stored in
// this form so that lookups ignore case.
std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits on ';', trims each part and drops empty ones, so "NOM; ;DATE:D;" gives {"NOM", "DATE:D"}
// and an empty text gives an empty list. The loop runs while pos is at most the length so the part
// after the last separator is still read.
std::vector<std::string> splitSemicolon(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t e = s.find(';', pos);
        if (e == std::string::npos) e = s.size();
        std::string part = Trim(s.substr(pos, e - pos));
        if (!part.empty()) out.push_back(part);
        pos = e + 1;
    }
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points in valid UTF-8: "été" is five bytes and counts 3.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Wraps a name in double quotes and doubles any quote inside it, so a"b becomes "a""b"; every
// table and column name placed in generated SQL goes through here.
std::string quoteIdent(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The shared null returned by reference where no value exists, so value(), oldValue() and
// activeValue() hand out a reference that outlives the call.
const Value kNull;

// Parses a date typed as DD/MM/YYYY (or DD-MM-YYYY, DD.MM.YYYY) or YYYY-MM-DD.
std::optional<Date> parseDate(const std::string& t, int& hh, int& mi, int& ss) {
    // Zeroed first so that a date with no time part reports midnight.
    hh = mi = ss = 0;
    int a = 0, b = 0, c = 0;
    char s1 = 0, s2 = 0;
    int consumed = 0;
    // Needs three numbers and two separator characters; %n stores how many characters the date
    // took so the rest can be read as a time. "12/3" fails here.
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &consumed) < 5) return std::nullopt;
    // Both separators must be the same and one of / - ., so "12/03-2024" is refused.
    if (s1 != s2 || (s1 != '/' && s1 != '-' && s1 != '.')) return std::nullopt;
    int y, m, d;
    // A first number above 31 cannot be a day, so the text is read as year-month-day: "2024-03-12"
    // and "12-03-2024" give the same date.
    if (a > 31) {
        y = a, m = b, d = c;
    } else {
        d = a, m = b, y = c;
    }
    // A two-digit year below 50 lands in the 2000s, any other in the 1900s: "12/03/24" gives 2024
    // and "12/03/75" gives 1975. A year-first text such as 75-03-12 keeps year 75, since the last
    // test needs the first number to be a day.
    if (y < 100 && t.find_first_of("/-.") != std::string::npos && a <= 31) y += y < 50 ? 2000 : 1900;
    if (!Date::valid(y, m, d)) return std::nullopt;
    // Whatever follows the date, trimmed; an empty rest means a date alone.
    std::string rest = Trim(t.substr(size_t(consumed)));
    if (!rest.empty()) {
        // A time needs at least hours and minutes: "12/03/2024 14:30" gives 14:30:00, since ss
        // stays at the zero set above, while "12/03/2024 x" fails.
        if (std::sscanf(rest.c_str(), "%d:%d:%d", &hh, &mi, &ss) < 2) return std::nullopt;
        // Out-of-range parts such as 24:00 or 12:60 make the whole text invalid rather than
        // rolling over.
        if (hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59) return std::nullopt;
    }
    return Date::fromYmd(y, m, d);
}

}  // namespace

// ---------------------------------------------------------------- filter expressions

// A small filter language: comparisons of a field with a literal or another field
// (= <> != < > <= >=, LIKE with % and _ and an optional ESCAPE character, IS [NOT] NULL,
// IN (...)), AND, OR, NOT, parentheses.
struct DataSet::FilterExpr {
    // kind chooses which members count: Cmp reads op, field and either field2 or literal; And and
    // Or read a and b; Not reads a; IsNull reads field and truth; Like reads field, literal as the
    // pattern and the escape characters; In reads field and list; Const returns truth.
    enum Kind { Cmp, And, Or, Not, IsNull, Like, In, Const } kind = Const;
    std::string op;
    // Indexes into the row vector given to eval, as given by Field::index(); field2 stays -1
    // unless the right side of a comparison is another field.
    int field = -1, field2 = -1;
    Value literal;
    std::vector<Value> list;
    std::shared_ptr<FilterExpr> a, b;
    bool truth = true;
    // Zero means no escape character; foldedEscape is the same character after FoldCase, used when
    // matching folded texts.
    char32_t escape = 0, foldedEscape = 0;  // LIKE ... ESCAPE 'c'

    // Evaluates the tree against one row's values indexed by field number; ci makes comparisons
    // and LIKE ignore case. And and Or stop early, so the right side is not evaluated once the
    // left decides.
    bool eval(const std::vector<Value>& row, bool ci) const {
        switch (kind) {
            case Const: return truth;
            case And: return a->eval(row, ci) && b->eval(row, ci);
            case Or: return a->eval(row, ci) || b->eval(row, ci);
            case Not: return !a->eval(row, ci);
            // truth is true for IS NULL and false for IS NOT NULL, so a non-null value under IS
            // NOT NULL gives false == false, which passes.
            case IsNull: return row[size_t(field)].isNull() == truth;
            case In: {
                for (const Value& v : list)
                    if (compareValues(row[size_t(field)], v, ci) == 0) return true;
                return false;
            }
            case Like:
                // Ignoring case, both the value and the pattern are folded and the folded escape
                // is used, so an escape letter still matches after folding.
                return ci ? MatchesPattern(FoldCase(row[size_t(field)].toText()), FoldCase(literal.toText()),
                                           kLikeSyntax, foldedEscape)
                          : MatchesPattern(row[size_t(field)].toText(), literal.toText(), kLikeSyntax, escape);
            case Cmp: {
                const Value& x = row[size_t(field)];
                const Value& y = field2 >= 0 ? row[size_t(field2)] : literal;
                // A null on either side fails every operator, <> included, as in SQL.
                if (x.isNull() || y.isNull()) return false;
                const int c = compareValues(x, y, ci);
                if (op == "=") return c == 0;
                if (op == "<>" || op == "!=") return c != 0;
                if (op == "<") return c < 0;
                if (op == ">") return c > 0;
                if (op == "<=") return c <= 0;
                if (op == ">=") return c >= 0;
                return false;
            }
        }
        return false;
    }
};

namespace {

// Recursive-descent parser over t_, with p_ as the read position: orExpr calls andExpr, which
// calls unary, which calls primary, so NOT binds tightest and OR loosest. Field names are resolved
// against ds_ while parsing, so the fields must exist already and an unknown name throws at once.
class FilterParser {
public:
    FilterParser(const std::string& t, const DataSet& ds) : t_(t), ds_(ds) {}
    std::shared_ptr<DataSet::FilterExpr> parse();

private:
    using E = DataSet::FilterExpr;
    std::shared_ptr<E> orExpr();
    std::shared_ptr<E> andExpr();
    std::shared_ptr<E> unary();
    std::shared_ptr<E> primary();
    Value literal();
    void ws() {
        while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
    }
    // Matches a keyword ignoring case; w must be given in upper case. A keyword followed by a
    // letter, digit or '_' does not match, so "ORDRE" is not read as OR; after a failed match p_
    // has moved only past whitespace.
    bool word(const char* w) {
        ws();
        const size_t n = std::strlen(w);
        if (p_ + n > t_.size()) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(t_[p_ + i])) != w[i]) return false;
        if (p_ + n < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_ + n])) || t_[p_ + n] == '_'))
            return false;
        p_ += n;
        return true;
    }
    // Matches s exactly, with no word-boundary test, which suits operators and brackets.
    bool sym(const char* s) {
        ws();
        if (t_.compare(p_, std::strlen(s), s) == 0) {
            p_ += std::strlen(s);
            return true;
        }
        return false;
    }
    [[noreturn]] void fail() { throw FieldError("Expression de filtre incorrecte : " + t_); }
    // A name in brackets, such as [Date de vente], may hold any character but ']'; otherwise
    // letters, digits, '_' and '$' are taken. An empty result, when the next character fits
    // neither form, is left to the caller to reject.
    std::string ident() {
        ws();
        size_t s = p_;
        if (p_ < t_.size() && t_[p_] == '[') {
            const size_t e = t_.find(']', p_);
            if (e == std::string::npos) fail();
            p_ = e + 1;
            return t_.substr(s + 1, e - s - 1);
        }
        while (p_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_' || t_[p_] == '$'))
            ++p_;
        return t_.substr(s, p_ - s);
    }
    // Maps a name to the field index used by eval, throwing FieldError when the dataset has no
    // such field.
    int fieldIndex(const std::string& n) {
        Field* f = ds_.findField(n);
        if (!f) throw FieldError("Champ \"" + n + "\" introuvable dans l'expression de filtre.");
        return f->index();
    }
    std::string t_;
    const DataSet& ds_;
    size_t p_ = 0;
};

// The whole text must be used: "A = 1 B" fails at the trailing B.
std::shared_ptr<DataSet::FilterExpr> FilterParser::parse() {
    auto e = orExpr();
    ws();
    if (p_ != t_.size()) fail();
    return e;
}

// Left-associative: "A = 1 OR B = 2 OR C = 3" builds Or(Or(A=1, B=2), C=3).
std::shared_ptr<DataSet::FilterExpr> FilterParser::orExpr() {
    auto l = andExpr();
    while (word("OR")) {
        auto n = std::make_shared<E>();
        n->kind = E::Or, n->a = l, n->b = andExpr();
        l = n;
    }
    return l;
}

std::shared_ptr<DataSet::FilterExpr> FilterParser::andExpr() {
    auto l = unary();
    while (word("AND")) {
        auto n = std::make_shared<E>();
        n->kind = E::And, n->a = l, n->b = unary();
        l = n;
    }
    return l;
}

// NOT applies to one primary only, so "NOT A = 1 AND B = 2" builds And(Not(A=1), B=2); NOT NOT is
// accepted through the recursion.
std::shared_ptr<DataSet::FilterExpr> FilterParser::unary() {
    if (word("NOT")) {
        auto n = std::make_shared<E>();
        n->kind = E::Not, n->a = unary();
        return n;
    }
    return primary();
}

// A quoted literal gives a text Value, with '' inside standing for one quote: 'l''eau' gives
// l'eau. Anything else is read as a number with an optional sign, digits and dots and parsed by
// Decimal::parse; a failed parse, such as a bare word, fails the expression.
Value FilterParser::literal() {
    ws();
    if (p_ < t_.size() && t_[p_] == '\'') {
        std::string s;
        ++p_;
        for (;;) {
            // An unclosed quote fails the expression.
            if (p_ >= t_.size()) fail();
            if (t_[p_] == '\'') {
                if (p_ + 1 < t_.size() && t_[p_ + 1] == '\'') {
                    s += '\'';
                    p_ += 2;
                    continue;
                }
                ++p_;
                break;
            }
            s += t_[p_++];
        }
        return Value(s);
    }
    size_t s = p_;
    if (p_ < t_.size() && (t_[p_] == '-' || t_[p_] == '+')) ++p_;
    while (p_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[p_])) || t_[p_] == '.')) ++p_;
    auto d = Decimal::parse(t_.substr(s, p_ - s));
    if (!d) fail();
    // A whole number becomes an integer Value and anything with decimals a Decimal: 42 gives an
    // int64 and -12.50 a Decimal.
    if (d->scale == 0) return Value(d->units);
    return Value(*d);
}

// Either a bracketed subexpression, or a field name followed by IS [NOT] NULL, LIKE pattern
// [ESCAPE 'c'], IN (literals), or a comparison operator and its right side.
std::shared_ptr<DataSet::FilterExpr> FilterParser::primary() {
    if (sym("(")) {
        auto e = orExpr();
        if (!sym(")")) fail();
        return e;
    }
    const std::string name = ident();
    if (name.empty()) fail();
    auto n = std::make_shared<E>();
    n->field = fieldIndex(name);
    if (word("IS")) {
        n->kind = E::IsNull;
        // IS NULL leaves truth true; IS NOT NULL sets it false.
        n->truth = !word("NOT");
        if (!word("NULL")) fail();
        return n;
    }
    if (word("LIKE")) {
        n->kind = E::Like;
        n->literal = literal();
        if (word("ESCAPE")) {
            // The escape text must be one character; a zero from SingleCharacter fails the parse.
            // Both the plain and the folded form are kept so eval can use either.
            const std::string e = literal().toText();
            n->escape = SingleCharacter(e);
            n->foldedEscape = SingleCharacter(FoldCase(e));
            if (!n->escape) fail();
        }
        return n;
    }
    if (word("IN")) {
        n->kind = E::In;
        if (!sym("(")) fail();
        // At least one literal is needed, separated by commas; fields are not accepted inside IN.
        do n->list.push_back(literal());
        while (sym(","));
        if (!sym(")")) fail();
        return n;
    }
    n->kind = E::Cmp;
    // Two-character operators are tried first so that "<=" is not read as "<" followed by a stray
    // "=".
    for (const char* op : {"<>", "!=", "<=", ">=", "=", "<", ">"})
        if (sym(op)) {
            n->op = op;
            break;
        }
    if (n->op.empty()) fail();
    ws();
    // A right side that starts with a letter or '[' names a field, so "PRIX > COUT" compares two
    // columns of the same row; anything else must be a literal.
    if (p_ < t_.size() && (std::isalpha(static_cast<unsigned char>(t_[p_])) || t_[p_] == '['))
        n->field2 = fieldIndex(ident());
    else
        n->literal = literal();
    return n;
}

}  // namespace

// ---------------------------------------------------------------- Field

const Value& Field::value() const { return ds_ ? ds_->activeValue(index_) : kNull; }

// A field not attached to a dataset throws; otherwise setActiveValue checks the state, coerces and
// validates the value.
void Field::setValue(const Value& v) {
    if (!ds_) throw FieldError("Le champ \"" + label() + "\" n'appartient à aucun jeu de données.");
    ds_->setActiveValue(index_, v);
}

Decimal Field::asDecimal() const {
    const Value& v = value();
    Decimal d = v.toDecimal();
    return type == FieldType::Decimal ? d.rescaled(scale) : d;
}

bool Field::isNumeric() const {
    switch (type) {
        case FieldType::Integer:
        case FieldType::SmallInt:
        case FieldType::BigInt:
        case FieldType::Decimal:
        case FieldType::Float: return true;
        default: return false;
    }
}

// Text fields keep what was typed, spaces included; others are trimmed, and an empty text stores
// null instead of failing coercion, so clearing a number clears the field.
void Field::setAsText(const std::string& text) {
    const std::string t = isText() ? text : Trim(text);
    if (t.empty() && !isText()) {
        setValue(Value());
        return;
    }
    setValue(Value(t));
}

// Reads the stored row, not the edit buffer, so during an edit it gives the value from before the
// change, and null while inserting or with no current row. The value is kept in old_ so the
// reference stays valid until the next call for that field.
const Value& Field::oldValue() const {
    if (!ds_) return kNull;
    DataSet::Row* r = ds_->currentRow();
    if (!r || ds_->state_ == DataSetState::Insert) return kNull;
    ds_->old_[size_t(index_)] = ds_->readField(r, index_);
    return ds_->old_[size_t(index_)];
}

// True only in Edit or Insert state for a field written through setActiveValue since the edit
// started; startEdit resets editChanged_.
bool Field::modified() const {
    return ds_ && ds_->editing() && size_t(index_) < ds_->editChanged_.size() && ds_->editChanged_[size_t(index_)];
}

// Converts a value to this field's type or throws FieldError naming the field; null passes through
// for every type. setActiveValue and applyDefaults store only what this returns.
Value Field::coerce(const Value& v) const {
    if (v.isNull()) return v;
    auto bad = [&](const char* what) -> FieldError {
        return FieldError("\"" + v.toText() + "\" n'est pas " + what + " valide pour le champ \"" + label() + "\".");
    };
    switch (type) {
        case FieldType::Integer:
        case FieldType::SmallInt:
        case FieldType::BigInt: {
            int64_t x;
            // Integers accept ints, bools as 0 or 1, and texts, Decimals and doubles that hold a
            // whole number: "1 000" loses its spaces and gives 1000, while "2.5" is refused rather
            // than rounded.
            if (v.isInt()) {
                x = std::get<int64_t>(v);
            } else if (std::holds_alternative<bool>(v)) {
                x = std::get<bool>(v);
            } else if (v.isText() || v.isDecimal() || v.isDouble()) {
                std::optional<Decimal> d;
                if (v.isText()) {
                    std::string t = Trim(v.text());
                    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                    d = Decimal::parse(t);
                } else if (v.isDecimal()) {
                    d = std::get<Decimal>(v);
                } else if (std::isfinite(std::get<double>(v)) && std::fabs(std::get<double>(v)) < 9.2e18) {
                    d = Decimal::fromDouble(std::get<double>(v));
                }
                if (!d || d->normalized().scale != 0) throw bad("un nombre entier");
                x = d->normalized().units;
            } else {
                throw bad("un nombre entier");
            }
            // Bounds follow the type: 16 bits for SmallInt, 32 for Integer, 64 for BigInt, so
            // 40000 into a SmallInt throws with the range in the message.
            const int64_t lo = type == FieldType::SmallInt ? -32768 : (type == FieldType::Integer ? INT32_MIN : INT64_MIN);
            const int64_t hi = type == FieldType::SmallInt ? 32767 : (type == FieldType::Integer ? INT32_MAX : INT64_MAX);
            if (x < lo || x > hi)
                throw FieldError("La valeur " + std::to_string(x) + " est hors des limites du champ \"" + label() +
                                 "\" (" + std::to_string(lo) + " à " + std::to_string(hi) + ").");
            return Value(x);
        }
        // Texts have their spaces removed and are parsed, other numeric values convert directly;
        // anything else is refused.
        case FieldType::Decimal: {
            std::optional<Decimal> d;
            try {
                if (v.isText()) {
                    std::string t = Trim(v.text());
                    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                    d = Decimal::parse(t);
                } else if (v.isNumeric()) {
                    d = v.toDecimal();
                }
                if (!d) throw bad("un nombre");
                // With exactDecimals, typed text may not carry more decimals than the scale:
                // "1.234" into a scale of 2 throws, while a numeric value is rescaled without
                // complaint.
                if (exactDecimals && v.isText() && d->normalized().scale > scale)
                    throw FieldError("Le champ \"" + label() + "\" a trop de décimales (" + std::to_string(scale) +
                                     " au plus).");
                // An overflow thrown by rescaled and the bound below both end as the same
                // out-of-range FieldError.
                Decimal r = d->rescaled(scale);
                // The scaled units must stay below 10^18 in magnitude.
                if (r.units >= 1000000000000000000LL || r.units <= -1000000000000000000LL) throw std::overflow_error("");
                return Value(r);
            } catch (const std::overflow_error&) {
                throw FieldError("La valeur " + v.toText() + " est hors des limites du champ \"" + label() + "\".");
            }
        }
        case FieldType::Float: {
            if (v.isNumeric()) return Value(v.toDouble());
            if (v.isText()) {
                std::string t = Trim(v.text());
                t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                auto d = Decimal::parse(t);
                if (!d) throw bad("un nombre");
                return Value(d->toDouble());
            }
            throw bad("un nombre");
        }
        // Numbers go through toBool; texts are compared in upper case, so "oui", "Vrai" and "1"
        // give true and "non", "FAUX" and "0" give false.
        case FieldType::Boolean: {
            if (v.isNumeric()) return Value(v.toBool());
            const std::string t = upper(Trim(v.toText()));
            if (t == "1" || t == "TRUE" || t == "VRAI" || t == "OUI") return Value(true);
            if (t == "0" || t == "FALSE" || t == "FAUX" || t == "NON") return Value(false);
            throw bad("un booléen");
        }
        // A value that already holds a date keeps it, a Timestamp into a Timestamp field passes
        // unchanged, and a plain date put in a Timestamp gets midnight. Texts go through
        // parseDate, and the time typed is kept only for Timestamp fields.
        case FieldType::Date:
        case FieldType::Timestamp: {
            if (auto d = v.toDate()) {
                if (type == FieldType::Date) return Value(*d);
                if (v.isTimestamp()) return v;
                return Value(Timestamp{*d, Time{}});
            }
            if (v.isText()) {
                int h, m, s;
                auto d = parseDate(Trim(v.text()), h, m, s);
                if (!d) throw bad("une date");
                if (type == FieldType::Date) return Value(*d);
                return Value(Timestamp{*d, Time::fromHms(h, m, s)});
            }
            throw bad("une date");
        }
        // A Timestamp contributes its time part; a text needs at least "HH:MM", "14:30" giving
        // 14:30:00.
        case FieldType::Time: {
            if (std::holds_alternative<Time>(v)) return v;
            if (v.isTimestamp()) return Value(std::get<Timestamp>(v).time);
            int h = 0, m = 0, s = 0;
            if (v.isText() && std::sscanf(v.text().c_str(), "%d:%d:%d", &h, &m, &s) >= 2 && h >= 0 && h < 24 && m >= 0 &&
                m < 60 && s >= 0 && s < 60)
                return Value(Time::fromHms(h, m, s));
            throw bad("une heure");
        }
        // The limit counts characters through utf8Length, not bytes, and a size of 0 or less sets
        // no limit.
        case FieldType::String:
        case FieldType::Memo: {
            std::string t = v.toText();
            if (size > 0 && utf8Length(t) > size_t(size))
                throw FieldError("Le texte saisi dans le champ \"" + label() + "\" dépasse sa longueur maximale (" +
                                 std::to_string(size) + " caractères).");
            return Value(std::move(t));
        }
        // Any other value is stored as the bytes of its text.
        case FieldType::Blob:
            if (std::holds_alternative<Bytes>(v)) return v;
            return Value(Bytes{v.toText()});
    }
    return v;
}

// ---------------------------------------------------------------- DataSet

namespace {

// Chooses the packed storage kind for a field type; String and Memo share the Text kind.
RowLayout::Kind kindFor(FieldType t) {
    using K = RowLayout::Kind;
    switch (t) {
        case FieldType::Integer: return K::Int32;
        case FieldType::SmallInt: return K::Int16;
        case FieldType::BigInt: return K::Int64;
        case FieldType::Decimal: return K::Decimal;
        case FieldType::Float: return K::Double;
        case FieldType::Boolean: return K::Bool;
        case FieldType::Date: return K::Date;
        case FieldType::Time: return K::Time;
        case FieldType::Timestamp: return K::Timestamp;
        case FieldType::String:
        case FieldType::Memo: return K::Text;
        case FieldType::Blob: return K::Bytes;
    }
    return K::Text;
}

// Fields a filter expression reads.
void collectFilterFields(const DataSet::FilterExpr* e, std::vector<uint8_t>& used);

// Rows a list read on first use reads alone before it reads all its rows at once: a read by
// key costs what reading a few dozen rows of the list costs.
constexpr int kKeyedReadLimit = 1000;

}  // namespace

DataSet::DataSet() = default;

// Rows go first; observers are copied and the list cleared before dataSetDestroyed is called, so
// an observer that removes itself during the call does not disturb the loop.
DataSet::~DataSet() {
    releaseAllRows();
    auto copy = observers_;
    observers_.clear();
    for (auto* o : copy) o->dataSetDestroyed(*this);
}

// Declared fields must be added while closed, under a name not yet used, compared ignoring case.
// persistentFields_ counts them so that close and a failed open can drop the fields a query added
// from its columns.
Field& DataSet::addField(const std::string& n, FieldType type, int size, int scale) {
    if (active()) throw FieldError("Impossible d'ajouter le champ \"" + n + "\" à un jeu de données ouvert.");
    if (findField(n)) throw FieldError("Le champ \"" + n + "\" est déclaré deux fois.");
    auto f = std::make_unique<Field>();
    f->name = upper(n);
    f->type = type;
    f->size = size;
    f->scale = scale;
    f->ds_ = this;
    f->index_ = int(fields_.size());
    fields_.push_back(std::move(f));
    persistentFields_ = fields_.size();
    return *fields_.back();
}

// Marked calculated, the field is stored in calcLayout_ rather than in the row, and its values
// come from onCalcFields.
Field& DataSet::addCalcField(const std::string& n, FieldType type, int size, int scale) {
    Field& f = addField(n, type, size, scale);
    f.calculated = true;
    return f;
}

// Adds a field for a column found while opening: it skips the state and duplicate checks and does
// not raise persistentFields_, so close removes it again. A label set earlier with setLabel is
// applied.
Field& DataSet::addDynamicField(const std::string& n, FieldType type, int size, int scale) {
    auto f = std::make_unique<Field>();
    f->name = upper(n);
    f->type = type;
    f->size = size;
    f->scale = scale;
    f->ds_ = this;
    f->index_ = int(fields_.size());
    auto l = labels_.find(f->name);
    if (l != labels_.end()) f->displayLabel = l->second;
    fields_.push_back(std::move(f));
    return *fields_.back();
}

// Kept by upper-case name, so a field added later under that name picks the label up in
// addDynamicField.
void DataSet::setLabel(const std::string& n, const std::string& label) {
    labels_[upper(n)] = label;
    if (Field* f = findField(n)) f->displayLabel = label;
}

// Only a-z are uppercased in the name asked for, which matches names stored through upper(); the
// search is linear over fields_.
Field* DataSet::findField(const std::string& n) const {
    // Names are held in upper case; the name asked for is compared without a copy (calculated
    // fields ask for fields by name at every row).
    for (auto& f : fields_) {
        const std::string& u = f->name;
        if (u.size() != n.size()) continue;
        size_t i = 0;
        for (; i < n.size(); ++i) {
            const char c = n[i] >= 'a' && n[i] <= 'z' ? char(n[i] - 32) : n[i];
            if (c != u[i]) break;
        }
        if (i == n.size()) return f.get();
    }
    return nullptr;
}

// Like findField, but a missing name throws with the dataset's name in the message.
Field& DataSet::fieldByName(const std::string& n) const {
    Field* f = findField(n);
    if (!f) throw FieldError(name + " : champ \"" + n + "\" introuvable.");
    return *f;
}

// ---------------------------------------------------------------- rows

void DataSet::buildLayouts() {
    // Each field goes to exactly one of two layouts: stored fields into rowLayout_, calculated
    // ones into calcLayout_, whose block is reached from the row through calcOf. The caches below
    // are sized to the field count and emptied, and activeRow_ is cleared so the next read fetches
    // afresh.
    const size_t n = fields_.size();
    std::vector<RowLayout::Kind> data(n, RowLayout::Kind::None), calc(n, RowLayout::Kind::None);
    hasCalc_ = false;
    for (size_t i = 0; i < n; ++i) {
        if (fields_[i]->calculated) {
            calc[i] = kindFor(fields_[i]->type);
            hasCalc_ = true;
        } else {
            data[i] = kindFor(fields_[i]->type);
        }
    }
    // With calculated fields each row starts with linkBytes_ for the calc block pointer, ahead of
    // a fixed header, and is aligned on 8 instead of 4.
    linkBytes_ = hasCalc_ ? 8 : 0;
    rowLayout_.build(data, linkBytes_ + 10, hasCalc_ ? 8 : 4);
    calcLayout_.build(calc, 0, 8);
    active_.assign(n, Value());
    old_.assign(n, Value());
    activeValid_.assign(n, 0);
    activeRow_ = nullptr;
    scratch_.assign(n, Value());
}

// Bulk rows come from arena_ and go all at once when the arena is cleared; other rows come from
// operator new and carry flag 1 so releaseRow frees them one by one. A new row has no calc block,
// no record id, no view position and the Unchanged status.
DataSet::Row* DataSet::makeRow(const std::vector<Value>& values, bool bulk) {
    const size_t size = rowLayout_.sizeOf(values);
    Row* r = bulk ? arena_.allocate(size, rowLayout_.align()) : static_cast<Row*>(::operator new(size));
    if (hasCalc_) calcOf(r) = nullptr;
    idOf(r) = kNoRow;
    viewPosOf(r) = kNoRow;
    statusOf(r) = Unchanged;
    flagsOf(r) = bulk ? 0 : 1;
    rowLayout_.write(r, values);
    return r;
}

// An all-null row allocated on its own, used as the stored row of a record being inserted until
// post replaces it.
DataSet::Row* DataSet::makeNullRow() {
    Row* r = static_cast<Row*>(::operator new(rowLayout_.nullRowSize()));
    if (hasCalc_) calcOf(r) = nullptr;
    idOf(r) = kNoRow;
    viewPosOf(r) = kNoRow;
    statusOf(r) = Unchanged;
    flagsOf(r) = 1;
    rowLayout_.writeNulls(r);
    return r;
}

// The calc block of a row with flag 1 was allocated on its own by ensureCalc, so it is freed with
// the row.
void DataSet::releaseRow(Row* r) {
    if (!r || !(flagsOf(r) & 1)) return;  // rows read in bulk go with the arena
    if (hasCalc_ && calcOf(r)) ::operator delete(calcOf(r));
    ::operator delete(r);
}

// Empties every container that holds rows and then the arena; raising version_ makes activeValue
// drop its cached values.
void DataSet::releaseAllRows() {
    for (Row* r : records_) releaseRow(r);
    for (auto& o : originals_) releaseRow(o.second);
    for (Row* r : keyedRows_) releaseRow(r);
    keyedByHash_.clear();
    records_.clear();
    records_.shrink_to_fit();
    view_.clear();
    view_.shrink_to_fit();
    originals_.clear();
    keyedRows_.clear();
    keyIndexes_.clear();
    holes_ = 0;
    inserted_ = nullptr;
    arena_.clear();
    ++version_;
}

// Rows read one key at a time by keyedRow, which allocates each on its own, so releaseRow frees
// each.
void DataSet::dropKeyedRows() {
    for (Row* r : keyedRows_) releaseRow(r);
    keyedRows_.clear();
    keyedByHash_.clear();
}

// Stored fields are decoded from the row; a calculated field is null without an onCalcFields
// handler, else computed once per row and read from the row's calc block.
Value DataSet::readField(Row* r, int i) {
    if (!fields_[size_t(i)]->calculated) return rowLayout_.read(r, i);
    if (!onCalcFields) return Value();
    ensureCalc(r);
    return calcLayout_.read(calcOf(r), i);
}

// withCalc false leaves calculated fields null, which is what the writes to the source use.
void DataSet::decodeRow(Row* r, std::vector<Value>& values, bool withCalc) {
    values.assign(fields_.size(), Value());
    rowLayout_.readAll(r, values);
    if (withCalc && hasCalc_ && onCalcFields) {
        ensureCalc(r);
        calcLayout_.readAll(calcOf(r), values);
    }
}

// Computes a row's calculated fields once and keeps them in a calc block. One buffer per nesting
// depth is kept, because onCalcFields may read other rows, through a lookup or a filter, and start
// another ensureCalc before this one ends; calcDepth_ is restored on exception too.
void DataSet::ensureCalc(Row* r) {
    if (!hasCalc_ || calcOf(r) || !onCalcFields) return;
    if (calcBuffers_.size() <= size_t(calcDepth_)) calcBuffers_.push_back(std::make_unique<Buffer>());
    Buffer& b = *calcBuffers_[size_t(calcDepth_)];
    b.values.resize(fields_.size());
    rowLayout_.readAll(r, b.values);  // the calculated ones are cleared before they are computed
    ++calcDepth_;
    try {
        calcBuffer(b);
    } catch (...) {
        --calcDepth_;
        throw;
    }
    --calcDepth_;
    const size_t size = calcLayout_.sizeOf(b.values);
    // The block is allocated like its row, on its own for a row with flag 1 and from the arena for
    // a bulk row, so it goes when the row goes.
    unsigned char* block = (flagsOf(r) & 1) ? static_cast<unsigned char*>(::operator new(size)) : arena_.allocate(size, 8);
    calcLayout_.write(block, b.values);
    calcOf(r) = block;
}

// Points calcRecord_ at the buffer while onCalcFields runs, so the handler's reads and writes of
// field values go to this buffer rather than the current row; the previous calcRecord_ is restored
// afterwards, also on exception, so nested calculations unwind.
void DataSet::calcBuffer(Buffer& b) {
    // Marked valid before the handler runs, and it stays so if the handler throws.
    b.calcValid = true;
    if (!onCalcFields) return;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->calculated) b.values[i] = Value();
    Buffer* saved = calcRecord_;
    calcRecord_ = &b;
    try {
        onCalcFields(*this);
    } catch (...) {
        calcRecord_ = saved;
        throw;
    }
    calcRecord_ = saved;
}

// The record id is the row's position in records_; key indexes already built are kept current.
void DataSet::addFetchedRow(const std::vector<Value>& values) {
    Row* r = makeRow(values, true);
    const uint32_t id = uint32_t(records_.size());
    idOf(r) = id;
    records_.push_back(r);
    if (!keyIndexes_.empty()) indexAdd(id);
}

// The fresh row takes the old one's id and view position and replaces it in records_, view_ and
// the key indexes; the caller frees the old row or keeps it as an original.
void DataSet::replaceRow(uint32_t id, Row* fresh) {
    Row* old = records_[id];
    indexRemove(id);
    idOf(fresh) = id;
    viewPosOf(fresh) = viewPosOf(old);
    records_[id] = fresh;
    if (viewPosOf(fresh) != kNoRow) view_[viewPosOf(fresh)] = fresh;
    indexAdd(id);
    ++version_;
}

// The slot becomes a hole; holes at the end are trimmed instead of counted, so with [A, null, C]
// removing C leaves [A] and holes_ goes from 1 to 0.
void DataSet::removeRecord(uint32_t id) {
    indexRemove(id);
    releaseRow(records_[id]);
    records_[id] = nullptr;
    if (id + 1 == records_.size()) {
        records_.pop_back();
        while (!records_.empty() && !records_.back()) {
            records_.pop_back();
            --holes_;
        }
    } else {
        ++holes_;
    }
    ++version_;
}

// Closes the holes and renumbers record ids; the view keeps its pointers, and key indexes are
// dropped.
void DataSet::compactRecords() {
    if (!originals_.empty()) return;  // their record numbers must stay
    size_t k = 0;
    for (Row* r : records_)
        if (r) {
            idOf(r) = uint32_t(k);
            records_[k++] = r;
        }
    records_.resize(k);
    holes_ = 0;
    keyIndexes_.clear();  // built again at the next search
}

// ---------------------------------------------------------------- reading the source

void DataSet::setFetchMode(FetchMode m, int packetRows) {
    // Only while closed; a packetRows below 1 becomes 1.
    if (active()) throw FieldError(name + " : le mode de lecture se choisit avant l'ouverture.");
    fetchMode_ = m;
    packetRows_ = std::max(1, packetRows);
}

// Reads up to packetRows_ rows from doFetch into records_, marking the read Complete when the
// source ends; returns whether any row was added.
bool DataSet::readPacket() {
    if (fetch_ != Fetch::Partial) return false;
    int n = 0;
    while (n < packetRows_) {
        if (!doFetch(scratch_)) {
            fetch_ = Fetch::Complete;
            records_.shrink_to_fit();
            break;
        }
        // doFetch may leave scratch_ at another length, so it is set back to the field count
        // before the row is built.
        if (scratch_.size() != fields_.size()) scratch_.resize(fields_.size());
        addFetchedRow(scratch_);
        ++n;
    }
    return n > 0;
}

// Every row is in records_ now, so rows read alone by key are dropped, and the cursor goes to the
// first row.
void DataSet::finishInitialRead() {
    dropKeyedRows();
    fetch_ = Fetch::Complete;
    records_.shrink_to_fit();
    rebuildView(nullptr, false);
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    ++version_;
}

// Reads every remaining row; const because lazy reads happen behind const getters, so it works
// through self. A Pending read is first offered to doFetchPending, which may fill the rows from a
// shared read; otherwise the statement is run and all packets read. A Partial read reads the
// remaining packets and appends them to the view.
void DataSet::readAllRows() const {
    auto* self = const_cast<DataSet*>(this);
    if (fetch_ == Fetch::Complete || !active()) return;
    if (fetch_ == Fetch::Pending) {
        self->dropKeyedRows();
        try {
            // When served, the rows are already in records_; finishInitialRead runs here unless
            // the read has already left the Pending state.
            if (self->doFetchPending()) {
                if (fetch_ == Fetch::Pending) self->finishInitialRead();
                return;
            }
            self->doExecute();
            fetch_ = Fetch::Partial;
            while (self->readPacket()) {
            }
        } catch (...) {
            // Nothing half read stays: the next use reads again.
            self->releaseAllRows();
            fetch_ = Fetch::Pending;
            throw;
        }
        self->finishInitialRead();
        return;
    }
    // from is the first record not yet in the view.
    const size_t from = records_.size();
    while (self->readPacket()) {
    }
    self->appendToView(from);
}

// Reads packets until the view holds viewRows rows or the source is done, so a filter that rejects
// whole packets can take several reads. No rows are read while editing, and a Pending read is done
// in full.
void DataSet::readRowsUntil(size_t viewRows) const {
    if (fetch_ == Fetch::Pending) {
        readAllRows();
        return;
    }
    auto* self = const_cast<DataSet*>(this);
    while (fetch_ == Fetch::Partial && view_.size() < viewRows && !editing()) {
        const size_t from = records_.size();
        self->readPacket();
        self->appendToView(from);
    }
}

// True when records were added, even if the filter let none into the view.
bool DataSet::fetchMoreRows() {
    if (fetch_ != Fetch::Partial || editing()) return false;
    const size_t from = records_.size();
    readPacket();
    appendToView(from);
    return records_.size() > from;
}

// Under a local ordering the new rows must be sorted in among the old, so the whole view is
// rebuilt around the current row. Otherwise the new rows that pass the filter are appended between
// RowsAboutToBeFetched and RowsFetched, with fetching_ holding their count meanwhile.
void DataSet::appendToView(size_t fromRecord) {
    if (fromRecord >= records_.size() || !active()) return;
    if (hasIndex_ && !activeIndex_.fields.empty() && !orderedBySource_) {
        rebuildView(currentRow());  // a local ordering places them
        return;
    }
    std::vector<Row*> added;
    for (size_t id = fromRecord; id < records_.size(); ++id)
        if (records_[id] && passesFilter(records_[id])) added.push_back(records_[id]);
    if (added.empty()) return;
    const int first = int(view_.size());
    fetching_ = int(added.size());
    notify(DataChange::RowsAboutToBeFetched, first);
    view_.insert(view_.end(), added.begin(), added.end());
    renumberView(size_t(first));
    if (cur_ < 0) cur_ = 0;
    eof_ = false;
    notify(DataChange::RowsFetched, first);
    fetching_ = 0;
}

// On demand without a local ordering it reads packets until at least packetRows_ or atLeast
// records exist: with 100-row packets and atLeast 250, three packets give 300. Any other mode, or
// a local ordering, reads every row.
void DataSet::loadFromSource(size_t atLeast) {
    doExecute();
    fetch_ = Fetch::Partial;
    if (fetchMode_ == FetchMode::OnDemand && !(hasIndex_ && !activeIndex_.fields.empty() && !orderedBySource_)) {
        const size_t want = std::max(size_t(packetRows_), atLeast);
        while (fetch_ == Fetch::Partial && records_.size() < want) readPacket();
    } else {
        while (readPacket()) {
        }
    }
}

// Reads the source again and finds the row that was current: by its key values where a key is
// known, reading more packets on demand until it appears, else by its old position clamped to the
// new view.
void DataSet::reloadRows() {
    // Keep the current row by its key values where a key is known, else by position.
    std::vector<Value> keep;
    if (Row* r = currentRow()) decodeRow(r, keep, false);
    const int oldRow = cur_;
    const size_t oldCount = records_.size();
    releaseAllRows();
    loadFromSource(oldCount);
    std::vector<int> keyIdx;
    for (auto& f : fields_)
        if (f->inKey && !keep.empty()) keyIdx.push_back(f->index());
    int found = -1;
    for (;;) {
        rebuildView(nullptr, false);
        if (keyIdx.empty()) break;
        // A single non-null key uses the hash index; -2 from indexedRow, or several key fields,
        // means a scan of the view follows.
        found = keyIdx.size() == 1 && !keep[size_t(keyIdx[0])].isNull()
                    ? indexedRow(keyIdx[0], keep[size_t(keyIdx[0])], -1)
                    : -2;
        for (size_t row = 0; found == -2 && row < view_.size(); ++row) {
            bool ok = true;
            for (int k : keyIdx) ok = ok && compareValues(readField(view_[row], k), keep[size_t(k)]) == 0;
            if (ok) found = int(row);
        }
        if (found == -2) found = -1;
        // Read on demand: on until the row is read, or every row is.
        if (found >= 0 || fetch_ != Fetch::Partial) break;
        readPacket();
    }
    // No match: the old position, clamped, so old row 7 in a five-row view becomes row 4.
    if (found < 0) found = std::min(oldRow, int(view_.size()) - 1);
    cur_ = view_.empty() ? -1 : std::max(found, 0);
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
}

// ---------------------------------------------------------------- opening and closing

void DataSet::open() {
    // Order matters: doOpen finds the fields, buildLayouts sizes rows for them, then the index and
    // filter are resolved against those fields before any row is read.
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    try {
        doOpen();
        buildLayouts();
        state_ = DataSetState::Browse;
        // Index fields are resolved now that every field is known.
        if (!indexName_.empty()) resolveIndex();
        if (!Trim(filterText_).empty()) {
            filterExpr_ = FilterParser(filterText_, *this).parse();
            filterFields_.assign(fields_.size(), 0);
            collectFilterFields(filterExpr_.get(), filterFields_);
        }
        if (fetchMode_ == FetchMode::OnFirstUse) {
            fetch_ = Fetch::Pending;
        } else {
            // The source is asked to order the rows, so packets read on demand arrive in index
            // order.
            if (fetchMode_ == FetchMode::OnDemand) orderedBySource_ = askSourceOrder();
            loadFromSource(0);
        }
    } catch (...) {
        releaseAllRows();
        state_ = DataSetState::Inactive;
        fetch_ = Fetch::Complete;
        orderedBySource_ = false;
        // Any failure undoes the whole open, including the fields added from columns, and closes
        // the source.
        fields_.resize(persistentFields_);  // columns found by the failed attempt
        filterExpr_.reset();
        doClose();
        throw;
    }
    // Counter of reads by key checked against kKeyedReadLimit, restarted at each open.
    keyedReads_ = 0;
    rebuildView(nullptr, false);
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(DataChange::Reset, -1);
    if (afterOpen) afterOpen(*this);
    if (afterScroll) afterScroll(*this);
}

// A pending edit is cancelled, not posted; then the source is closed and rows, dynamic fields,
// filter and caches are dropped.
void DataSet::close() {
    if (!active()) return;
    if (beforeClose) beforeClose(*this);
    if (editing()) cancel();
    doClose();
    releaseAllRows();
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = DataSetState::Inactive;
    fetch_ = Fetch::Complete;
    orderedBySource_ = false;
    keyedReads_ = 0;
    fields_.resize(persistentFields_);
    filterExpr_.reset();
    active_.clear();
    old_.clear();
    activeValid_.clear();
    activeRow_ = nullptr;
    notify(DataChange::Reset, -1);
    if (afterClose) afterClose(*this);
}

// ---------------------------------------------------------------- values

DataSet::Row* DataSet::currentRow() const {
    // Null with no row, which covers cur_ at -1 on an empty view.
    if (cur_ < 0 || cur_ >= int(view_.size())) return nullptr;
    return view_[size_t(cur_)];
}

// Three sources, in order: the buffer of a calculation or filter predicate in progress, the edit
// buffer while editing, else the current row. The edit buffer recomputes calculated fields once
// after a stored field changes. Row values are cached per field, and the cache is dropped when the
// row or version_ changes; the reference is valid until the next change.
const Value& DataSet::activeValue(int i) const {
    if (i < 0 || size_t(i) >= fields_.size()) return kNull;
    auto* self = const_cast<DataSet*>(this);
    if (calcRecord_) {
        // Grown to the field count when shorter.
        if (size_t(i) >= calcRecord_->values.size()) calcRecord_->values.resize(fields_.size());
        return calcRecord_->values[size_t(i)];
    }
    if (editing()) {
        Buffer& b = self->edit_;
        if (size_t(i) >= b.values.size()) b.values.resize(fields_.size());
        if (fields_[size_t(i)]->calculated && !b.calcValid) self->calcBuffer(b);
        return b.values[size_t(i)];
    }
    if (fetch_ == Fetch::Pending) readAllRows();
    Row* r = currentRow();
    if (!r) return kNull;
    if (activeRow_ != r || activeVersion_ != version_) {
        std::fill(activeValid_.begin(), activeValid_.end(), uint8_t(0));
        activeRow_ = r;
        activeVersion_ = version_;
    }
    if (!activeValid_[size_t(i)]) {
        self->active_[size_t(i)] = self->readField(r, i);
        activeValid_[size_t(i)] = 1;
    }
    return active_[size_t(i)];
}

// The row being edited shows what was typed; other rows are read lazily, reading packets up to
// that row. Out of range gives null.
Value DataSet::valueAt(int row, int i) {
    if (row == cur_ && editing()) return activeValue(i);
    if (row >= 0) readRowsUntil(size_t(row) + 1);
    if (row < 0 || row >= int(view_.size()) || i < 0 || size_t(i) >= fields_.size()) return Value();
    return readField(view_[size_t(row)], i);
}

// During onCalcFields or a filter predicate only calculated fields can be written, into that
// buffer. Otherwise the dataset must be editing and the field writable; the value is coerced, then
// passed to onValidate, which may change it or throw, before it is stored.
void DataSet::setActiveValue(int i, const Value& v) {
    Field& f = *fields_.at(size_t(i));
    if (calcRecord_) {
        if (!f.calculated)
            throw FieldError("Le champ \"" + f.label() + "\" ne peut pas être modifié pendant le calcul des champs.");
        calcRecord_->values[size_t(i)] = f.coerce(v);
        return;
    }
    if (!editing())
        throw FieldError(name + " : le jeu de données n'est ni en modification ni en insertion.");
    if (f.readOnly) throw FieldError("Le champ \"" + f.label() + "\" ne peut pas être modifié.");
    Value c = f.coerce(v);
    if (f.onValidate) f.onValidate(f, c);
    edit_.values[size_t(i)] = std::move(c);
    // Writing a stored field marks it changed for doUpdate and makes the calculated fields stale;
    // writing a calculated field does neither.
    if (!f.calculated) {
        editChanged_[size_t(i)] = true;
        edit_.calcValid = false;
    }
    notify(DataChange::RowChanged, cur_);
    if (f.onChange && !f.calculated) f.onChange(f);
}

void DataSet::setState(DataSetState s) {
    if (state_ == s) return;
    state_ = s;
    notify(DataChange::StateChanged, cur_);
}

// An empty view forces -1; moving to the same row sends no scroll events.
void DataSet::scrolled(int row) {
    if (view_.empty()) row = -1;
    if (row == cur_) return;
    if (beforeScroll) beforeScroll(*this);
    cur_ = row;
    notify(DataChange::Scrolled, cur_);
    if (afterScroll) afterScroll(*this);
}

// Posts a pending edit before any move, so a post that throws stops the move.
void DataSet::checkBrowseMode() {
    if (!active()) throw FieldError(name + " : le jeu de données est fermé.");
    if (editing()) post();
}

// ---------------------------------------------------------------- navigation

int DataSet::recordCount() const {
    // A first-use read is done in full on the first such query; the count is of the view, so on
    // demand it counts the rows read so far.
    if (fetch_ == Fetch::Pending) readAllRows();
    return int(view_.size());
}

int DataSet::recNo() const {
    if (fetch_ == Fetch::Pending) readAllRows();
    return cur_;
}

// Reads at most until one row is in the view.
bool DataSet::isEmpty() const {
    readRowsUntil(1);
    return view_.empty();
}

bool DataSet::bof() const {
    if (fetch_ == Fetch::Pending) readAllRows();
    return bof_;
}

bool DataSet::eof() const {
    if (fetch_ == Fetch::Pending) readAllRows();
    return eof_;
}

// All records read, minus holes: rows hidden by the filter and rows marked Deleted under cached
// updates still count.
int DataSet::sourceCount() const {
    readAllRows();
    return int(records_.size() - holes_);
}

void DataSet::first() {
    checkBrowseMode();
    readRowsUntil(1);
    scrolled(view_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = view_.empty();
}

// Reads every row to reach the last one.
void DataSet::last() {
    checkBrowseMode();
    readAllRows();
    scrolled(int(view_.size()) - 1);
    eof_ = true;
    bof_ = view_.empty();
}

void DataSet::next() {
    checkBrowseMode();
    // Reads until the row after the current one exists; at the last row eof_ is set and the cursor
    // stays.
    readRowsUntil(size_t(cur_ + 2));
    bof_ = false;
    if (cur_ + 1 < int(view_.size())) {
        scrolled(cur_ + 1);
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void DataSet::prior() {
    checkBrowseMode();
    readRowsUntil(1);
    eof_ = false;
    if (cur_ > 0) {
        scrolled(cur_ - 1);
        bof_ = false;
    } else {
        bof_ = true;
    }
}

// Out-of-range rows are clamped: moveTo(50) on ten rows goes to row 9.
void DataSet::moveTo(int row) {
    checkBrowseMode();
    readRowsUntil(size_t(std::max(row, 0)) + 1);
    if (view_.empty()) return;
    row = std::clamp(row, 0, int(view_.size()) - 1);
    scrolled(row);
    bof_ = eof_ = false;
}

// ---------------------------------------------------------------- indexes by key

bool DataSet::probeKey(int field, const Value& key, ProbeKey& out) const {
    // Turns a key Value into the form the hash index stores for this field. False means the key
    // cannot be hashed for the field, such as a text or date against numbers, and the caller
    // compares row by row; true with valid left false means no row can match, such as 2.5 against
    // an integer field.
    out = ProbeKey();
    if (rowLayout_.isTextKind(field)) {
        // Texts compare to anything by their text.
        if (auto s = std::get_if<std::string>(&key)) out.bytes = *s;
        else if (auto b = std::get_if<Bytes>(&key)) out.bytes = b->data;
        else out.bytes = key.toText();
        out.text = true;
        out.hash = RowLayout::keyHash(std::string_view(out.bytes));
        out.valid = true;
        return true;
    }
    int64_t v = 0;
    if (key.isInt()) {
        v = std::get<int64_t>(key);
    } else if (auto b = std::get_if<bool>(&key)) {
        v = *b ? 1 : 0;
    } else if (key.isDecimal()) {
        const Decimal d = std::get<Decimal>(key).normalized();
        if (d.scale != 0) return true;  // no integer equals it
        v = d.units;
    } else if (key.isDouble()) {
        const double d = std::get<double>(key);
        // Only whole doubles up to 9.0e15 in magnitude are hashed, a range where a double holds
        // every integer exactly.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return true;
        v = int64_t(d);
    } else {
        return false;  // a text or a date against numbers: compared the long way
    }
    out.integer = v;
    out.hash = RowLayout::keyHash(v);
    out.valid = true;
    return true;
}

// Null never matches; texts compare byte for byte and numbers as int64.
bool DataSet::keyMatches(Row* r, int field, const ProbeKey& k) const {
    if (!r || rowLayout_.isNull(r, field)) return false;
    return k.text ? rowLayout_.bytes(r, field) == std::string_view(k.bytes) : rowLayout_.integer(r, field) == k.integer;
}

// Only stored fields with an indexable kind get an index; it is built on first request and then
// kept current by indexAdd and indexRemove.
DataSet::KeyIndex* DataSet::keyIndexFor(int field) {
    if (fields_[size_t(field)]->calculated || !rowLayout_.indexable(field)) return nullptr;
    for (auto& ix : keyIndexes_)
        if (ix.field == field) return &ix;
    keyIndexes_.emplace_back();
    KeyIndex& ix = keyIndexes_.back();
    ix.field = field;
    buildKeyIndex(ix);
    return &ix;
}

void DataSet::buildKeyIndex(KeyIndex& ix) {
    size_t live = records_.size() - holes_;
    // Power-of-two table, starting at 16 and doubled until the live rows fill under 70% of it: 20
    // rows give 32 slots, since 16 × 7 < 21 × 10 but 32 × 7 is not. Rows with a null key are left
    // out.
    size_t cap = 16;
    while (cap * 7 < (live + 1) * 10) cap *= 2;
    ix.entries.assign(cap, nullptr);
    ix.count = 0;
    for (Row* r : records_)
        if (r && !rowLayout_.isNull(r, ix.field)) indexInsert(ix, r);
}

void DataSet::indexInsert(KeyIndex& ix, Row* r) {
    // Doubles the table and reinserts every entry when this insertion would pass 70% load.
    if ((ix.count + 1) * 10 > ix.entries.size() * 7) {
        std::vector<Row*> old;
        old.swap(ix.entries);
        ix.entries.assign(old.size() * 2, nullptr);
        ix.count = 0;
        for (Row* e : old)
            if (e) indexInsert(ix, e);
    }
    // The mask works because the size is a power of two; a collision moves on to the next free
    // slot.
    const size_t mask = ix.entries.size() - 1;
    size_t pos = rowLayout_.hashOf(r, ix.field) & mask;
    while (ix.entries[pos]) pos = (pos + 1) & mask;
    ix.entries[pos] = r;
    ++ix.count;
}

void DataSet::indexAdd(uint32_t id) {
    Row* r = records_[id];
    for (auto& ix : keyIndexes_)
        if (!rowLayout_.isNull(r, ix.field)) indexInsert(ix, r);
}

// Finds each index entry by pointer from the row's home slot, then fills the gap by backward
// shifting, so every remaining entry stays reachable from its home without tombstones.
void DataSet::indexRemove(uint32_t id) {
    Row* r = records_[id];
    for (auto& ix : keyIndexes_) {
        if (rowLayout_.isNull(r, ix.field)) continue;
        const size_t mask = ix.entries.size() - 1;
        size_t i = rowLayout_.hashOf(r, ix.field) & mask;
        while (ix.entries[i] && ix.entries[i] != r) i = (i + 1) & mask;
        if (!ix.entries[i]) continue;
        // Removal by shifting back the entries that follow in the same run.
        ix.entries[i] = nullptr;
        --ix.count;
        for (size_t j = (i + 1) & mask; ix.entries[j]; j = (j + 1) & mask) {
            const size_t home = rowLayout_.hashOf(ix.entries[j], ix.field) & mask;
            // An entry stays when its home lies cyclically in (i, j]; otherwise it moves into the
            // gap at i, which then moves to j. With 8 slots and a gap at 3, an entry at 5 whose
            // home is 4 stays, while one at 6 whose home is 2 moves to 3.
            const bool stays = (i <= j) ? (home > i && home <= j) : (home > i || home <= j);
            if (stays) continue;
            ix.entries[i] = ix.entries[j];
            ix.entries[j] = nullptr;
            i = j;
        }
    }
}

// Walks the probe run from the key's home slot to the first empty slot; rows of other keys share
// runs, so each is checked with keyMatches.
template <class F>
void DataSet::forEachMatch(KeyIndex& ix, const ProbeKey& k, F f) {
    const size_t mask = ix.entries.size() - 1;
    for (size_t pos = k.hash & mask; ix.entries[pos]; pos = (pos + 1) & mask) {
        Row* r = ix.entries[pos];
        if (keyMatches(r, ix.field, k)) f(r);
    }
}

// -2 when no index can serve and the caller must scan, -1 when no row in the view matches, else
// the lowest view position among matches, the row a scan from the top would find. Rows out of the
// view, and skipRow, are ignored.
int DataSet::indexedRow(int field, const Value& key, int skipRow) {
    ProbeKey k;
    if (!probeKey(field, key, k)) return -2;
    KeyIndex* ix = keyIndexFor(field);
    if (!ix) return -2;
    if (!k.valid) return -1;
    uint32_t best = kNoRow;
    forEachMatch(*ix, k, [&](Row* r) {
        const uint32_t pos = viewPosOf(r);
        if (pos != kNoRow && int(pos) != skipRow && pos < best) best = pos;
    });
    return best == kNoRow ? -1 : int(best);
}

int DataSet::findRow(const std::string& keyField, const Value& key) {
    if (key.isNull()) return -1;
    return findRowOf(fieldByName(keyField).index(), key);
}

// The edited row is indexed by its stored values, so it is skipped in the index and its typed
// value tried instead; it wins when it matches and lies before any other match. Without an index,
// valueAt reads typed values for that row anyway.
int DataSet::findRowOf(int k, const Value& key) {
    readAllRows();
    // The row being edited is found by what was typed in it.
    const bool typed = editing() && cur_ >= 0;
    int row = indexedRow(k, key, typed ? cur_ : -1);
    if (row != -2) {
        if (typed && (row < 0 || cur_ < row)) {
            const Value& v = activeValue(k);
            if (!v.isNull() && compareValues(v, key) == 0) row = cur_;
        }
        return row;
    }
    for (row = 0; row < int(view_.size()); ++row) {
        const Value v = valueAt(row, k);
        if (!v.isNull() && compareValues(v, key) == 0) return row;
    }
    return -1;
}

// Finds a row by key without reading the whole source: rows already read by key are searched
// first, then one read is made through doFetchByKey. A non-key field, a failed read, or reaching
// kKeyedReadLimit reads everything and returns null, leaving the caller to search the full view.
DataSet::Row* DataSet::keyedRow(int field, const Value& key) {
    if (!fields_[size_t(field)]->inKey) {
        // Only a key reaches a row alone cheaply.
        readAllRows();
        return nullptr;
    }
    ProbeKey k;
    // Indexable keys are compared by hash and bytes; others through readField and compareValues.
    const bool indexable = rowLayout_.indexable(field) && !fields_[size_t(field)]->calculated && probeKey(field, key, k);
    // No row can match, so nothing is read.
    if (indexable && !k.valid) return nullptr;
    auto matches = [&](Row* r) {
        if (indexable) return keyMatches(r, field, k);
        const Value v = readField(r, field);
        return !v.isNull() && compareValues(v, key) == 0;
    };
    if (indexable) {
        const auto range = keyedByHash_.equal_range(k.hash);
        for (auto it = range.first; it != range.second; ++it)
            if (matches(it->second)) return it->second;
    } else {
        for (Row* r : keyedRows_)
            if (matches(r)) return r;
    }
    if (keyedReads_ >= kKeyedReadLimit) {
        readAllRows();  // looked up often enough: every row is read now
        return nullptr;
    }
    std::vector<std::vector<Value>> rows;
    bool read = false;
    try {
        read = doFetchByKey(field, key, rows);
    } catch (const std::exception&) {
        read = false;  // the whole read says what is wrong, if anything
    }
    if (!read) {
        readAllRows();
        return nullptr;
    }
    ++keyedReads_;
    Row* found = nullptr;
    for (auto& values : rows) {
        values.resize(fields_.size());
        Row* r = makeRow(values, false);
        // A row that does not carry the key or fails the filter is dropped, so lookup sees what
        // the full view would show.
        if (!matches(r) || !passesFilter(r)) {
            releaseRow(r);
            continue;
        }
        keyedRows_.push_back(r);
        if (indexable) keyedByHash_.emplace(k.hash, r);
        // Under an ordering, the first row in that order wins, as a search of the ordered view
        // would find; otherwise the first one read.
        if (!found || (hasIndex_ && lessThan(r, found))) found = r;
    }
    return found;
}

// Gives resultField's value on the row whose keyField equals key, or null when there is none or
// key is null. While the first-use read is pending it tries keyedRow first; when that finds
// nothing and the read is still pending, null is returned without reading every row.
Value DataSet::lookup(const std::string& keyField, const Value& key, const std::string& resultField, bool* found) {
    if (found) *found = false;
    if (key.isNull()) return Value();
    const int k = fieldByName(keyField).index();
    const int result = fieldByName(resultField).index();
    if (fetch_ == Fetch::Pending && state_ == DataSetState::Browse) {
        Row* r = keyedRow(k, key);
        if (r) {
            if (found) *found = true;
            return readField(r, result);
        }
        if (fetch_ == Fetch::Pending) return Value();
    }
    // Otherwise the view is searched, and the edited row answers with its typed value.
    const int row = findRowOf(k, key);
    if (row < 0) return Value();
    if (found) *found = true;
    return row == cur_ && editing() ? activeValue(result) : readField(view_[size_t(row)], result);
}

// Moves to the first row whose fields equal values. One exact, case-sensitive, non-null key uses
// the hash index, reading packets until found or the source is done; other searches scan row by
// row, reading packets as they go.
bool DataSet::locate(const std::vector<std::string>& names, const std::vector<Value>& values, LocateOptions o) {
    checkBrowseMode();
    if (names.size() != values.size()) throw FieldError("Recherche : nombre de valeurs incorrect.");
    std::vector<int> idx;
    for (auto& n : names) idx.push_back(fieldByName(n).index());
    if (fetch_ == Fetch::Pending) readAllRows();
    auto found = [&](int row) {
        scrolled(row);
        bof_ = eof_ = false;
        return true;
    };
    if (idx.size() == 1 && !o.caseInsensitive && !o.partialKey && !values[0].isNull()) {
        for (;;) {
            const int row = indexedRow(idx[0], values[0], -1);
            if (row == -2) break;
            if (row >= 0) return found(row);
            // The index found nothing and every row is read, so no scan follows.
            if (fetch_ != Fetch::Partial) return false;
            readRowsUntil(view_.size() + 1);
        }
    }
    for (int row = 0;; ++row) {
        if (row >= int(view_.size())) readRowsUntil(size_t(row) + 1);
        if (row >= int(view_.size())) break;
        bool ok = true;
        for (size_t k = 0; k < idx.size() && ok; ++k) {
            const Value a = valueAt(row, idx[k]);
            const Value& b = values[k];
            if (o.partialKey && a.isText() && b.isText()) {
                const std::string& x = a.text();
                const std::string& y = b.text();
                // Ignoring case, a prefix ignores accents too, as the ordering does.
                if (o.caseInsensitive) ok = FoldStartsWith(x, y);
                else ok = x.size() >= y.size() && x.compare(0, y.size(), y) == 0;
            } else {
                // The second test keeps null and non-null from matching each other whatever
                // compareValues gives.
                ok = compareValues(a, b, o.caseInsensitive) == 0 && a.isNull() == b.isNull();
            }
        }
        if (ok) return found(row);
    }
    return false;
}

// A binary search on the view is used only when the active ordering starts ascending on this text
// field and ignores case; any other case falls back to locate with LocateOptions{true, true}.
bool DataSet::locatePrefix(const std::string& fieldName, const std::string& text) {
    bool ci = false;
    const Field& f = fieldByName(fieldName);
    if (orderField(&ci) != f.name || !ci || !f.isText())
        return locate(fieldName, Value(text), LocateOptions{true, true});
    checkBrowseMode();
    // An ordering that ignores case is made here, over every row of the source.
    if (fetch_ != Fetch::Complete) readAllRows();
    const int i = f.index();
    // textAt returns a view into held for a calculated field, valid only until the next textAt
    // call.
    std::string held;  // a calculated field's text
    auto textAt = [&](int row, bool& null) -> std::string_view {
        Row* r = view_[size_t(row)];
        if (!f.calculated) {
            null = rowLayout_.isNull(r, i);
            return null ? std::string_view() : rowLayout_.bytes(r, i);
        }
        const Value v = readField(r, i);
        null = v.isNull();
        held = v.toText();
        return held;
    };
    // Nulls come first, then the texts in their folded order: the first row not below the text.
    int lo = 0, hi = int(view_.size());
    // Example: folded texts [null, "abc", "bcd", "bce"] and text "bc" end with lo at 2, "bcd",
    // which starts with "bc".
    bool null = false;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::string_view t = textAt(mid, null);
        if (null || FoldCompare(t, text) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= int(view_.size())) return false;
    const std::string_view t = textAt(lo, null);
    if (null || !FoldStartsWith(t, text)) return false;
    scrolled(lo);
    bof_ = eof_ = false;
    return true;
}

// ---------------------------------------------------------------- editing

void DataSet::applyDefaults() {
    // Calculated fields are skipped; a defaultExpression is applied after defaultValue and wins
    // when both are set.
    for (size_t i = 0; i < fields_.size(); ++i) {
        Field& f = *fields_[i];
        if (f.calculated) continue;
        if (!f.defaultValue.isNull()) edit_.values[i] = f.coerce(f.defaultValue);
        if (f.defaultExpression) edit_.values[i] = f.coerce(f.defaultExpression());
    }
}

// Insert posts any pending edit, reads rows (all of them for append, so the new row goes last),
// adds an all-null Inserted row to records_, places it in the view and fills edit_ with defaults.
// Edit copies the current row's stored values into edit_; on an empty view it becomes an insert,
// and while already editing it does nothing.
void DataSet::startEdit(bool insertMode, bool appendMode) {
    if (!active()) throw FieldError(name + " : le jeu de données est fermé.");
    if (readOnly) throw FieldError(name + " : cette liste est en lecture seule.");
    if (insertMode) {
        checkBrowseMode();
        if (appendMode) readAllRows();
        else readRowsUntil(1);
        if (beforeInsert) beforeInsert(*this);
        Row* rec = makeNullRow();
        statusOf(rec) = Inserted;
        idOf(rec) = uint32_t(records_.size());
        records_.push_back(rec);
        // Insert takes the current position, pushing the current row down: with cur_ at 3 the new
        // row is row 3 and the old one row 4.
        int pos = appendMode || cur_ < 0 ? int(view_.size()) : cur_;
        notify(DataChange::RowAboutToBeInserted, pos);
        view_.insert(view_.begin() + pos, rec);
        renumberView(size_t(pos));
        inserted_ = rec;
        edit_.values.assign(fields_.size(), Value());
        edit_.calcValid = false;
        editChanged_.assign(fields_.size(), false);
        cur_ = pos;
        bof_ = eof_ = false;
        state_ = DataSetState::Insert;
        applyDefaults();
        notify(DataChange::RowInserted, pos);
        notify(DataChange::StateChanged, pos);
        if (onNewRecord) onNewRecord(*this);
        if (afterInsert) afterInsert(*this);
        if (afterScroll) afterScroll(*this);
    } else {
        if (editing()) return;
        readRowsUntil(1);
        if (view_.empty()) {
            startEdit(true, false);
            return;
        }
        if (beforeEdit) beforeEdit(*this);
        decodeRow(currentRow(), edit_.values, false);
        edit_.calcValid = false;
        editChanged_.assign(fields_.size(), false);
        setState(DataSetState::Edit);
        if (afterEdit) afterEdit(*this);
    }
}

void DataSet::edit() { startEdit(false, false); }
void DataSet::insert() { startEdit(true, false); }
void DataSet::append() { startEdit(true, true); }

// One write attempt; with cached updates nothing is written now and applyUpdates does it later.
// doUpdate gets the stored values, the typed ones and the changed flags.
void DataSet::postOnce() {
    Row* rec = currentRow();
    if (state_ == DataSetState::Insert) {
        if (cachedUpdates_) return;
        doInsert(edit_.values);
    } else if (rec) {
        if (cachedUpdates_) return;
        decodeRow(rec, scratch_, false);
        doUpdate(scratch_, edit_.values, editChanged_);
    }
}

// Writes the edit and replaces the stored row with one built from edit_. Observers push pending
// editor text first through updateRecord; they or beforePost may cancel, hence the state checks.
void DataSet::post() {
    if (!editing()) return;
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->updateRecord(*this);
    if (!editing()) return;
    if (beforePost) beforePost(*this);
    if (!editing()) return;  // the handler cancelled
    // onPostError may ask for Retry, up to kMaxRetries further attempts while still editing, or
    // for Abort, which throws Abort; otherwise the error is rethrown and the edit stays open.
    for (int attempt = 0;; ++attempt) {
        try {
            postOnce();
            break;
        } catch (const Abort&) {
            throw;
        } catch (const std::exception& e) {
            ErrorAction action = ErrorAction::Fail;
            failedAttempts_ = attempt + 1;
            if (onPostError) onPostError(*this, e, action);
            if (action == ErrorAction::Retry && editing() && attempt < kMaxRetries) continue;
            if (action == ErrorAction::Abort) throw Abort();
            throw;
        }
    }
    Row* rec = currentRow();
    const bool wasInsert = state_ == DataSetState::Insert;
    const uint32_t id = idOf(rec);
    // Built after the write, so values the source returned into edit_.values are kept.
    Row* fresh = makeRow(edit_.values, false);
    uint8_t status = statusOf(rec);
    bool keepOld = false;
    // A posted insert becomes Unchanged, or stays Inserted under cached updates; the first cached
    // edit of an Unchanged row makes it Modified and keeps the stored row as its original, while
    // later edits keep the status and the first original.
    if (wasInsert) {
        status = cachedUpdates_ ? Inserted : Unchanged;
    } else if (cachedUpdates_ && status == Unchanged) {
        status = Modified;
        keepOld = true;  // the original, for applying or cancelling
    }
    statusOf(fresh) = status;
    replaceRow(id, fresh);
    inserted_ = nullptr;
    if (keepOld) originals_[id] = rec;
    else releaseRow(rec);
    edit_ = Buffer();
    state_ = DataSetState::Browse;
    // The row may move or leave the view under a local ordering or an active filter, so the view
    // is rebuilt around it; otherwise only that row is reported changed.
    if ((hasIndex_ && !orderedBySource_) || (filtered_ && (filterExpr_ || filterPred_)))
        rebuildView(fresh);
    else
        notify(DataChange::RowChanged, cur_);
    notify(DataChange::StateChanged, cur_);
    if (afterPost) afterPost(*this);
}

// An insert in progress loses its row, from the view and from records_; an edit just drops its
// buffer.
void DataSet::cancel() {
    if (!editing()) return;
    if (beforeCancel) beforeCancel(*this);
    if (state_ == DataSetState::Insert && inserted_) {
        // Out of the insert before anyone hears of it: an observer that posts or cancels as
        // the row goes finds nothing to do.
        Row* r = inserted_;
        inserted_ = nullptr;
        state_ = DataSetState::Browse;
        const int row = viewRowOf(r);
        if (row >= 0) {
            notify(DataChange::RowAboutToBeRemoved, row);
            if (const int at = viewRowOf(r); at >= 0) {
                view_.erase(view_.begin() + at);
                renumberView(size_t(at));
            }
        }
        removeRecord(idOf(r));
        // The row that was current before the insert is current again, wherever the
        // observers moved meanwhile.
        if (row >= 0) cur_ = row;
        if (cur_ >= int(view_.size())) cur_ = int(view_.size()) - 1;
        if (view_.empty()) cur_ = -1;
        if (row >= 0) notify(DataChange::RowRemoved, row);
    }
    state_ = DataSetState::Browse;
    edit_ = Buffer();
    notify(DataChange::StateChanged, cur_);
    if (afterCancel) afterCancel(*this);
}

int DataSet::viewRowOf(const Row* r) const {
    if (!r) return -1;
    const uint32_t pos = viewPosOf(const_cast<Row*>(r));
    // A stale position, one that no longer holds r, gives -1.
    return pos == kNoRow || pos >= view_.size() || view_[pos] != r ? -1 : int(pos);
}

void DataSet::renumberView(size_t from) {
    for (size_t k = from; k < view_.size(); ++k) viewPosOf(view_[k]) = uint32_t(k);
}

// Deletes the current row, from the source at once or, under cached updates, by marking it. During
// an insert it cancels; during an edit it cancels the changes first. Errors follow the same Retry
// and Abort rules as post.
void DataSet::remove() {
    if (!active()) throw FieldError(name + " : le jeu de données est fermé.");
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    readRowsUntil(1);
    if (view_.empty()) throw FieldError("Opération impossible : il n'y a aucun enregistrement.");
    if (readOnly) throw FieldError(name + " : cette liste est en lecture seule.");
    if (state_ == DataSetState::Edit) cancel();
    if (beforeDelete) beforeDelete(*this);
    Row* rec = currentRow();
    for (int attempt = 0;; ++attempt) {
        try {
            if (!cachedUpdates_) {
                decodeRow(rec, scratch_, false);
                doDelete(scratch_);
            }
            break;
        } catch (const Abort&) {
            throw;
        } catch (const std::exception& e) {
            ErrorAction action = ErrorAction::Fail;
            failedAttempts_ = attempt + 1;
            if (onDeleteError) onDeleteError(*this, e, action);
            if (action == ErrorAction::Retry && attempt < kMaxRetries) continue;
            if (action == ErrorAction::Abort) throw Abort();
            throw;
        }
    }
    const int row = cur_;
    notify(DataChange::RowAboutToBeRemoved, row);
    view_.erase(view_.begin() + row);
    viewPosOf(rec) = kNoRow;
    renumberView(size_t(row));
    // Under cached updates an Inserted row that was never written is dropped outright.
    if (cachedUpdates_ && statusOf(rec) != Inserted) {
        // Kept in place, out of the view, until the updates are applied or cancelled.
        statusOf(rec) = Deleted;
        ++version_;
    } else {
        removeRecord(idOf(rec));
        // Compacted when more than 64 holes make up over half the slots.
        if (holes_ > 64 && holes_ * 2 > records_.size()) compactRecords();
    }
    if (cur_ >= int(view_.size())) cur_ = int(view_.size()) - 1;
    eof_ = view_.empty();
    notify(DataChange::RowRemoved, row);
    if (afterDelete) afterDelete(*this);
    if (afterScroll) afterScroll(*this);
}

// Pending cached changes are discarded. Before the first-use read only the rows read by key are
// dropped; otherwise every row is read again and the current row found by its key.
void DataSet::refresh() {
    checkBrowseMode();
    if (cachedUpdates_ && updatesPending()) cancelUpdates();
    if (fetch_ == Fetch::Pending) {
        dropKeyedRows();  // read again when next looked up; every row at the first use
    } else {
        reloadRows();
    }
    notify(DataChange::Reset, -1);
    if (afterRefresh) afterRefresh(*this);
    if (afterScroll) afterScroll(*this);
}

// Reads the current row again from the source by its key, keeping its status; nothing changes when
// doRefreshRecord returns false.
void DataSet::refreshRecord() {
    checkBrowseMode();
    readRowsUntil(1);
    Row* r = currentRow();
    if (!r) return;
    std::vector<Value> v;
    decodeRow(r, v, false);
    if (doRefreshRecord(v)) {
        Row* fresh = makeRow(v, false);
        statusOf(fresh) = statusOf(r);
        const uint32_t id = idOf(r);
        replaceRow(id, fresh);
        releaseRow(r);
        notify(DataChange::RowChanged, cur_);
    }
}

// An observer is added once however often it is passed.
void DataSet::addObserver(DataSetObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void DataSet::removeObserver(DataSetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void DataSet::disableControls() { ++disableCount_; }

// Calls nest; notifications made while disabled collapse into one Reset, sent when the count
// returns to zero and only if something was notified.
void DataSet::enableControls() {
    if (disableCount_ > 0 && --disableCount_ == 0 && pendingReset_) {
        pendingReset_ = false;
        notify(DataChange::Reset, -1);
    }
}

void DataSet::notify(DataChange c, int row) {
    if (disableCount_ > 0) {
        pendingReset_ = true;
        return;
    }
    // A copy, so observers may add or remove observers during the call.
    auto copy = observers_;
    for (auto* o : copy) o->dataSetChanged(*this, c, row);
}

// ---------------------------------------------------------------- orderings and filters

void DataSet::addIndex(const std::string& n, const std::string& f, bool ci) {
    // Stored under its upper-case name, replacing any index of that name; the fields in the spec
    // are resolved by resolveIndex, not here.
    Index ix;
    ix.spec = f;
    ix.caseInsensitive = ci;
    indexes_[upper(n)] = ix;
}

void DataSet::setIndexName(const std::string& n) {
    // Making the current index current again changes nothing (the search boxes do it at every
    // key).
    if (active() && upper(n) == indexName_ &&
        (indexName_.empty() ? !hasIndex_ : hasIndex_ && !activeIndex_.fields.empty()))
        return;
    // An unknown name throws. While closed, or before the first-use read, the name is only
    // recorded and applied when rows are read.
    indexName_ = upper(n);
    if (indexName_.empty()) {
        hasIndex_ = false;
    } else {
        if (indexes_.find(indexName_) == indexes_.end()) throw FieldError(name + " : index \"" + n + "\" introuvable.");
        hasIndex_ = true;
        activeIndex_ = indexes_[indexName_];
        activeIndex_.fields.clear();
        activeIndex_.desc.clear();
        if (!active()) return;
        resolveIndex();
    }
    if (!active() || fetch_ == Fetch::Pending) return;  // the rows are ordered when read
    checkBrowseMode();
    // On demand, a source that orders now, or did before, must read the rows again in the new
    // order; a local ordering needs every row first.
    if (fetchMode_ == FetchMode::OnDemand) {
        const bool bySource = askSourceOrder();
        if (bySource || orderedBySource_) {
            orderedBySource_ = bySource;
            reloadRows();
            notify(DataChange::Reset, -1);
            return;
        }
        if (hasIndex_) readAllRows();  // a local ordering needs every row
    }
    rebuildView(currentRow());
}

// Each spec part is NAME or NAME:flags, and any D in the flags, in any case, makes that field
// descending: "NOM;DATE:D" orders by NOM ascending, then DATE descending. An unknown field throws.
void DataSet::resolveIndex() {
    auto it = indexes_.find(indexName_);
    if (it == indexes_.end()) throw FieldError(name + " : index \"" + indexName_ + "\" introuvable.");
    activeIndex_ = it->second;
    activeIndex_.fields.clear();
    activeIndex_.desc.clear();
    hasIndex_ = true;
    for (const std::string& part : splitSemicolon(activeIndex_.spec)) {
        std::string fname = part;
        bool desc = false;
        const size_t colon = part.find(':');
        if (colon != std::string::npos) {
            desc = upper(part.substr(colon + 1)).find('D') != std::string::npos;
            fname = Trim(part.substr(0, colon));
        }
        activeIndex_.fields.push_back(fieldByName(fname).index());
        activeIndex_.desc.push_back(desc);
    }
}

// Only a case-sensitive ordering without calculated fields is handed to the source; folded and
// calculated orders are made locally. Returns whether the source accepted, and clears a source
// ordering left from before when it did not.
bool DataSet::askSourceOrder() {
    std::vector<int> f;
    std::vector<bool> d;
    if (hasIndex_ && !activeIndex_.fields.empty() && !activeIndex_.caseInsensitive) {
        f = activeIndex_.fields;
        d = activeIndex_.desc;
        for (int i : f)
            if (fields_[size_t(i)]->calculated) f.clear();
    }
    if (f.empty()) {
        if (orderedBySource_) doOrderBySource({}, {});
        return false;
    }
    if (doOrderBySource(f, d)) return true;
    if (orderedBySource_) doOrderBySource({}, {});
    return false;
}

void DataSet::setIndexFieldNames(const std::string& f) {
    if (Trim(f).empty()) {
        setIndexName("");
        return;
    }
    // Uses the reserved name _FIELDS, overwritten at each call.
    addIndex("_FIELDS", f);
    setIndexName("_FIELDS");
}

// While open the text is parsed at once, so a bad expression throws here; the view changes only
// when filtering is on.
void DataSet::setFilterText(const std::string& e) {
    filterText_ = e;
    filterExpr_.reset();
    if (active() && !Trim(e).empty()) {
        filterExpr_ = FilterParser(e, *this).parse();
        filterFields_.assign(fields_.size(), 0);
        collectFilterFields(filterExpr_.get(), filterFields_);
    }
    if (active() && filtered_ && fetch_ != Fetch::Pending) {
        checkBrowseMode();
        rebuildView(currentRow());
    }
}

void DataSet::setFilterPredicate(std::function<bool(DataSet&)> p) {
    filterPred_ = std::move(p);
    if (active() && filtered_ && fetch_ != Fetch::Pending) {
        checkBrowseMode();
        rebuildView(currentRow());
    }
}

void DataSet::setFilterCaseInsensitive(bool on) {
    if (filterCaseInsensitive_ == on) return;
    filterCaseInsensitive_ = on;
    if (active() && filtered_ && fetch_ != Fetch::Pending) {
        checkBrowseMode();
        rebuildView(currentRow());
    }
}

void DataSet::setFiltered(bool on) {
    if (filtered_ == on) return;
    filtered_ = on;
    if (active() && fetch_ != Fetch::Pending) {
        checkBrowseMode();
        rebuildView(currentRow());
    }
}

// Deleted rows never pass; with filtering off or no filter every other row does. The expression
// runs first and the predicate only if it passes.
bool DataSet::passesFilter(Row* r) {
    if (statusOf(r) == Deleted) return false;
    if (!filtered_ || (!filterExpr_ && !filterPred_)) return true;
    // The row's values as the filter reads them: every field for a predicate, else the
    // fields the expression names.
    const bool calc = hasCalc_ && onCalcFields;
    // Calculated fields are computed only when the filter reads one: a predicate may read any
    // field, an expression only the fields it names.
    bool needCalc = calc && filterPred_;
    if (calc && !filterPred_)
        for (size_t i = 0; i < fields_.size() && !needCalc; ++i)
            needCalc = i < filterFields_.size() && filterFields_[i] && fields_[i]->calculated;
    if (needCalc) ensureCalc(r);
    // One buffer per depth, as in ensureCalc, since a predicate may read other rows.
    if (calcBuffers_.size() <= size_t(calcDepth_)) calcBuffers_.push_back(std::make_unique<Buffer>());
    Buffer& b = *calcBuffers_[size_t(calcDepth_)];
    b.values.resize(fields_.size());
    // A predicate reads the row through calcRecord_, so every field is decoded; an expression gets
    // only its own fields.
    if (filterPred_) {
        std::fill(b.values.begin(), b.values.end(), Value());
        rowLayout_.readAll(r, b.values);
        if (needCalc) calcLayout_.readAll(calcOf(r), b.values);
    } else {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (i >= filterFields_.size() || !filterFields_[i]) continue;
            if (!fields_[i]->calculated) b.values[i] = rowLayout_.read(r, int(i));
            else b.values[i] = needCalc ? calcLayout_.read(calcOf(r), int(i)) : Value();
        }
    }
    // Raised while the filter runs, so a nested ensureCalc or filter uses the next buffer instead
    // of this one.
    ++calcDepth_;
    bool ok = true;
    try {
        if (filterExpr_ && !filterExpr_->eval(b.values, filterCaseInsensitive_)) ok = false;
        if (ok && filterPred_) {
            Buffer* saved = calcRecord_;
            calcRecord_ = &b;
            try {
                ok = filterPred_(*this);
            } catch (...) {
                calcRecord_ = saved;
                throw;
            }
            calcRecord_ = saved;
        }
    } catch (...) {
        --calcDepth_;
        throw;
    }
    --calcDepth_;
    return ok;
}

// Compares field by field in index order, with desc flipping the sign for that field; equal rows
// give false, so stable_sort keeps them in record order.
bool DataSet::lessThan(Row* a, Row* b) {
    // Compared in place: texts folded byte by byte for an ordering that ignores case, so that a
    // comparison of two rows costs no allocation.
    for (size_t k = 0; k < activeIndex_.fields.size(); ++k) {
        const int i = activeIndex_.fields[k];
        int c;
        if (!fields_[size_t(i)]->calculated) {
            c = rowLayout_.compare(a, b, i, activeIndex_.caseInsensitive);
        } else {
            ensureCalc(a);
            ensureCalc(b);
            const unsigned char* ca = hasCalc_ ? calcOf(a) : nullptr;
            const unsigned char* cb = hasCalc_ ? calcOf(b) : nullptr;
            // A row without a calc block, when no handler computed one, sorts before rows that
            // have one.
            if (!ca || !cb) c = (!ca && !cb) ? 0 : (!ca ? -1 : 1);
            else c = calcLayout_.compare(ca, cb, i, activeIndex_.caseInsensitive);
        }
        if (activeIndex_.desc[k]) c = -c;
        if (c != 0) return c < 0;
    }
    return false;
}

// The first field of an ascending ordering, or empty when there is none or it is descending;
// caseInsensitive receives the ordering's case rule.
std::string DataSet::orderField(bool* caseInsensitive) const {
    if (!hasIndex_ || activeIndex_.fields.empty() || activeIndex_.desc.front()) return {};
    if (caseInsensitive) *caseInsensitive = activeIndex_.caseInsensitive;
    return fields_[size_t(activeIndex_.fields.front())]->name;
}

// Rebuilds view_ from records_ in record order, keeping rows that pass the filter, then sorts it
// by a local ordering, computing calculated sort fields first. With notifyObservers set, the
// cursor goes to keep's new position, or stays at its old position clamped, and a Reset follows;
// otherwise the caller places the cursor.
void DataSet::rebuildView(const Row* keep, bool notifyObservers) {
    for (Row* r : records_)
        if (r) viewPosOf(r) = kNoRow;
    view_.clear();
    view_.reserve(records_.size() - holes_);
    for (Row* r : records_)
        if (r && passesFilter(r)) view_.push_back(r);
    if (hasIndex_ && !activeIndex_.fields.empty() && !orderedBySource_) {
        // Calculated fields may take part in an ordering.
        for (int k : activeIndex_.fields)
            if (fields_[size_t(k)]->calculated)
                for (Row* r : view_) ensureCalc(r);
        std::stable_sort(view_.begin(), view_.end(), [this](Row* a, Row* b) { return lessThan(a, b); });
    }
    renumberView(0);
    ++version_;
    if (!active() || !notifyObservers) return;
    int row = keep ? viewRowOf(keep) : -1;
    if (row < 0) row = view_.empty() ? -1 : std::clamp(cur_, 0, int(view_.size()) - 1);
    cur_ = row;
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    notify(DataChange::Reset, -1);
}

// ---------------------------------------------------------------- cached updates

void DataSet::setCachedUpdates(bool on) {
    // Switching while open is refused when changes are pending.
    if (active() && updatesPending()) throw FieldError(name + " : des modifications sont en attente.");
    cachedUpdates_ = on;
}

// The row being inserted does not count as pending.
bool DataSet::updatesPending() const {
    for (Row* r : records_)
        if (r && r != inserted_ && statusOf(r) != Unchanged) return true;
    return false;
}

// Deletes are sent first and only then are the deleted rows removed, followed by inserts and
// updates. Each written row is replaced by a fresh Unchanged row built from the values the write
// returned.
void DataSet::applyUpdates() {
    checkBrowseMode();
    // Deletes first, so that a key freed by a delete can be taken by an insert.
    std::vector<Value> values, old;
    for (size_t id = 0; id < records_.size(); ++id) {
        Row* r = records_[id];
        if (!r || statusOf(r) != Deleted) continue;
        auto o = originals_.find(uint32_t(id));
        // The original, where kept, supplies the key values as read from the source.
        decodeRow(o != originals_.end() ? o->second : r, values, false);
        doDelete(values);
    }
    for (size_t id = 0; id < records_.size(); ++id) {
        Row* r = records_[id];
        if (!r || statusOf(r) != Deleted) continue;
        auto o = originals_.find(uint32_t(id));
        if (o != originals_.end()) {
            releaseRow(o->second);
            originals_.erase(o);
        }
        removeRecord(uint32_t(id));
    }
    for (size_t id = 0; id < records_.size(); ++id) {
        Row* r = records_[id];
        if (!r) continue;
        if (statusOf(r) == Inserted) {
            decodeRow(r, values, false);
            doInsert(values);
        } else if (statusOf(r) == Modified) {
            auto o = originals_.find(uint32_t(id));
            decodeRow(r, values, false);
            if (o != originals_.end()) decodeRow(o->second, old, false);
            else old = values;
            // Changed flags come from comparing the original with the current values, stored
            // fields only.
            std::vector<bool> changed(fields_.size());
            for (size_t i = 0; i < fields_.size(); ++i)
                changed[i] = !fields_[i]->calculated && !(old[i] == values[i]);
            doUpdate(old, values, changed);
            if (o != originals_.end()) {
                releaseRow(o->second);
                originals_.erase(o);
            }
        } else {
            continue;
        }
        Row* fresh = makeRow(values, false);
        statusOf(fresh) = Unchanged;
        replaceRow(uint32_t(id), fresh);
        releaseRow(r);
    }
    notify(DataChange::Reset, -1);
}

// Inserted rows go, rows with an original get it back as Unchanged, and deleted rows with no
// original become Unchanged again. The view is rebuilt around the record that was current, if it
// is still there.
void DataSet::cancelUpdates() {
    if (editing()) cancel();
    const uint32_t keepId = currentRow() ? idOf(currentRow()) : kNoRow;
    for (size_t id = 0; id < records_.size(); ++id) {
        Row* r = records_[id];
        if (!r || statusOf(r) == Unchanged) continue;
        auto o = originals_.find(uint32_t(id));
        if (statusOf(r) == Inserted) {
            removeRecord(uint32_t(id));
        } else if (o != originals_.end()) {
            Row* original = o->second;
            originals_.erase(o);
            statusOf(original) = Unchanged;
            replaceRow(uint32_t(id), original);
            releaseRow(r);
        } else {
            statusOf(r) = Unchanged;
        }
    }
    ++version_;
    // records_ may have shrunk, so the old id is checked before use.
    if (active()) rebuildView(keepId < records_.size() ? records_[keepId] : nullptr);
}

// ---------------------------------------------------------------- MemTable

void MemTable::appendRow(const std::vector<Value>& values) {
    // Values fill stored fields in order, skipping calculated ones: with fields A, CALC, B, {1, 2}
    // gives A = 1 and B = 2. Extra values are ignored and missing ones leave the defaults.
    append();
    int k = 0;
    for (int i = 0; i < fieldCount() && k < int(values.size()); ++i) {
        if (field(i).calculated) continue;
        field(i).setValue(values[size_t(k++)]);
    }
    post();
}

namespace {
// Marks in used every field index the tree reads, on either side of a comparison.
void collectFilterFields(const DataSet::FilterExpr* e, std::vector<uint8_t>& used) {
    if (!e) return;
    if (e->field >= 0 && size_t(e->field) < used.size()) used[size_t(e->field)] = 1;
    if (e->field2 >= 0 && size_t(e->field2) < used.size()) used[size_t(e->field2)] = 1;
    collectFilterFields(e->a.get(), used);
    collectFilterFields(e->b.get(), used);
}
}  // namespace

// ---------------------------------------------------------------- Query

FieldType fieldTypeFor(const fb::Column& c) {
    // Firebird integer types with a negative scale are exact decimals, so they become Decimal
    // fields; other mappings follow the column's type, its BLOB subtype or its character set.
    switch (c.type) {
        case SQL_SHORT: return c.scale < 0 ? FieldType::Decimal : FieldType::SmallInt;
        case SQL_LONG: return c.scale < 0 ? FieldType::Decimal : FieldType::Integer;
        case SQL_INT64: return c.scale < 0 ? FieldType::Decimal : FieldType::BigInt;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return FieldType::Float;
        case SQL_TYPE_DATE: return FieldType::Date;
        case SQL_TYPE_TIME: return FieldType::Time;
        case SQL_TIMESTAMP: return FieldType::Timestamp;
        case SQL_BOOLEAN: return FieldType::Boolean;
        case SQL_BLOB: return c.subType == 1 ? FieldType::Memo : FieldType::Blob;
        case SQL_TEXT:
        case SQL_VARYING: return c.charSet == 1 ? FieldType::Blob : FieldType::String;
        default: return FieldType::String;
    }
}

Query::Query(fb::Connection* conn, const std::string& sql) : conn_(conn) {
    if (!sql.empty()) setSql(sql);
}

// Leaves its shared read, which would otherwise keep a pointer to this query.
Query::~Query() {
    if (shared_) shared_->forget(*this);
}

// Closes, then rewrites named parameters into positional ones, filling paramOrder_ in placeholder
// order. Values of parameters still named are kept, new ones start null, and prepared statements
// are dropped.
void Query::setSql(const std::string& sql) {
    close();
    sql_ = sql;
    fbSql_ = fb::convertNamedParams(sql, paramOrder_);
    std::map<std::string, Value> kept;
    for (auto& n : paramOrder_) kept[n] = params_.count(n) ? params_[n] : Value();
    params_ = std::move(kept);
    select_.reset();
    writes_.clear();
}

void Query::setParam(const std::string& n, const Value& v) {
    const std::string u = upper(n);
    auto it = params_.find(u);
    if (it == params_.end()) throw FieldError(name + " : paramètre \"" + n + "\" introuvable.");
    it->second = v;
}

const Value& Query::param(const std::string& n) const {
    auto it = params_.find(upper(n));
    if (it == params_.end()) throw FieldError(name + " : paramètre \"" + n + "\" introuvable.");
    return it->second;
}

// paramOrder_ may repeat a name; here each name appears once, in first-use order.
std::vector<std::string> Query::paramNames() const {
    std::vector<std::string> out;
    for (auto& n : paramOrder_)
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    return out;
}

void Query::setKeyFields(const std::string& f) {
    keyFields_.clear();
    for (auto& p : splitSemicolon(f)) keyFields_.push_back(upper(p));
    // An empty list leaves keyFieldsSet_ false, so doOpen takes the table's primary key.
    keyFieldsSet_ = !keyFields_.empty();
}

// One value per placeholder, in order.
std::vector<Value> Query::boundParams() const {
    std::vector<Value> out;
    for (auto& n : paramOrder_) out.push_back(params_.at(n));
    return out;
}

// Prepared again when the connection was reopened, seen from its generation, or when the text
// changed, as after a new ORDER BY; a reopen also drops the cached write statements.
void Query::prepareSelect() {
    if (!conn_ || !conn_->isOpen()) throw fb::Error("La connexion à la base de données n'est pas ouverte.");
    const std::string text = fbSql_ + orderBy_;
    if (!select_ || generation_ != conn_->generation() || select_->sql() != text) {
        if (generation_ != conn_->generation()) writes_.clear();
        select_.reset();
        select_ = std::make_unique<fb::Statement>(*conn_, text);
        generation_ = conn_->generation();
    }
}

// Matches each result column to a field through colMap_: undeclared columns become dynamic fields,
// declared ones take the column's type, and a declared stored field the query does not return
// throws. Fields from the update table get their base column as origin, which the writes use. Keys
// come from setKeyFields or the table's primary key.
void Query::doOpen() {
    orderBy_.clear();
    prepareSelect();
    const auto& cols = select_->columns();
    // Fields: declared ones keep their settings; columns not declared are added.
    std::string table = updateTable_;
    // With no table set, the first column that comes from a table gives it.
    if (table.empty())
        for (auto& c : cols)
            if (!c.relation.empty()) {
                table = c.relation;
                break;
            }
    updateTable_ = table;
    colMap_.assign(cols.size(), -1);
    colNames_.clear();
    for (size_t i = 0; i < cols.size(); ++i) {
        const fb::Column& c = cols[i];
        colNames_.push_back(c.name);
        Field* f = findField(c.name);
        if (!f) {
            f = &addDynamicField(c.name, fieldTypeFor(c), 0, 0);
            f->type = fieldTypeFor(c);
            if (f->type == FieldType::String) f->size = int(c.charLength());
            if (f->type == FieldType::Decimal) f->scale = -c.scale;
            f->required = !c.nullable && !c.relation.empty();
        } else if (f->calculated) {
            throw FieldError(name + " : le champ calculé \"" + f->name + "\" porte le nom d'une colonne.");
        } else {
            // A declared field takes its type from the column it shows.
            f->type = fieldTypeFor(c);
            if (f->type == FieldType::String) f->size = int(c.charLength());
            if (f->type == FieldType::Decimal) f->scale = -c.scale;
        }
        // Only columns of the update table get an origin here, so fields from joined tables get
        // none.
        if (f->origin.empty() && !c.field.empty() && upper(c.relation) == upper(table)) f->origin = c.field;
        colMap_[i] = f->index();
    }
    for (int i = 0; i < fieldCount(); ++i) {
        Field& f = field(i);
        if (!f.calculated && std::find(colMap_.begin(), colMap_.end(), i) == colMap_.end())
            throw FieldError(name + " : la colonne \"" + f.name + "\" n'est pas rendue par la requête.");
    }
    if (!keyFieldsSet_) {
        keyFields_.clear();
        if (!table.empty()) {
            std::vector<std::string> pk = conn_->primaryKey(table);
            // The primary key is used only when every key column is shown by some field; otherwise
            // there is no key, and updates and deletes throw.
            bool all = !pk.empty();
            std::vector<std::string> names;
            for (auto& k : pk) {
                Field* found = nullptr;
                for (int i = 0; i < fieldCount(); ++i)
                    if (upper(field(i).origin) == k) found = &field(i);
                if (!found) all = false;
                else names.push_back(found->name);
            }
            if (all) keyFields_ = names;
        }
    }
    for (int i = 0; i < fieldCount(); ++i) field(i).inKey = false;
    for (auto& k : keyFields_)
        if (Field* f = findField(k)) f->inKey = true;
    // True when column i fills field i for every column, so doFetch can read straight into the
    // row.
    identityMap_ = true;
    for (size_t i = 0; i < colMap_.size(); ++i) identityMap_ = identityMap_ && colMap_[i] == int(i);
}

void Query::doExecute() {
    prepareSelect();
    select_->setParams(boundParams());
    select_->open();
}

// A reopened connection, or no statement, ends the read.
bool Query::doFetch(std::vector<Value>& values) {
    // A connection opened again since the reading began has lost its cursor.
    if (!select_ || !conn_ || generation_ != conn_->generation()) return false;
    const size_t nf = size_t(fieldCount());
    // Resized to the field count so calculated fields have their null slots.
    if (identityMap_) {
        if (!select_->fetchInto(values)) return false;
        values.resize(nf);
        return true;
    }
    // Columns out of order are placed through colMap_.
    if (!select_->fetchInto(fetched_)) return false;
    // Copied, not moved: both keep the memory of their texts for the next row.
    values.resize(nf);
    for (size_t i = 0; i < colMap_.size(); ++i) values[size_t(colMap_[i])] = fetched_[i];
    return true;
}

void Query::doClose() {
    if (select_) select_->close();
    orderBy_.clear();
}

// Reads only the rows of one key by wrapping the query as a derived table filtered on that column,
// with the query's parameters followed by the key. False, when there is no connection or the field
// is not a column, makes the caller read every row.
bool Query::doFetchByKey(int fieldIndex, const Value& key, std::vector<std::vector<Value>>& rows) {
    if (!conn_ || !conn_->isOpen()) return false;
    const auto col = std::find(colMap_.begin(), colMap_.end(), fieldIndex);
    if (col == colMap_.end()) return false;
    const std::string& column = colNames_[size_t(col - colMap_.begin())];
    // The statement itself, kept to the rows of that key: the database reaches them through
    // its index on the column.
    fb::Statement& s = cached("SELECT * FROM (\n" + fbSql_ + "\n) K WHERE K." + quoteIdent(column) + " = ?");
    std::vector<Value> params = boundParams();
    params.push_back(key);
    s.setParams(params);
    s.open();
    std::vector<Value> row;
    while (s.fetchInto(row)) {
        std::vector<Value> values(static_cast<size_t>(fieldCount()));
        for (size_t i = 0; i < colMap_.size() && i < row.size(); ++i) values[size_t(colMap_[i])] = std::move(row[i]);
        rows.push_back(std::move(values));
    }
    return true;
}

namespace {

// Whether the statement ends with clauses an ORDER BY cannot follow (its own ORDER BY, ROWS,
// FOR UPDATE...), outside brackets, quotes and comments.
bool hasClosingClause(const std::string& sql) {
    // An unclosed quote or comment answers true, as does any listed word at bracket depth 0:
    // "SELECT * FROM T ORDER BY A" gives true, while the same ORDER BY inside a bracketed subquery
    // does not.
    int depth = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const size_t e = sql.find(c, i + 1);
            if (e == std::string::npos) return true;
            i = e;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t e = sql.find('\n', i);
            if (e == std::string::npos) return true;  // an ORDER BY would be commented out
            i = e;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t e = sql.find("*/", i + 2);
            if (e == std::string::npos) return true;
            i = e + 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && std::isalpha(static_cast<unsigned char>(c)) &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_' ||
                                sql[i - 1] == '$'))) {
            // Reads the whole word, so a name such as FORMAT is not taken for FOR.
            size_t e = i;
            while (e < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[e])) || sql[e] == '_' || sql[e] == '$'))
                ++e;
            const std::string w = upper(sql.substr(i, e - i));
            if (w == "ORDER" || w == "ROWS" || w == "FOR" || w == "OFFSET" || w == "FETCH" || w == "UNION" ||
                w == "WITH")
                return true;
            i = e - 1;
        }
    }
    return false;
}

}  // namespace

// Builds an ORDER BY on 1-based column positions: fields at columns 2 and 0, the second
// descending, give "ORDER BY 3, 1 DESC". It takes effect at the next prepareSelect; an empty list
// clears it and succeeds, while a field that is not a column, or a statement with a closing
// clause, refuses.
bool Query::doOrderBySource(const std::vector<int>& fields, const std::vector<bool>& desc) {
    if (fields.empty()) {
        orderBy_.clear();
        return true;
    }
    if (hasClosingClause(fbSql_)) return false;
    std::string order;
    for (size_t k = 0; k < fields.size(); ++k) {
        const auto col = std::find(colMap_.begin(), colMap_.end(), fields[k]);
        if (col == colMap_.end()) return false;
        order += order.empty() ? "\nORDER BY " : ", ";
        order += std::to_string(col - colMap_.begin() + 1);
        if (k < desc.size() && desc[k]) order += " DESC";
    }
    orderBy_ = order;
    return true;
}

// True when an attached shared read filled this query's rows.
bool Query::doFetchPending() { return shared_ && shared_->serve(*this); }

// Statements kept by their SQL text and prepared once; a reopened connection drops them all, and
// the select with them.
fb::Statement& Query::cached(const std::string& sql) {
    if (!conn_ || !conn_->isOpen()) throw fb::Error("La connexion à la base de données n'est pas ouverte.");
    if (generation_ != conn_->generation()) {
        writes_.clear();
        select_.reset();
        generation_ = conn_->generation();
    }
    auto& p = writes_[sql];
    if (!p) p = std::make_unique<fb::Statement>(*conn_, sql);
    return *p;
}

// Every key field must exist and have an origin; without any key, updates and deletes throw.
std::vector<int> Query::keyIndexes() const {
    std::vector<int> out;
    for (auto& k : keyFields_) {
        Field* f = findField(k);
        if (!f || f->origin.empty()) throw FieldError(name + " : la clé \"" + k + "\" ne désigne aucune colonne de la table.");
        out.push_back(f->index());
    }
    if (out.empty())
        throw FieldError(name + " : la table \"" + updateTable_ + "\" n'a pas de clé : l'enregistrement ne peut pas être écrit.");
    return out;
}

// Gives WHERE "A" = ? AND "B" = ? for keys with origins A and B, parameters in key order.
std::string Query::whereKey(const std::vector<int>& keys) const {
    std::string w;
    for (int k : keys) {
        if (!w.empty()) w += " AND ";
        w += quoteIdent(field(k).origin) + " = ?";
    }
    return " WHERE " + w;
}

// Lists every stored field with an origin except blobs and memos, and idx records which field each
// returned column fills, so values set by the database come back into the posted row.
std::string Query::returningList(std::vector<int>& idx) const {
    std::string r;
    idx.clear();
    for (int i = 0; i < fieldCount(); ++i) {
        const Field& f = field(i);
        if (f.calculated || f.origin.empty()) continue;
        if (f.type == FieldType::Memo || f.type == FieldType::Blob) continue;  // blobs keep what was posted
        r += r.empty() ? " RETURNING " : ", ";
        r += quoteIdent(f.origin);
        idx.push_back(i);
    }
    return r;
}

void Query::assignReturned(fb::Statement& s, const std::vector<int>& idx, std::vector<Value>& values) {
    const auto& row = s.row();
    for (size_t k = 0; k < idx.size() && k < row.size(); ++k) values[size_t(idx[k])] = row[k];
}

// Null values are left out so the table's defaults apply; with none left the row is inserted with
// DEFAULT VALUES.
void Query::doInsert(std::vector<Value>& values) {
    if (readOnly || updateTable_.empty())
        throw FieldError(name + " : cette liste est en lecture seule.");
    std::string cols, marks;
    std::vector<Value> params;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field& f = field(i);
        if (f.calculated || f.origin.empty() || values[size_t(i)].isNull()) continue;
        if (!cols.empty()) cols += ", ", marks += ", ";
        cols += quoteIdent(f.origin);
        marks += "?";
        params.push_back(values[size_t(i)]);
    }
    std::vector<int> idx;
    const std::string sql = cols.empty() ? "INSERT INTO " + quoteIdent(updateTable_) + " DEFAULT VALUES" + returningList(idx)
                                         : "INSERT INTO " + quoteIdent(updateTable_) + " (" + cols + ") VALUES (" + marks +
                                               ")" + returningList(idx);
    fb::Statement& s = cached(sql);
    s.setParams(params);
    s.execute();
    assignReturned(s, idx, values);
}

// SET holds only changed fields, and WHERE uses the key values from before the edit, so an edit of
// the key still finds the row. With nothing changed, no statement runs.
void Query::doUpdate(const std::vector<Value>& old, std::vector<Value>& values, const std::vector<bool>& changed) {
    if (readOnly || updateTable_.empty())
        throw FieldError(name + " : cette liste est en lecture seule.");
    std::string set;
    std::vector<Value> params;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field& f = field(i);
        if (f.calculated || f.origin.empty() || !changed[size_t(i)]) continue;
        if (!set.empty()) set += ", ";
        set += quoteIdent(f.origin) + " = ?";
        params.push_back(values[size_t(i)]);
    }
    if (set.empty()) return;
    const std::vector<int> keys = keyIndexes();
    for (int k : keys) params.push_back(old[size_t(k)]);
    std::vector<int> idx;
    const std::string sql = "UPDATE " + quoteIdent(updateTable_) + " SET " + set + whereKey(keys) + returningList(idx);
    fb::Statement& s = cached(sql);
    s.setParams(params);
    s.execute();
    // No row affected means the key no longer exists in the table.
    if (s.affectedRows() == 0)
        throw fb::Error("L'enregistrement n'existe plus : il a été supprimé par un autre poste de travail.");
    assignReturned(s, idx, values);
}

void Query::doDelete(const std::vector<Value>& values) {
    if (readOnly || updateTable_.empty())
        throw FieldError(name + " : cette liste est en lecture seule.");
    const std::vector<int> keys = keyIndexes();
    std::vector<Value> params;
    for (int k : keys) params.push_back(values[size_t(k)]);
    fb::Statement& s = cached("DELETE FROM " + quoteIdent(updateTable_) + whereKey(keys));
    s.setParams(params);
    s.execute();
}

// Reads the table's columns of the current row again by its key values; false without a table or
// key, or when the row is gone.
bool Query::doRefreshRecord(std::vector<Value>& values) {
    if (updateTable_.empty() || keyFields_.empty()) {
        return false;
    }
    const std::vector<int> keys = keyIndexes();
    std::string list;
    std::vector<int> idx;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field& f = field(i);
        if (f.calculated || f.origin.empty()) continue;
        list += list.empty() ? "" : ", ";
        list += quoteIdent(f.origin);
        idx.push_back(i);
    }
    fb::Statement& s = cached("SELECT " + list + " FROM " + quoteIdent(updateTable_) + whereKey(keys));
    std::vector<Value> params;
    for (int k : keys) params.push_back(values[size_t(k)]);
    s.setParams(params);
    s.open();
    if (!s.fetch()) return false;
    for (size_t k = 0; k < idx.size(); ++k) values[size_t(idx[k])] = s.row()[k];
    s.close();
    return true;
}

// Runs the statement once with the bound parameters, without opening the dataset or caching the
// statement.
void Query::execSql() {
    if (!conn_ || !conn_->isOpen()) throw fb::Error("La connexion à la base de données n'est pas ouverte.");
    fb::Statement s(*conn_, fbSql_);
    s.setParams(boundParams());
    s.execute();
}

// ---------------------------------------------------------------- SharedRead

const Value& SharedRead::Row::operator[](const std::string& column) const {
    // Looks a column up by name, ignoring case, among the shared statement's columns; an unknown
    // name throws.
    const auto& cols = read_->columns_;
    const std::string u = upper(column);
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == u) return (*values_)[i];
    throw FieldError("Lecture partagée : colonne \"" + column + "\" introuvable.");
}

// Detaches members, so a member's destructor does not call forget on this object.
SharedRead::~SharedRead() {
    for (Member& m : members_) m.query->shared_ = nullptr;
}

// Adding a query again replaces its condition.
void SharedRead::add(Query& member, Condition keep) {
    forget(member);
    members_.push_back({&member, std::move(keep)});
    member.shared_ = this;
}

void SharedRead::forget(Query& member) {
    members_.erase(std::remove_if(members_.begin(), members_.end(), [&](const Member& m) { return m.query == &member; }),
                   members_.end());
    if (member.shared_ == this) member.shared_ = nullptr;
}

// Runs sql_ once on the asking query's connection and fills every member still waiting for its
// first read on that connection whose columns all appear in it, each keeping the rows its
// condition accepts. False, when the asking query does not qualify, makes it read alone; members
// missing a column are skipped.
bool SharedRead::serve(Query& asking) {
    fb::Connection* c = asking.connection();
    if (!c || !c->isOpen()) return false;
    fb::Statement st(*c, sql_);
    columns_.clear();
    for (auto& col : st.columns()) columns_.push_back(upper(col.name));
    // Every member still waiting, with where each of its columns is in the shared read.
    struct Plan {
        Query* query;
        const Condition* keep;
        std::vector<std::pair<size_t, int>> columns;
    };
    std::vector<Plan> plans;
    bool asked = false;
    for (Member& m : members_) {
        Query* q = m.query;
        if (!q->waitingForRows() || q->connection() != c) continue;
        Plan p{q, &m.keep, {}};
        bool all = true;
        for (size_t i = 0; i < q->colNames_.size() && all; ++i) {
            const auto it = std::find(columns_.begin(), columns_.end(), upper(q->colNames_[i]));
            if (it == columns_.end()) all = false;
            else p.columns.push_back({size_t(it - columns_.begin()), q->colMap_[i]});
        }
        if (!all) continue;
        asked = asked || q == &asking;
        plans.push_back(std::move(p));
    }
    if (!asked) return false;
    try {
        st.open();
        std::vector<Value> row, values;
        Row access;
        access.read_ = this;
        access.values_ = &row;
        while (st.fetchInto(row)) {
            for (Plan& p : plans) {
                // A condition that is empty, false as a bool, takes every row.
                if (*p.keep && !(*p.keep)(access)) continue;
                values.resize(size_t(p.query->fieldCount()));
                for (auto& [from, to] : p.columns) values[size_t(to)] = row[from];
                p.query->addFetchedRow(values);
            }
        }
    } catch (...) {
        // On failure every member filled here discards its rows, then the error goes on.
        for (Plan& p : plans) p.query->discardFetchedRows();
        throw;
    }
    // Each member's first read is completed only after every row has been shared out.
    for (Plan& p : plans) p.query->endPendingRead();
    return true;
}

}  // namespace nav
