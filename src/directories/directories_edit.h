// TDirectoryEdit, "Modification du n° de répertoire": the number, fiscal year, direction and
// port of a saved directory, edited in the frame's Renumbering row.  "Modifier" closes with
// confirmation only when a port is chosen and the number and year are above 0; "Annuler" and
// the close button cancel.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace nav {

class FieldLinks;
class TDirectoriesData;
class TzeDBLookupEdit;

class TDirectoryEdit : public QDialog {
    Q_OBJECT
public:
    TDirectoryEdit(TDirectoriesData& data, QWidget* parent = nullptr);

    QLineEdit* number() const { return number_; }
    QLineEdit* year() const { return year_; }
    QCheckBox* exportBox() const { return export_; }
    TzeDBLookupEdit* portCode() const { return portCode_; }
    TzeDBLookupEdit* portName() const { return portName_; }
    QPushButton* modifyButton() const { return modify_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    TDirectoriesData& data_;
    QLineEdit *number_, *year_;
    QCheckBox* export_;
    TzeDBLookupEdit *portCode_, *portName_;
    QPushButton *modify_, *cancel_;
    FieldLinks* links_;
};

}  // namespace nav
