/*
 * Binds plain Qt controls to fields of data sets' current records, one FieldLinks per window. Each
 * bind records a Link (widget, data set, upper-cased field name, kind) and subscribes this object
 * to the data set once. A user change goes through startChange and beginEdit, which mark the link
 * dirty and put the record into edit; write copies the control into the field and show copies the
 * field back into the control. Observer notices show again every link that holds no unwritten
 * change, and showing_ keeps the signals that show itself fires from being taken as user edits.
 */
#include "widgets/fieldlinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolTip>
#include <algorithm>

#include "core/format.h"
#include "data/frame.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "widgets/dbtree.h"
#include "widgets/lookupedit.h"
#include "widgets/zerich.h"

namespace nav {

namespace {

// Field names are kept upper-cased: add stores them so and focus upper-cases its argument, so
// "label" and "LABEL" find the same link.
std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

QDate toQDate(Date d) {
    int y, m, dd;
    d.toYmd(y, m, dd);
    return QDate(y, m, dd);
}

}  // namespace

FieldLinks::FieldLinks(QWidget* owner) : QObject(owner), owner_(owner) {}

// dataSetDestroyed has already dropped the sets that went away, so each pointer left here is still
// live.
FieldLinks::~FieldLinks() {
    for (DataSet* ds : observed_) ds->removeObserver(this);
}

QString FieldLinks::editText(const Field& f, const Value& v) {
    if (v.isNull()) return {};
    if (v.isDecimal() || v.isDouble()) {
        const Decimal d = v.isDecimal() ? std::get<Decimal>(v) : Decimal::fromDouble(v.toDouble());
        return QString::fromStdString(FormatDecimal(d, std::max(2, d.normalized().scale)));
    }
    if (v.isInt()) return QString::number(qlonglong(v.toInt()));
    if (v.isDate()) return QString::fromStdString(FormatDate(std::get<Date>(v)));
    if (v.isTimestamp()) {
        const Timestamp& t = std::get<Timestamp>(v);
        if (f.type == FieldType::Date || t.time.ticks == 0) return QString::fromStdString(FormatDate(t.date));
        return QString::fromStdString(FormatTimestamp(t));
    }
    return QString::fromStdString(v.toText());
}

// Returns a reference into links_ that the next push_back can invalidate, so callers use it at
// once. The data set gets this observer only once, however many of its fields are bound.
FieldLinks::Link& FieldLinks::add(QWidget* w, DataSet& ds, const std::string& field, Kind kind) {
    links_.push_back(Link{w, &ds, upper(field), kind, {}, false});
    if (std::find(observed_.begin(), observed_.end(), &ds) == observed_.end()) {
        observed_.push_back(&ds);
        ds.addObserver(this);
    }
    return links_.back();
}

// The link whose QPointer still points at this widget; a destroyed widget no longer matches.
FieldLinks::Link* FieldLinks::linkOf(QObject* w) {
    for (Link& l : links_)
        if (l.widget == w) return &l;
    return nullptr;
}

void FieldLinks::bind(QLineEdit* e, DataSet& ds, const std::string& field) {
    add(e, ds, field, Kind::Line);
    // textEdited fires for typing only, not for setText. If the record cannot go into edit, show
    // puts the field's value back, undoing the keystroke. The tooltip fires only when show has set
    // the length from the column, below QLineEdit's default of 32767.
    connect(e, &QLineEdit::textEdited, this, [this, e] {
        Link* l = linkOf(e);
        if (!l || showing_) return;
        if (!startChange(*l)) show(*l);
        // The edit refuses what goes beyond the column: the user is told so.
        if (e->text().size() >= e->maxLength() && e->maxLength() < 32767)
            QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), limitText(e->maxLength()), e);
    });
    // Fires on Enter or on leaving the edit; a conversion refused by the field is shown by guarded
    // instead of escaping the slot.
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
        Link* l = linkOf(e);
        if (l && l->dirty) guarded([&] { write(*l); });
    });
    show(links_.back());
}

