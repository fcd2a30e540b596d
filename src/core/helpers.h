// Small rules shared by every window: rounding, SQL literals, the working date and the
// fiscal-year bounds, and the form of a folder path handed to the client library.
#pragma once

#include <optional>
#include <string>

#include "value.h"

namespace nav {

// Raises a flag for the life of the object.
struct ScopedFlag {
    bool& flag;
    bool old;
    explicit ScopedFlag(bool& f) : flag(f), old(f) { flag = true; }
    ~ScopedFlag() { flag = old; }
};

// Rounds to n decimals: positive values half up, negative values toward zero
// (y = x * 10^n; add 1 when the fractional part of y is at least 0.5; drop the fraction).
Decimal Arrondir(Decimal x, int n);
// The same for a double, computed exactly on its shortest decimal text.
double Arrondir(double x, int n);
// a / b with `scale` decimals, truncated toward zero (then rounded with Arrondir where a rule
// says so).  Throws std::domain_error for b = 0 and std::overflow_error when it does not fit.
Decimal DivideDecimal(Decimal a, Decimal b, int scale);

// The text without its leading and trailing blanks (spaces, tabs, line breaks).
std::string Trim(const std::string& s);

// Literals for SQL built as text.  Every value typed by a user goes through these.
std::string SqlFloat(double x);          // shortest decimal text, "." as separator
std::string SqlFloat(const Decimal& x);  // exact, without trailing zeros
std::string SqlFloat(int64_t x);
std::string SqlDate(Date d);  // 'MM/DD/YYYY' with the quotes
std::string SqlText(const std::string& s);  // 'text' with inner quotes doubled

// First day of the working fiscal year: the later of 1 January and the folder's start date.
Date FiscalYearStart(int fiscalYear, std::optional<Date> folderStart);
// 31 December of the working fiscal year.
Date FiscalYearEnd(int fiscalYear);
// Today's day and month placed in the working fiscal year (29 February becomes the 28th in a
// common year), never before the fiscal-year start.
Date WorkingDate(Date today, int fiscalYear, std::optional<Date> folderStart);

// The working year of a user who has none in the folder's years (no last year, or one the
// folder does not hold) and no fixed year: the system year when the folder holds it, else the
// nearest of the folder's years.  `firstYear` is the year of the folder's start date,
// `lastYear` the last year created (taken as `firstYear` when smaller).
int DefaultFiscalYear(int systemYear, int firstYear, int lastYear);

// Converts a folder file path for the client library: "\\SRV\C\Data\X.N3E" becomes
// "SRV:C:/Data/X.N3E"; "\\SRV\/srv/data/X.N3E" (a server path of a Unix server) becomes
// "SRV:/srv/data/X.N3E"; any other path is used as it is.
std::string FolderPathForClient(const std::string& path);

}  // namespace nav
