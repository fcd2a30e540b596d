/*
 * Spells amounts out in French words for the printed documents. GroupToWords spells one
 * three-digit group. NumberToWords takes the groups from the right, puts each in front of the text
 * with its scale word, and tidies the spacing. ToLetters splits an exact decimal into whole units
 * and rounded cents, then calls NumberToWords once for each.
 */
#include "reports/words.h"

#include <cmath>
#include <vector>

namespace nav {

namespace {

// Only 1 to 16 and the tens 20 to 50 have words here; GroupToWords builds 17 to 19 and 60 to 99
// from them, and any other value gives an empty string.
const char* word(int v) {
    switch (v) {
    case 1: return "Un";
    case 2: return "Deux";
    case 3: return "Trois";
    case 4: return "Quatre";
    case 5: return "Cinq";
    case 6: return "Six";
    case 7: return "Sept";
    case 8: return "Huit";
    case 9: return "Neuf";
    case 10: return "Dix";
    case 11: return "Onze";
    case 12: return "Douze";
    case 13: return "Treize";
    case 14: return "Quatorze";
    case 15: return "Quinze";
    case 16: return "Seize";
    case 20: return "Vingt";
    case 30: return "Trente";
    case 40: return "Quarante";
    case 50: return "Cinquante";
    default: return "";
    }
}

// Entry k is the scale word for 1000^k; the empty first entry leaves doubled spaces that tidy
// removes.
const char* const kScale[] = {"", "Mille", "Million", "Milliard", "Trillion", "Quadrillion"};
constexpr int64_t kLimit = 1000000000000000000LL;  // 10^18

void add(std::string& t, const std::string& w) {
    if (!t.empty()) t += ' ';
    t += w;
}

// Drops leading and repeated spaces and strips trailing ones, e.g. "Mille Deux Cent  " becomes
// "Mille Deux Cent".
std::string tidy(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string GroupToWords(int n) {
    if (n < 1 || n > 999) return {};
    std::string t;
    int r = n;
    // Each pass uses up the largest part left: 197 gives "Cent", then "Quatre-vingt" with 17 left,
    // then "Dix" with 7 left, then "Sept". "et" is added only before a final 1 that follows other
    // words, as in 81, "Quatre-vingt et Un".
    while (r != 0) {
        if (r >= 100 && r <= 199) {
            t = "Cent";
            r %= 100;
        } else if (r >= 200) {
            t = std::string(word(r / 100)) + " Cent";
            r %= 100;
        } else if (r == 90) {
            add(t, "Quatre-vingt-dix");
            r = 0;
        } else if (r >= 80) {
            add(t, "Quatre-vingt");
            r -= 80;
        } else if (r >= 60) {
            add(t, "Soixante");
            r -= 60;
        } else if (r >= 20) {
            add(t, word(10 * (r / 10)));
            r %= 10;
        } else if (r >= 17) {
            add(t, "Dix");
            r %= 10;
        } else {
            if (!t.empty() && r == 1) add(t, "et");
            add(t, word(r));
            r = 0;
        }
    }
    return t;
}

std::string NumberToWords(int64_t n) {
    if (n < 0) return "Valeur négative";
    if (n == 0) return "Zéro";
    std::string s;
    // Groups go in front of the text from lowest to highest, so 1250 first gives "Deux Cent
    // Cinquante" and then "Un Mille Deux Cent Cinquante".
    for (int k = 0; k < 6 && n > 0; ++k, n /= 1000) {
        const int g = int(n % 1000);
        if (g == 0) continue;
        s = GroupToWords(g) + " " + kScale[k] + " " + s;
        // Only a leading "Un Mille" loses its "Un "; in 1001000 the million is put in front later,
        // so the result is "Un Million Mille".
        if (s.rfind("Un Mille", 0) == 0) s.erase(0, 3);
    }
    return tidy(s);
}

std::string ToLetters(const Decimal& x, const std::string& currency) {
    const bool negative = x.units < 0;
    Decimal a = negative ? -x : x;
    // N and the fraction (a - N) exactly, at the decimal's own scale.
    int64_t pow = 1;
    for (int i = 0; i < a.scale; ++i) pow *= 10;
    int64_t N = a.units / pow;
    const int64_t frac = a.units % pow;  // (a - N) * 10^scale
    // C = frac * 100 / 10^scale, rounded half to even.
    int64_t C;
    // Example at scale 4: 1234.5050 gives N 1234, frac 5050, div 100, C 50 and rest 50, exactly
    // half with C even, so C stays 50. For 1234.5150, C is 51 and odd, so it rounds up to 52.
    if (a.scale <= 2) {
        int64_t m = 1;
        for (int i = a.scale; i < 2; ++i) m *= 10;
        C = frac * m;
    } else {
        int64_t div = 1;
        for (int i = 2; i < a.scale; ++i) div *= 10;
        C = frac / div;
        const int64_t rest = frac % div;
        if (rest * 2 > div || (rest * 2 == div && (C % 2) == 1)) ++C;
    }
    // A fraction such as .9960 rounds to 100 cents, which becomes one more unit and no cents.
    if (C == 100) {
        ++N;
        C = 0;
    }
    // Tested after the carry, so a value that reaches 10^18 by rounding up is also refused.
    if (N >= kLimit) return "Dépasse les 1000 quadrillion";
    std::string t = NumberToWords(N) + " " + currency;
    if (C > 0) t += ", " + NumberToWords(C) + " Centimes";
    if (negative) t = "(-) " + t;
    return t;
}

std::string ToLetters(double x, const std::string& currency) {
    // Infinite and NaN values, and magnitudes from 10^18 up, are refused before any conversion to
    // Decimal.
    if (!std::isfinite(x) || std::fabs(x) >= 1e18) return "Dépasse les 1000 quadrillion";
    return ToLetters(Decimal::fromDouble(x), currency);
}

}  // namespace nav
