/*
 * Previews a prepared report in a dialog and exports its data. WriteCsv writes one report table as
 * semicolon-separated UTF-8 text; TfrxPreview builds a toolbar of named actions, renders the
 * current page with RenderPage at the current zoom into a label inside a scroll area, and drives
 * search, printing, PDF saving and CSV export from there. The shown page, the zoom and the search
 * position are shared by setPage, setZoom, find and render, and reload resyncs them after the
 * prepared pages change.
 */
#include "reports/preview.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/ui.h"
#include "reports/run.h"

namespace nav {

using namespace report;

namespace {

// A cell holding ";", a quote or a line break is enclosed in quotes with inner quotes doubled:
// a"b;c becomes "a""b;c".
QString csvValue(const QString& s) {
    if (s.contains(';') || s.contains('"') || s.contains('\n') || s.contains('\r'))
        return '"' + QString(s).replace("\"", "\"\"") + '"';
    return s;
}

}  // namespace

// Writes every column, a header line then one line per row, with ";" separators and CRLF line
// ends; an existing file is truncated, and the answer is false when the file cannot be opened or
// not all bytes are written.
bool WriteCsv(const ReportTable& t, const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QStringList head;
    for (size_t c = 0; c < t.columns.size(); ++c)
        head << csvValue(t.aliases.size() > c && !t.aliases[c].isEmpty() ? t.aliases[c] : QString::fromStdString(t.columns[c]));
    QByteArray out = head.join(';').toUtf8() + "\r\n";
    for (const auto& row : t.rows) {
        QStringList cells;
        for (const Value& v : row) {
            // A binary value still yields an empty cell, so every row keeps the header's column
            // count.
            if (std::holds_alternative<Bytes>(v)) {
                cells << QString();
                continue;
            }
            // Numbers with "," as decimal separator and without thousands separators.
            QString s;
            // Decimals are written as their exact decimal text and doubles with 15 significant
            // digits, both with "," for ".": 1234.5 becomes 1234,5. Integers go through the "text"
            // format, other kinds through their own kind's format.
            if (v.isDecimal()) s = QString::fromStdString(std::get<Decimal>(v).toString()).replace('.', ',');
            else if (v.isDouble()) s = QString::number(v.toDouble(), 'g', 15).replace('.', ',');
            else s = FormatReportValue(v, v.isInt() ? "text" : "");
            cells << csvValue(s);
        }
        out += cells.join(';').toUtf8() + "\r\n";
    }
    return f.write(out) == out.size();
}

TfrxPreview::TfrxPreview(ReportRunData& run, Ui& ui, QWidget* parent) : QDialog(parent), run_(run), ui_(ui) {
    setWindowTitle("Aperçu - " + (run.prepared.name.isEmpty() ? run.tmpl.name : run.prepared.name));
    setObjectName("TfrxPreview");
    resize(1000, 800);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    v->addWidget(bar);
    // Every toolbar action is created here and registered in actions_ under its name, which
    // updateCommands and render look up; its handler runs inside a try, so a thrown exception
    // shows as an error box.
    auto add = [&](const QString& name, const QString& text, const QString& tip, const QKeySequence& key,
                   std::function<void()> f) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(tip);
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                ui_.messageBox(e.what(), MsgType::Error, mbOK);
            }
        });
        actions_[name] = a;
        return a;
    };
    add("Print", "Imprimer", "Imprimer (boîte de dialogue d'impression)", QKeySequence::Print, [this] { print(true); });
    add("QuickPrint", "Impression directe", "Imprimer sur l'imprimante par défaut", {}, [this] { print(false); });
    add("Save", "Enregistrer en PDF", "Enregistrer l'état en PDF", QKeySequence::Save, [this] {
        const QString f = askFile("Enregistrer l'état en PDF", "Documents PDF (*.pdf)");
        if (!f.isEmpty()) saveAsPdf(f);
    });
    // The Export action itself does nothing: its menu holds one entry per exportable dataset,
    // fixed at construction, and the instant popup makes a click open that menu.
    QAction* exportAct = add("Export", "Exporter (CSV)", "Exporter les données de l'état au format CSV", {}, [] {});
    auto* exportMenu = new QMenu(this);
    for (const QString& n : datasetNames()) {
        exportMenu->addAction(n, this, [this, n] {
            const QString f = askFile("Exporter \"" + n + "\"", "Fichiers CSV (*.csv)");
            if (!f.isEmpty() && !exportCsv(n, f))
                ui_.messageBox(QString("Le fichier \"%1\" ne peut pas être écrit.").arg(f).toStdString(), MsgType::Error, mbOK);
        });
    }
    exportAct->setMenu(exportMenu);
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(exportAct))) b->setPopupMode(QToolButton::InstantPopup);
    bar->addSeparator();
    add("First", "|<", "Première page", QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { setPage(0); });
    add("Prior", "<", "Page précédente", QKeySequence(Qt::Key_PageUp), [this] { setPage(page_ - 1); });
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName("PageBox");
    pageBox_->setRange(1, std::max(1, pageCount()));
    bar->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(QString(" / %1 ").arg(pageCount()), this);
    bar->addWidget(pageCountLabel_);
    connect(pageBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int p) { setPage(p - 1); });
    add("Next", ">", "Page suivante", QKeySequence(Qt::Key_PageDown), [this] { setPage(page_ + 1); });
    add("Last", ">|", "Dernière page", QKeySequence(Qt::CTRL | Qt::Key_End), [this] { setPage(pageCount() - 1); });
    bar->addSeparator();
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName("Zoom");
    // Item data is the zoom factor; -1 and -2 mark the fit modes, computed when the entry is
    // chosen.
    for (int z : {50, 75, 100, 125, 150, 200}) zoomBox_->addItem(QString("%1 %").arg(z), z / 100.0);
    zoomBox_->addItem("Largeur de page", -1.0);
    zoomBox_->addItem("Page entière", -2.0);
    zoomBox_->setCurrentIndex(2);
    bar->addWidget(zoomBox_);
    connect(zoomBox_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const double z = zoomBox_->itemData(i).toDouble();
        const QSizeF mm = run_.prepared.pageSize;
        const double pxPerMm = logicalDpiX() / 25.4;
        // Fits the page width or height to the viewport with 24 pixels of margin: at 96 dpi (3.78
        // px per mm) an A4 width of 210 mm is about 794 px, so a 1000 px viewport gives (1000 -
        // 24) / 794 ≈ 1.23.
        if (z == -1.0) setZoom((scroll_->viewport()->width() - 24) / (mm.width() * pxPerMm));
        else if (z == -2.0) setZoom((scroll_->viewport()->height() - 24) / (mm.height() * pxPerMm));
        else setZoom(z);
    });
    add("ZoomIn", "+", "Zoom avant", QKeySequence::ZoomIn, [this] { setZoom(zoom_ * 1.25); });
    add("ZoomOut", "-", "Zoom arrière", QKeySequence::ZoomOut, [this] { setZoom(zoom_ / 1.25); });
    bar->addSeparator();
    findEdit_ = new QLineEdit(this);
    findEdit_->setObjectName("FindText");
    findEdit_->setPlaceholderText("Rechercher");
    findEdit_->setMaximumWidth(180);
    bar->addWidget(findEdit_);
    auto doFind = [this] {
        const QString t = findEdit_->text().trimmed();
        if (t.isEmpty()) return;
        if (!find(t))
            ui_.messageBox(QString("Le texte \"%1\" n'a pas été trouvé.").arg(t).toStdString(), MsgType::Information, mbOK);
    };
    // F3 and Return run the same search, so repeating either moves on to the next hit.
    add("Find", "Rechercher", "Rechercher le texte (F3 : suivant)", QKeySequence(Qt::Key_F3), doFind);
    connect(findEdit_, &QLineEdit::returnPressed, this, doFind);
    bar->addSeparator();
    add("Design", "Modifier", "Modifier le modèle de l'état", {}, [this] {
        // Does nothing without a design callback; updateCommands then also hides the action.
        if (design) design();
    });
    add("Close", "Fermer", "Fermer l'aperçu", QKeySequence(Qt::Key_Escape), [this] { reject(); });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("Pages");
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    pageView_ = new QLabel(scroll_);
    pageView_->setObjectName("Page");
    scroll_->setWidget(pageView_);
    v->addWidget(scroll_, 1);
    // Both calls need every action and the page view to exist, as they look actions up by name and
    // paint into pageView_.
    updateCommands();
    render();
}

