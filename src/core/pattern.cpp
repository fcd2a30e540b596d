#include "pattern.h"

#include <vector>

namespace nav {

namespace {

// Code points of a UTF-8 text; a byte that does not start a valid sequence stands for itself,
// set apart from every real character.
std::u32string decode(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, len = 4;
        }
        bool valid = len > 0 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!valid) {
            out += char32_t(0x110000 + c);
            ++i;
            continue;
        }
        out += cp;
        i += len;
    }
    return out;
}

struct Token {
    enum Kind { Literal, One, Many } kind;
    char32_t ch;
};

}  // namespace

char32_t SingleCharacter(const std::string& s) {
    const std::u32string d = decode(s);
    return d.size() == 1 ? d[0] : 0;
}

bool MatchesPattern(const std::string& textUtf8, const std::string& patternUtf8, PatternSyntax syntax, char32_t escape) {
    const std::u32string text = decode(textUtf8);
    const std::u32string p = decode(patternUtf8);
    std::vector<Token> pattern;
    pattern.reserve(p.size());
    for (size_t j = 0; j < p.size(); ++j) {
        if (escape && p[j] == escape && j + 1 < p.size()) {
            pattern.push_back({Token::Literal, p[++j]});
        } else if (p[j] == syntax.many) {
            if (pattern.empty() || pattern.back().kind != Token::Many) pattern.push_back({Token::Many, 0});
        } else if (p[j] == syntax.one) {
            pattern.push_back({Token::One, 0});
        } else {
            pattern.push_back({Token::Literal, p[j]});
        }
    }
    // Greedy walk remembering only the last run wildcard: when the text stops matching, that
    // run takes one more character and the walk resumes just after it.  Earlier runs never
    // need to change, since the last one can absorb whatever they would have.
    const size_t n = text.size(), m = pattern.size();
    size_t i = 0, j = 0;
    size_t runAt = m, runText = 0;  // the last "many" seen (m: none) and where its run ends
    while (i < n) {
        if (j < m && pattern[j].kind == Token::Many) {
            runAt = j++;
            runText = i;
        } else if (j < m && (pattern[j].kind == Token::One || pattern[j].ch == text[i])) {
            ++i, ++j;
        } else if (runAt < m) {
            j = runAt + 1;
            i = ++runText;
        } else {
            return false;
        }
    }
    while (j < m && pattern[j].kind == Token::Many) ++j;
    return j == m;
}

}  // namespace nav
