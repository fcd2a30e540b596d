// Display texts of values: a blank separates thousands, "," separates decimals, dates
// read DD/MM/YYYY.
#pragma once

#include <string>

#include "value.h"

namespace nav {

std::string FormatInteger(int64_t v);                  // 12345 -> "12 345"
std::string FormatDecimal(const Decimal& d, int decimals);  // rounded half away from zero
std::string FormatDouble(double v, int decimals);
std::string FormatDate(Date d);                         // "05/03/2024"
std::string FormatTimestamp(const Timestamp& t);        // "05/03/2024 13:45:12"
// An amount with a currency symbol: "1 234,50 DA" (the session's symbol is
// SessionState::currencySymbol).
std::string FormatMoney(const Decimal& d, int decimals, const std::string& currency);

// A value as a grid shows it; `decimals` < 0 keeps a decimal's own scale.
std::string FormatValue(const Value& v, int decimals = -1);
// A number by a display format such as ",0.00##": at least as many decimals as "0" after the
// point, at most that many more as "#" follow (trailing zeros beyond the "0"s dropped).
// Other values, and a format without a point, as FormatValue shows them.
std::string FormatValue(const Value& v, const std::string& displayFormat);

}  // namespace nav
