// The window "Ouvrir un exercice" (TOpenExe): the folder's fiscal years as large icons, the
// next year to create for a user allowed to, "OK" and "Annuler".
#pragma once

#include <QDialog>

#include "folders/openexe_data.h"

class QListWidget;
class QPushButton;

namespace nav {

class TOpenExe : public QDialog {
    Q_OBJECT
public:
    explicit TOpenExe(TDM& dm, QWidget* parent = nullptr);

    QListWidget* Exercices() const { return list_; }
    QPushButton* okButton() const { return ok_; }
    TOpenExeData& data() { return data_; }
    // "OK" or a double click: opens the selected year; the window closes unless the user
    // declined the creation of a new year.
    void Choose();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TDM& dm_;
    TOpenExeData data_;
    QListWidget* list_;
    QPushButton* ok_;
};

// Shows the window modally; nothing when no session is open.
void OpenFiscalYearWindow(TDM& dm, QWidget* parent);

}  // namespace nav
