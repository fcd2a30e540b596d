// The amount in words of the printed documents: "Mille Deux Cent Cinquante DA, Cinquante
// Centimes".  The wording is the documents' own (no plural "s", "et" before every final
// "Un", "Trillion" for 10^12).  Computed on exact decimals: the cents never go through a
// binary fraction.
#pragma once

#include <cstdint>
#include <string>

#include "core/value.h"

namespace nav {

// 1..999 in words ("Deux Cent et Un"); empty outside that range.
std::string GroupToWords(int n);
// A non-negative integer below 10^18 in words, three digits at a time with the scale words;
// "Zéro" for 0 and "Valeur négative" for a negative value.
std::string NumberToWords(int64_t n);
// The full text of an amount with its currency and cents: cents are (|x| - N) * 100 rounded
// half to even; 100 cents carry into the units; "(-) " in front of a negative amount;
// "Dépasse les 1000 quadrillion" from 10^18 on.
std::string ToLetters(const Decimal& x, const std::string& currency);
// The same for a number handed over as a double: its shortest decimal text is taken exactly.
std::string ToLetters(double x, const std::string& currency);

}  // namespace nav
