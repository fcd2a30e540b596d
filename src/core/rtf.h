// Plain text of a rich-text (RTF) document, for values written by older folders.
#pragma once

#include <string>

namespace nav {

// True when the text is rich text: it begins with "{\rtf" (or the "{urtf" some writers use).
bool IsRichText(const std::string& text);
// The document's text: paragraphs and line breaks become "\n", "\'hh" escapes are read in
// Windows-1252, "\uN" as Unicode; groups that hold no text (fonts, colours, pictures,
// "\*" destinations) are skipped.  Throws std::runtime_error on unbalanced braces.
std::string RtfToPlainText(const std::string& rtf);

}  // namespace nav
