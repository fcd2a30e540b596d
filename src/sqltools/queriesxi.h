// TxiQuery: the small input dialog of a number or a text, with a header line and a prompt.
//
//   Decimal rate = current;
//   if (TxiQuery::AskNumber(ui, parent, "Remise", "Taux de remise :", rate, true)) ...
//   QString note = current;
//   if (TxiQuery::AskText(ui, parent, "Note", "Observation :", note, true)) ...
#pragma once

#include <QDialog>
#include <QString>

#include "core/value.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nav {

class Ui;

class TxiQuery : public QDialog {
    Q_OBJECT
public:
    enum class Form { Number, Text, Lines };

    // `ui` shows the message when the typed text is not a number.
    TxiQuery(Ui& ui, Form form, QWidget* parent = nullptr);

    void setHeader(const QString& header);
    void setPrompt(const QString& prompt);
    // Number form: decimals kept, or forced to 0 (whole numbers only).
    void setDecimals(bool allowed) { decimals_ = allowed; }
    void setNumber(const Decimal& v);
    Decimal number() const { return number_; }
    void setText(const QString& t);
    QString text() const;

    QLineEdit* lineEdit() const { return line_; }  // the number or one-line text edit
    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Shows the dialog; on "OK" the value is replaced by the typed one, on "Annuler" it is
    // left unchanged.
    static bool AskNumber(Ui& ui, QWidget* parent, const QString& header, const QString& prompt, Decimal& value,
                          bool decimals);
    static bool AskText(Ui& ui, QWidget* parent, const QString& header, const QString& prompt, QString& value,
                        bool severalLines);

public slots:
    void accept() override;  // refuses a number form whose text is not a number

private:
    Ui& ui_;
    Form form_;
    bool decimals_ = true;
    Decimal number_;
    QLabel* header_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace nav
