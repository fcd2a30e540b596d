/*
 * Binds a rich-text memo to one field of a data set and drives a single floating formatting bar
 * shared by all memos. The memo reloads the field when bound, on navigation and on outside
 * changes. It writes its HTML back on each document change made outside loading. selfWrite_ stops
 * the memo's own edit, set and post calls from reloading it through the observer. Commands check
 * formattingAllowed, switch the record to edit mode with beginEdit, then change the document. The
 * bar is built on first focus, mirrors the served memo's caret format, and closes when focus
 * leaves both memo and bar.
 */
#include "widgets/zerich.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/rtf.h"
#include "shell/dialogs.h"
#include "widgets/controls.h"

namespace nav {

namespace {

// The one bar. The QPointer turns null if that widget is deleted, so instance() then builds a new
// bar.
QPointer<TRichControl> g_bar;

}  // namespace

// Skips leading blanks, then lower-cases at most 32 characters. For example "  <HTML><body>"
// counts as HTML, while "{\rtf1" and "hello" do not.
bool IsEditorHtml(const std::string& v) {
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\n' || v[i] == '\r' || v[i] == '\t')) ++i;
    const QString head = QString::fromStdString(v.substr(i, 32)).toLower();
    return head.startsWith(QLatin1String("<!doctype html")) || head.startsWith(QLatin1String("<html"));
}

// ---------------------------------------------------------------- TzeRich

TzeRich::TzeRich(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(true);
    // Each document change outside loadFromField writes the whole HTML to the field, so typing
    // edits the record at once.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!loading_) storeField();
    });
    // Refreshes the bar's states only for the memo the bar serves, and only while it has focus.
    // existing() is used so that a caret move never creates the bar.
    auto follow = [this] {
        if (hasFocus() && TRichControl::existing() && TRichControl::existing()->Editor() == this)
            TRichControl::existing()->updateFromEditor();
    };
    connect(this, &QTextEdit::currentCharFormatChanged, this, follow);
    connect(this, &QTextEdit::cursorPositionChanged, this, follow);
    connect(this, &QTextEdit::selectionChanged, this, follow);
}

TzeRich::~TzeRich() {
    // Unregisters so the data set no longer calls back into a destroyed memo.
    if (ds_) ds_->removeObserver(this);
}

void TzeRich::setDataSource(DataSet* ds) {
    // Binding the same data set again changes nothing. Otherwise the observer moves to the new set
    // and the text reloads from it.
    if (ds_ == ds) return;
    if (ds_) ds_->removeObserver(this);
    ds_ = ds;
    if (ds_) ds_->addObserver(this);
    loadFromField();
}

void TzeRich::setDataField(const std::string& f) {
    field_ = f;
    loadFromField();
}

// Null without a data set, without a field name, or when findField finds no such field. Every
// write path checks it first.
nav::Field* TzeRich::fieldPtr() const { return ds_ && !field_.empty() ? ds_->findField(field_) : nullptr; }

bool TzeRich::hasRecord() const {
    // An insert counts as a record even while the set has no rows. A closed data set never holds
    // one.
    return ds_ && ds_->active() && (ds_->state() == DataSetState::Insert || ds_->recordCount() > 0);
}

bool TzeRich::formattingAllowed() const { return hasRecord() && fieldPtr() && !isReadOnly(); }

void TzeRich::loadFromField() {
    // loading_ stays set for the whole load, so the contentsChanged handler does not write the
    // loaded text back into the field.
    ScopedFlag l(loading_);
    nav::Field* f = fieldPtr();
    std::string v;
    // With no current row (recNo below zero) the memo shows an empty text.
    if (f && hasRecord() && ds_->recNo() >= 0) v = f->asString();
    // The raw field value is kept, before any conversion, so dataSetChanged compares stored values
    // rather than displayed ones.
    lastValue_ = v;
    // RTF values lose their formatting here; the next change stores them as HTML.
    if (IsRichText(v)) {
        std::string plain;
        try {
            plain = RtfToPlainText(v);
        } catch (const std::exception&) {
            plain = v;  // damaged rich text: its characters as they are, nothing lost
        }
        setPlainText(QString::fromStdString(plain));
    } else if (IsEditorHtml(v)) {
        setHtml(QString::fromStdString(v));
    } else {
        setPlainText(QString::fromStdString(v));
    }
}

