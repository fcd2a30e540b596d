// The login window: the user is picked from the folder's window users (NATURE 0) and types
// his password, with three attempts; success opens the session (CloseTables, OpenTables).
#pragma once

#include <QDialog>

#include "core/dataset.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nav {

class TDM;
class LookupChooser;

class TUserPassWordF : public QDialog {
    Q_OBJECT
public:
    explicit TUserPassWordF(TDM& dm, QWidget* parent = nullptr);
    ~TUserPassWordF() override;

    QLabel* Header;
    QLabel* eTitle;
    QLabel* eMessage;
    QLabel* _User;
    LookupChooser* eUser;
    QLabel* _PW;
    QLineEdit* ePW;
    QPushButton* Ok;
    QPushButton* Annuler;

    MemTable Codes;     // one row: CODE of the chosen user
    Query Commerciaux;  // the window users
    int essais = 0;     // failed attempts

    // Show steps (run when the window shows).
    void FormShow();
    // The "&OK" action; raises "Aucun utilisateur n'est sélectionné" when nobody is chosen.
    void OkClick();
    // "&Annuler", Esc, closing the window and the third failed attempt: no session.
    void AnnulerPassage();

    // The message label's text as the window holds it ("\r" line breaks).
    const std::string& message() const { return message_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setMessage(const std::string& m);
    void storeHash(int64_t code, const std::string& stored, const std::string& typed);
    TDM& dm_;
    std::string message_;
    bool closing_ = false;
};

// Shows the login window modally; true when a user logged in and the session is open.
bool ShowLogin(TDM& dm, QWidget* parent = nullptr);

}  // namespace nav
