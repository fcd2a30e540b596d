/*
 * Builds the application's dialogs on Qt. The message form has a gradient header strip, a message
 * that scrolls past the screen and copies itself on click, an optional check box that must be
 * ticked to enable the default button, and a result code per button. There is also an input box, a
 * fixed three-choice dialog for a product already in the document, and a progress window. Every
 * dialog goes through setUpDialog for its title, font, modality and outer layout. DialogUiCore
 * turns std::string requests into these dialogs, creating one TOperations on first use and reusing
 * it across showProgress, progressText and closeProgress.
 */
#include "shell/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "core/dataset.h"

namespace nav {

namespace {

// Sizes in pixels: 50 for message and progress headers, 40 for the input header, buttons 40 high
// and at least 50 wide.
constexpr int HeaderHeight = 50;
constexpr int InputHeaderHeight = 40;
constexpr int ButtonHeight = 40;
constexpr int MinButtonWidth = 50;

// Removes the mnemonic marks Qt draws as underlines: a single & is dropped and && becomes one
// literal &, so "A&bandonner" gives "Abandonner" and "R&&D" gives "R&D".
QString stripAmpersand(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

// Custom messages, and any value outside the listed types, show the application's window icon, or
// the style's desktop icon when the application has none.
QIcon typeIcon(MsgType type, const QStyle* style) {
    switch (type) {
        case MsgType::Warning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case MsgType::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case MsgType::Information: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case MsgType::Confirmation: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
        case MsgType::Custom: break;
    }
    QIcon own = QApplication::windowIcon();
    return own.isNull() ? style->standardIcon(QStyle::SP_DesktopIcon) : own;
}

// Falls back to the primary screen when there is no widget or it has no screen yet.
QScreen* screenOf(const QWidget* w) {
    if (w && w->screen()) return w->screen();
    return QGuiApplication::primaryScreen();
}

QPushButton* makeButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setFixedHeight(ButtonHeight);
    // The width is at least 50 pixels, and wider when the caption needs it.
    b->setMinimumWidth(qMax(MinButtonWidth, b->sizeHint().width()));
    b->setAutoDefault(true);  // Enter presses the focused button, else the default one
    return b;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The buttons of a message dialog in their display order.
const MsgButton kButtonOrder[] = {mbYes,   mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                  mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};

}  // namespace

// \r\n is replaced first; replacing \r first would turn each \r\n into two line breaks. For
// example, "a\r\nb\rc" becomes "a\nb\nc".
QString DisplayText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString DisplayText(const std::string& message) { return DisplayText(QString::fromStdString(message)); }

QString AppTitle() { return QStringLiteral("zelva, Navette"); }

QFont DialogFont() {
    QFont f = QApplication::font();
    f.setPointSize(8);
    return f;
}

// The & marks the mnemonic letter; the last four captions have none.
QString ButtonCaption(MsgButton button) {
    switch (button) {
        case mbYes: return QStringLiteral("&Oui");
        case mbNo: return QStringLiteral("&Non");
        case mbOK: return QStringLiteral("&OK");
        case mbCancel: return QStringLiteral("&Annuler");
        case mbAbort: return QStringLiteral("A&bandonner");
        case mbRetry: return QStringLiteral("&Réessayer");
        case mbIgnore: return QStringLiteral("I&gnorer");
        case mbAll: return QStringLiteral("&Tous");
        case mbNoToAll: return QStringLiteral("Non pour tous");
        case mbYesToAll: return QStringLiteral("Oui pour tous");
        case mbHelp: return QStringLiteral("Aide");
        case mbClose: return QStringLiteral("Fermer");
    }
    // Any other value gives an empty caption.
    return {};
}

int ButtonResult(MsgButton button) {
    switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbNoToAll: return mrNoToAll;
        case mbYesToAll: return mrYesToAll;
        case mbHelp: return mrHelp;
        case mbClose: return mrClose;
    }
    // Any other value maps to the cancel result.
    return mrCancel;
}

// Looks first for the exact caption, mnemonic included, then compares both sides with mnemonics
// stripped, so "OK", "&OK" and "O&K" all find a button "&OK". A null dialog or no match gives
// null.
QPushButton* FindButton(const QWidget* dialog, const QString& caption) {
    if (!dialog) return nullptr;
    const QString bare = stripAmpersand(caption);
    const auto all = dialog->findChildren<QPushButton*>();
    for (QPushButton* b : all)
        if (b->text() == caption) return b;
    for (QPushButton* b : all)
        if (stripAmpersand(b->text()) == bare) return b;
    return nullptr;
}

// ---- THeaderStrip

THeaderStrip::THeaderStrip(const QString& title, const QIcon& icon, int height, bool bold, QWidget* parent)
    : QWidget(parent), title_(title), icon_(icon), bold_(bold) {
    setObjectName(QStringLiteral("Header"));
    setFixedHeight(height);
    // Wide enough for the window manager to show the whole title "zelva, Navette" beside its
    // buttons, however short the message.
    setMinimumWidth(MinimumDialogWidth);
}

void THeaderStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A horizontal gradient across the full width, from white at the left edge.
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(1.0, QColor(0x4c, 0xa6, 0x4c));
    p.fillRect(rect(), g);
    int x = 10;
    if (!icon_.isNull()) {
        // The icon is at most 32 pixels with 4 spare above and below: at height 50 it is 32, and
        // at height 30 it would be 22.
        const int side = qMin(32, height() - 8);
        icon_.paint(&p, QRect(x, (height() - side) / 2, side, side));
        x += side + 10;
    }
    QFont f = font();
    f.setBold(bold_);
    p.setFont(f);
    p.setPen(Qt::black);
    // The title starts after the icon, or at 10 without one, and is clipped 6 pixels short of the
    // right edge.
    p.drawText(QRect(x, 0, width() - x - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

// ---- TMessageLabel

TMessageLabel::TMessageLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("Message"));
    // Plain text, so any markup characters in a message appear as typed.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Cliquez pour copier le message"));
}

void TMessageLabel::ClickNow() {
    // Copies the label's whole text, not a selection; nothing happens when there is no clipboard.
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text());
}

void TMessageLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // Copies only when the left button is released inside the label, so a press dragged off the
    // label does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) ClickNow();
}

// ---- TMessageCheck

TMessageCheck::TMessageCheck(const QString& caption, QPushButton* okButton, QWidget* parent)
    : QCheckBox(caption, parent), ok_(okButton) {
    setObjectName(QStringLiteral("Check"));
    connect(this, &QCheckBox::toggled, this, [this] { ClickNow(); });
    // Runs once now so an unticked box disables okButton from the start, then again on every
    // toggle.
    ClickNow();
}

void TMessageCheck::ClickNow() {
    // okButton may be null when the form has no default button; the check then only records the
    // choice.
    if (ok_) ok_->setEnabled(isChecked());
}

// ---- TMessageForm

TMessageForm::TMessageForm(const QString& message, MsgType type, const QList<ButtonSpec>& buttons,
                           int defaultResult, int cancelResult, QWidget* parent)
    : QDialog(parent), type_(type), defaultResult_(defaultResult), cancelResult_(cancelResult) {
    build(message, buttons);
}

TMessageForm::TMessageForm(const QString& message, MsgType type, unsigned buttons, QWidget* parent)
    : QDialog(parent), type_(type), defaultResult_(-1), cancelResult_(-1) {
    // A dialog without buttons could not be closed: it gets "&OK".
    if ((buttons & 0xFFFu) == 0) buttons = mbOK;
    // Buttons follow kButtonOrder, not the order of the flags, so mbCancel|mbYes shows Oui before
    // Annuler.
    QList<ButtonSpec> specs;
    for (MsgButton b : kButtonOrder)
        if (buttons & b) specs.append({ButtonCaption(b), ButtonResult(b)});
    // The default result is OK, else Yes, else Retry, else -1 for none.
    defaultResult_ = buttons & mbOK ? mrOk : buttons & mbYes ? mrYes : buttons & mbRetry ? mrRetry : -1;
    // Escape's result is Cancel, else No, else OK, so with Yes|No Escape answers No, and with OK
    // alone it answers OK.
    cancelResult_ = buttons & mbCancel ? mrCancel : buttons & mbNo ? mrNo : buttons & mbOK ? mrOk : -1;
    build(message, specs);
}

