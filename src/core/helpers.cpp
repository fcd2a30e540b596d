#include "helpers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace nav {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

Decimal Arrondir(Decimal x, int n) {
    if (n < 0) n = 0;
    if (x.scale <= n) return x.rescaled(n);
    Decimal y = x.rescaled(x.scale);  // units at scale s; y = x * 10^n has s - n fractional digits
    const int frac = x.scale - n;
    int64_t div = 1;
    for (int i = 0; i < frac; ++i) div *= 10;
    int64_t q = y.units / div;        // truncated toward zero
    const int64_t r = y.units % div;  // same sign as units
    // Frac(y) >= 0.5 only happens for positive values: negatives are truncated.
    if (r > 0 && r * 2 >= div) q += 1;
    return Decimal(q, n);
}

Decimal DivideDecimal(Decimal a, Decimal b, int scale) {
    if (b.units == 0) throw std::domain_error("division par zéro");
    if (scale < 0) scale = 0;
    // a / b = (ua / 10^sa) / (ub / 10^sb); the result's units at `scale` are
    // ua * 10^(sb + scale) / (ub * 10^sa), computed on 128 bits.
    auto pow10 = [](int n) {
        __int128 p = 1;
        for (int i = 0; i < n; ++i) p *= 10;
        return p;
    };
    if (b.scale + scale > 19 || a.scale > 19) throw std::overflow_error("division : trop de décimales");
    const __int128 num = __int128(a.units) * pow10(b.scale + scale);
    const __int128 den = __int128(b.units) * pow10(a.scale);
    const __int128 q = num / den;  // truncated toward zero
    if (q > INT64_MAX || q < -INT64_MAX) throw std::overflow_error("division : valeur hors limites");
    return Decimal(int64_t(q), scale);
}

double Arrondir(double x, int n) {
    if (!std::isfinite(x)) return x;
    return Arrondir(Decimal::fromDouble(x), n).toDouble();
}

std::string SqlFloat(double x) {
    if (!std::isfinite(x)) throw std::invalid_argument("valeur numérique non finie");
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (r.ec != std::errc()) throw std::invalid_argument("valeur numérique hors limites");
    std::string s(buf, r.ptr);
    if (s == "-0") s = "0";
    // The database reads at most 18 digits in a plain literal: beyond, the value is written
    // with an exponent ("1E20", "-2.5E-300"), which it reads as a double.
    size_t digits = 0;
    for (char c : s)
        if (c >= '0' && c <= '9') ++digits;
    if (digits <= 18) return s;
    r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string e(buf, r.ptr);  // "1e+20", "-2.5e-300"
    const size_t at = e.find('e');
    return e.substr(0, at) + "E" + std::to_string(std::stoi(e.substr(at + 1)));
}

std::string SqlFloat(const Decimal& x) { return x.toShortString(); }

std::string SqlFloat(int64_t x) { return std::to_string(x); }

std::string SqlDate(Date d) {
    int y, m, dd;
    d.toYmd(y, m, dd);
    char buf[32];
    std::snprintf(buf, sizeof buf, "'%02d/%02d/%04d'", m, dd, y);
    return buf;
}

std::string SqlText(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    for (char c : s) {
        if (c == '\'') out += '\'';
        if (c == '\0') continue;  // a NUL would end the statement text early
        out += c;
    }
    out += '\'';
    return out;
}

Date FiscalYearStart(int fiscalYear, std::optional<Date> folderStart) {
    Date jan1 = Date::fromYmd(fiscalYear < 1 ? 1 : fiscalYear, 1, 1);
    if (folderStart && *folderStart > jan1) return *folderStart;
    return jan1;
}

Date FiscalYearEnd(int fiscalYear) { return Date::fromYmd(fiscalYear < 1 ? 1 : fiscalYear, 12, 31); }

Date WorkingDate(Date today, int fiscalYear, std::optional<Date> folderStart) {
    const int y = fiscalYear < 1 ? 1 : fiscalYear;
    const int m = today.month();
    int d = today.dayOfMonth();
    while (d > 1 && !Date::valid(y, m, d)) --d;
    Date w = Date::fromYmd(y, m, d);
    const Date start = FiscalYearStart(fiscalYear, folderStart);
    return w < start ? start : w;
}

int DefaultFiscalYear(int systemYear, int firstYear, int lastYear) {
    if (lastYear < firstYear) lastYear = firstYear;
    if (systemYear < firstYear) return firstYear;
    if (systemYear > lastYear) return lastYear;
    return systemYear;
}

std::string FolderPathForClient(const std::string& path) {
    if (path.empty() || path[0] != '\\') return path;
    // \\server\share\rest
    size_t i = 0;
    while (i < path.size() && path[i] == '\\') ++i;
    const size_t s1 = path.find('\\', i);
    if (s1 == std::string::npos) return path;
    const std::string server = path.substr(i, s1 - i);
    std::string tail = path.substr(s1 + 1);
    if (!tail.empty() && tail[0] == '/') {  // a Unix path on the server
        for (char& c : tail)
            if (c == '\\') c = '/';
        return server + ":" + tail;
    }
    const size_t s2 = tail.find('\\');
    std::string share = s2 == std::string::npos ? tail : tail.substr(0, s2);
    std::string rest = s2 == std::string::npos ? std::string() : tail.substr(s2 + 1);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return server + ":" + share + ":/" + rest;
}

}  // namespace nav
