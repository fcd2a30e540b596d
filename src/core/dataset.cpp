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

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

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

size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string quoteIdent(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

const Value kNull;

// Parses a date typed as DD/MM/YYYY (or DD-MM-YYYY, DD.MM.YYYY) or YYYY-MM-DD.
std::optional<Date> parseDate(const std::string& t, int& hh, int& mi, int& ss) {
    hh = mi = ss = 0;
    int a = 0, b = 0, c = 0;
    char s1 = 0, s2 = 0;
    int consumed = 0;
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &consumed) < 5) return std::nullopt;
    if (s1 != s2 || (s1 != '/' && s1 != '-' && s1 != '.')) return std::nullopt;
    int y, m, d;
    if (a > 31) {
        y = a, m = b, d = c;
    } else {
        d = a, m = b, y = c;
    }
    if (y < 100 && t.find_first_of("/-.") != std::string::npos && a <= 31) y += y < 50 ? 2000 : 1900;
    if (!Date::valid(y, m, d)) return std::nullopt;
    std::string rest = Trim(t.substr(size_t(consumed)));
    if (!rest.empty()) {
        if (std::sscanf(rest.c_str(), "%d:%d:%d", &hh, &mi, &ss) < 2) return std::nullopt;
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
    enum Kind { Cmp, And, Or, Not, IsNull, Like, In, Const } kind = Const;
    std::string op;
    int field = -1, field2 = -1;
    Value literal;
    std::vector<Value> list;
    std::shared_ptr<FilterExpr> a, b;
    bool truth = true;
    char32_t escape = 0, foldedEscape = 0;  // LIKE ... ESCAPE 'c'

    bool eval(const std::vector<Value>& row, bool ci) const {
        switch (kind) {
            case Const: return truth;
            case And: return a->eval(row, ci) && b->eval(row, ci);
            case Or: return a->eval(row, ci) || b->eval(row, ci);
            case Not: return !a->eval(row, ci);
            case IsNull: return row[size_t(field)].isNull() == truth;
            case In: {
                for (const Value& v : list)
                    if (compareValues(row[size_t(field)], v, ci) == 0) return true;
                return false;
            }
            case Like:
                return ci ? MatchesPattern(FoldCase(row[size_t(field)].toText()), FoldCase(literal.toText()),
                                           kLikeSyntax, foldedEscape)
                          : MatchesPattern(row[size_t(field)].toText(), literal.toText(), kLikeSyntax, escape);
            case Cmp: {
                const Value& x = row[size_t(field)];
                const Value& y = field2 >= 0 ? row[size_t(field2)] : literal;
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
    bool sym(const char* s) {
        ws();
        if (t_.compare(p_, std::strlen(s), s) == 0) {
            p_ += std::strlen(s);
            return true;
        }
        return false;
    }
    [[noreturn]] void fail() { throw FieldError("Expression de filtre incorrecte : " + t_); }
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
    int fieldIndex(const std::string& n) {
        Field* f = ds_.findField(n);
        if (!f) throw FieldError("Champ \"" + n + "\" introuvable dans l'expression de filtre.");
        return f->index();
    }
    std::string t_;
    const DataSet& ds_;
    size_t p_ = 0;
};

std::shared_ptr<DataSet::FilterExpr> FilterParser::parse() {
    auto e = orExpr();
    ws();
    if (p_ != t_.size()) fail();
    return e;
}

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

std::shared_ptr<DataSet::FilterExpr> FilterParser::unary() {
    if (word("NOT")) {
        auto n = std::make_shared<E>();
        n->kind = E::Not, n->a = unary();
        return n;
    }
    return primary();
}

Value FilterParser::literal() {
    ws();
    if (p_ < t_.size() && t_[p_] == '\'') {
        std::string s;
        ++p_;
        for (;;) {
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
    if (d->scale == 0) return Value(d->units);
    return Value(*d);
}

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
        n->truth = !word("NOT");
        if (!word("NULL")) fail();
        return n;
    }
    if (word("LIKE")) {
        n->kind = E::Like;
        n->literal = literal();
        if (word("ESCAPE")) {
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
        do n->list.push_back(literal());
        while (sym(","));
        if (!sym(")")) fail();
        return n;
    }
    n->kind = E::Cmp;
    for (const char* op : {"<>", "!=", "<=", ">=", "=", "<", ">"})
        if (sym(op)) {
            n->op = op;
            break;
        }
    if (n->op.empty()) fail();
    ws();
    if (p_ < t_.size() && (std::isalpha(static_cast<unsigned char>(t_[p_])) || t_[p_] == '['))
        n->field2 = fieldIndex(ident());
    else
        n->literal = literal();
    return n;
}

}  // namespace

// ---------------------------------------------------------------- Field

const Value& Field::value() const { return ds_ ? ds_->activeValue(index_) : kNull; }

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

void Field::setAsText(const std::string& text) {
    const std::string t = isText() ? text : Trim(text);
    if (t.empty() && !isText()) {
        setValue(Value());
        return;
    }
    setValue(Value(t));
}

const Value& Field::oldValue() const {
    if (!ds_) return kNull;
    DataSet::Record* r = ds_->currentRecord();
    if (!r || ds_->state_ == DataSetState::Insert) return kNull;
    return r->values[size_t(index_)];
}

bool Field::modified() const {
    return ds_ && ds_->editing() && size_t(index_) < ds_->editChanged_.size() && ds_->editChanged_[size_t(index_)];
}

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
            const int64_t lo = type == FieldType::SmallInt ? -32768 : (type == FieldType::Integer ? INT32_MIN : INT64_MIN);
            const int64_t hi = type == FieldType::SmallInt ? 32767 : (type == FieldType::Integer ? INT32_MAX : INT64_MAX);
            if (x < lo || x > hi)
                throw FieldError("La valeur " + std::to_string(x) + " est hors des limites du champ \"" + label() +
                                 "\" (" + std::to_string(lo) + " à " + std::to_string(hi) + ").");
            return Value(x);
        }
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
                Decimal r = d->rescaled(scale);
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
        case FieldType::Boolean: {
            if (v.isNumeric()) return Value(v.toBool());
            const std::string t = upper(Trim(v.toText()));
            if (t == "1" || t == "TRUE" || t == "VRAI" || t == "OUI") return Value(true);
            if (t == "0" || t == "FALSE" || t == "FAUX" || t == "NON") return Value(false);
            throw bad("un booléen");
        }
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
        case FieldType::Time: {
            if (std::holds_alternative<Time>(v)) return v;
            if (v.isTimestamp()) return Value(std::get<Timestamp>(v).time);
            int h = 0, m = 0, s = 0;
            if (v.isText() && std::sscanf(v.text().c_str(), "%d:%d:%d", &h, &m, &s) >= 2 && h >= 0 && h < 24 && m >= 0 &&
                m < 60 && s >= 0 && s < 60)
                return Value(Time::fromHms(h, m, s));
            throw bad("une heure");
        }
        case FieldType::String:
        case FieldType::Memo: {
            std::string t = v.toText();
            if (size > 0 && utf8Length(t) > size_t(size))
                throw FieldError("Le texte saisi dans le champ \"" + label() + "\" dépasse sa longueur maximale (" +
                                 std::to_string(size) + " caractères).");
            return Value(std::move(t));
        }
        case FieldType::Blob:
            if (std::holds_alternative<Bytes>(v)) return v;
            return Value(Bytes{v.toText()});
    }
    return v;
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet() = default;

DataSet::~DataSet() {
    auto copy = observers_;
    observers_.clear();
    for (auto* o : copy) o->dataSetDestroyed(*this);
}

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

Field& DataSet::addCalcField(const std::string& n, FieldType type, int size, int scale) {
    Field& f = addField(n, type, size, scale);
    f.calculated = true;
    return f;
}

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

void DataSet::setLabel(const std::string& n, const std::string& label) {
    labels_[upper(n)] = label;
    if (Field* f = findField(n)) f->displayLabel = label;
}

Field* DataSet::findField(const std::string& n) const {
    const std::string u = upper(n);
    for (auto& f : fields_)
        if (f->name == u) return f.get();
    return nullptr;
}

Field& DataSet::fieldByName(const std::string& n) const {
    Field* f = findField(n);
    if (!f) throw FieldError(name + " : champ \"" + n + "\" introuvable.");
    return *f;
}

void DataSet::open() {
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    std::vector<RecordPtr> rows;
    try {
        doOpen(rows);
    } catch (...) {
        fields_.resize(persistentFields_);  // columns found by the failed attempt
        doClose();
        throw;
    }
    for (auto& r : rows) r->values.resize(fields_.size());
    records_ = std::move(rows);
    state_ = DataSetState::Browse;
    // Index fields are resolved now that every field is known.
    if (!indexName_.empty()) setIndexName(indexName_);
    if (!filterText_.empty()) filterExpr_ = FilterParser(filterText_, *this).parse();
    rebuildView();
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(DataChange::Reset, -1);
    if (afterOpen) afterOpen(*this);
    if (afterScroll) afterScroll(*this);
}

void DataSet::close() {
    if (!active()) return;
    if (beforeClose) beforeClose(*this);
    if (editing()) cancel();
    doClose();
    records_.clear();
    view_.clear();
    inserted_.reset();
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = DataSetState::Inactive;
    fields_.resize(persistentFields_);
    filterExpr_.reset();
    notify(DataChange::Reset, -1);
    if (afterClose) afterClose(*this);
}

DataSet::Record* DataSet::currentRecord() const {
    if (cur_ < 0 || cur_ >= int(view_.size())) return nullptr;
    return view_[size_t(cur_)];
}

void DataSet::calc(Record& r) {
    r.calcValid = true;
    if (!onCalcFields) return;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->calculated) r.values[i] = Value();
    Record* saved = calcRecord_;
    calcRecord_ = &r;
    try {
        onCalcFields(*this);
    } catch (...) {
        calcRecord_ = saved;
        throw;
    }
    calcRecord_ = saved;
}

