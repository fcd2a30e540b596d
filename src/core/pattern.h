// Matching a text against a pattern with two wildcards: the LIKE of filter expressions ("%"
// and "_") and the file masks of the report folders ("*" and "?").
#pragma once

#include <string>

namespace nav {

struct PatternSyntax {
    char32_t many;  // any run of characters, the empty one included
    char32_t one;   // exactly one character
};
inline constexpr PatternSyntax kLikeSyntax{U'%', U'_'};
inline constexpr PatternSyntax kMaskSyntax{U'*', U'?'};

// True when the whole `text` matches `pattern`.  Both are UTF-8 and are compared character
// by character (an accented letter is one character for `one`).  `escape`, when not 0, makes
// the character after it literal ("\%" finds a "%").  The match runs without recursion, in
// at most text length x pattern length steps whatever the number of wildcards.
bool MatchesPattern(const std::string& text, const std::string& pattern, PatternSyntax syntax, char32_t escape = 0);

// The character of a UTF-8 text of exactly one character; 0 for any other text.
char32_t SingleCharacter(const std::string& s);

}  // namespace nav
