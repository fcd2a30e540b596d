/*
 * A number box that filters key presses down to digits, "-" and the two decimal separators. Up and
 * Down step the value by the increment, and paste or cut run only when the box is writable, with
 * paste needing an integer on the clipboard. Text is read through readNumber into a double, and
 * bounded clamps it when the minimum and maximum differ. Leaving the box writes back a value that
 * bounding changed, and setValue formats through numberText.
 */
#include "widgets/inteditor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QContextMenuEvent>
#include <cmath>

#include "core/value.h"

namespace nav {

bool IsEnterPress(const QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QChar NumberDecimalSeparator() { return QLatin1Char(','); }

namespace {

// The text as a number: digits with an optional "-" and one decimal separator ("," or ".").
std::optional<double> readNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Decimal::parse decides what counts as a number; anything it refuses reads as no number, and
    // callers then fall back to MinValue.
    const auto d = Decimal::parse(t.toStdString());
    if (!d) return std::nullopt;
    return d->toDouble();
}

bool isInteger(const QString& text, int64_t* out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (ok && out) *out = v;
    return ok;
}

QString numberText(double v) {
    // Whole values below 9e15 print as integers, so 3.0 gives "3". Others print with six decimals,
    // lose trailing zeros and take the display separator: 2.5 gives "2.500000", then "2.5", then
    // "2,5".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return QString::number(qlonglong(v));
    QString t = QString::number(v, 'f', 6);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t.replace(QLatin1Char('.'), NumberDecimalSeparator());
}

}  // namespace

TIntEditor::TIntEditor(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, [this] { emit changed(); });
}

void TIntEditor::setDisplayZero(bool on) {
    displayZero_ = on;
    bool num = false;
    const double v = rawValue(&num);
    // A zero held in the box is rewritten so it follows the new setting, either "0" or blank. A
    // blank box reads as no number and is left alone.
    if (num && v == 0) setValue(0);
}

double TIntEditor::rawValue(bool* isNumber) const {
    const auto n = readNumber(text());
    if (isNumber) *isNumber = n.has_value();
    // A blank box, or text that is no number, counts as MinValue.
    return n ? *n : min_;
}

double TIntEditor::bounded(double v) const {
    // Bounds apply only when min and max differ, and max 0 means no upper bound. With min 1 and
    // max 0, 0 becomes 1 and 500 stays. With min and max both 5, nothing is clamped.
    if (min_ != max_) {
        if (v < min_) v = min_;
        if (max_ != 0 && v > max_) v = max_;
    }
    return v;
}

double TIntEditor::value() const { return bounded(rawValue(nullptr)); }

int64_t TIntEditor::AsInteger() const {
    int64_t v = 0;
    return isInteger(text(), &v) ? v : 0;
}

void TIntEditor::setValue(double v) {
    if (v == 0 && !displayZero_) setText(QString());
    else setText(numberText(v));
}

void TIntEditor::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (isReadOnly()) {
            QApplication::beep();
            return;
        }
        // The sum is bounded again after the step. With min 0, max 10 and text "10", Up gives 11,
        // which is clamped back to 10.
        setValue(bounded(value() + (key == Qt::Key_Up ? increment_ : -increment_)));
        selectAll();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        // Only an integer is pasted.
        if (!isReadOnly() && isInteger(QApplication::clipboard()->text(), nullptr)) paste();
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        if (!isReadOnly()) cut();
        return;
    }
    const QString t = e->text();
    // Keys with Ctrl or Alt skip this filter and reach QLineEdit, which handles shortcuts such as
    // copy and select-all.
    if (!t.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar c = t.at(0);
        const bool control = c.category() == QChar::Other_Control;
        if (control) {
            // Enter never goes into the box; on a read-only box Backspace does nothing.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The ignored Enter goes on to the parent widget, for example a dialog's default
                // button or an entry grid.
                e->ignore();
                return;
            }
            if (isReadOnly() && key == Qt::Key_Backspace) return;
        } else {
            if (isReadOnly()) return;
            // Only the first character of the key's text is checked.
            const bool ok = c.isDigit() || c == QLatin1Char('-') || c == NumberDecimalSeparator() || c == QLatin1Char('.');
            if (!ok) return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TIntEditor::focusOutEvent(QFocusEvent* e) {
    bool num = false;
    const double raw = rawValue(&num);
    const double b = bounded(raw);
    // The text is rewritten only when it is a number and bounding changed it, so blank or
    // non-numeric text stays as typed.
    if (num && b != raw) setValue(b);
    QLineEdit::focusOutEvent(e);
}

void TIntEditor::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* m = createStandardContextMenu();
    for (QAction* a : m->actions()) {
        if (a->objectName() == QLatin1String("edit-paste"))
            a->setEnabled(!isReadOnly() && isInteger(QApplication::clipboard()->text(), nullptr));
        else if (a->objectName() == QLatin1String("edit-cut"))
            a->setEnabled(!isReadOnly() && hasSelectedText());
    }
    m->exec(e->globalPos());
    // createStandardContextMenu returns a new menu that the caller owns, so it is deleted once
    // exec returns.
    delete m;
}

}  // namespace nav