const Value& DataSet::activeValue(int i) const {
    if (i < 0 || size_t(i) >= fields_.size()) return kNull;
    Record* r;
    if (calcRecord_)
        r = calcRecord_;
    else if (editing())
        r = const_cast<Record*>(&editRec_);
    else
        r = currentRecord();
    if (!r) return kNull;
    if (size_t(i) >= r->values.size()) r->values.resize(fields_.size());
    if (fields_[size_t(i)]->calculated && !r->calcValid && !calcRecord_) const_cast<DataSet*>(this)->calc(*r);
    return r->values[size_t(i)];
}

const Value& DataSet::valueAt(int row, int i) {
    if (row == cur_ && editing()) return activeValue(i);
    if (row < 0 || row >= int(view_.size()) || i < 0 || size_t(i) >= fields_.size()) return kNull;
    Record* r = view_[size_t(row)];
    if (fields_[size_t(i)]->calculated && !r->calcValid) calc(*r);
    return r->values[size_t(i)];
}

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
    editRec_.values[size_t(i)] = std::move(c);
    if (!f.calculated) {
        editChanged_[size_t(i)] = true;
        editRec_.calcValid = false;
    }
    notify(DataChange::RowChanged, cur_);
    if (f.onChange && !f.calculated) f.onChange(f);
}