void TzeRich::writeValue(const std::string& v) {
    nav::Field* f = fieldPtr();
    if (!f) return;
    // selfWrite_ keeps edit() and setValue from reloading the memo through dataSetChanged while it
    // writes.
    ScopedFlag self(selfWrite_);
    if (!ds_->editing()) ds_->edit();
    f->setValue(Value(v));
    lastValue_ = v;
}

void TzeRich::storeField() {
    if (!hasRecord() || !fieldPtr()) return;
    // Stores the complete HTML each time, not just the change. Without a record or field nothing
    // is written and the text stays as typed.
    runGuarded([this] { writeValue(toHtml().toStdString()); }, this);
}

void TzeRich::beginEdit() {
    // Callers check formattingAllowed first, which guarantees ds_ is set here.
    if (ds_->editing()) return;
    // The selection is saved before the switch to edit mode and restored after it, so the command
    // acts on the same range.
    const QTextCursor keep = textCursor();
    {
        ScopedFlag self(selfWrite_);
        ds_->edit();
    }
    setTextCursor(keep);
}

void TzeRich::dataSetChanged(DataSet& ds, DataChange change, int row) {
    if (&ds != ds_ || selfWrite_) return;
    // Only changes that can alter what the current record shows are handled. A RowChanged for
    // another row is ignored.
    const bool current = change == DataChange::Reset || change == DataChange::Scrolled ||
                         change == DataChange::StateChanged || change == DataChange::RowRemoved ||
                         change == DataChange::RowInserted || (change == DataChange::RowChanged && row == ds_->recNo());
    if (!current) return;
    nav::Field* f = fieldPtr();
    const std::string v = f && hasRecord() && ds_->recNo() >= 0 ? f->asString() : std::string();
    // The same value (a post, a state change) leaves the text, the caret and the history alone.
    const bool otherRow = change == DataChange::Reset || change == DataChange::Scrolled ||
                          change == DataChange::RowInserted || change == DataChange::RowRemoved;
    // After a post the value equals lastValue_ and the text stays. A Scrolled to a row holding the
    // same note still reloads.
    if (v == lastValue_ && !otherRow) return;
    loadFromField();
}

void TzeRich::dataSetDestroyed(DataSet& ds) {
    // Only drops the pointer; the memo keeps its last text until something reloads it.
    if (&ds == ds_) ds_ = nullptr;
}

void TzeRich::applyCharFormat(const std::function<void(QTextCharFormat&)>& change) {
    // The format holds only the changed property, so merging it leaves the other attributes alone.
    QTextCharFormat fmt;
    change(fmt);
    QTextCursor c = textCursor();
    // With a selection the range changes; without one the format applies to the text typed next.
    if (c.hasSelection()) c.mergeCharFormat(fmt);
    else mergeCurrentCharFormat(fmt);
}

void TzeRich::toggleBold() {
    // Bold, italic and underline need a selection. The state read at the caret decides the toggle:
    // a weight above Normal turns the whole selection Normal, otherwise Bold.
    if (!formattingAllowed() || !textCursor().hasSelection()) return;
    runGuarded([this] {
        beginEdit();
        const bool bold = currentCharFormat().fontWeight() > QFont::Normal;
        applyCharFormat([&](QTextCharFormat& f) { f.setFontWeight(bold ? QFont::Normal : QFont::Bold); });
    }, this);
}

void TzeRich::toggleItalic() {
    if (!formattingAllowed() || !textCursor().hasSelection()) return;
    runGuarded([this] {
        beginEdit();
        const bool on = currentCharFormat().fontItalic();
        applyCharFormat([&](QTextCharFormat& f) { f.setFontItalic(!on); });
    }, this);
}

void TzeRich::toggleUnderline() {
    if (!formattingAllowed() || !textCursor().hasSelection()) return;
    runGuarded([this] {
        beginEdit();
        const bool on = currentCharFormat().fontUnderline();
        applyCharFormat([&](QTextCharFormat& f) { f.setFontUnderline(!on); });
    }, this);
}