void FieldLinks::bind(QPlainTextEdit* e, DataSet& ds, const std::string& field) {
    add(e, ds, field, Kind::Plain);
    // textChanged also fires for setPlainText, which showing_ filters out; with no editingFinished
    // here, the event filter writes on focus out.
    connect(e, &QPlainTextEdit::textChanged, this, [this, e] {
        Link* l = linkOf(e);
        if (!l || showing_) return;
        if (!startChange(*l)) show(*l);
    });
    e->installEventFilter(this);
    show(links_.back());
}

void FieldLinks::bind(QCheckBox* b, DataSet& ds, const std::string& field, Value on, Value off) {
    Link& link = add(b, ds, field, Kind::Check);
    link.values = {std::move(on), std::move(off)};
    // Choices are written at once. The mark is dropped whether or not the write succeeded, and
    // show then displays the field's real value, so a refused change puts the box back.
    connect(b, &QCheckBox::clicked, this, [this, b] {
        Link* l = linkOf(b);
        if (!l) return;
        if (startChange(*l)) guarded([&] { write(*l); });
        l->dirty = false;
        show(*l);
    });
    show(link);
}

void FieldLinks::bind(QComboBox* c, DataSet& ds, const std::string& field, std::vector<Value> values) {
    Link& link = add(c, ds, field, Kind::Combo);
    link.values = std::move(values);
    // activated comes only from the user, never from setCurrentIndex in show.
    connect(c, &QComboBox::activated, this, [this, c] {
        Link* l = linkOf(c);
        if (!l) return;
        if (startChange(*l)) guarded([&] { write(*l); });
        l->dirty = false;
        show(*l);
    });
    show(link);
}

void FieldLinks::bind(QDateEdit* d, DataSet& ds, const std::string& field) {
    add(d, ds, field, Kind::Date);
    // dateChanged also fires when show calls setDate, hence the showing_ check.
    connect(d, &QDateEdit::dateChanged, this, [this, d] {
        Link* l = linkOf(d);
        if (!l || showing_) return;
        if (startChange(*l)) guarded([&] { write(*l); });
        l->dirty = false;
        show(*l);
    });
    show(links_.back());
}

void FieldLinks::bind(QLabel* lbl, DataSet& ds, const std::string& field, int decimals) {
    // Labels never edit; add's reference is used before any other link is added.
    add(lbl, ds, field, Kind::Label).decimals = decimals;
    show(links_.back());
}

void FieldLinks::bind(TzeDBLookupEdit* e, DataSet& ds, const std::string& field) {
    e->setDataSource(&ds);
    e->setDataField(field);
    // Kind::Other makes show and write do nothing: the control binds itself, and the link serves
    // only focus.
    add(e, ds, field, Kind::Other);
}

void FieldLinks::bind(TzeRich* e, DataSet& ds, const std::string& field) {
    e->setDataSource(&ds);
    e->setDataField(field);
    add(e, ds, field, Kind::Other);
}

void FieldLinks::bind(TzeTreePicker* p, DataSet& ds, const std::string& field) {
    p->setDataSource(&ds);
    p->setDataField(field);
    add(p, ds, field, Kind::Other);
}

// beginEdit takes this result together with the record's state to decide whether the edit began.
bool FieldLinks::guarded(const std::function<void()>& f) {
    return runGuarded(f, ui_, owner_);
}

bool FieldLinks::eventFilter(QObject* o, QEvent* e) {
    // Only plain text edits get this filter; the event still goes on to the base class.
    if (e->type() == QEvent::FocusOut)
        if (Link* l = linkOf(o); l && l->dirty) guarded([&] { write(*l); });
    return QObject::eventFilter(o, e);
}

bool FieldLinks::editable(const Link& l) const {
    // A field the data set lacks counts as not editable, and so the control shows read-only.
    if (!l.ds->active() || !l.ds->canModify()) return false;
    const Field* f = l.ds->findField(l.field);
    return f && !f->readOnly && !f->calculated;
}

