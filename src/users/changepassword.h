// The password page of the backstage ("Mot de passe"): the current user changes his own
// password, typing the current one first when he has one.
#pragma once

#include <QWidget>

#include "core/dataset.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nav {

class TDM;

class TChangePassWordF : public QWidget {
    Q_OBJECT
public:
    explicit TChangePassWordF(TDM& dm, QWidget* parent = nullptr);
    ~TChangePassWordF() override;

    QLabel* _Old;
    QLineEdit* eOld;
    QLabel* _New;
    QLineEdit* eNew;
    QLabel* _Confirm;
    QLineEdit* eConfirm;
    QPushButton* Ok;
    QPushButton* Annuler;

    Query Users;  // the current user's row

    // Show steps: fields cleared, the user's row read, the current password asked only when
    // he has one.  The backstage calls it each time it shows the page.
    void FormShow();
    // The "&OK" action (raises its French messages).
    void OkClick();
    // "&Annuler".
    void AnnulerClick();

signals:
    // The page is done: the backstage shows its first page.
    void showFirstBackstagePage();

private:
    TDM& dm_;
};

}  // namespace nav