void TzeRich::toggleBullets() {
    if (!formattingAllowed()) return;
    runGuarded([this] {
        beginEdit();
        QTextCursor c = textCursor();
        // Inside a list, each block from the selection start to its end leaves its list and loses
        // its indent. Outside a list, a disc list is started at the cursor.
        if (QTextList* list = c.currentList()) {
            const QTextBlock first = document()->findBlock(c.selectionStart());
            const QTextBlock last = document()->findBlock(c.selectionEnd());
            // One edit block, so a single undo reverts the whole removal.
            c.beginEditBlock();
            for (QTextBlock b = first; b.isValid(); b = b.next()) {
                if (QTextList* l = b.textList()) l->remove(b);
                QTextCursor bc(b);
                QTextBlockFormat bf = bc.blockFormat();
                bf.setIndent(0);
                bc.setBlockFormat(bf);
                // Stops after the block holding the selection end. Without a selection, first and
                // last are the same block.
                if (b == last) break;
            }
            c.endEditBlock();
            (void)list;
        } else {
            c.createList(QTextListFormat::ListDisc);
        }
    }, this);
}

void TzeRich::setParagraphAlignment(Qt::Alignment a) {
    if (!formattingAllowed()) return;
    runGuarded([&] {
        beginEdit();
        setAlignment(a);
    }, this);
}

void TzeRich::setTextColor(const QColor& color) {
    if (!formattingAllowed()) return;
    // An invalid colour means the palette's text colour. When the caret already has that explicit
    // foreground, nothing changes and the record is not put into edit mode.
    const QColor want = color.isValid() ? color : palette().color(QPalette::Text);
    if (currentCharFormat().foreground().color() == want && currentCharFormat().hasProperty(QTextFormat::ForegroundBrush))
        return;
    runGuarded([&] {
        beginEdit();
        applyCharFormat([&](QTextCharFormat& f) { f.setForeground(want); });
    }, this);
}

void TzeRich::setFontName(const QString& family) {
    // An empty family is ignored before any edit mode is entered.
    if (!formattingAllowed() || family.isEmpty()) return;
    runGuarded([&] {
        beginEdit();
        applyCharFormat([&](QTextCharFormat& f) { f.setFontFamilies({family}); });
    }, this);
}

void TzeRich::setFontSize(qreal points) {
    // A size of zero or less is ignored before any edit mode is entered.
    if (!formattingAllowed() || points <= 0) return;
    runGuarded([&] {
        beginEdit();
        applyCharFormat([&](QTextCharFormat& f) { f.setFontPointSize(points); });
    }, this);
}

void TzeRich::copyText() {
    // Copying changes nothing, so it needs only a record and a selection, not an editable memo.
    if (!hasRecord() || !textCursor().hasSelection()) return;
    copy();
}

void TzeRich::cutText() {
    if (!formattingAllowed() || !textCursor().hasSelection()) return;
    runGuarded([this] {
        beginEdit();
        cut();
    }, this);
}

void TzeRich::pasteText() {
    if (!formattingAllowed()) return;
    runGuarded([this] {
        beginEdit();
        paste();
    }, this);
}

void TzeRich::undoText() {
    if (!formattingAllowed()) return;
    runGuarded([this] {
        beginEdit();
        undo();
    }, this);
}

void TzeRich::clearFormatting() {
    if (!formattingAllowed()) return;
    runGuarded([this] {
        beginEdit();
        // The plain text goes straight to the field. The reload then shows it without formatting,
        // because the stored value is no longer the memo's HTML. The field keeps the plain text
        // until the next change stores HTML again.
        const std::string plain = toPlainText().toStdString();
        writeValue(plain);
        loadFromField();
    }, this);
}

void TzeRich::clearAllText() {
    if (!formattingAllowed()) return;
    runGuarded([this] {
        beginEdit();
        // Empties the field, then reloads; loading_ keeps the cleared document from being stored
        // again as HTML.
        writeValue(std::string());
        loadFromField();
    }, this);
}

