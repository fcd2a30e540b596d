#include "rtf.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace nav {

namespace {

// Encodes a code point in one to four UTF-8 bytes, the length chosen by its size.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

uint32_t cp1252(unsigned char c) {
    static const uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // Bytes outside 0x80 to 0x9F are returned as the code point of the same number.
    if (c >= 0x80 && c < 0xA0) return high[c - 0x80];
    return c;
}

// A match marks the current group skipped; nested groups inherit the flag, and it ends at the
// group's closing brace.
bool skippedDestination(const std::string& word) {
    static const char* names[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                  "headerl", "headerr", "footerl", "footerr", "listtable", "listoverridetable",
                                  "revtbl", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
                                  "latentstyles", "datastore", "object", "filetbl", "mmathPr"};
    for (const char* n : names)
        if (word == n) return true;
    return false;
}

}  // namespace

// rfind at position 0 only tests whether the text starts with the prefix.
bool IsRichText(const std::string& t) { return t.rfind("{\\rtf", 0) == 0 || t.rfind("{urtf", 0) == 0; }

std::string RtfToPlainText(const std::string& rtf) {
    struct State {
        bool skip = false;
        int uc = 1;  // characters that follow a \uN as its fallback
    };
    std::vector<State> stack{State{}};
    std::string out;
    int pendingSkip = 0;  // fallback characters still to drop after \uN
    size_t i = 0;
    const size_t n = rtf.size();
    // Each call either uses up one pending fallback character or, outside a skipped group, appends
    // the code point.
    auto emit = [&](uint32_t cp) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!stack.back().skip) appendUtf8(out, cp);
    };
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(stack.back());
            ++i;
            // A fallback never reaches past a group boundary.
            pendingSkip = 0;
        } else if (c == '}') {
            // A closing brace with no open group throws at once; unclosed groups are caught after
            // the loop.
            if (stack.size() <= 1) throw std::runtime_error("Texte enrichi mal formé (accolades).");
            stack.pop_back();
            ++i;
            pendingSkip = 0;
        } else if (c == '\\') {
            ++i;
            if (i >= n) break;
            const char d = rtf[i];
            if (std::isalpha(static_cast<unsigned char>(d))) {
                size_t s = i;
                while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
                const std::string word = rtf.substr(s, i - s);
                bool hasArg = false;
                long arg = 0;
                if (i < n && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
                    size_t a = i;
                    if (rtf[i] == '-') ++i;
                    while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
                    arg = std::stol(rtf.substr(a, i - a));
                    hasArg = true;
                }
                if (i < n && rtf[i] == ' ') ++i;  // the delimiter belongs to the control word
                if (skippedDestination(word)) {
                    stack.back().skip = true;
                } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
                    // Line breaks go straight to the output, not through emit, so they never count
                    // as fallback characters.
                    if (!stack.back().skip) out += '\n';
                } else if (word == "tab") {
                    emit('\t');
                } else if (word == "uc" && hasArg) {
                    stack.back().uc = int(arg);
                } else if (word == "u" && hasArg) {
                    long v = arg < 0 ? arg + 65536 : arg;
                    if (!stack.back().skip) appendUtf8(out, uint32_t(v));
                    pendingSkip = stack.back().uc;
                } else if (word == "emdash") {
                    emit(0x2014);
                } else if (word == "endash") {
                    emit(0x2013);
                } else if (word == "bullet") {
                    emit(0x2022);
                } else if (word == "lquote") {
                    emit(0x2018);
                } else if (word == "rquote") {
                    emit(0x2019);
                } else if (word == "ldblquote") {
                    emit(0x201C);
                } else if (word == "rdblquote") {
                    emit(0x201D);
                }
            } else if (d == '\'') {
                // Both hex digits must be in the text, or the rest is dropped. A pair stoi cannot
                // read adds nothing, and the decoded byte counts as a fallback character.
                if (i + 2 < n) {
                    const std::string hex = rtf.substr(i + 1, 2);
                    i += 3;
                    try {
                        emit(cp1252(static_cast<unsigned char>(std::stoi(hex, nullptr, 16))));
                    } catch (const std::exception&) {
                    }
                } else {
                    i = n;
                }
            } else if (d == '*') {
                // \* marks a destination to be skipped whole.
                stack.back().skip = true;
                ++i;
            } else if (d == '~') {
                emit(0xA0);
                ++i;
            } else if (d == '\n' || d == '\r') {
                if (!stack.back().skip) out += '\n';
                ++i;
            } else {
                // \\ \{ \} and other escaped characters
                emit(static_cast<unsigned char>(d));
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            // Raw line ends in RTF carry no text; only \par and its kin make lines.
            ++i;
        } else {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                emit(u);
                ++i;
            } else {
                // Raw UTF-8 in the document: copy the whole sequence.
                size_t len = (u >= 0xF0) ? 4 : (u >= 0xE0) ? 3 : (u >= 0xC0) ? 2 : 1;
                if (pendingSkip > 0) {
                    --pendingSkip;
                } else if (!stack.back().skip) {
                    out.append(rtf, i, len);
                }
                i += len;
            }
        }
    }
    if (stack.size() != 1) throw std::runtime_error("Texte enrichi mal formé (accolades).");
    // Trailing paragraph marks of the last line.
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace nav
