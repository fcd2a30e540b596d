// The tree windows: the breakdown (TFDecoupage) and the families of services
// (TFamillesProduitsF).  A tree of the nodes, the label editor, the button "Niveau supérieur";
// Insert adds a node under the current one and focuses the label.
#pragma once

#include <QString>

#include "parties/decoupage_data.h"
#include "parties/famillesproduits_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace nav {

class FieldLinks;
class TRecherche;
class TzeDBTreeView;

class TTreeF : public TabWindow {
    Q_OBJECT
public:
    QString caption() const override { return caption_; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &tree_data(); }

    TzeDataLink Navigator;
    TzeDBTreeView* tree() const { return tree_; }
    QLineEdit* label() const { return label_; }
    QPushButton* levelUp() const { return up_; }  // "Niveau supérieur"

protected:
    TTreeDM& tree_data() { return *data_; }
    // Builds the window over the frame (called by the derived constructor, once its frame exists).
    void build(TTreeDM& data, const QString& caption, const QString& navigatorCaption, const QString& labelCaption);
    // Where a derived window adds its editors, and their links.
    QFormLayout* form() const { return form_; }
    FieldLinks* links() const { return links_; }
    virtual void updateControls();
    TTreeF(TDM& dm, QWidget* parent) : TabWindow(dm, parent) {}

private:
    TTreeDM* data_ = nullptr;
    QString caption_;
    TzeDBTreeView* tree_ = nullptr;
    QLineEdit* label_ = nullptr;
    QPushButton* up_ = nullptr;
    QFormLayout* form_ = nullptr;
    FieldLinks* links_ = nullptr;
};

class TFDecoupage : public TTreeF {
    Q_OBJECT
public:
    explicit TFDecoupage(TDM& dm, QWidget* parent = nullptr);
    TDecoupageDM Data;
};

class TFamillesProduitsF : public TTreeF {
    Q_OBJECT
public:
    explicit TFamillesProduitsF(TDM& dm, QWidget* parent = nullptr);
    TFamillesProduitsDM Data;
    TRecherche* search() const { return search_; }  // "Rechercher :"
    QLineEdit* account() const { return account_; }  // "N° PCN :"

protected:
    void updateControls() override;

private:
    TRecherche* search_ = nullptr;
    QLineEdit* account_ = nullptr;
};

}  // namespace nav
