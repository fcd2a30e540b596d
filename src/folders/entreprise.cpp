/*
 * Builds the company identity tab and keeps it in step with the company row of its data frame. The
 * constructor lays out line edits that FieldLinks binds to columns of Data.Entreprise. It wires
 * the two logo buttons through runGuarded and limits the navigator to edit, post, cancel and
 * refresh. It then registers the window as an observer of the row and opens the data. Every change
 * the dataset reports redraws the logo from the LOGO column, so loading or clearing a logo only
 * touches the data and the label follows.
 */
#include "folders/entreprise.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/dm.h"
#include "shell/guard.h"
#include "widgets/fieldlinks.h"

namespace nav {

TEntrepriseF::TEntrepriseF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    setObjectName("TEntrepriseF");
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* grid = new QGridLayout(body);
    links_ = new FieldLinks(this);

    // Each edit takes its column as object name, which is how editOf later finds it with
    // findChild. It is bound to the column before links_->serve(Data) runs at the end of the
    // layout.
    auto edit = [&](QWidget* owner, const char* column) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(column);
        links_->bind(e, Data.Entreprise, column);
        return e;
    };
    auto* identity = new QFormLayout;
    identity->addRow("Dénomination :", edit(body, "LABEL"));
    identity->addRow("Capital social :", edit(body, "CAPITAL"));
    identity->addRow("Activité :", edit(body, "EXTENSION"));
    identity->addRow("Adresse :", edit(body, "PLACE"));
    // The billing place edit is kept in a variable only so it can get a tooltip before its row is
    // added.
    QLineEdit* place = edit(body, "LIEUFACTLIV");
    place->setToolTip("Lieu d'établissement des documents");
    identity->addRow("Facturation :", place);
    identity->addRow("Dirigeant :", edit(body, "DIRIGEANT"));
    identity->addRow("Compte bancaire :", edit(body, "BANQUE"));
    grid->addLayout(identity, 0, 0, 1, 2);

    // The two groups of numbers and contacts, side by side.
    auto group = [&](const char* title, std::initializer_list<std::pair<const char*, const char*>> rows, int column) {
        // Each group goes on grid row 1 in the given column, under the identity form that spans
        // both columns of row 0. The fiscal numbers take column 0 and the contacts column 1.
        auto* box = new QGroupBox(title, body);
        auto* form = new QFormLayout(box);
        for (auto [caption, field] : rows) form->addRow(caption, edit(box, field));
        grid->addWidget(box, 1, column);
    };
    group(" Coordonnées fiscales",
          {{"N° RC", "RC"}, {"N° d'art. d'imposition", "IA"}, {"Matricule fiscal/ NIF", "IFISC"},
           {"N° d'ident. statistique (NIS)", "NIF"}},
          0);
    group(" Contacts", {{"Tel :", "TEL"}, {"Fax :", "FAX"}, {"e-mail :", "EMAIL"}, {"Web :", "WEB"}}, 1);

    auto* logoBox = new QGroupBox(" Logo de l'entreprise", body);
    auto* lv = new QHBoxLayout(logoBox);
    logo_ = new QLabel(logoBox);
    logo_->setObjectName("Logo");
    // The fixed 240 x 120 size is also the target of showLogo, which scales the picture into it
    // keeping its aspect ratio.
    logo_->setFixedSize(240, 120);
    logo_->setAlignment(Qt::AlignCenter);
    logo_->setFrameShape(QFrame::StyledPanel);
    lv->addWidget(logo_);
    auto* buttons = new QVBoxLayout;
    load_ = new QPushButton("Charger le logo", logoBox);
    load_->setObjectName("ChargerLogo");
    clear_ = new QPushButton("Effacer le logo", logoBox);
    clear_->setObjectName("EffacerLogo");
    buttons->addWidget(load_);
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    lv->addLayout(buttons);
    lv->addStretch(1);
    grid->addWidget(logoBox, 2, 0, 1, 2);
    // Row 3 is empty and takes the spare height, so the fields stay packed at the top of the
    // scroll area.
    grid->setRowStretch(3, 1);
    links_->serve(Data);

    // The default chooser is a file dialog. An empty result means the user cancelled, and
    // ChargerLogo then does nothing.
    chooseLogo = [this] {
        return QFileDialog::getOpenFileName(this, "Sélection du logo de l'entreprise", QString(),
                                            "Fichiers images (*.bmp *.jpg *.jpeg *.png)");
    };
    // Each command runs inside runGuarded with the data module's host, so an exception such as the
    // DbMessage that LoadLogo throws for a refused file propagates into runGuarded rather than out
    // of the Qt slot.
    connect(load_, &QPushButton::clicked, this, [this] { runGuarded([this] { ChargerLogo(); }, this->dm().host()); });
    connect(clear_, &QPushButton::clicked, this, [this] { runGuarded([this] { EffacerLogo(); }, this->dm().host()); });

    Navigator.Caption = "Paramètres entreprise";
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxEdit, dxPost, dxCancel, dxRefresh});
    Navigator.SetDataSource(&Data.Entreprise);
    // Only dxEdit is handled here. The row goes into edit, focus moves to the name edit and cont
    // is set to false; every other command leaves cont untouched.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxEdit) {
            Data.Entreprise.edit();
            if (QLineEdit* e = editOf("LABEL")) e->setFocus();
            cont = false;
        }
    };
    // Paired with removeObserver in the destructor.
    Data.Entreprise.addObserver(this);
    Data.open();
    // Called directly once the data is open, so the label shows the current logo or "(aucun logo)"
    // from the start.
    showLogo();
}

TEntrepriseF::~TEntrepriseF() { Data.Entreprise.removeObserver(this); }

QLineEdit* TEntrepriseF::editOf(const char* column) const { return findChild<QLineEdit*>(column); }

// A cancelled dialog leaves the logo untouched. Otherwise LoadLogo checks the file and may throw,
// in which case LOGO keeps its value.
void TEntrepriseF::ChargerLogo() {
    const QString file = chooseLogo();
    if (file.isEmpty()) return;
    Data.LoadLogo(file.toStdString());
}

void TEntrepriseF::EffacerLogo() { Data.ClearLogo(); }

// Every change of the company dataset redraws the logo, whatever its kind or row; the arguments
// are not used.
void TEntrepriseF::dataSetChanged(DataSet&, DataChange, int) { showLogo(); }

void TEntrepriseF::showLogo() {
    QPixmap picture;
    // A closed or empty dataset shows no logo.
    if (Data.Entreprise.active() && !Data.Entreprise.isEmpty()) {
        const Value& v = Data.Entreprise["LOGO"];
        // LOGO may hold a Bytes value; any other value has its text used as the raw bytes. Empty
        // bytes, or bytes QPixmap cannot decode, leave picture null.
        const auto* b = std::get_if<Bytes>(static_cast<const ValueBase*>(&v));
        const std::string& bytes = b ? b->data : v.text();
        if (!bytes.empty()) picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()));
    }
    if (picture.isNull()) {
        // The pixmap is cleared before the text is set, so the label shows the placeholder and not
        // a stale picture.
        logo_->setPixmap(QPixmap());
        logo_->setText("(aucun logo)");
    } else {
        logo_->setPixmap(picture.scaled(logo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

}  // namespace nav
