/*
 * Builds a modal input dialog for one number, one line of text or several lines. AskNumber and
 * AskText create it on the stack, fill it, run it with exec and copy the result back only when it
 * was accepted. The constructor creates just one edit, a line edit or a plain-text memo depending
 * on the form, and text, setText and setNumber use whichever exists. In the number form, accept
 * parses and checks the typed text, stores it in number_, and keeps the dialog open with a message
 * when the text is invalid.
 */
#include "sqltools/queriesxi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ui.h"

namespace nav {

namespace {

// "1 234,50" as the edit shows a number (no trailing zeros beyond the value's own).
QString numberText(const Decimal& v) {
    // After normalizing, only the decimal point is changed, to a comma.
    QString s = QString::fromStdString(v.normalized().toShortString());
    s.replace('.', ',');
    return s;
}

}  // namespace

TxiQuery::TxiQuery(Ui& ui, Form form, QWidget* parent) : QDialog(parent), ui_(ui), form_(form) {
    setObjectName("xiQuery");
    header_ = new QLabel(this);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    prompt_ = new QLabel(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    connect(ok_, &QPushButton::clicked, this, &TxiQuery::accept);
    connect(cancel_, &QPushButton::clicked, this, &TxiQuery::reject);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(header_);
    lay->addWidget(prompt_);
    // In the Lines form neither button is auto-default, so no button turns into the default and
    // Enter stays a line break in the memo. The other forms make OK the default, so Enter accepts.
    if (form == Form::Lines) {
        memo_ = new QPlainTextEdit(this);
        lay->addWidget(memo_, 1);
        ok_->setAutoDefault(false);
        cancel_->setAutoDefault(false);
    } else {
        line_ = new QLineEdit(this);
        if (form == Form::Number) line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lay->addWidget(line_);
        ok_->setDefault(true);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    lay->addLayout(buttons);

    // Number dialogs are narrower. The height follows the layout, except in the memo form, which
    // starts 210 high; only the width is then fixed.
    const int width = form == Form::Number ? 230 : 415;
    if (form == Form::Lines) resize(width, 210);
    else resize(width, sizeHint().height());
    setFixedWidth(width);
    if (line_) line_->setFocus();
    else memo_->setFocus();
}

void TxiQuery::setHeader(const QString& h) {
    header_->setText(h);
    setWindowTitle(h);
}

void TxiQuery::setPrompt(const QString& p) { prompt_->setText(p); }

void TxiQuery::setNumber(const Decimal& v) {
    // Without decimals the value is rescaled to scale 0 before it is shown, which is why AskNumber
    // calls setDecimals before setNumber.
    number_ = decimals_ ? v : v.rescaled(0);
    if (line_) {
        line_->setText(numberText(number_));
        line_->selectAll();
    }
}

void TxiQuery::setText(const QString& t) {
    if (memo_) memo_->setPlainText(t);
    else {
        line_->setText(t);
        line_->selectAll();
    }
}

QString TxiQuery::text() const { return memo_ ? memo_->toPlainText() : line_->text(); }

void TxiQuery::accept() {
    // Only the number form can refuse to close; the text forms always accept.
    if (form_ == Form::Number) {
        QString t = line_->text();
        // Blanks, no-break spaces and narrow no-break spaces are removed so that grouped digits
        // parse. An empty field is taken as a default-constructed Decimal rather than refused.
        t.remove(' ').remove(QChar(0x00A0)).remove(QChar(0x202F));  // thousands separators
        const std::string s = t.toStdString();
        const auto d = t.isEmpty() ? std::optional<Decimal>(Decimal()) : Decimal::parse(s);
        if (!d) {
            ui_.messageBox("\"" + line_->text().toStdString() + "\" n'est pas une valeur numérique valide.",
                           MsgType::Error, mbOK);
            line_->setFocus();
            line_->selectAll();
            return;
        }
        // Without decimals, a value whose normalized form still has a fraction is refused, and the
        // text is selected again for correction.
        if (!decimals_ && d->normalized().scale > 0) {
            ui_.messageBox("Veuillez saisir un nombre entier.", MsgType::Error, mbOK);
            line_->setFocus();
            line_->selectAll();
            return;
        }
        number_ = decimals_ ? *d : d->rescaled(0);
    }
    QDialog::accept();
}

bool TxiQuery::AskNumber(Ui& ui, QWidget* parent, const QString& header, const QString& prompt, Decimal& value,
                         bool decimals) {
    TxiQuery d(ui, Form::Number, parent);
    d.setHeader(header);
    d.setPrompt(prompt);
    d.setDecimals(decimals);
    d.setNumber(value);
    // The caller's value changes only when the dialog was accepted.
    if (d.exec() != QDialog::Accepted) return false;
    value = d.number();
    return true;
}

bool TxiQuery::AskText(Ui& ui, QWidget* parent, const QString& header, const QString& prompt, QString& value,
                       bool severalLines) {
    TxiQuery d(ui, severalLines ? Form::Lines : Form::Text, parent);
    d.setHeader(header);
    d.setPrompt(prompt);
    d.setText(value);
    if (d.exec() != QDialog::Accepted) return false;
    value = d.text();
    return true;
}

}  // namespace nav