void TzeRich::Save() {
    bool ok = false;
    runGuarded([&] {
        if (ds_ && ds_->editing()) {
            // The post runs under selfWrite_ so the memo does not reload itself from its own post.
            ScopedFlag self(selfWrite_);
            ds_->post();
        }
        ok = true;
    }, this);
    // When the guarded block does not reach ok = true, lastValue_ stays as it was and OnSave is
    // not emitted.
    if (!ok) return;
    // lastValue_ takes the posted value, so a later notice of the same value leaves the text,
    // caret and history alone.
    if (ds_ && fieldPtr() && hasRecord() && ds_->recNo() >= 0) lastValue_ = fieldPtr()->asString();
    emit OnSave();
}

void TzeRich::CancelChanges() {
    bool ok = false;
    runGuarded([&] {
        // Unlike Save, the cancel runs without selfWrite_. The reload below then shows the
        // restored value even when the observer skipped it.
        if (ds_ && ds_->editing()) ds_->cancel();
        ok = true;
    }, this);
    if (!ok) return;
    loadFromField();
    emit OnCancel();
}

void TzeRich::focusInEvent(QFocusEvent* e) {
    QTextEdit::focusInEvent(e);
    // Each focus gain creates the bar when needed and points it at this memo.
    TRichControl::instance()->serve(this);
}

