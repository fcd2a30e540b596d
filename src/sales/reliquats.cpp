/*
 * Builds the finder window: two display options, the search criteria (number and date range), and
 * a splitter holding the document grid and the lines grid. Each user action runs the frame through
 * guarded, so errors reach the host's error display instead of escaping Qt's signal handlers. A
 * radio choice searches again in its display mode; a typed number locates a document; a move in
 * the document grid reloads the lines of that document. The date editors are only read when a
 * search starts.
 */
#include "sales/reliquats.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "data/datasetmodel.h"
#include "data/dm.h"
#include "directories/directoryfilter.h"
#include "shell/guard.h"
#include "widgets/dbgrid.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"

namespace nav {

namespace {

// Converts between the program's Date and QDate field by field.
QDate toQDate(const Date& d) { return QDate(d.year(), d.month(), d.dayOfMonth()); }
Date fromQDate(const QDate& d) { return Date::fromYmd(d.year(), d.month(), d.day()); }

}  // namespace

TFTrouveBL::TFTrouveBL(TDM& dm, QWidget* parent) : QWidget(parent), Data(dm) {
    setObjectName("TFTrouveBL");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* options = new QGroupBox("Options d'affichage", this);
    auto* ol = new QVBoxLayout(options);
    separate_ = new QRadioButton("Séparer les documents de leurs détails", options);
    separate_->setObjectName("Separer");
    simple_ = new QRadioButton("Affichage simple", options);
    simple_->setObjectName("Simple");
    // Checked at start, so the first ShowMe uses display 1: documents separated from their lines.
    separate_->setChecked(true);
    ol->addWidget(separate_);
    ol->addWidget(simple_);
    top->addWidget(options);
    auto* criteria = new QGroupBox("Critères de recherche", this);
    auto* cl = new QHBoxLayout(criteria);
    cl->addWidget(new QLabel("N° :", criteria));
    number_ = new TIntEditor(criteria);
    number_->setObjectName("Numero");
    number_->setDisplayZero(false);
    cl->addWidget(number_);
    cl->addWidget(new QLabel("Du :", criteria));
    from_ = NewDateEdit(criteria, "DateFrom", false);
    cl->addWidget(from_);
    cl->addWidget(new QLabel("au :", criteria));
    to_ = NewDateEdit(criteria, "DateTo", false);
    cl->addWidget(to_);
    top->addWidget(criteria, 1);
    v->addLayout(top);

    auto* split = new QSplitter(this);
    blGrid_ = new TzeDBGrid(split);
    blGrid_->setObjectName("BLGrid");
    blGrid_->setErrorUi(&dm.host());
    blGrid_->setDataSet(&Data.BL);
    blGrid_->setColumns({"PRINTED", "N°", "OPDATE", "TTC"});
    // PRINTED 0 shows blank and 1 shows a check mark.
    blGrid_->dataModel()->setValueLabels("PRINTED", {{Value(0), ""}, {Value(1), "✓"}});
    linesGrid_ = new TzeDBGrid(split);
    linesGrid_->setObjectName("LinesGrid");
    linesGrid_->setErrorUi(&dm.host());
    linesGrid_->setDataSet(&Data.Lines);
    // Only MVT is writable, because the frame makes every other field read-only.
    linesGrid_->setEditable(true);
    // Enter goes from one "A déduire" to the next line's.
    linesGrid_->setEnterColumns({"MVT"});
    split->setStretchFactor(1, 2);
    split->setSizes({320, 800});
    v->addWidget(split, 1);
    arrangeColumns();

    // Both radios emit toggled on a change; the one turning off passes false and is ignored, so
    // each choice searches once.
    connect(separate_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded([this] { Rechercher(1); });
    });
    connect(simple_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded([this] { Rechercher(0); });
    });
    connect(number_, &TIntEditor::changed, this, [this] {
        const int64_t n = number_->AsInteger();
        // A number of 0 or below does nothing. In separate display the match also reloads the
        // lines.
        if (n > 0) guarded([this, n] { Data.LocateNumber(n); });
    });
    // ScrollBL does nothing in simple display or when the document is unchanged.
    connect(blGrid_->dataModel(), &DataSetModel::currentRowChanged, this, [this] { guarded([this] { Data.ScrollBL(); }); });
}

TFTrouveBL::~TFTrouveBL() { Data.closeAll(); }

// Runs f under the host's error handling and returns what runGuarded reports.
bool TFTrouveBL::guarded(const std::function<void()>& f) { return runGuarded(f, Data.host()); }

void TFTrouveBL::arrangeColumns() {
    // In simple display the document grid is hidden, and the lines grid also shows the document
    // columns, since it lists the lines of every document.
    const bool simple = Data.Affichage == 0;
    blGrid_->setVisible(!simple);
    if (simple) linesGrid_->setColumns({"N°", "OPDATE", "TTC", "PRINTED", "REF", "D", "QTE", "PUHT", "MOUVEMENT", "MVT"});
    else linesGrid_->setColumns({"REF", "D", "QTE", "PUHT", "MOUVEMENT", "MVT"});
    linesGrid_->setColumnWidthFor("D", 220);
}

void TFTrouveBL::ShowMe(int64_t tiers, int64_t repertoire) {
    // The editors are limited to the frame's period and start at its bounds. The display passed
    // follows the checked radio.
    from_->setDateRange(toQDate(Data.Date1), toQDate(Data.Date2));
    to_->setDateRange(toQDate(Data.Date1), toQDate(Data.Date2));
    from_->setDate(toQDate(Data.Date1));
    to_->setDate(toQDate(Data.Date2));
    Data.ShowMe(tiers, repertoire, separate_->isChecked() ? 1 : 0);
    arrangeColumns();
    show();
}

void TFTrouveBL::Rechercher(int affichage) {
    // The dates take effect at this choice of an option.
    Data.Date1 = fromQDate(from_->date());
    Data.Date2 = fromQDate(to_->date());
    Data.Rechercher(affichage);
    arrangeColumns();
}

TFacture_To_Avoir::TFacture_To_Avoir(TDM& dm, QWidget* parent) : TFTrouveBL(dm, parent) {
    setObjectName("TFacture_To_Avoir");
    // PrepareAvoir gives the frame its SQL texts and period before any ShowMe.
    PrepareAvoir(Data);
}

}  // namespace nav
