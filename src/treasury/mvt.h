// TMvtF, the operation dialog: an expense, a transfer, a withdrawal or a contribution, with its
// date, value date, label, amount, register and, by kind, the charge, the destination register
// or the other party.  OK runs the checks of the frame and then the caller's saving; a refusal
// of either keeps the dialog open with the focus on the field concerned.
#pragma once

#include <QDialog>
#include <functional>

class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nav {

class FieldLinks;
class TMvtData;
class TzeDBLookupEdit;

class TMvtF : public QDialog {
    Q_OBJECT
public:
    TMvtF(TMvtData& data, QWidget* parent = nullptr);
    ~TMvtF() override;

    // Run after the checks of OK (the operation is saved there); a failure keeps the dialog.
    std::function<void()> onAccept;

    // The dialog's OK: the checks, the saving, then the dialog closes with OK.
    void Ok();

    QRadioButton* kindButton(int kind) const { return kinds_[kind]; }
    QDateEdit* date() const { return date_; }
    QDateEdit* valueDate() const { return valueDate_; }
    QPushButton* clearValueDate() const { return clearValueDate_; }
    QLineEdit* label() const { return label_; }
    QLineEdit* amount() const { return amount_; }
    TzeDBLookupEdit* origin() const { return origin_; }
    TzeDBLookupEdit* destination() const { return destination_; }
    TzeDBLookupEdit* party() const { return party_; }
    TzeDBLookupEdit* charge() const { return charge_; }
    QLabel* registerCaption() const { return registerCaption_; }
    QLabel* secondCaption() const { return secondCaption_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Shows the pickers and captions of the kind chosen.
    void showKind();
    void setKind(int kind);

    TMvtData& data_;
    QRadioButton* kinds_[4];
    QDateEdit *date_, *valueDate_;
    QPushButton* clearValueDate_;
    QLineEdit *label_, *amount_;
    TzeDBLookupEdit *origin_, *destination_, *party_, *charge_;
    QLabel *registerCaption_, *secondCaption_;
    QWidget* secondRow_;
    QFormLayout* form_;
    QPushButton *ok_, *cancel_;
    FieldLinks* links_;
};

}  // namespace nav