void TzeRich::keyPressEvent(QKeyEvent* e) {
    // Without a record there is nothing to write the note into: the text is not changed.
    if (!isReadOnly() && !hasRecord()) {
        // Swallows typed characters without Ctrl, deletion keys and the clipboard and history
        // shortcuts, while navigation keys still reach QTextEdit.
        const bool changes = (!e->text().isEmpty() && !(e->modifiers() & Qt::ControlModifier)) ||
                             e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                             e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
                             e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo) ||
                             e->matches(QKeySequence::Copy);
        if (changes) return;
    }
    // Paste and undo go through the commands, so the same checks and beginEdit apply as for the
    // bar's buttons.
    if (e->matches(QKeySequence::Paste)) {
        pasteText();
        return;
    }
    if (e->matches(QKeySequence::Undo)) {
        undoText();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void TzeRich::insertFromMimeData(const QMimeData* source) {
    // Covers drops and pastes alike: nothing is inserted when the memo cannot write to the field.
    if (!formattingAllowed()) return;
    QTextEdit::insertFromMimeData(source);
}

// ---------------------------------------------------------------- TRichControl

TRichControl* TRichControl::instance() {
    // Built lazily on first use, with no parent, as its own top-level window.
    if (!g_bar) g_bar = new TRichControl();
    return g_bar;
}

TRichControl* TRichControl::existing() { return g_bar; }

// A frameless tool window shown without activation, so the memo keeps the focus while the bar
// appears.
TRichControl::TRichControl() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TRichControl"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedHeight(BarHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 0, 2, 2);
    outer->setSpacing(2);

    header_ = new QLabel(AppTitle(), this);
    header_->setObjectName(QStringLiteral("Header"));
    header_->setFixedHeight(20);
    header_->setAutoFillBackground(true);
    QPalette hp = header_->palette();
    hp.setColor(QPalette::Window, QColor(0x3a, 0x6e, 0xa5));
    hp.setColor(QPalette::WindowText, Qt::white);
    header_->setPalette(hp);
    outer->addWidget(header_);

    auto* row1 = new QWidget(this);
    auto* l1 = new QHBoxLayout(row1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->setSpacing(1);
    fontName_ = new QFontComboBox(row1);
    fontName_->setObjectName(QStringLiteral("FontName"));
    fontName_->setMinimumWidth(150);
    l1->addWidget(fontName_);
    fontSize_ = new QComboBox(row1);
    fontSize_->setObjectName(QStringLiteral("FontSize"));
    fontSize_->setEditable(true);
    for (int s : QFontDatabase::standardSizes()) fontSize_->addItem(QString::number(s));
    fontSize_->setMinimumWidth(50);
    l1->addWidget(fontSize_);
    // The hint given to addButton is also its key in buttons_. The lookups in button(),
    // setColorIcon and the click wiring use the same text, so renaming a hint means changing every
    // lookup.
    addButton(row1, QStringLiteral("Gras"), QStringLiteral("G"), true);
    addButton(row1, QStringLiteral("Italique"), QStringLiteral("I"), true);
    addButton(row1, QStringLiteral("Souligné"), QStringLiteral("S"), true);
    QToolButton* color = addButton(row1, QStringLiteral("Couleur de la police"), QStringLiteral("A"), false);
    color->setPopupMode(QToolButton::InstantPopup);
    colorMenu_ = new QMenu(color);
    // Automatic passes an invalid colour, which the memo turns into the palette's text colour.
    colorMenu_->addAction(QStringLiteral("Automatique"), this, [this] {
        if (editor_) editor_->setTextColor(QColor());
        updateFromEditor();
    });
    colorMenu_->addSeparator();
    const std::pair<const char*, QColor> colors[] = {
        {"Noir", Qt::black},        {"Marron", QColor(128, 0, 0)},   {"Vert", QColor(0, 128, 0)},
        {"Olive", QColor(128, 128, 0)}, {"Bleu marine", QColor(0, 0, 128)}, {"Violet", QColor(128, 0, 128)},
        {"Sarcelle", QColor(0, 128, 128)}, {"Gris", Qt::gray},        {"Rouge", Qt::red},
        {"Citron vert", Qt::green}, {"Jaune", Qt::yellow},           {"Bleu", Qt::blue},
        {"Fuchsia", Qt::magenta},   {"Bleu clair", Qt::cyan},        {"Blanc", Qt::white}};
    for (const auto& [name, c] : colors) {
        QPixmap px(12, 12);
        px.fill(c);
        const QColor col = c;
        colorMenu_->addAction(QIcon(px), QString::fromUtf8(name), this, [this, col] {
            if (editor_) editor_->setTextColor(col);
            updateFromEditor();
        });
    }
    colorMenu_->addSeparator();
    colorMenu_->addAction(QStringLiteral("&Autres couleurs ..."), this, [this] {
        if (!editor_) return;
        // The dialog starts on the caret's colour. Cancelling it returns an invalid colour and
        // nothing changes.
        const QColor c = QColorDialog::getColor(editor_->currentCharFormat().foreground().color(), this);
        if (c.isValid()) editor_->setTextColor(c);
        updateFromEditor();
    });
    color->setMenu(colorMenu_);
    setColorIcon(Qt::black);
    l1->addStretch(1);
    outer->addWidget(row1);

    auto* row2 = new QWidget(this);
    auto* l2 = new QHBoxLayout(row2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->setSpacing(1);
    addButton(row2, QStringLiteral("Puces"), QStringLiteral("•"), true);
    addButton(row2, QStringLiteral("Aligner le texte à gauche"), QStringLiteral("⇤"), true);
    addButton(row2, QStringLiteral("Centrer"), QStringLiteral("↔"), true);
    addButton(row2, QStringLiteral("Aligner le texte à droite"), QStringLiteral("⇥"), true);
    addButton(row2, QStringLiteral("Couper"), QStringLiteral("✂"), false);
    addButton(row2, QStringLiteral("Copier"), QStringLiteral("⎘"), false);
    addButton(row2, QStringLiteral("Coller"), QStringLiteral("📋"), false);
    addButton(row2, QStringLiteral("Annuler les modifications récentes"), QStringLiteral("↶"), false);
    addButton(row2, QStringLiteral("Effacer toute mise en forme"), QStringLiteral("Aa"), false);
    addButton(row2, QStringLiteral("Effacer tout le texte"), QStringLiteral("⌫"), false);
    l2->addStretch(1);
    save_ = addButton(row2, QStringLiteral("Enregistrer"), QStringLiteral("Enregistrer"), false);
    save_->setObjectName(QStringLiteral("Enregistrer"));
    cancel_ = addButton(row2, QStringLiteral("Annuler toutes les modifications"), QStringLiteral("Annuler"), false);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    outer->addWidget(row2);

    // Each listed button calls its command on the served memo, then refreshes the bar so the
    // checked states match the result. at() throws for a hint that was never added.
    auto on = [this](const QString& hint, auto f) {
        connect(buttons_.at(hint), &QToolButton::clicked, this, [this, f] {
            if (editor_) f(editor_.data());
            updateFromEditor();
        });
    };
    on(QStringLiteral("Gras"), [](TzeRich* m) { m->toggleBold(); });
    on(QStringLiteral("Italique"), [](TzeRich* m) { m->toggleItalic(); });
    on(QStringLiteral("Souligné"), [](TzeRich* m) { m->toggleUnderline(); });
    on(QStringLiteral("Puces"), [](TzeRich* m) { m->toggleBullets(); });
    on(QStringLiteral("Aligner le texte à gauche"), [](TzeRich* m) { m->setParagraphAlignment(Qt::AlignLeft); });
    on(QStringLiteral("Centrer"), [](TzeRich* m) { m->setParagraphAlignment(Qt::AlignHCenter); });
    on(QStringLiteral("Aligner le texte à droite"), [](TzeRich* m) { m->setParagraphAlignment(Qt::AlignRight); });
    on(QStringLiteral("Couper"), [](TzeRich* m) { m->cutText(); });
    on(QStringLiteral("Copier"), [](TzeRich* m) { m->copyText(); });
    on(QStringLiteral("Coller"), [](TzeRich* m) { m->pasteText(); });
    on(QStringLiteral("Annuler les modifications récentes"), [](TzeRich* m) { m->undoText(); });
    on(QStringLiteral("Effacer toute mise en forme"), [](TzeRich* m) { m->clearFormatting(); });
    on(QStringLiteral("Effacer tout le texte"), [](TzeRich* m) { m->clearAllText(); });
    connect(save_, &QToolButton::clicked, this, [this] {
        if (!editor_) return;
        // The QPointer copy lets the check below see a memo deleted during Save or its OnSave
        // handlers. The bar closes when the memo is gone or read-only.
        QPointer<TzeRich> m = editor_;
        m->Save();
        if (!m || m->isReadOnly()) closeBar();
    });
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (!editor_) return;
        QPointer<TzeRich> m = editor_;
        m->CancelChanges();
        if (!m || m->isReadOnly()) closeBar();
    });
    connect(fontName_, &QComboBox::activated, this, [this](int) {
        // updating_ is set while updateFromEditor fills the boxes, and a choice seen then is not
        // sent to the memo.
        if (editor_ && !updating_) editor_->setFontName(fontName_->currentFont().family());
        updateFromEditor();
    });
    connect(fontSize_, &QComboBox::activated, this, [this](int) {
        bool ok = false;
        // Accepts a comma as decimal separator, so "10,5" becomes 10.5. Text that does not parse
        // changes nothing.
        const double s = fontSize_->currentText().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (editor_ && !updating_ && ok) editor_->setFontSize(s);
        updateFromEditor();
    });

    // The fade timer runs only while the opacity moves toward its target; tick stops it there.
    timer_ = new QTimer(this);
    timer_->setInterval(1);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // Watches every focus change in the application, so the bar can close when the focus goes
    // elsewhere.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { focusChanged(o, n); });
    adjustSize();
    // At least 480 wide after the layout's own size, and always BarHeight high.
    resize(std::max(width(), 480), BarHeight);
}

