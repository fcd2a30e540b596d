/*
 * Builds the all-words search filter. SearchWords cuts the typed text into words, and
 * HoldsAllWords tests one value against them. ApplyWordsFilterCI sets a row predicate beside the
 * base filter text, and RemoveWordsFilter clears it again.
 */
#include "widgets/wordfilter.h"

#include "sqltools/criteria.h"

namespace nav {

QStringList SearchWords(const QString& searchText) {
    QStringList words;
    // For example "/abc//de" gives abc and de, the empty parts being dropped; "/" alone, "abc" and
    // an empty text give no words.
    if (searchText.size() < 2 || !searchText.startsWith(QLatin1Char('/'))) return words;
    for (const QString& w : searchText.split(QLatin1Char('/')))
        if (!w.isEmpty()) words << w;
    return words;
}

bool HoldsAllWords(const QString& text, const QStringList& words) {
    // An empty word list holds in every text.
    for (const QString& w : words)
        if (!text.contains(w, Qt::CaseInsensitive)) return false;
    return true;
}

void ApplyWordsFilterCI(DataSet& ds, const QString& searchText, const std::string& baseFilter,
                        const std::string& fieldName) {
    if (fieldName.empty()) return;
    // The base part is the word filter's own text for a search without words.
    const std::string base = WordsFilterText(std::string(), baseFilter, fieldName);
    const QStringList words = SearchWords(searchText);
    const int fi = ds.fieldByName(fieldName).index();
    if (words.isEmpty()) {
        ds.setFilterPredicate(nullptr);
    } else {
        // The lambda captures the column index and its own copy of the words, so each test reads
        // the current row's value by index.
        ds.setFilterPredicate([fi, words](DataSet& d) {
            return HoldsAllWords(QString::fromStdString(d.field(fi).asString()), words);
        });
    }
    ds.setFilterText(base);
    ds.setFiltered(!base.empty() || !words.isEmpty());
}

void RemoveWordsFilter(DataSet& ds, const std::string& baseFilter) {
    const std::string base = WordsFilterText(std::string(), baseFilter, "X");
    ds.setFilterPredicate(nullptr);
    ds.setFilterText(base);
    ds.setFiltered(!base.empty());
}

}  // namespace nav