QString FieldLinks::limitText(int characters) {
    return QString("Ce champ est limité à %1 caractères : la suite n'est pas prise.").arg(characters);
}

bool FieldLinks::startChange(Link& l) {
    // Marked before the edit starts: the record going into edit must not show its old value
    // over what the user just changed.
    l.dirty = true;
    if (beginEdit(l)) return true;
    // Unmarked so that the next notice shows the field's value over the refused change.
    l.dirty = false;
    return false;
}

bool FieldLinks::beginEdit(Link& l) {
    if (!editable(l)) return false;
    // Already in edit: nothing to start, and nothing shown again.
    if (l.ds->editing()) return true;
    // The record's change of state shows every control again: not this one, which holds what
    // the user has just typed or chosen.
    const bool wasDirty = l.dirty;
    l.dirty = true;
    const bool ok = guarded([&] { l.ds->edit(); }) && l.ds->editing();
    // On failure the earlier mark is restored; startChange then clears it.
    if (!ok) l.dirty = wasDirty;
    return ok;
}

void FieldLinks::write(Link& l) {
    Field& f = l.ds->fieldByName(l.field);
    QWidget* w = l.widget;
    // The record left edit (cancelled or posted) or the widget is gone: the change is dropped.
    if (!w || !l.ds->editing()) {
        l.dirty = false;
        return;
    }
    switch (l.kind) {
        // If setAsText throws on text that does not convert, the link stays dirty and keeps what
        // was typed.
        case Kind::Line: f.setAsText(static_cast<QLineEdit*>(w)->text().toStdString()); break;
        case Kind::Plain: f.setAsText(static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString()); break;
        case Kind::Check: f.setValue(static_cast<QCheckBox*>(w)->isChecked() ? l.values[0] : l.values[1]); break;
        case Kind::Combo: {
            const int i = static_cast<QComboBox*>(w)->currentIndex();
            // Index -1, or one past the values given, writes null.
            f.setValue(i >= 0 && size_t(i) < l.values.size() ? l.values[size_t(i)] : Value());
            break;
        }
        case Kind::Date: {
            auto* d = static_cast<QDateEdit*>(w);
            const QDate q = d->date();
            // The minimum date stands for null only when special value text is set.
            if (q == d->minimumDate() && !d->specialValueText().isEmpty())
                f.setValue(Value());
            else
                f.setValue(Value(Date::fromYmd(q.year(), q.month(), q.day())));
            break;
        }
        case Kind::Label:
        case Kind::Other: break;
    }
    l.dirty = false;
    // What was typed takes the field's form ("15000" becomes "15 000,00"): the change notice
    // of the field came while the link was still marked as being typed in.
    if (l.kind == Kind::Line) show(l);
}