QToolButton* TRichControl::addButton(QWidget* row, const QString& hint, const QString& text, bool checkable) {
    auto* b = new QToolButton(row);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    // NoFocus keeps the focus and its selection in the memo while a button is clicked.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    row->layout()->addWidget(b);
    // A second button with the same hint would replace the first in the map.
    buttons_[hint] = b;
    return b;
}

QToolButton* TRichControl::button(const QString& hint) const {
    // Null for an unknown hint. updateFromEditor uses the result without a check, so the hints it
    // names must have been added.
    auto it = buttons_.find(hint);
    return it == buttons_.end() ? nullptr : it->second;
}

// Draws an "A" over a strip of the given colour, as the colour button's icon.
void TRichControl::setColorIcon(const QColor& c) {
    QPixmap px(16, 16);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRect(1, 12, 14, 4), c);
    p.end();
    buttons_.at(QStringLiteral("Couleur de la police"))->setIcon(QIcon(px));
}

void TRichControl::serve(TzeRich* memo) {
    // The header and the save and cancel buttons follow each served memo. Placement and fade reset
    // only while the bar is hidden, so switching memos with the bar open leaves it where it is.
    editor_ = memo;
    header_->setText(memo->Title().isEmpty() ? AppTitle() : memo->Title());
    save_->setVisible(memo->ShowSave());
    cancel_->setVisible(memo->ShowCancel());
    if (!isVisible()) {
        // Placed 25 pixels below the memo's top-left corner, and moved left when it would pass the
        // desktop's right edge. For example, with a right edge of 1919, a width of 480 and x 1700,
        // x becomes 1440, but never less than the left edge.
        QPoint p = memo->mapToGlobal(QPoint(0, 25));
        QScreen* screen = memo->screen();
        if (screen) {
            const QRect desk = screen->virtualGeometry();
            if (p.x() + width() > desk.right() + 1) p.setX(std::max(desk.left(), desk.right() + 1 - width()));
        }
        move(p);
        // Opens faded; hovering raises it to full opacity.
        opacity_ = MinOpacity;
        hovered_ = false;
        setWindowOpacity(opacity_ / 255.0);
        show();
        raise();
    }
    updateFromEditor();
}

