// Small pieces the application's controls share: the list's index made current, and an edit's
// text shown with its end selected (the flag raised for a scope is in core/helpers.h).
#pragma once

#include <QLineEdit>
#include <QValidator>
#include <QString>
#include <algorithm>
#include <exception>
#include <functional>
#include <string>

#include "core/dataset.h"
#include "core/helpers.h"
#include "shell/guard.h"

namespace nav {

// Makes `indexName` the list's current index (nothing when empty or already current).
inline void MakeIndexCurrent(DataSet* ds, const std::string& indexName) {
    if (indexName.empty() || !ds) return;
    if (QString::fromStdString(ds->indexName()).compare(QString::fromStdString(indexName), Qt::CaseInsensitive) != 0)
        ds->setIndexName(indexName);
}

// Shows `text` with everything from `from` to the end selected (the caret at the end).
inline void ShowSelectedFrom(QLineEdit* e, const QString& text, int from) {
    if (e->text() != text) e->setText(text);
    from = std::clamp(from, 0, int(text.size()));
    if (from >= text.size()) e->setCursorPosition(int(text.size()));
    else e->setSelection(from, int(text.size()) - from);
}

// Text typed in capitals: every character is upper-cased as it is typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Where the keys measure from: the start of the selection, else the caret.
inline int CaretStart(const QLineEdit* e) { return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition(); }

}  // namespace nav
