/*
 * Builds the tree windows over a TTreeDM frame. build lays out the tree, the label editor and the
 * "Niveau supérieur" button, binds the label to Lines, and sends the navigator's Insert and Edit
 * to the frame before focusing the label. Each derived constructor calls build, points the tree at
 * Lines, opens the frame and sets the button's state. The families window also adds a search box
 * and a PCN editor, and locks both editors on family 0.
 */
#include "parties/tree.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/dm.h"
#include "shell/guard.h"
#include "widgets/dbtree.h"
#include "widgets/fieldlinks.h"
#include "widgets/recherche.h"

namespace nav {

void TTreeF::build(TTreeDM& data, const QString& caption, const QString& navigatorCaption,
                   const QString& labelCaption) {
    data_ = &data;
    caption_ = caption;
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm().host());
    auto* h = new QHBoxLayout(this);
    tree_ = new TzeDBTreeView(this);
    tree_->setObjectName("Arbre");
    tree_->setErrorUi(&dm().host());
    h->addWidget(tree_, 1);
    auto* right = new QVBoxLayout;
    form_ = new QFormLayout;
    label_ = new QLineEdit(this);
    label_->setObjectName("Libelle");
    form_->addRow(labelCaption, label_);
    right->addLayout(form_);
    up_ = new QPushButton("Niveau supérieur", this);
    up_->setObjectName("NiveauSuperieur");
    right->addWidget(up_);
    right->addStretch(1);
    h->addLayout(right, 1);
    // The label editor follows the frame's own label field, so one layout serves both DECOUPAGE
    // and LIBELLE.
    links_->bind(label_, data.Lines, data.labelField());
    links_->serve(data);
    connect(up_, &QPushButton::clicked, this, [this] {
        // The move posts the row, so its errors, such as a blank label, go through runGuarded to
        // the same host the links and tree report to.
        runGuarded([this] { data_->NiveauSuperieur(); }, dm().host());
    });

    Navigator.Caption = navigatorCaption;
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh});
    // Setting cont to false stops the navigator's own action: the frame's Insert makes the new row
    // a child of the current node (current CODE 7 gives PARENT 7), which a plain insert would not
    // do.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert) {
            cont = false;
            data_->Insert();
            label_->setFocus();
        } else if (cmd == dxEdit) {
            cont = false;
            data_->Lines.edit();
            label_->setFocus();
        }
    };
    // Moving the cursor refreshes the button, and through the override also the families window's
    // editors.
    Navigator.OnScroll = [this](TzeDataLink&) { updateControls(); };
    Navigator.SetDataSource(&data.Lines);
}

void TTreeF::updateControls() { up_->setEnabled(data_->canMoveUp()); }

// ---------------------------------------------------------------- the breakdown

TFDecoupage::TFDecoupage(TDM& dm, QWidget* parent) : TTreeF(dm, parent), Data(dm) {
    build(Data, "Découpage sectoriel ou administratif", "Découpage", "Libellé");
    // 0 is the parent value the frame gives top-level rows.
    tree()->setDataSet(&Data.Lines, TreeShape{"CODE", "PARENT", "DECOUPAGE", Value(0)});
    Data.open();
    // Called after open so the button matches the first row.
    updateControls();
}

// ---------------------------------------------------------------- the families of services

TFamillesProduitsF::TFamillesProduitsF(TDM& dm, QWidget* parent) : TTreeF(dm, parent), Data(dm) {
    build(Data, "Familles de produits", "Familles ...", "Libellé :");
    search_ = new TRecherche(this);
    search_->setObjectName("Recherche");
    search_->setDataSet(&Data.Lines);
    search_->setField("LIBELLE");
    search_->setIndexName("LIBELLE");
    // Row 0 puts the search box above the label.
    form()->insertRow(0, "Rechercher :", search_);
    account_ = new QLineEdit(this);
    account_->setObjectName("PCN");
    form()->addRow("N° PCN :", account_);
    links()->bind(account_, Data.Lines, "PCN");
    tree()->setDataSet(&Data.Lines, TreeShape{"CODE", "MASTER", "LIBELLE", Value(0)});
    Data.open();
    updateControls();
}

void TFamillesProduitsF::updateControls() {
    TTreeF::updateControls();
    // Family 0 (all families) is never edited.
    const bool editable = !(Data.Lines.active() && Data.Lines.recNo() >= 0 && Data.Lines["CODE"].toInt() == 0);
    label()->setEnabled(editable);
    account_->setEnabled(editable);
}

}  // namespace nav
