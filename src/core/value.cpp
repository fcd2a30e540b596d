/*
 * Implements the exact decimal arithmetic, calendar conversions and variant conversions declared
 * for Value, plus text ordering that ignores case and accents. Decimal keeps a 64-bit count of
 * units at a power-of-ten scale, and every rescale, sum and product goes through checked helpers
 * that throw std::overflow_error instead of wrapping. Dates convert between year/month/day and a
 * day count that is shifted from the 1970 epoch to the database's own. Value's conversions
 * dispatch on the held alternative, and compareValues builds on them to order nulls, numbers,
 * date-times and text, with the Letters walker supplying the folded order used by FoldCase,
 * FoldCompare and FoldStartsWith.
 */
#include "value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace nav {

namespace {

// Powers of ten from 10^0 to 10^18, the largest that fits in int64_t, so index n gives 10^n.
constexpr int64_t kPow10[] = {1LL,
                              10LL,
                              100LL,
                              1000LL,
                              10000LL,
                              100000LL,
                              1000000LL,
                              10000000LL,
                              100000000LL,
                              1000000000LL,
                              10000000000LL,
                              100000000000LL,
                              1000000000000LL,
                              10000000000000LL,
                              100000000000000LL,
                              1000000000000000LL,
                              10000000000000000LL,
                              100000000000000000LL,
                              1000000000000000000LL};

// Guards the table index: a scale gap outside 0..18 throws here before any multiplication, so
// rescaling from scale 0 to scale 19 fails rather than reading past kPow10.
int64_t pow10(int n) {
    if (n < 0 || n > 18) throw std::overflow_error("échelle décimale hors limites");
    return kPow10[n];
}

// Multiplication that throws std::overflow_error instead of wrapping, using the GCC/Clang builtin;
// it is used for rescaling up and for Decimal products.
int64_t mulChecked(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("dépassement de capacité numérique");
    return r;
}

// Addition with the same overflow rule, used by operator+ once both operands share a scale.
int64_t addChecked(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("dépassement de capacité numérique");
    return r;
}

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February are counted as the last months of the previous year, so that the leap
    // day falls at the end of the counted year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: from a day count since 1970-01-01 it recovers year, month and day,
// again with March-based years inside and the shift back at the end.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kMjdEpochOffset = 40587;  // 1970-01-01 is day 40587 after 1858-11-17

}  // namespace

// ---------------------------------------------------------------- Decimal

