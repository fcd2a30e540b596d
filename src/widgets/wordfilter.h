// The all-words filter of the search boxes, as the lookup and search edits apply it to their
// list: the base filter (a filter expression of the list) stays, and a text that begins with
// "/" keeps only the rows whose column holds every word between the "/", case ignored.
//
// The words are matched by a filter predicate rather than by LIKE terms in the filter text:
// the data sets' LIKE compares case, and a word typed by the user never becomes filter syntax
// ("%", "_" and quotes are matched as they are).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "core/dataset.h"

namespace nav {

// The words of a search text: empty unless it begins with "/" and has at least two
// characters; then the non-empty parts between the "/".
QStringList SearchWords(const QString& searchText);

// True when `text` holds every word, case ignored.
bool HoldsAllWords(const QString& text, const QStringList& words);

// Sets the filter of `ds`: the base filter text (put in parentheses unless it begins with
// "("), and the word predicate on `fieldName` when the search text has words.  Filtering is
// switched on when either is present, off otherwise.  Does nothing without a field name.
// A base filter the list cannot read throws FieldError (French message).
void ApplyWordsFilterCI(DataSet& ds, const QString& searchText, const std::string& baseFilter,
                        const std::string& fieldName);

// Removes what ApplyWordsFilterCI set: no predicate, the base filter text alone (filtering on
// only when there is one).
void RemoveWordsFilter(DataSet& ds, const std::string& baseFilter);

}  // namespace nav