void TRichControl::closeBar() {
    timer_->stop();
    hide();
}

bool TRichControl::holds(QWidget* w) const {
    // The bar and whatever it opens (the font list, the colour menu and dialog).
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p == this) return true;
    return false;
}

void TRichControl::focusChanged(QWidget* old, QWidget* now) {
    (void)old;
    // A change with no new focus widget leaves the bar as it is.
    if (!isVisible() || !now) return;
    if (now == editor_.data() || holds(now)) return;
    // Leaving the memo for anything but the bar closes the bar.
    closeBar();
}

void TRichControl::updateFromEditor() {
    if (!editor_) return;
    ScopedFlag u(updating_);
    // The format at the caret decides every state. Unset properties fall back to the memo's font
    // and palette: with no point size, the widget's font size is shown.
    const QTextCharFormat f = editor_->currentCharFormat();
    button(QStringLiteral("Gras"))->setChecked(f.fontWeight() > QFont::Normal);
    button(QStringLiteral("Italique"))->setChecked(f.fontItalic());
    button(QStringLiteral("Souligné"))->setChecked(f.fontUnderline());
    button(QStringLiteral("Puces"))->setChecked(editor_->textCursor().currentList() != nullptr);
    setColorIcon(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                             : editor_->palette().color(QPalette::Text));
    const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : editor_->font().pointSizeF();
    fontSize_->setEditText(QString::number(size));
    const QStringList fam = f.fontFamilies().toStringList();
    fontName_->setCurrentFont(QFont(fam.isEmpty() ? editor_->font().family() : fam.first()));
    const Qt::Alignment a = editor_->alignment() & Qt::AlignHorizontal_Mask;
    // Left is checked for any alignment that is neither centre nor right, including justify.
    button(QStringLiteral("Aligner le texte à gauche"))->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    button(QStringLiteral("Centrer"))->setChecked(bool(a & Qt::AlignHCenter));
    button(QStringLiteral("Aligner le texte à droite"))->setChecked(bool(a & Qt::AlignRight));
}

void TRichControl::enterEvent(QEnterEvent* e) {
    // Entering or leaving restarts the fade toward the matching end.
    hovered_ = true;
    timer_->start();
    QWidget::enterEvent(e);
}

void TRichControl::leaveEvent(QEvent* e) {
    hovered_ = false;
    timer_->start();
    QWidget::leaveEvent(e);
}

void TRichControl::tick() {
    // Steps of 3 between 80 and 255 take 59 ticks: after 58 steps the value is 254, and the 59th
    // is clamped to 255.
    if (hovered_) opacity_ = std::min(MaxOpacity, opacity_ + OpacityStep);
    else opacity_ = std::max(MinOpacity, opacity_ - OpacityStep);
    setWindowOpacity(opacity_ / 255.0);
    // The timer stops once the target for the current hover state is reached.
    if (opacity_ == (hovered_ ? MaxOpacity : MinOpacity)) timer_->stop();
}

}  // namespace nav
