/*
 * Implements a search edit over one column of a data set. Typed text moves the set to the first
 * row beginning with it and completes the text, while a text starting with "/" switches to a word
 * filter instead. A refused character is undone from the text and selection remembered after the
 * last accepted change. The edit observes its set and shows the current row's value only while it
 * lacks the focus. Up and Down step the set one row, and Left or Right at the text's ends pass the
 * focus to the neighbouring controls.
 */
#include "widgets/recherche.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

#include "widgets/controls.h"
#include "sqltools/criteria.h"

namespace nav {

const char* const TRecherche::kPlaceholder = "Rechercher...  (/ pour filtrer par mots)";
const char* const TRecherche::kHint =
    "Tapez le début d'un libellé : la liste se place sur la première ligne qui commence ainsi.\n"
    "Commencez par / pour ne garder que les lignes qui contiennent chacun des mots tapés\n"
    "(\"/nord port\" par exemple).  Effacez le texte pour revoir toute la liste.";

// The trailing "new" action starts hidden until setShowNew shows it, and a trigger is ignored
// while the set is inserting a row.
TRecherche::TRecherche(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QString::fromUtf8(kPlaceholder));
    setToolTip(QString::fromUtf8(kHint));
    setClearButtonEnabled(false);
    newAct_ = addAction(style()->standardIcon(QStyle::SP_FileIcon), QLineEdit::TrailingPosition);
    newAct_->setText(QStringLiteral("Nouveau (F2)"));
    newAct_->setToolTip(QStringLiteral("Nouveau (F2)"));
    newAct_->setVisible(false);
    connect(newAct_, &QAction::triggered, this, [this] {
        if (showNew_ && !inserting()) emit newRequested();
    });
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
}

TRecherche::~TRecherche() {
    if (ds_) ds_->removeObserver(this);
}

// Switching sets clears the word-filter flag, because it described the old set's filter.
void TRecherche::setDataSet(DataSet* ds) {
    if (ds_ == ds) return;
    if (ds_) ds_->removeObserver(this);
    ds_ = ds;
    wordFiltered_ = false;
    if (ds_) ds_->addObserver(this);
    // Only an edit without the focus is refreshed, since while focused the text is the user's
    // typing.
    if (!hasFocus()) showCurrent();
}

void TRecherche::setField(const std::string& f) {
    field_ = f;
    if (!hasFocus()) showCurrent();
}

void TRecherche::setShowNew(bool on) {
    showNew_ = on;
    newAct_->setVisible(on);
}

bool TRecherche::inserting() const { return ds_ && ds_->state() == DataSetState::Insert; }

bool TRecherche::ready() const {
    return ds_ && ds_->active() && !inserting() && !field_.empty() && ds_->findField(field_);
}

// Returns empty when there is no set, the set is inactive, no row is current, or the column is
// missing.
QString TRecherche::currentValue() const {
    if (!ds_ || !ds_->active() || ds_->recNo() < 0) return {};
    nav::Field* f = ds_->findField(field_);
    return f ? QString::fromStdString(f->asString()) : QString();
}

void TRecherche::showCurrent() {
    setText(currentValue());
    // The shown value becomes the baseline that a refused character restores.
    lastText_ = text();
    lastSelStart_ = lastSelLen_ = 0;
}

void TRecherche::makeIndexCurrent() { MakeIndexCurrent(ds_, indexName_); }

bool TRecherche::findTyped(const std::string& typed) { return ds_->locatePrefix(field_, typed); }

void TRecherche::setShown(const QString& t, int selStart) { ShowSelectedFrom(this, t, selStart); }

// Runs only on user edits from textEdited, not on setText. The remember lambda runs after every
// call, even when the edit is not ready, so the next refusal can restore the text and selection.
void TRecherche::edited(const QString& t) {
    auto remember = [this] {
        lastText_ = text();
        lastSelStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
        lastSelLen_ = hasSelectedText() ? int(selectedText().size()) : 0;
    };
    if (!ready() || !hasFocus()) {
        remember();
        return;
    }
    runGuarded(
        [&] {
            // The whole "/" text goes to the word filter, combined with filter_ on field_, and no
            // row is located.
            if (t.startsWith(QLatin1Char('/'))) {
                ApplyWordsFilter(true, *ds_, t.toStdString(), filter_, field_);
                wordFiltered_ = true;
                return;
            }
            // Leaving "/" mode re-applies the filter with no words, so that only filter_ remains
            // before the prefix search resumes.
            if (wordFiltered_) {
                wordFiltered_ = false;
                ApplyWordsFilter(true, *ds_, std::string(), filter_, field_);
            }
            // Only the text before the caret is searched. For example, typing "po" with the caret
            // at 2 searches "po", and on a match the rest of the row's value is shown selected
            // from position 2.
            const int caret = cursorPosition();
            const QString typed = t.left(caret);
            // The row is kept so that a failed search which moved the set can be put back.
            const int before = ds_->recNo();
            makeIndexCurrent();
            if (findTyped(typed.toStdString())) {
                setShown(fullText_ ? currentValue() : typed, int(typed.size()));
            } else {
                // The last character is refused: the list goes back to its row.
                if (before >= 0 && before < ds_->recordCount() && ds_->recNo() != before) ds_->moveTo(before);
                setText(lastText_);
                if (lastSelLen_ > 0) setSelection(lastSelStart_, lastSelLen_);
                else setCursorPosition(lastSelStart_);
            }
        },
        this);
    remember();
}