QAction* TfrxPreview::action(const QString& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QStringList TfrxPreview::datasetNames() const {
    QStringList out;
    // Only enabled tables with at least one column are offered for export.
    for (const ReportTable& t : run_.data.tables)
        if (t.enabled && !t.columns.empty()) out << t.name;
    return out;
}

void TfrxPreview::setRights(bool saveAndExport, bool print, bool edit) {
    canExport_ = saveAndExport;
    canPrint_ = print;
    canEdit_ = edit;
    updateCommands();
}

void TfrxPreview::updateCommands() {
    for (const char* n : {"Save", "Export"}) action(n)->setVisible(canExport_);
    for (const char* n : {"Print", "QuickPrint"}) action(n)->setVisible(canPrint_);
    // Rights only show or hide actions; print also checks canPrint_ itself.
    action("Design")->setVisible(canEdit_ && bool(design));
}

int TfrxPreview::pageCount() const { return int(run_.prepared.pages.size()); }

void TfrxPreview::setPage(int page) {
    // With no pages the clamp gives page 0; a same-page request is ignored once an image exists,
    // so the first call always renders.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == page_ && !image_.isNull()) return;
    page_ = page;
    render();
}

void TfrxPreview::setZoom(double z) {
    zoom_ = std::clamp(z, 0.1, 8.0);
    render();
}

void TfrxPreview::render() {
    if (pageBox_) {
        // Blocks the spin box's signal while syncing it, otherwise setting its value would call
        // setPage again.
        QSignalBlocker b(pageBox_);
        pageBox_->setValue(page_ + 1);
    }
    if (pageCount() == 0) {
        pageView_->setText("L'état ne contient aucune page.");
        return;
    }
    // Zoom 1.0 draws one millimetre as logicalDpiX / 25.4 pixels.
    const double dpi = logicalDpiX() * zoom_;
    image_ = RenderPage(run_.prepared, page_, dpi);
    if (findPage_ == page_ && findItem_ >= 0) {
        // The text found, marked.
        const PageItem& it = run_.prepared.pages[size_t(page_)].items[size_t(findItem_)];
        QPainter p(&image_);
        // Converts the hit's millimetre rectangle at the same scale: at 96 dpi and zoom 1, s ≈
        // 3.78, so a 50 mm wide text becomes about 189 pixels under a translucent yellow mark.
        const double s = dpi / 25.4;
        p.fillRect(QRectF(it.rect.left() * s, it.rect.top() * s, it.rect.width() * s, it.rect.height() * s),
                   QColor(255, 220, 0, 90));
    }
    pageView_->setPixmap(QPixmap::fromImage(image_));
    pageView_->resize(image_.size());
    for (const char* n : {"First", "Prior"}) action(n)->setEnabled(page_ > 0);
    for (const char* n : {"Next", "Last"}) action(n)->setEnabled(page_ < pageCount() - 1);
}

void TfrxPreview::reload() {
    pageBox_->setRange(1, std::max(1, pageCount()));
    pageCountLabel_->setText(QString(" / %1 ").arg(pageCount()));
    // Keeps the current page when it still exists, otherwise the last one; the search position is
    // reset because item indexes belong to the old pages.
    page_ = std::clamp(page_, 0, std::max(0, pageCount() - 1));
    findPage_ = findItem_ = -1;
    render();
}

bool TfrxPreview::find(const QString& text) {
    // A new text restarts from the current page; the same text continues after the last hit.
    if (text != findText_) {
        findText_ = text;
        findPage_ = page_;
        findItem_ = -1;
    }
    const int n = pageCount();
    for (int k = 0; k <= n; ++k) {
        // Pages are scanned forward from the search page to the last one without wrapping; a
        // position reset to -1 by reload starts at page 0.
        const int p = (findPage_ < 0 ? 0 : findPage_) + k;
        if (p >= n) break;
        const auto& items = run_.prepared.pages[size_t(p)].items;
        // Only the search page resumes after the last hit: a hit at item 5 makes the next call
        // start at item 6; later pages start at item 0.
        const int from = (k == 0 && p == findPage_) ? findItem_ + 1 : 0;
        for (int i = from; i < int(items.size()); ++i) {
            if (items[size_t(i)].kind == PageItem::Text &&
                items[size_t(i)].lines.join(' ').contains(text, Qt::CaseInsensitive)) {
                findPage_ = p;
                findItem_ = i;
                page_ = p;
                render();
                return true;
            }
        }
    }
    // After a miss the next search of the same text starts from page 0, which gives the
    // wrap-around.
    findPage_ = 0;  // the next search starts again from the first page
    findItem_ = -1;
    return false;
}

QString TfrxPreview::askFile(const QString& title, const QString& filter) {
    // fileOverride, when set, replaces the save dialog; the dialog proposes the report's name.
    QString f = fileOverride ? fileOverride(title, filter) : QFileDialog::getSaveFileName(this, title, run_.prepared.name, filter);
    // A name typed without extension takes the one of the kind of file asked for ("(*.pdf)").
    static const QRegularExpression pattern("\\(\\*\\.(\\w+)\\)");
    const auto m = pattern.match(filter);
    // The extension comes from the filter's "(*.ext)": "facture" becomes "facture.pdf", while
    // "facture.v2" already has a suffix and stays as typed; a cancelled, empty answer stays empty.
    if (!f.isEmpty() && m.hasMatch() && QFileInfo(f).suffix().isEmpty()) f += "." + m.captured(1);
    return f;
}

void TfrxPreview::print(bool withDialog) {
    if (!canPrint_) return;
    QPrinter printer(QPrinter::HighResolution);
    // printerOverride, when set, sets the printer up instead of the installed-printer check and
    // the dialog, and every page is printed.
    if (printerOverride) {
        printerOverride(printer);
    } else {
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            ui_.messageBox("Aucune imprimante n'est installée sur cet ordinateur : enregistrez l'état en PDF.",
                           MsgType::Information, mbOK);
            return;
        }
        if (withDialog) {
            QPrintDialog d(&printer, this);
            d.setMinMax(1, pageCount());
            if (d.exec() != QDialog::Accepted) return;
            // Only a page range chosen in the dialog limits printing; any other choice, and quick
            // print on the default printer, prints every page.
            if (printer.printRange() == QPrinter::PageRange) {
                PrintPages(run_.prepared, printer, printer.fromPage(), printer.toPage());
                return;
            }
        }
    }
    PrintPages(run_.prepared, printer);
}

bool TfrxPreview::saveAsPdf(const QString& fileName) {
    QString error;
    if (!WritePdf(run_.prepared, fileName, &error)) {
        ui_.messageBox(error.toStdString(), MsgType::Error, mbOK);
        return false;
    }
    return true;
}

bool TfrxPreview::exportCsv(const QString& datasetName, const QString& fileName) {
    // False for a name matching no table as well as for a failed write.
    const ReportTable* t = run_.data.find(datasetName);
    return t && WriteCsv(*t, fileName);
}

}  // namespace nav