void DataSet::setState(DataSetState s) {
    if (state_ == s) return;
    state_ = s;
    notify(DataChange::StateChanged, cur_);
}

void DataSet::scrolled(int row) {
    if (view_.empty()) row = -1;
    if (row == cur_) return;
    if (beforeScroll) beforeScroll(*this);
    cur_ = row;
    notify(DataChange::Scrolled, cur_);
    if (afterScroll) afterScroll(*this);
}

void DataSet::checkBrowseMode() {
    if (!active()) throw FieldError(name + " : le jeu de données est fermé.");
    if (editing()) post();
}

void DataSet::first() {
    checkBrowseMode();
    scrolled(view_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = view_.empty();
}

void DataSet::last() {
    checkBrowseMode();
    scrolled(int(view_.size()) - 1);
    eof_ = true;
    bof_ = view_.empty();
}

void DataSet::next() {
    checkBrowseMode();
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
    eof_ = false;
    if (cur_ > 0) {
        scrolled(cur_ - 1);
        bof_ = false;
    } else {
        bof_ = true;
    }
}

void DataSet::moveTo(int row) {
    checkBrowseMode();
    if (view_.empty()) return;
    row = std::clamp(row, 0, int(view_.size()) - 1);
    scrolled(row);
    bof_ = eof_ = false;
}

int DataSet::findRow(const std::string& keyField, const Value& key) {
    if (key.isNull()) return -1;
    const int k = fieldByName(keyField).index();
    for (int row = 0; row < int(view_.size()); ++row) {
        const Value& v = valueAt(row, k);
        if (!v.isNull() && compareValues(v, key) == 0) return row;
    }
    return -1;
}

Value DataSet::lookup(const std::string& keyField, const Value& key, const std::string& resultField) {
    const int row = findRow(keyField, key);
    return row < 0 ? Value() : valueAt(row, fieldByName(resultField).index());
}

bool DataSet::locate(const std::vector<std::string>& names, const std::vector<Value>& values, LocateOptions o) {
    checkBrowseMode();
    if (names.size() != values.size()) throw FieldError("Recherche : nombre de valeurs incorrect.");
    std::vector<int> idx;
    for (auto& n : names) idx.push_back(fieldByName(n).index());
    for (int row = 0; row < int(view_.size()); ++row) {
        bool ok = true;
        for (size_t k = 0; k < idx.size() && ok; ++k) {
            const Value& a = valueAt(row, idx[k]);
            const Value& b = values[k];
            if (o.partialKey && a.isText() && b.isText()) {
                const std::string& x = a.text();
                const std::string& y = b.text();
                if (x.size() < y.size()) {
                    ok = false;
                } else if (o.caseInsensitive) {
                    ok = compareValues(Value(x.substr(0, y.size())), b, true) == 0;
                } else {
                    ok = x.compare(0, y.size(), y) == 0;
                }
            } else {
                ok = compareValues(a, b, o.caseInsensitive) == 0 && a.isNull() == b.isNull();
            }
        }
        if (ok) {
            scrolled(row);
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

bool DataSet::locatePrefix(const std::string& fieldName, const std::string& text) {
    bool ci = false;
    Field& f = fieldByName(fieldName);
    if (orderField(&ci) != f.name || !ci) return locate(fieldName, Value(text), LocateOptions{true, true});
    checkBrowseMode();
    const std::string key = FoldCase(text);
    auto folded = [&](int row) {
        const Value& v = valueAt(row, f.index());
        return v.isNull() ? std::string() : FoldCase(v.toText());
    };
    // Nulls come first, then the folded texts in order: the first row not below the text.
    int lo = 0, hi = int(view_.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (valueAt(mid, f.index()).isNull() || folded(mid) < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= int(view_.size()) || valueAt(lo, f.index()).isNull() || folded(lo).compare(0, key.size(), key) != 0)
        return false;
    scrolled(lo);
    bof_ = eof_ = false;
    return true;
}

void DataSet::applyDefaults() {
    for (size_t i = 0; i < fields_.size(); ++i) {
        Field& f = *fields_[i];
        if (f.calculated) continue;
        if (!f.defaultValue.isNull()) editRec_.values[i] = f.coerce(f.defaultValue);
        if (f.defaultExpression) editRec_.values[i] = f.coerce(f.defaultExpression());
    }
}

void DataSet::startEdit(bool insertMode, bool appendMode) {
    if (!active()) throw FieldError(name + " : le jeu de données est fermé.");
    if (readOnly) throw FieldError(name + " : cette liste est en lecture seule.");
    if (insertMode) {
        checkBrowseMode();
        if (beforeInsert) beforeInsert(*this);
        auto rec = std::make_shared<Record>();
        rec->values.resize(fields_.size());
        rec->status = Record::Inserted;
        int pos = appendMode || cur_ < 0 ? int(view_.size()) : cur_;
        notify(DataChange::RowAboutToBeInserted, pos);
        records_.push_back(rec);
        view_.insert(view_.begin() + pos, rec.get());
        inserted_ = rec;
        editRec_.values.assign(fields_.size(), Value());
        editRec_.calcValid = false;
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
        if (view_.empty()) {
            startEdit(true, false);
            return;
        }
        if (beforeEdit) beforeEdit(*this);
        editRec_.values = currentRecord()->values;
        editRec_.calcValid = false;
        editChanged_.assign(fields_.size(), false);
        setState(DataSetState::Edit);
        if (afterEdit) afterEdit(*this);
    }
}

void DataSet::edit() { startEdit(false, false); }
void DataSet::insert() { startEdit(true, false); }
void DataSet::append() { startEdit(true, true); }

void DataSet::postOnce() {
    Record* rec = currentRecord();
    if (state_ == DataSetState::Insert) {
        if (cachedUpdates_) return;
        doInsert(editRec_.values);
    } else if (rec) {
        if (cachedUpdates_) {
            if (rec->status == Record::Unchanged) {
                rec->old = rec->values;
                rec->status = Record::Modified;
            }
            return;
        }
        doUpdate(rec->values, editRec_.values, editChanged_);
    }
}

void DataSet::post() {
    if (!editing()) return;
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->updateRecord(*this);
    if (!editing()) return;
    if (beforePost) beforePost(*this);
    if (!editing()) return;  // the handler cancelled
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
    Record* rec = currentRecord();
    const bool wasInsert = state_ == DataSetState::Insert;
    rec->values = std::move(editRec_.values);
    rec->calcValid = false;
    if (wasInsert && !cachedUpdates_) rec->status = Record::Unchanged;
    inserted_.reset();
    editRec_ = Record();
    state_ = DataSetState::Browse;
    if ((hasIndex_ || (filtered_ && (filterExpr_ || filterPred_))))
        rebuildView(rec);
    else
        notify(DataChange::RowChanged, cur_);
    notify(DataChange::StateChanged, cur_);
    if (afterPost) afterPost(*this);
}

void DataSet::cancel() {
    if (!editing()) return;
    if (beforeCancel) beforeCancel(*this);
    if (state_ == DataSetState::Insert && inserted_) {
        Record* r = inserted_.get();
        const int row = viewRowOf(r);
        if (row >= 0) {
            notify(DataChange::RowAboutToBeRemoved, row);
            view_.erase(view_.begin() + row);
        }
        records_.erase(std::remove(records_.begin(), records_.end(), inserted_), records_.end());
        inserted_.reset();
        state_ = DataSetState::Browse;
        if (row >= 0) notify(DataChange::RowRemoved, row);
        if (cur_ >= int(view_.size())) cur_ = int(view_.size()) - 1;
        if (view_.empty()) cur_ = -1;
    }
    state_ = DataSetState::Browse;
    editRec_ = Record();
    notify(DataChange::StateChanged, cur_);
    if (afterCancel) afterCancel(*this);
}

int DataSet::viewRowOf(const Record* r) const {
    for (size_t i = 0; i < view_.size(); ++i)
        if (view_[i] == r) return int(i);
    return -1;
}

void DataSet::remove() {
    if (!active()) throw FieldError(name + " : le jeu de données est fermé.");
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (view_.empty()) throw FieldError("Opération impossible : il n'y a aucun enregistrement.");
    if (readOnly) throw FieldError(name + " : cette liste est en lecture seule.");
    if (state_ == DataSetState::Edit) cancel();
    if (beforeDelete) beforeDelete(*this);
    Record* rec = currentRecord();
    RecordPtr holder;
    for (auto& p : records_)
        if (p.get() == rec) holder = p;
    for (int attempt = 0;; ++attempt) {
        try {
            if (!cachedUpdates_) doDelete(rec->values);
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
    if (cachedUpdates_ && holder && holder->status != Record::Inserted) {
        // Kept in place, out of the view, until the updates are applied or cancelled.
        if (holder->status == Record::Unchanged) holder->old = holder->values;
        holder->status = Record::Deleted;
    } else {
        records_.erase(std::remove(records_.begin(), records_.end(), holder), records_.end());
    }
    if (cur_ >= int(view_.size())) cur_ = int(view_.size()) - 1;
    eof_ = view_.empty();
    notify(DataChange::RowRemoved, row);
    if (afterDelete) afterDelete(*this);
    if (afterScroll) afterScroll(*this);
}

void DataSet::refresh() {
    checkBrowseMode();
    if (cachedUpdates_ && updatesPending()) cancelUpdates();
    // Keep the current row by its data values where a key is known, else by position.
    std::vector<Value> keep;
    if (Record* r = currentRecord()) keep = r->values;
    const int oldRow = cur_;
    std::vector<RecordPtr> rows;
    doOpen(rows);
    for (auto& r : rows) r->values.resize(fields_.size());
    records_ = std::move(rows);
    rebuildView();
    int found = -1;
    if (!keep.empty()) {
        std::vector<int> keyIdx;
        for (auto& f : fields_)
            if (f->inKey) keyIdx.push_back(f->index());
        if (!keyIdx.empty()) {
            for (size_t row = 0; row < view_.size() && found < 0; ++row) {
                bool ok = true;
                for (int k : keyIdx) ok = ok && compareValues(view_[row]->values[size_t(k)], keep[size_t(k)]) == 0;
                if (ok) found = int(row);
            }
        }
    }
    if (found < 0) found = std::min(oldRow, int(view_.size()) - 1);
    cur_ = view_.empty() ? -1 : std::max(found, 0);
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    notify(DataChange::Reset, -1);
    if (afterRefresh) afterRefresh(*this);
    if (afterScroll) afterScroll(*this);
}

void DataSet::refreshRecord() {
    checkBrowseMode();
    Record* r = currentRecord();
    if (!r) return;
    std::vector<Value> v = r->values;
    if (doRefreshRecord(v)) {
        r->values = std::move(v);
        r->calcValid = false;
        notify(DataChange::RowChanged, cur_);
    }
}

void DataSet::addObserver(DataSetObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void DataSet::removeObserver(DataSetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void DataSet::disableControls() { ++disableCount_; }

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
    auto copy = observers_;
    for (auto* o : copy) o->dataSetChanged(*this, c, row);
}

// ---------------------------------------------------------------- orderings and filters

void DataSet::addIndex(const std::string& n, const std::string& f, bool ci) {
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
    indexName_ = upper(n);
    if (indexName_.empty()) {
        hasIndex_ = false;
    } else {
        auto it = indexes_.find(indexName_);
        if (it == indexes_.end()) throw FieldError(name + " : index \"" + n + "\" introuvable.");
        activeIndex_ = it->second;
        activeIndex_.fields.clear();
        activeIndex_.desc.clear();
        hasIndex_ = true;
        if (!active()) return;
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
    if (active()) {
        checkBrowseMode();
        rebuildView(currentRecord());
    }
}

void DataSet::setIndexFieldNames(const std::string& f) {
    if (Trim(f).empty()) {
        setIndexName("");
        return;
    }
    addIndex("_FIELDS", f);
    setIndexName("_FIELDS");
}

void DataSet::setFilterText(const std::string& e) {
    filterText_ = e;
    filterExpr_.reset();
    if (active() && !Trim(e).empty()) filterExpr_ = FilterParser(e, *this).parse();
    if (active() && filtered_) {
        checkBrowseMode();
        rebuildView(currentRecord());
    }
}

void DataSet::setFilterPredicate(std::function<bool(DataSet&)> p) {
    filterPred_ = std::move(p);
    if (active() && filtered_) {
        checkBrowseMode();
        rebuildView(currentRecord());
    }
}

void DataSet::setFilterCaseInsensitive(bool on) {
    if (filterCaseInsensitive_ == on) return;
    filterCaseInsensitive_ = on;
    if (active() && filtered_) {
        checkBrowseMode();
        rebuildView(currentRecord());
    }
}

void DataSet::setFiltered(bool on) {
    if (filtered_ == on) return;
    filtered_ = on;
    if (active()) {
        checkBrowseMode();
        rebuildView(currentRecord());
    }
}

bool DataSet::passesFilter(Record& r) {
    if (r.status == Record::Deleted) return false;
    if (!filtered_) return true;
    if (filterExpr_ || filterPred_) {
        if (filterExpr_ || onCalcFields) {
            if (!r.calcValid) calc(r);
        }
        if (filterExpr_ && !filterExpr_->eval(r.values, filterCaseInsensitive_)) return false;
        if (filterPred_) {
            Record* saved = calcRecord_;
            calcRecord_ = &r;
            bool ok;
            try {
                ok = filterPred_(*this);
            } catch (...) {
                calcRecord_ = saved;
                throw;
            }
            calcRecord_ = saved;
            if (!ok) return false;
        }
    }
    return true;
}

std::string DataSet::orderField(bool* caseInsensitive) const {
    if (!hasIndex_ || activeIndex_.fields.empty() || activeIndex_.desc.front()) return {};
    if (caseInsensitive) *caseInsensitive = activeIndex_.caseInsensitive;
    return fields_[size_t(activeIndex_.fields.front())]->name;
}

void DataSet::sortView() {
    // Each record's key is made once, its texts folded for an ordering that ignores case, and
    // compared without copies: a comparison of two records costs no allocation.
    struct Keyed {
        std::vector<Value> key;
        Record* record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(view_.size());
    for (Record* r : view_) {
        Keyed k{{}, r};
        k.key.reserve(activeIndex_.fields.size());
        for (int f : activeIndex_.fields) {
            const Value& v = r->values[size_t(f)];
            k.key.push_back(activeIndex_.caseInsensitive && v.isText() ? Value(FoldCase(v.text())) : v);
        }
        keyed.push_back(std::move(k));
    }
    auto less = [this](const Keyed& a, const Keyed& b) {
        for (size_t k = 0; k < activeIndex_.fields.size(); ++k) {
            const Value& x = a.key[k];
            const Value& y = b.key[k];
            int c = x.isText() && y.isText() ? x.text().compare(y.text()) : compareValues(x, y);
            if (activeIndex_.desc[k]) c = -c;
            if (c != 0) return c < 0;
        }
        return false;
    };
    std::stable_sort(keyed.begin(), keyed.end(), less);
    for (size_t i = 0; i < keyed.size(); ++i) view_[i] = keyed[i].record;
}

void DataSet::rebuildView(const Record* keep) {
    view_.clear();
    view_.reserve(records_.size());
    for (auto& r : records_)
        if (passesFilter(*r)) view_.push_back(r.get());
    if (hasIndex_ && !activeIndex_.fields.empty()) {
        // Calculated fields may take part in an ordering.
        for (size_t k : std::vector<size_t>(activeIndex_.fields.begin(), activeIndex_.fields.end()))
            if (fields_[k]->calculated)
                for (Record* r : view_)
                    if (!r->calcValid) calc(*r);
        sortView();
    }
    if (!active()) return;
    int row = keep ? viewRowOf(keep) : -1;
    if (row < 0) row = view_.empty() ? -1 : std::clamp(cur_, 0, int(view_.size()) - 1);
    cur_ = row;
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    notify(DataChange::Reset, -1);
}

// ---------------------------------------------------------------- cached updates

void DataSet::setCachedUpdates(bool on) {
    if (active() && updatesPending()) throw FieldError(name + " : des modifications sont en attente.");
    cachedUpdates_ = on;
}

bool DataSet::updatesPending() const {
    for (auto& r : records_)
        if (r->status != Record::Unchanged && r != inserted_) return true;
    return false;
}

void DataSet::applyUpdates() {
    checkBrowseMode();
    // Deletes first, so that a key freed by a delete can be taken by an insert.
    for (auto& r : records_)
        if (r->status == Record::Deleted) doDelete(r->old);
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const RecordPtr& r) { return r->status == Record::Deleted; }),
                   records_.end());
    for (auto& r : records_) {
        if (r->status == Record::Inserted) {
            doInsert(r->values);
        } else if (r->status == Record::Modified) {
            std::vector<bool> changed(fields_.size());
            for (size_t i = 0; i < fields_.size(); ++i)
                changed[i] = !fields_[i]->calculated && !(r->old[i] == r->values[i]);
            doUpdate(r->old, r->values, changed);
        } else {
            continue;
        }
        r->status = Record::Unchanged;
        r->old.clear();
        r->calcValid = false;
    }
    notify(DataChange::Reset, -1);
}

void DataSet::cancelUpdates() {
    if (editing()) cancel();
    std::vector<RecordPtr> kept;
    for (auto& r : records_) {
        if (r->status == Record::Inserted) continue;
        if (r->status == Record::Modified || r->status == Record::Deleted) {
            r->values = r->old;
            r->old.clear();
            r->status = Record::Unchanged;
            r->calcValid = false;
        }
        kept.push_back(r);
    }
    records_ = std::move(kept);
    if (active()) rebuildView(currentRecord());
}

// ---------------------------------------------------------------- MemTable

void MemTable::appendRow(const std::vector<Value>& values) {
    append();
    int k = 0;
    for (int i = 0; i < fieldCount() && k < int(values.size()); ++i) {
        if (field(i).calculated) continue;
        field(i).setValue(values[size_t(k++)]);
    }
    post();
}

// ---------------------------------------------------------------- Query

FieldType fieldTypeFor(const fb::Column& c) {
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

Query::~Query() = default;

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

std::vector<std::string> Query::paramNames() const {
    std::vector<std::string> out;
    for (auto& n : paramOrder_)
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    return out;
}

void Query::setKeyFields(const std::string& f) {
    keyFields_.clear();
    for (auto& p : splitSemicolon(f)) keyFields_.push_back(upper(p));
    keyFieldsSet_ = !keyFields_.empty();
}

std::vector<Value> Query::boundParams() const {
    std::vector<Value> out;
    for (auto& n : paramOrder_) out.push_back(params_.at(n));
    return out;
}

void Query::prepareSelect() {
    if (!conn_ || !conn_->isOpen()) throw fb::Error("La connexion à la base de données n'est pas ouverte.");
    if (!select_ || generation_ != conn_->generation()) {
        writes_.clear();
        select_ = std::make_unique<fb::Statement>(*conn_, fbSql_);
        generation_ = conn_->generation();
    }
}

void Query::doOpen(std::vector<RecordPtr>& rows) {
    prepareSelect();
    const auto& cols = select_->columns();
    if (state() == DataSetState::Inactive) {
        // Fields: declared ones keep their settings; columns not declared are added.
        std::string table = updateTable_;
        if (table.empty())
            for (auto& c : cols)
                if (!c.relation.empty()) {
                    table = c.relation;
                    break;
                }
        updateTable_ = table;
        colMap_.assign(cols.size(), -1);
        for (size_t i = 0; i < cols.size(); ++i) {
            const fb::Column& c = cols[i];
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
    }
    select_->setParams(boundParams());
    select_->open();
    bool identity = true;
    for (size_t i = 0; i < colMap_.size(); ++i) identity = identity && colMap_[i] == int(i);
    const size_t nf = size_t(fieldCount());
    std::vector<Value> tmp;
    for (;;) {
        auto rec = std::make_shared<Record>();
        if (identity) {
            if (!select_->fetchInto(rec->values)) break;
            rec->values.resize(nf);
        } else {
            if (!select_->fetchInto(tmp)) break;
            rec->values.resize(nf);
            for (size_t i = 0; i < colMap_.size(); ++i) rec->values[size_t(colMap_[i])] = std::move(tmp[i]);
        }
        rows.push_back(std::move(rec));
    }
}

void Query::doClose() {
    if (select_) select_->close();
}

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

std::string Query::whereKey(const std::vector<int>& keys) const {
    std::string w;
    for (int k : keys) {
        if (!w.empty()) w += " AND ";
        w += quoteIdent(field(k).origin) + " = ?";
    }
    return " WHERE " + w;
}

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

void Query::execSql() {
    if (!conn_ || !conn_->isOpen()) throw fb::Error("La connexion à la base de données n'est pas ouverte.");
    fb::Statement s(*conn_, fbSql_);
    s.setParams(boundParams());
    s.execute();
}

}  // namespace nav
