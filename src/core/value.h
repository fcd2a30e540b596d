// Values carried between the folder database and the rest of the program.
// Money is never a double: NUMERIC columns travel as scaled 64-bit integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nav {

// Exact decimal: units / 10^scale.  NUMERIC(18,4) columns arrive with scale 4.
struct Decimal {
    int64_t units = 0;
    int scale = 0;

    Decimal() = default;
    constexpr Decimal(int64_t u, int s) : units(u), scale(s) {}
    static Decimal fromInt(int64_t v) { return Decimal(v, 0); }
    // Parses "-12.345" (a "," is accepted as decimal separator); nullopt when not a number.
    static std::optional<Decimal> parse(std::string_view text);
    // The shortest decimal text that reads back as d, then exact.
    static Decimal fromDouble(double d);

    // Same value at another scale; a smaller scale rounds half away from zero.
    // Throws std::overflow_error when the result does not fit.
    Decimal rescaled(int newScale) const;
    // Without trailing zeros after the decimal point.
    Decimal normalized() const;
    double toDouble() const;
    // Integer part, truncated toward zero.
    int64_t truncated() const;
    // Plain text with "." and exactly `scale` decimals ("-0.5000").
    std::string toString() const;
    // Plain text with "." and no trailing zeros ("2.5", "3").
    std::string toShortString() const;

    friend Decimal operator+(Decimal a, Decimal b);
    friend Decimal operator-(Decimal a, Decimal b);
    friend Decimal operator-(Decimal a) { return Decimal(-a.units, a.scale); }
    friend Decimal operator*(Decimal a, Decimal b);  // scale = a.scale + b.scale
    friend int compare(Decimal a, Decimal b);
    friend bool operator==(Decimal a, Decimal b) { return compare(a, b) == 0; }
    friend bool operator<(Decimal a, Decimal b) { return compare(a, b) < 0; }
};

// A calendar date, held as days since 1858-11-17 (the database's own day count).
struct Date {
    int32_t day = 0;
    static Date fromYmd(int y, int m, int d);
    void toYmd(int& y, int& m, int& d) const;
    int year() const;
    int month() const;
    int dayOfMonth() const;
    static bool valid(int y, int m, int d);
    static int daysInMonth(int y, int m);
    static bool leap(int y);
    static Date today();
    std::string toIso() const;  // YYYY-MM-DD
    friend bool operator==(Date a, Date b) { return a.day == b.day; }
    friend auto operator<=>(Date a, Date b) { return a.day <=> b.day; }
};

// Time of day in ten-thousandths of a second.
struct Time {
    uint32_t ticks = 0;
    static Time fromHms(int h, int m, int s, int fraction10k = 0);
    std::string toIso() const;  // HH:MM:SS
    friend bool operator==(Time a, Time b) { return a.ticks == b.ticks; }
};

struct Timestamp {
    Date date;
    Time time;
    static Timestamp now();
    std::string toIso() const;  // YYYY-MM-DD HH:MM:SS
    friend bool operator==(Timestamp a, Timestamp b) { return a.date == b.date && a.time == b.time; }
};

// Contents of a binary BLOB (pictures and the like).
struct Bytes {
    std::string data;
    friend bool operator==(const Bytes& a, const Bytes& b) { return a.data == b.data; }
};

using ValueBase = std::variant<std::monostate, bool, int64_t, double, Decimal, Date, Time, Timestamp,
                               std::string, Bytes>;

// A database value or null.  Text is UTF-8.
class Value : public ValueBase {
public:
    using ValueBase::ValueBase;
    Value() = default;
    Value(int v) : ValueBase(int64_t(v)) {}
    Value(unsigned v) : ValueBase(int64_t(v)) {}
    Value(long long v) : ValueBase(int64_t(v)) {}
    Value(const char* s) : ValueBase(std::string(s)) {}
    Value(std::string_view s) : ValueBase(std::string(s)) {}

    bool isNull() const { return index() == 0; }
    bool isInt() const { return std::holds_alternative<int64_t>(*this); }
    bool isDouble() const { return std::holds_alternative<double>(*this); }
    bool isDecimal() const { return std::holds_alternative<Decimal>(*this); }
    bool isText() const { return std::holds_alternative<std::string>(*this); }
    bool isDate() const { return std::holds_alternative<Date>(*this); }
    bool isTimestamp() const { return std::holds_alternative<Timestamp>(*this); }
    bool isNumeric() const { return isInt() || isDouble() || isDecimal() || std::holds_alternative<bool>(*this); }

    // Conversions for the rules; text that is not a number converts to the default.
    int64_t toInt(int64_t def = 0) const;
    double toDouble(double def = 0) const;
    Decimal toDecimal(int scaleIfText = 4) const;
    bool toBool() const;
    std::optional<Date> toDate() const;
    // Display text: numbers plain with "." ; dates as ISO; null as "".
    std::string toText() const;
    const std::string& text() const;  // the stored text, or an empty string
};

bool operator==(const Value& a, const Value& b);

// Lower case of a UTF-8 text for comparisons that ignore case: ASCII and the accented
// capitals of Western European languages (É, À, Ç, Œ...).
std::string FoldCase(const std::string& s);
// The order of two texts ignoring case (-1, 0 or 1), as a dictionary has it: by their letters
// without accents first ("écrou" < "Étau" < "fer"), then, for texts that differ by accents
// only, by FoldCase (0 only when FoldCase(a) == FoldCase(b)).
int FoldCompare(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, case and accents ignored ("Étau" begins with "et").
bool FoldStartsWith(std::string_view text, std::string_view prefix);

// Value order for local indexes and locate: null first, numbers by value, text by bytes.
int compareValues(const Value& a, const Value& b, bool caseInsensitive = false);

}  // namespace nav