void TRecherche::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Ctrl or Alt combinations count as shortcuts: they are neither typing nor the Left/Right
    // focus hand-off.
    const bool shortcutMods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Enter and line feeds never reach the text (the window decides what Enter does).
    if (key == Qt::Key_Return || key == Qt::Key_Enter || e->text() == QLatin1String("\n") ||
        e->text() == QLatin1String("\r")) {
        // The event is ignored so that the enclosing window still receives Enter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) emit returnPressed();
        e->ignore();
        return;
    }
    if (inserting()) {
        // A list that is inserting a row is not searched: typing and the arrows are ignored.
        const bool typing = !e->text().isEmpty() && e->text().at(0).isPrint() && !shortcutMods;
        if (typing || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
            key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            e->accept();
            return;
        }
        // While inserting, keys other than typing and editing keys, including F2, get default
        // handling, so F2 never emits here.
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (!shortcutMods) {
        // Left leaves only with the caret at the start, and Right only at the end with no
        // selection; otherwise both move inside the text.
        if (key == Qt::Key_Left && previous_ && CaretStart(this) == 0) {
            previous_->setFocus(Qt::BacktabFocusReason);
            return;
        }
        if (key == Qt::Key_Right && next_ && !hasSelectedText() && cursorPosition() == text().size()) {
            next_->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // F2 is consumed even when showNew_ is off.
    if (key == Qt::Key_F2) {
        if (showNew_) emit newRequested();
        return;
    }
    // Up on the first row or Down on the last leaves the set in place but still redisplays its
    // value.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && ready()) {
        runGuarded(
            [&] {
                makeIndexCurrent();
                const int n = ds_->recordCount();
                const int row = ds_->recNo();
                if (key == Qt::Key_Up && row > 0) ds_->moveTo(row - 1);
                if (key == Qt::Key_Down && row >= 0 && row < n - 1) ds_->moveTo(row + 1);
                setShown(currentValue(), 0);
            },
            this);
        // After a move the whole value counts as selected in the baseline, as if all of it were
        // completion.
        lastText_ = text();
        lastSelStart_ = 0;
        lastSelLen_ = int(text().size());
        return;
    }
    // In "/" mode Backspace edits normally, and the word filter then follows through textEdited.
    if (key == Qt::Key_Backspace && ready() && !text().startsWith(QLatin1Char('/'))) {
        // The typed part loses its last character; the rest is selected.
        const int start = CaretStart(this);
        // With the typed part ending at 3, from is 2. The set is not searched again: only the text
        // and its selection change.
        const int from = std::max(0, start - 1);
        if (fullText_) setShown(text(), from);
        else setShown(text().left(from), from);
        lastText_ = text();
        lastSelStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
        lastSelLen_ = hasSelectedText() ? int(selectedText().size()) : 0;
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// The focus-in text and selection become the baseline, so the first refused character restores
// what was shown on entry.
void TRecherche::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    lastText_ = text();
    lastSelStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
    lastSelLen_ = hasSelectedText() ? int(selectedText().size()) : 0;
}

void TRecherche::dataSetChanged(DataSet& ds, DataChange change, int row) {
    // Changes to another set, and any change while focused, leave the text alone. A RowChanged
    // counts only for the current row.
    if (&ds != ds_ || hasFocus()) return;
    if (change == DataChange::Reset || change == DataChange::Scrolled || change == DataChange::StateChanged ||
        (change == DataChange::RowChanged && row == ds_->recNo()) || change == DataChange::RowRemoved ||
        change == DataChange::RowInserted)
        showCurrent();
}

void TRecherche::dataSetDestroyed(DataSet& ds) {
    // Only the pointer is dropped, so the destructor has no set left to unregister from.
    if (&ds == ds_) ds_ = nullptr;
}

}  // namespace nav