namespace {
// The frame every dialog of the application shares: its name, the application title and font,
// modality, and the vertical layout its header strip and body go into.
QVBoxLayout* setUpDialog(QDialog* d, const char* name, bool modal, int bottomMargin = 8) {
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(AppTitle());
    d->setFont(DialogFont());
    d->setModal(modal);
    auto* outer = new QVBoxLayout(d);
    // No margin at the top and sides, so the header strip spans the whole width; only the bottom
    // keeps bottomMargin.
    outer->setContentsMargins(0, 0, 0, bottomMargin);
    outer->setSpacing(8);
    return outer;
}
}  // namespace

void TMessageForm::build(const QString& message, const QList<ButtonSpec>& specs) {
    auto* outer = setUpDialog(this, "TMessageForm", true);


    header_ = new THeaderStrip(AppTitle(), typeIcon(type_, style()), HeaderHeight, false, this);
    outer->addWidget(header_);

    // The message: word-wrapped and centred, in an area that scrolls beyond the screen.
    const QString text = DisplayText(message);
    // Created without a parent; the scroll area takes it over in setWidget.
    label_ = new TMessageLabel(text);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(font());

    const QRect screen = screenOf(parentWidget())->geometry();
    // The area may grow to half the screen width and to the screen height less ScreenMargin, never
    // below the minimum sizes.
    const int maxWidth = qMax(MinAreaWidth, screen.width() / 2);
    const int maxHeight = qMax(MinAreaHeight, screen.height() - ScreenMargin);
    const QFontMetrics fm(label_->font());
    int natural = 0;
    // The natural width is that of the longest line. With lines of 120 and 300 pixels and a label
    // margin of 0, the area asks for 308, which is then bounded between MinAreaWidth and maxWidth.
    for (const QString& line : text.split(QLatin1Char('\n'))) natural = qMax(natural, fm.horizontalAdvance(line));
    const int margins = 2 * label_->margin() + 8;
    int w = qBound(MinAreaWidth, natural + margins, maxWidth);
    // The height comes from wrapping the text at the chosen width.
    const int textHeight = label_->heightForWidth(w) + 2 * label_->margin();
    int h = qMax(MinAreaHeight, textHeight);
    bool scrolls = false;
    // Text taller than allowed is cut to maxHeight and scrolls; the area widens by ScrollWidening
    // to make room for the vertical bar, which is then always shown.
    if (h > maxHeight) {
        h = maxHeight;
        w += ScrollWidening;
        scrolls = true;
    }

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("MessageArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // a word longer than the area
    area_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    area_->setWidget(label_);
    area_->setFixedSize(w, h);
    // Transparent so the dialog's background shows behind the message.
    area_->viewport()->setAutoFillBackground(false);
    label_->setAutoFillBackground(false);

    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(12, 0, 12, 0);
    middle->addWidget(area_, 0, Qt::AlignHCenter);
    checkHolder_ = new QWidget(this);
    auto* checkLayout = new QHBoxLayout(checkHolder_);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    // The holder stays hidden and takes no space until addCheck puts a check box into it.
    checkHolder_->hide();
    middle->addWidget(checkHolder_);
    outer->addLayout(middle, 1);

    outer->addWidget(separator(this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    for (const ButtonSpec& spec : specs) {
        QPushButton* b = makeButton(spec.caption, this);
        // The result is stored on the button so buttonFor and reject can find the button from a
        // result.
        b->setProperty("result", spec.result);
        const int result = spec.result;
        // Each button ends the dialog with its own result, which exec() returns.
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
        buttons_.append(b);
    }
    outer->addLayout(row);
    // SetFixedSize holds the dialog at its layout's size, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // When defaultButton() finds a button, that button becomes the default and takes focus;
    // otherwise the first button takes focus.
    if (QPushButton* d = defaultButton()) {
        d->setDefault(true);
        d->setFocus();
    } else if (!buttons_.isEmpty()) {
        buttons_.first()->setFocus();
    }
}

QPushButton* TMessageForm::buttonFor(int result) const {
    // Negative results, such as the -1 for no default or cancel, match no button.
    if (result < 0) return nullptr;
    for (QPushButton* b : buttons_)
        if (b->property("result").toInt() == result) return b;
    return nullptr;
}

TMessageCheck* TMessageForm::addCheck(const QString& caption) {
    // A second call returns the existing check box and ignores the new caption.
    if (check_) return check_;
    // The check box controls defaultButton(), which stays disabled until the box is ticked.
    check_ = new TMessageCheck(caption, defaultButton(), checkHolder_);
    // As wide as its caption, under the message: a click beside it does not tick it.
    static_cast<QHBoxLayout*>(checkHolder_->layout())->addWidget(check_, 0, Qt::AlignHCenter);
    checkHolder_->show();
    // Focus moves to the check box, away from the now disabled default button.
    check_->setFocus();
    return check_;
}

void TMessageForm::reject() {
    QPushButton* c = cancelButton();
    // Escape and the close box end the dialog only through an enabled cancel button; with none, or
    // with it disabled, they do nothing.
    if (c && c->isEnabled()) done(c->property("result").toInt());
}

int MessageBox(const QString& message, MsgType type, unsigned buttons, QWidget* parent) {
    TMessageForm form(message, type, buttons, parent);
    return form.exec();
}

void InfoBox(const QString& message, QWidget* parent) { MessageBox(message, MsgType::Custom, mbOK, parent); }

bool ConfirmWithCheck(const QString& message, MsgType type, const QString& okCaption, const QString& checkCaption,
                      QWidget* parent) {
    // OK, with the caller's caption, is the default and Annuler is the cancel. Because the check
    // disables OK, the user must tick it before confirming.
    TMessageForm form(message, type, {{okCaption, mrOk}, {QStringLiteral("Annuler"), mrCancel}}, mrOk, mrCancel,
                      parent);
    form.addCheck(checkCaption);
    return form.exec() == mrOk;
}

// ---- TInputForm

TInputForm::TInputForm(const QString& prompt, const QString& text, QWidget* parent) : QDialog(parent) {
    auto* outer = setUpDialog(this, "TInputForm", true);
    // Bold header without an icon; the question icon sits beside the prompt instead.
    header_ = new THeaderStrip(AppTitle(), QIcon(), InputHeaderHeight, true, this);
    outer->addWidget(header_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    body->addWidget(icon);
    auto* column = new QVBoxLayout;
    prompt_ = new TMessageLabel(DisplayText(prompt), this);
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    prompt_->setMinimumWidth(TMessageForm::MinAreaWidth);
    column->addWidget(prompt_);
    edit_ = new QLineEdit(text, this);
    edit_->setObjectName(QStringLiteral("Edit"));
    edit_->setMinimumWidth(260);
    column->addWidget(edit_);
    body->addLayout(column, 1);
    outer->addLayout(body);

    outer->addWidget(separator(this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    QPushButton* ok = makeButton(QStringLiteral("&OK"), this);
    QPushButton* cancel = makeButton(QStringLiteral("&Annuler"), this);
    // OK is the default, so Enter in the line edit accepts the text.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    row->addWidget(ok);
    row->addWidget(cancel);
    outer->addLayout(row);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The initial text is selected, so typing replaces it.
    edit_->selectAll();
    edit_->setFocus();
}

bool InputBox(const QString& prompt, QString& text, QWidget* parent) {
    TInputForm form(prompt, text, parent);
    // Escape and the close box end with the cancel result through reject().
    if (form.exec() != mrOk) return false;
    // text changes only when the dialog ends with OK.
    text = form.edit()->text();
    return true;
}

// ---- TDlgF

TDlgF::TDlgF(QWidget* parent) : QDialog(parent) {
    auto* outer = setUpDialog(this, "TDlgF", true);
    outer->addWidget(new THeaderStrip(AppTitle(), QIcon(), HeaderHeight, false, this));

    // Each fixed sentence is HTML-escaped before it goes into the markup, so any markup characters
    // in it show literally.
    auto esc = [](const char* s) { return QString::fromUtf8(s).toHtmlEscaped(); };
    const QString html =
        QStringLiteral("<div style=\"font-family:'Tahoma'; font-size:8pt; color:#000000\">") +
        QStringLiteral("<b>") + esc("Important") + QStringLiteral("</b><br><br>") +
        esc("Vous avez choisi dans les options de n'introduire le") + QStringLiteral("<br>") +
        esc("même produit / prestation qu'une seule fois.") + QStringLiteral("<br>") + QString(40, QLatin1Char('_')) +
        QStringLiteral("<br><span style=\"color:#00008b\">") +
        esc("Le produit sélectionné figure déjà dans le présent document.") + QStringLiteral("</span><br>") +
        esc("Que voulez-vous faire ?") + QStringLiteral("</div>");
    body_ = new QLabel(this);
    body_->setObjectName(QStringLiteral("Body"));
    body_->setTextFormat(Qt::RichText);
    body_->setText(html);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(16, 0, 16, 0);
    middle->addWidget(body_);
    outer->addLayout(middle);

    outer->addWidget(separator(this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    add_ = makeButton(QStringLiteral("Ajouter aux quantités"), this);
    modify_ = makeButton(QStringLiteral("Modifier"), this);
    cancel_ = makeButton(QStringLiteral("Annuler"), this);
    for (QPushButton* b : {add_, modify_, cancel_}) row->addWidget(b);
    // exec() returns 1 for adding to the quantities, 4 for modifying and 2 for cancelling.
    connect(add_, &QPushButton::clicked, this, [this] { done(1); });
    connect(modify_, &QPushButton::clicked, this, [this] { done(4); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
    outer->addLayout(row);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    add_->setFocus();
}

// Escape and the close box count as Annuler.
void TDlgF::reject() { done(2); }

void TDlgF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Focus is set again on each showing, so Enter presses Ajouter aux quantités.
    add_->setFocus();
}

// ---- TOperations

TOperations::TOperations(QWidget* parent) : QDialog(parent) {
    // Not modal at first; offerGivingUp makes it application-modal while the abort button is
    // shown.
    auto* outer = setUpDialog(this, "TOperations", false, 10);
    header_ = new THeaderStrip(QStringLiteral("Traitement en cours, veuillez patienter"), QIcon(), HeaderHeight, true,
                               this);
    outer->addWidget(header_);
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(16, 0, 16, 0);
    texte_ = new QLabel(this);
    texte_->setObjectName(QStringLiteral("Texte"));
    texte_->setTextFormat(Qt::RichText);
    texte_->setWordWrap(true);
    texte_->setMinimumSize(320, 40);
    middle->addWidget(texte_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    // The bar appears on the first setProgress and is hidden again each time the window is hidden.
    progress_->hide();
    middle->addWidget(progress_);
    outer->addLayout(middle);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->addStretch(1);
    giveUp_ = new QPushButton(ButtonCaption(mbAbort), this);
    giveUp_->setObjectName(QStringLiteral("GiveUp"));
    giveUp_->hide();
    // Clicking only sets gaveUp_; the window stays open.
    connect(giveUp_, &QPushButton::clicked, this, [this] { gaveUp_ = true; });
    row->addWidget(giveUp_);
    outer->addLayout(row);
}

void TOperations::offerGivingUp(bool on) {
    // Each call clears any earlier request to give up, even when nothing else changes.
    gaveUp_ = false;
    // Nothing more to do when the button's visibility and the modality already match on.
    if (giveUp_->isVisible() == on && isModal() == on) return;
    const bool wasVisible = isVisible();
    // The modality of a window changes while it is hidden.
    if (wasVisible) QDialog::hide();
    setWindowModality(on ? Qt::ApplicationModal : Qt::NonModal);
    giveUp_->setVisible(on);
    if (on) giveUp_->setFocus();
    if (wasVisible) QDialog::show();
}

void TOperations::Ecrire(const QString& Gras, const QString& Simple) {
    // Each part is normalised, escaped and has its line breaks turned into <br>, so text with "<"
    // or several lines shows as typed.
    auto html = [](const QString& s) { return DisplayText(s).toHtmlEscaped().replace(QLatin1Char('\n'), "<br>"); };
    texte_->setText(QStringLiteral("<span style=\"font-family:'Tahoma'; font-size:8pt; font-weight:bold; "
                                   "color:#000080\">") +
                    html(Gras) + QStringLiteral("</span><br><span style=\"color:#000000\">") + html(Simple) +
                    QStringLiteral("</span>"));
}

void TOperations::setProgress(int percent) {
    // Clamped to 0–100: 150 shows 100 and -5 shows 0.
    progress_->setValue(qBound(0, percent, 100));
    progress_->show();
}

// Escape does nothing, so the user cannot dismiss the window from the keyboard.
void TOperations::reject() {}

void TOperations::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The hook gets false when the application shows the window and true when it hides it;
    // spontaneous show and hide events from the window system, such as minimising, are skipped.
    if (!e->spontaneous() && hook_) hook_(false);
}

void TOperations::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (e->spontaneous()) return;
    // The bar is hidden so the next operation starts without it.
    progress_->hide();
    if (hook_) hook_(true);
}

void TOperations::closeEvent(QCloseEvent* e) {
    // Only the application closes it (closeProgress).
    if (e->spontaneous()) e->ignore();
    else e->accept();
}

// ---- exceptions

void ShowException(const std::exception& e, QWidget* parent) {
    // Abort exceptions end silently; any other exception shows its what() as an error with OK.
    if (dynamic_cast<const Abort*>(&e)) return;
    MessageBox(QString::fromUtf8(e.what()), MsgType::Error, mbOK, parent);
}

// ---- DialogUi

DialogUiCore::~DialogUiCore() {
    // Only a window created without a parent is deleted here; one with a parent is left to Qt's
    // parent–child ownership.
    if (ownsOperations_) delete operations_.data();
}

TOperations* DialogUiCore::operations() {
    if (!operations_) {
        operations_ = new TOperations(parent_);
        // Ownership is decided once, when the window is first created.
        ownsOperations_ = parent_ == nullptr;
    }
    return operations_;
}

int DialogUiCore::messageBox(const std::string& message, MsgType type, unsigned buttons) {
    return MessageBox(QString::fromStdString(message), type, buttons, parent_);
}

bool DialogUiCore::inputBox(const std::string& prompt, std::string& text) {
    QString t = QString::fromStdString(text);
    if (!InputBox(QString::fromStdString(prompt), t, parent_)) return false;
    // text is left unchanged when the user cancels.
    text = t.toStdString();
    return true;
}

void DialogUiCore::processEvents() { QCoreApplication::processEvents(); }

void DialogUiCore::showProgress() {
    TOperations* w = operations();
    w->show();
    w->raise();
    // Events are processed at once so the window can paint, even if the caller then runs without
    // returning to the event loop.
    QCoreApplication::processEvents();
}

void DialogUiCore::progressText(const std::string& bold, const std::string& plain) {
    operations()->Ecrire(QString::fromStdString(bold), QString::fromStdString(plain));
    QCoreApplication::processEvents();
}

// Does nothing when no progress window was ever created.
void DialogUiCore::closeProgress() {
    if (operations_) operations_->close();  // hides it: closeEvent accepts the application's close
}

}  // namespace nav
