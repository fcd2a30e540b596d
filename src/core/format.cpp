/*
 * Builds the display texts of values. Every number goes through FormatDecimal, which brings it to
 * the wanted scale with rescaled and splits its text at the point. It then groups the integer
 * digits by three with blanks and writes "," before the decimals. FormatValue picks the path by
 * the value's kind.
 */
#include "format.h"

#include <cmath>
#include <cstdio>

namespace nav {

namespace {
// A blank goes before each digit whose position from the right is a multiple of three: "1234567"
// (n = 7) takes one before i = 1 and i = 4, giving "1 234 567".
std::string groupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}
}  // namespace

std::string FormatInteger(int64_t v) {
    const bool neg = v < 0;
    // The value is negated in unsigned arithmetic so that INT64_MIN, whose magnitude does not fit
    // in int64_t, still prints.
    const uint64_t u = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    return (neg ? "-" : "") + groupThousands(std::to_string(u));
}

std::string FormatDecimal(const Decimal& d, int decimals) {
    const Decimal r = d.rescaled(decimals < 0 ? 0 : decimals);
    std::string t = r.toString();
    const bool neg = !t.empty() && t[0] == '-';
    if (neg) t.erase(0, 1);
    const size_t dot = t.find('.');
    std::string intPart = dot == std::string::npos ? t : t.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : t.substr(dot + 1);
    std::string out = groupThousands(intPart);
    if (!frac.empty()) out += "," + frac;
    // The sign comes back only for a non-zero result, so a value that rounds to zero shows no "-".
    if (neg && r.units != 0) out.insert(0, "-");
    return out;
}

std::string FormatMoney(const Decimal& d, int decimals, const std::string& currency) {
    const std::string n = FormatDecimal(d, decimals);
    return currency.empty() ? n : n + " " + currency;
}

std::string FormatDouble(double v, int decimals) {
    if (!std::isfinite(v)) return {};
    return FormatDecimal(Decimal::fromDouble(v), decimals);
}

std::string FormatDate(Date d) {
    int y, m, dd;
    d.toYmd(y, m, dd);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dd, m, y);
    return buf;
}

std::string FormatTimestamp(const Timestamp& t) { return FormatDate(t.date) + " " + t.time.toIso(); }

std::string FormatValue(const Value& v, int decimals) {
    if (v.isNull()) return {};
    if (v.isInt()) return FormatInteger(std::get<int64_t>(v));
    if (v.isDecimal()) {
        const Decimal& d = std::get<Decimal>(v);
        return FormatDecimal(d, decimals < 0 ? d.scale : decimals);
    }
    if (v.isDouble()) return FormatDouble(std::get<double>(v), decimals < 0 ? 2 : decimals);
    if (v.isDate()) return FormatDate(std::get<Date>(v));
    if (v.isTimestamp()) {
        const Timestamp& t = std::get<Timestamp>(v);
        return t.time.ticks == 0 ? FormatDate(t.date) : FormatTimestamp(t);
    }
    if (std::holds_alternative<Bytes>(v)) return "(binaire)";
    return v.toText();
}

std::string FormatValue(const Value& v, const std::string& displayFormat) {
    const size_t dot = displayFormat.find('.');
    if (dot == std::string::npos || !(v.isDecimal() || v.isDouble() || v.isInt())) return FormatValue(v);
    // Counts the "0" and "#" after the point, stopping at any other character: ",0.00##" gives
    // least 2 and most 4.
    int least = 0, most = 0;
    for (size_t i = dot + 1; i < displayFormat.size(); ++i) {
        if (displayFormat[i] == '0') ++least, ++most;
        else if (displayFormat[i] == '#') ++most;
        else break;
    }
    const Decimal d = v.isDecimal() ? std::get<Decimal>(v) : v.isInt() ? Decimal(v.toInt(), 0) : Decimal::fromDouble(v.toDouble());
    std::string t = FormatDecimal(d, most);
    const size_t comma = t.find(',');
    if (comma != std::string::npos)
        while (t.size() > comma + 1 + size_t(least) && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == ',') t.pop_back();
    return t;
}

}  // namespace nav