std::optional<Decimal> Decimal::parse(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // Blank or whitespace-only text is not a number.
    if (t.empty()) return std::nullopt;
    bool neg = false;
    if (t.front() == '-' || t.front() == '+') {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    // A lone sign with no digits is refused.
    if (t.empty()) return std::nullopt;
    int64_t units = 0;
    int scale = 0;
    bool point = false, digits = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            digits = true;
            // Drop digits beyond 18 decimals rather than overflow; refuse huge integers.
            if (point && scale >= 18) continue;
            int64_t r;
            // Each digit is accumulated as units * 10 + digit, and overflow in either step means
            // the text is too large, so nullopt. Example: "-12,5" gives units 125 and scale 1,
            // then -125 after the sign.
            if (__builtin_mul_overflow(units, int64_t(10), &r) || __builtin_add_overflow(r, int64_t(c - '0'), &r))
                return std::nullopt;
            units = r;
            if (point) ++scale;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Text such as "." or "-," has a separator but no digits.
    if (!digits) return std::nullopt;
    return Decimal(neg ? -units : units, scale);
}

// to_chars in fixed form writes the shortest text that reads back as d: 0.1 becomes "0.1", parsed
// to units 1 at scale 1. NaN and infinities throw, and a fixed text whose digits overflow int64_t
// (1e20 and up) makes parse fail and this throw too.
Decimal Decimal::fromDouble(double d) {
    if (!std::isfinite(d)) throw std::overflow_error("valeur numérique non finie");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (res.ec != std::errc()) throw std::overflow_error("valeur numérique hors limites");
    auto p = parse(std::string_view(buf, res.ptr - buf));
    if (!p) throw std::overflow_error("valeur numérique hors limites");
    return *p;
}

Decimal Decimal::rescaled(int s) const {
    if (s == scale) return *this;
    if (s > scale) return Decimal(mulChecked(units, pow10(s - scale)), s);
    const int64_t div = pow10(scale - s);
    int64_t q = units / div;
    const int64_t r = units % div;
    // Scaling down divides and rounds half away from zero on the remainder: 12345 at scale 3 to
    // scale 1 divides by 100, q 123, r 45, and 90 < 100 keeps 12.3; -12355 gives q -123, r -55,
    // 110 >= 100, so -124, that is -12.4. Scaling up multiplies and can throw.
    if (r != 0 && (r < 0 ? -r : r) * 2 >= div) q += units < 0 ? -1 : 1;
    return Decimal(q, s);
}

// Strips trailing zeros one at a time: units 25000 at scale 4 becomes 25 at scale 1 (2.5), and
// zero at any scale ends as units 0, scale 0.
Decimal Decimal::normalized() const {
    Decimal d = *this;
    while (d.scale > 0 && d.units % 10 == 0) {
        d.units /= 10;
        --d.scale;
    }
    return d;
}

double Decimal::toDouble() const {
    // Going through the text keeps 0.1 (units 1000, scale 4) at the nearest double; from_chars
    // reads "." whatever the desktop's numeric locale.
    const std::string s = toString();
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

// C++ integer division truncates toward zero, so -2.75 (units -275, scale 2) gives -2; a scale
// outside 0..18 throws through pow10.
int64_t Decimal::truncated() const { return units / pow10(scale); }

std::string Decimal::toString() const {
    const bool neg = units < 0;
    // Work in unsigned to survive INT64_MIN.
    uint64_t u = neg ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    std::string digits = std::to_string(u);
    if (scale > 0) {
        // Left-pads with zeros so that at least one digit precedes the point: units 5 at scale 3
        // gives "5", then "0005", then "0.005".
        if (int(digits.size()) <= scale) digits.insert(0, size_t(scale + 1 - digits.size()), '0');
        digits.insert(digits.size() - size_t(scale), 1, '.');
    }
    return neg ? "-" + digits : digits;
}

std::string Decimal::toShortString() const { return normalized().toString(); }

// Both operands are brought to the larger scale first: 1.5 + 0.25 becomes 150 + 25 at scale 2,
// giving 1.75. Rescaling up can throw before the checked addition does.
Decimal operator+(Decimal a, Decimal b) {
    const int s = std::max(a.scale, b.scale);
    return Decimal(addChecked(a.rescaled(s).units, b.rescaled(s).units), s);
}

// Subtraction reuses the scale alignment and overflow check of operator+.
Decimal operator-(Decimal a, Decimal b) { return a + (-b); }

// Scales add without any rescaling: 1.5 (15, 1) times 0.25 (25, 2) is 375 at scale 3, that is
// 0.375, so a caller that needs a fixed scale rescales the result.
Decimal operator*(Decimal a, Decimal b) { return Decimal(mulChecked(a.units, b.units), a.scale + b.scale); }

// Example: 1.50 (150, 2) against 1.5 (15, 1) brings y to 150 as well, giving 0, so operator==
// holds across scales.
int compare(Decimal a, Decimal b) {
    const int s = std::max(a.scale, b.scale);
    // Compare in 128 bits so that rescaling never overflows.
    __int128 x = a.units, y = b.units;
    for (int i = a.scale; i < s; ++i) x *= 10;
    for (int i = b.scale; i < s; ++i) y *= 10;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// ---------------------------------------------------------------- dates

bool Date::leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Date::daysInMonth(int y, int m) {
    static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    // A month outside 1..12 gives 0, which makes valid() reject every day of it.
    return m == 2 && leap(y) ? 29 : dim[m - 1];
}

// Years are limited to 1..9999, so every valid date prints with four year digits in toIso.
bool Date::valid(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

// No validation of its own: the 1970-based count from daysFromCivil is moved to the database's
// epoch by adding kMjdEpochOffset, so 1970-01-01 becomes day 40587.
Date Date::fromYmd(int y, int m, int d) {
    Date r;
    r.day = static_cast<int32_t>(daysFromCivil(y, unsigned(m), unsigned(d)) + kMjdEpochOffset);
    return r;
}

// Undoes the epoch shift before the civil conversion.
void Date::toYmd(int& y, int& m, int& d) const { civilFromDays(int64_t(day) - kMjdEpochOffset, y, m, d); }

// year(), month() and dayOfMonth() each do a full conversion of the day count.
int Date::year() const {
    int y, m, d;
    toYmd(y, m, d);
    return y;
}
int Date::month() const {
    int y, m, d;
    toYmd(y, m, d);
    return m;
}
int Date::dayOfMonth() const {
    int y, m, d;
    toYmd(y, m, d);
    return d;
}

// Local calendar date through POSIX localtime_r; tm_year counts from 1900 and tm_mon from 0, hence
// the adjustments.
Date Date::today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string Date::toIso() const {
    int y, m, d;
    toYmd(y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Example: 01:02:03 with fraction 5 is ((1 * 60 + 2) * 60 + 3) * 10000 + 5 = 37230005 ticks.
Time Time::fromHms(int h, int m, int s, int f) {
    return Time{uint32_t(((h * 60 + m) * 60 + s) * 10000 + f)};
}

std::string Time::toIso() const {
    // The fraction of a second is dropped from the text.
    const uint32_t s = ticks / 10000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

Timestamp Timestamp::now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Milliseconds within the current second, times 10 to become ten-thousandths; the whole
    // seconds come from the local broken-down time.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return Timestamp{Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     Time::fromHms(tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms * 10))};
}

std::string Timestamp::toIso() const { return date.toIso() + " " + time.toIso(); }

// ---------------------------------------------------------------- Value

int64_t Value::toInt(int64_t def) const {
    // Doubles are truncated toward zero and non-finite ones give def; text goes through
    // Decimal::parse, so " 2,9 " gives 2 and "abc" gives def; null, dates, times and bytes give
    // def.
    if (auto p = std::get_if<int64_t>(this)) return *p;
    if (auto p = std::get_if<bool>(this)) return *p ? 1 : 0;
    if (auto p = std::get_if<double>(this)) return std::isfinite(*p) ? static_cast<int64_t>(std::trunc(*p)) : def;
    if (auto p = std::get_if<Decimal>(this)) return p->truncated();
    if (auto p = std::get_if<std::string>(this)) {
        auto d = Decimal::parse(*p);
        return d ? d->truncated() : def;
    }
    return def;
}

double Value::toDouble(double def) const {
    if (auto p = std::get_if<int64_t>(this)) return double(*p);
    if (auto p = std::get_if<bool>(this)) return *p ? 1 : 0;
    if (auto p = std::get_if<double>(this)) return *p;
    if (auto p = std::get_if<Decimal>(this)) return p->toDouble();
    if (auto p = std::get_if<std::string>(this)) {
        auto d = Decimal::parse(*p);
        return d ? d->toDouble() : def;
    }
    return def;
}

// Text that does not parse gives zero at scaleIfText (0.0000 by default) rather than a default
// value; doubles may throw through fromDouble; null and other kinds give plain 0.
Decimal Value::toDecimal(int scaleIfText) const {
    if (auto p = std::get_if<int64_t>(this)) return Decimal::fromInt(*p);
    if (auto p = std::get_if<bool>(this)) return Decimal::fromInt(*p ? 1 : 0);
    if (auto p = std::get_if<double>(this)) return Decimal::fromDouble(*p);
    if (auto p = std::get_if<Decimal>(this)) return *p;
    if (auto p = std::get_if<std::string>(this)) {
        auto d = Decimal::parse(*p);
        return d ? *d : Decimal(0, scaleIfText);
    }
    return Decimal(0, 0);
}

bool Value::toBool() const {
    if (auto p = std::get_if<bool>(this)) return *p;
    if (isNumeric()) return toInt() != 0 || toDouble() != 0;
    return false;
}

std::optional<Date> Value::toDate() const {
    if (auto p = std::get_if<Date>(this)) return *p;
    if (auto p = std::get_if<Timestamp>(this)) return p->date;
    return std::nullopt;
}

const std::string& Value::text() const {
    // A reference is returned, so every non-text value shares this one static empty string, which
    // lives as long as the program.
    static const std::string empty;
    if (auto p = std::get_if<std::string>(this)) return *p;
    return empty;
}

// Doubles use the shortest round-trip form of to_chars, so 0.1 prints as "0.1"; bools print as 1
// and 0, and Bytes are given raw.
std::string Value::toText() const {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(const Decimal& d) const { return d.toString(); }
        std::string operator()(Date d) const { return d.toIso(); }
        std::string operator()(Time t) const { return t.toIso(); }
        std::string operator()(const Timestamp& t) const { return t.toIso(); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Bytes& b) const { return b.data; }
    };
    return std::visit(V{}, static_cast<const ValueBase&>(*this));
}

bool operator==(const Value& a, const Value& b) {
    // Numeric alternatives compare by value across kinds (int 2 equals Decimal 2.00 and double
    // 2.0); any other pair needs the same alternative and equal contents.
    if (a.isNumeric() && b.isNumeric()) return compareValues(a, b) == 0;
    return static_cast<const ValueBase&>(a) == static_cast<const ValueBase&>(b);
}

namespace {

// The letters of a text without case, one byte at a time: ASCII capitals and the capitals of
// Latin-1 (U+00C0..U+00DE but U+00D7, and Œ) give their small letters.  With `base`, the
// accented letters of Latin-1 (and œ, æ, ß) give their base letters instead, so that "Étau"
// comes between "ecrou" and "fer" as in a dictionary.  Other bytes are given as they are.
struct Letters {
    std::string_view s;
    bool base = false;
    size_t i = 0;
    // held keeps the second byte of a two-byte letter still to be given; pending points into held,
    // into a base-letter string or at an empty tail, and next() drains it before reading s again.
    char held[3] = {};
    const char* pending = held;
    int next() {
        if (*pending) return static_cast<unsigned char>(*pending++);
        if (i >= s.size()) return -1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            ++i;
            return c + 32;
        }
        if (c == 0xC3 && i + 1 < s.size()) {
            // U+00C0..U+00FF: capitals 0x80..0x9F, small letters 0xA0..0xBF.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            static const char* const bases[32] = {"a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e",
                                                  "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o",
                                                  "o", nullptr, "o", "u", "u", "u", "u", "y", nullptr, "ss"};
            // With base set, only second bytes 0x80..0xBF go through the table, capitals and small
            // letters sharing a slot through & 0x1F; 0xBF is handled on its own because its slot
            // holds another letter's base. A nullptr result falls through to the case-only path.
            const char* b = !base || d < 0x80 || d > 0xBF ? nullptr : d == 0xBF ? "y" : bases[(d - 0x80) & 0x1F];
            i += 2;
            if (b) {
                // The first base byte is returned now and the rest of the string (the second
                // letter of a pair) waits in pending.
                pending = b + 1;
                return static_cast<unsigned char>(*b);
            }
            // The lead byte is returned unchanged and the second byte, moved to its small letter
            // for capitals, follows from held on the next call.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) d = static_cast<unsigned char>(d + 0x20);
            held[0] = char(d);
            held[1] = 0;
            pending = held;
            return c;
        }
        if (c == 0xC5 && i + 1 < s.size() &&
            (static_cast<unsigned char>(s[i + 1]) == 0x92 || static_cast<unsigned char>(s[i + 1]) == 0x93)) {
            i += 2;  // Œ, œ
            // Both forms yield the same two bytes (the lead byte, then the small letter's second
            // byte), or "oe" with base, so they compare equal.
            pending = base ? "e" : "\x93";
            return base ? 'o' : c;
        }
        ++i;
        return c;
    }
};

int compareLetters(std::string_view a, std::string_view b, bool base) {
    // Walks both texts in step, and the first differing byte decides; with base, "Étau" and "etau"
    // are equal here, and FoldCompare then settles them on its second pass.
    Letters x{a, base}, y{b, base};
    for (;;) {
        const int p = x.next(), q = y.next();
        if (p != q) return p < q ? -1 : 1;  // an end (-1) sorts first, as a shorter text
        if (p < 0) return 0;
    }
}

}  // namespace

std::string FoldCase(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // base stays off, so accents are kept and only ASCII and Latin-1 capitals become small
    // letters; other bytes pass through.
    Letters letters{s};
    for (int c = letters.next(); c >= 0; c = letters.next()) out += char(c);
    return out;
}

int FoldCompare(std::string_view a, std::string_view b) {
    // The base letters first; texts that differ by accents only then by their letters without
    // case (never equal unless they are the same text but for case).
    const int c = compareLetters(a, b, true);
    return c ? c : compareLetters(a, b, false);
}

bool FoldStartsWith(std::string_view text, std::string_view prefix) {
    // True as soon as the prefix runs out, so an empty prefix matches any text; a text shorter
    // than the prefix fails when x gives -1.
    Letters x{text, true}, y{prefix, true};
    for (;;) {
        const int q = y.next();
        if (q < 0) return true;
        if (x.next() != q) return false;
    }
}

namespace {
int foldCompare(const std::string& a, const std::string& b) { return FoldCompare(a, b); }

int64_t timestampKey(const Value& v) {
    // One key in ticks for all date-time kinds: a day is 86400 * 10000 = 864000000 ticks, so a
    // Date sorts as midnight of its day and a bare Time sorts as a time on day 0.
    if (auto p = std::get_if<Date>(&v)) return int64_t(p->day) * 864000000LL;
    if (auto p = std::get_if<Timestamp>(&v)) return int64_t(p->date.day) * 864000000LL + p->time.ticks;
    if (auto p = std::get_if<Time>(&v)) return p->ticks;
    return 0;
}
}  // namespace

int compareValues(const Value& a, const Value& b, bool ci) {
    // Null sorts before everything else and equals null.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isNumeric() && b.isNumeric()) {
        // If either number is a double both compare as doubles; otherwise they compare exactly as
        // decimals.
        if (a.isDouble() || b.isDouble()) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return compare(a.toDecimal(), b.toDecimal());
    }
    const bool at = a.isDate() || a.isTimestamp() || std::holds_alternative<Time>(a);
    const bool bt = b.isDate() || b.isTimestamp() || std::holds_alternative<Time>(b);
    if (at && bt) {
        const int64_t x = timestampKey(a), y = timestampKey(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Every other mix compares display texts, bytewise or by FoldCompare when ci is set, so int 10
    // against text "9" compares "10" with "9" and sorts first.
    const std::string x = a.toText(), y = b.toText();
    if (ci) return foldCompare(x, y);
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace nav