void FieldLinks::show(Link& l) {
    QWidget* w = l.widget;
    if (!w) return;
    // A value is shown only when the set is active and on a record or in edit; otherwise controls
    // show null.
    const bool has = l.ds->active() && (l.ds->recNo() >= 0 || l.ds->editing());
    const Field* f = l.ds->findField(l.field);
    const Value v = has && f ? f->value() : Value();
    const bool ro = !editable(l);
    showing_ = true;
    switch (l.kind) {
        case Kind::Line: {
            auto* e = static_cast<QLineEdit*>(w);
            // A text field takes no more characters than its column holds.
            if (f && f->isText() && f->size > 0 && e->maxLength() != f->size) e->setMaxLength(f->size);
            const QString t = f ? editText(*f, v) : QString();
            // Compared first, since setText would clear the edit's undo history even for the same
            // text.
            if (e->text() != t) e->setText(t);
            e->setReadOnly(ro);
            break;
        }
        case Kind::Plain: {
            auto* e = static_cast<QPlainTextEdit*>(w);
            const QString t = QString::fromStdString(v.toText());
            if (e->toPlainText() != t) e->setPlainText(t);
            e->setReadOnly(ro);
            break;
        }
        case Kind::Check: {
            auto* b = static_cast<QCheckBox*>(w);
            // Checked only for a value equal to `on`; `off`, null and any other value uncheck.
            b->setChecked(!v.isNull() && compareValues(v, l.values[0]) == 0);
            break;
        }
        case Kind::Combo: {
            auto* c = static_cast<QComboBox*>(w);
            int index = -1;
            // The last matching item wins; a null value selects none.
            for (size_t i = 0; i < l.values.size() && !v.isNull(); ++i)
                if (compareValues(v, l.values[i]) == 0) index = int(i);
            c->setCurrentIndex(index);
            break;
        }
        case Kind::Date: {
            auto* d = static_cast<QDateEdit*>(w);
            const std::optional<Date> date = v.toDate();
            // Null or non-date values show the minimum date, which write reads back as null when
            // special text is set.
            d->setDate(date ? toQDate(*date) : d->minimumDate());
            d->setReadOnly(ro);
            break;
        }
        case Kind::Label: {
            const QString t = f ? QString::fromStdString(FormatValue(v, l.decimals)) : QString();
            static_cast<QLabel*>(w)->setText(t);
            break;
        }
        case Kind::Other: break;
    }
    showing_ = false;
}

bool FieldLinks::focus(DataSet& ds, const std::string& field) {
    const std::string name = upper(field);
    for (Link& l : links_) {
        // The first enabled control of the field takes the focus; disabled ones are passed over.
        if (l.ds != &ds || l.field != name || !l.widget || !l.widget->isEnabled()) continue;
        // Lookup and picker controls take the focus in their inner line edit.
        if (auto* lookup = qobject_cast<TzeDBLookupEdit*>(l.widget.data()))
            lookup->edit()->setFocus();
        else if (auto* picker = qobject_cast<TzeTreePicker*>(l.widget.data()))
            picker->edit()->setFocus();
        else
            l.widget->setFocus();
        return true;
    }
    return false;
}

void FieldLinks::serve(DataFrame& frame) {
    // Replaces any handler the frame had; focus's result is dropped.
    frame.onFocusField = [this](DataSet& ds, const std::string& field) { focus(ds, field); };
}

void FieldLinks::flush() {
    // Not guarded: the first field that refuses its text throws, and later links stay unwritten.
    for (Link& l : links_)
        if (l.dirty) write(l);
}

void FieldLinks::flush(QWidget* control) {
    if (Link* l = linkOf(control); l && l->dirty) write(*l);
}

void FieldLinks::refresh() {
    // Controls holding an unwritten change keep it.
    for (Link& l : links_)
        if (!l.dirty) show(l);
}

void FieldLinks::dataSetChanged(DataSet& ds, DataChange change, int row) {
    // A change to another row does not touch the current record, and about-to notices come before
    // the rows change.
    if (change == DataChange::RowChanged && row != ds.recNo()) return;
    if (change == DataChange::RowAboutToBeInserted || change == DataChange::RowAboutToBeRemoved) return;
    const bool browsing = !ds.editing();
    for (Link& l : links_) {
        if (l.ds != &ds) continue;
        // Out of edit (posted or cancelled), unwritten changes are gone, so every control shows
        // the record again.
        if (browsing) l.dirty = false;
        if (!l.dirty) show(l);
    }
}

void FieldLinks::dataSetDestroyed(DataSet& ds) {
    // Links and subscription are dropped without removeObserver, as the set is going away.
    links_.erase(std::remove_if(links_.begin(), links_.end(), [&](const Link& l) { return l.ds == &ds; }),
                 links_.end());
    observed_.erase(std::remove(observed_.begin(), observed_.end(), &ds), observed_.end());
}

void FieldLinks::updateRecord(DataSet& ds) {
    // Not guarded: a refused value throws to the data set's caller.
    for (Link& l : links_)
        if (l.ds == &ds && l.dirty) write(l);
}

}  // namespace nav
