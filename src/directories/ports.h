// The reference windows of ports, currencies and other taxes.
#pragma once

#include "directories/listedit.h"
#include "directories/ports_data.h"
#include "directories/taxes_data.h"

class QToolButton;

namespace nav {

// "Ports": the code ("Code  :", LABEL) is read-only except while a port is being inserted or
// after its edit button was pressed; the name is "Libellé :" (EXTENSION).
class TPortsF : public TListEditF {
    Q_OBJECT
public:
    explicit TPortsF(TDM& dm, QWidget* parent = nullptr);
    DataFrame* frame() override { return &Data; }

    TPortsData Data;
    QLineEdit* code() const { return editOf("LABEL"); }
    QToolButton* editButton() const { return editCode_; }

private:
    void updateCode();
    QToolButton* editCode_ = nullptr;
    bool codeUnlocked_ = false;
};

// "Devises": the currency's name ("Libellé :") and abbreviation ("Abréviation :").
class TDevisesF : public TListEditF {
    Q_OBJECT
public:
    explicit TDevisesF(TDM& dm, QWidget* parent = nullptr);
    DataFrame* frame() override { return &Data; }
    TDevisesData Data;
};

// "Autres taxes": the tax's label and unit.
class TTaxesF : public TListEditF {
    Q_OBJECT
public:
    explicit TTaxesF(TDM& dm, QWidget* parent = nullptr);
    DataFrame* frame() override { return &Data; }
    TTaxesData Data;
};

}  // namespace nav
