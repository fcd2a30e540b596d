// The report engine against drawing straight with the PDF writer, in the same run:
//  (a) 1,000 invoices of 20 lines laid out by the engine and written to one PDF, against the
//      same texts drawn at the same places with the same fonts straight onto a PDF writer;
//  (b) one invoice of the shipped template from the print command to the preview shown
//      (parameter record, temporary view, queries, layout, preview window), against running
//      the run's expanded queries raw on the same connection.
// Prints the figures and their ratios; it is not a test and fails on nothing.
#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "core/format.h"
#include "reportfixture.h"
#include "reports/engine.h"
#include "reports/functions.h"
#include "reports/preview.h"
#include "reports/run.h"

using namespace nav;
using namespace nav::report;

namespace {

// Returns seconds on the steady clock as a double; the epoch is unspecified, so only the
// difference between two calls means anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Invoice template. The page header reads the one-row table E. Each F row opens a data band that
// asks for a new page and fresh page numbers. Its L rows are joined through BL=CODE under a
// repeated header. The after band totals L.MHT and writes F.TTC in letters. The footer prints
// Page/TotalPages.
const char* kInvoices = R"(<report name="Factures"><page left="12" top="10" right="12" bottom="10" fontSize="8.5"/>
  <band type="pageHeader" height="20">
    <text width="100" height="7" fontSize="13" bold="1">[E."LABEL"]</text>
    <text top="7" width="100" height="5">[E."PLACE"]</text>
    <text left="136" width="50" height="5" align="right">NIF : [E."NIF"]</text>
    <line top="18" x2="186" y2="18" lineWidth="0.4"/>
  </band>
  <data dataset="F" newPage="1" resetPageNumbers="1">
    <band type="row" height="22">
      <text width="95" height="8" fontSize="14" bold="1">FACTURE N° [F."NUMERO"]/2024</text>
      <text top="8" width="95" height="5">Date : [F."OPDATE"]</text>
      <rect left="100" width="86" height="18" fill="#f3f6fa"/>
      <text left="102" top="1" width="82" height="5" bold="1">[F."CLIENT"]</text>
      <text left="102" top="6" width="82" height="10">[F."ADRESSE"]</text>
    </band>
    <data dataset="L" link="BL=CODE">
      <band type="header" height="6" repeat="1">
        <rect width="186" height="6" fill="#1f3a5f"/>
        <text width="22" height="6" bold="1" color="white">Réf.</text>
        <text left="22" width="100" height="6" bold="1" color="white">Prestations</text>
        <text left="122" width="20" height="6" bold="1" color="white" align="right">Qté</text>
        <text left="142" width="22" height="6" bold="1" color="white" align="right">P.U. HT</text>
        <text left="164" width="22" height="6" bold="1" color="white" align="right">Montant HT</text>
      </band>
      <band type="row" height="5">
        <text width="22" height="5">[L."REF"]</text>
        <text left="22" width="100" height="5" grow="1">[L."D"]</text>
        <text left="122" width="20" height="5" align="right" format="qty">[L."QTE"]</text>
        <text left="142" width="22" height="5" align="right" format="money">[L."PUHT"]</text>
        <text left="164" width="22" height="5" align="right" format="money">[L."MHT"]</text>
      </band>
    </data>
    <band type="after" height="24">
      <text left="116" top="2" width="40" height="5">Total HT</text>
      <text left="156" top="2" width="30" height="5" align="right" format="money">[SUM(L."MHT")]</text>
      <text left="116" top="7" width="40" height="5" bold="1">Total TTC</text>
      <text left="156" top="7" width="30" height="5" bold="1" align="right" format="money">[F."TTC"]</text>
      <text top="2" width="110" height="12" grow="1" italic="1">[ToLetters(F."TTC")]</text>
    </band>
  </data>
  <band type="pageFooter" height="8"><text left="140" width="46" height="5" align="right">Page [Page]/[TotalPages]</text></band>
</report>)";

// Builds the three tables the template reads: E with one row, F with count rows and L with
// count*lines rows. Each L row's BL is the invoice number i, which is also F's CODE, so the
// template's link attaches exactly lines rows to each invoice.
ReportData invoices(int count, int lines) {
    ReportData d;
    ReportTable e;
    e.name = "E";
    e.columns = {"LABEL", "PLACE", "NIF"};
    e.aliases.resize(3);
    e.hidden.resize(3);
    e.rows.push_back({Value("Transit Atlas SARL"), Value("5 boulevard du Front de mer, Oran"), Value("001216001234567")});
    d.tables.push_back(e);
    ReportTable f, l;
    f.name = "F";
    f.columns = {"CODE", "NUMERO", "OPDATE", "CLIENT", "ADRESSE", "TTC"};
    l.name = "L";
    l.columns = {"BL", "REF", "D", "QTE", "PUHT", "MHT"};
    for (auto* t : {&f, &l}) {
        // Aliases and hidden flags are sized to the column count of each table, as was done for E
        // above.
        t->aliases.resize(t->columns.size());
        t->hidden.resize(t->columns.size());
    }
    for (int i = 1; i <= count; ++i) {
        int64_t total = 0;
        for (int k = 1; k <= lines; ++k) {
            // Worked example for i=1, k=1: pu = 1000000 + 12345 + 1 = 1012346 and qte = 1%5+1 = 2.
            // Over k, qte cycles 2,3,4,5,1, and total accumulates pu*qte for the invoice.
            const int64_t pu = 1000000 + 12345 * k + i, qte = k % 5 + 1;
            total += pu * qte;
            l.rows.push_back({Value(i), Value("PR" + std::to_string(k)),
                              Value("Prestation de transit et de dédouanement n° " + std::to_string(k)),
                              Value(Decimal(qte * 10000, 4)), Value(Decimal(pu, 4)), Value(Decimal(pu * qte, 4))});
        }
        // Month 1 + i%12 stays in 1..12 and day 1 + i%28 stays in 1..28, so every date exists in
        // every month; for i=1 the date is 2024-02-02. TTC is total*119/100 with integer division
        // truncating.
        f.rows.push_back({Value(i), Value(i), Value(Date::fromYmd(2024, 1 + i % 12, 1 + i % 28)),
                          Value("Client numéro " + std::to_string(i)), Value("12 rue du Port, Oran"),
                          Value(Decimal(total * 119 / 100, 4))});
    }
    d.tables.push_back(f);
    d.tables.push_back(l);
    return d;
}

// The same texts, lines and frames at the same places, drawn straight.
void drawRaw(const PreparedReport& r, const QString& file) {
    // Replays the already laid-out pages, so only drawing and PDF writing are timed here, not
    // layout.
    QPdfWriter w(file);
    w.setResolution(600);
    w.setPageSize(QPageSize(r.pageSize, QPageSize::Millimeter));
    // Zero margins make the page corner the origin, so item coordinates in millimetres map
    // straight to device pixels.
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    // Converts millimetres to pixels at 600 dpi: 1 mm is about 23.62 px.
    const double s = 600 / 25.4;
    for (size_t i = 0; i < r.pages.size(); ++i) {
        // The writer starts with a page, so a new page is added only before the second page and
        // after.
        if (i) w.newPage();
        for (const PageItem& it : r.pages[i].items) {
            if (it.kind == PageItem::Text) {
                p.setFont(it.font);
                // drawText with a point places the baseline there, so each line sits 3 mm below
                // the frame's top plus k line heights. For example, top 10 and lineHeight 4 put
                // line k=1 at 17 mm, about 401.6 px.
                for (int k = 0; k < it.lines.size(); ++k)
                    p.drawText(QPointF(it.rect.left() * s, (it.rect.top() + 3 + k * it.lineHeight) * s), it.lines[k]);
            } else if (it.kind == PageItem::Line) {
                p.drawLine(QLineF(it.line.p1() * s, it.line.p2() * s));
            } else if (it.kind == PageItem::Rect) {
                const QRectF rc(it.rect.left() * s, it.rect.top() * s, it.rect.width() * s, it.rect.height() * s);
                // The fill is applied only when a colour was given; the outline is drawn in every
                // case with the painter's current pen.
                if (it.fill.isValid()) p.fillRect(rc, it.fill);
                p.drawRect(rc);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the preview window can be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Swallows all Qt log output so it does not mix with the printed figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    nav::session().currencySymbol = "DA";
    QTemporaryDir dir;

    // (a)
    ReportData data = invoices(1000, 20);
    const Template t = ParseTemplate(kInvoices, "/tmp/Factures.fr3");
    Tfszelva lib(nullptr);
    // t0..t3 split the run into engine layout, engine PDF writing and raw drawing. The ratio set
    // against the raw drawing takes layout plus engine PDF together.
    const double t0 = now();
    PreparedReport r = ReportEngine(t, data, &lib).prepare();
    const double t1 = now();
    WritePdf(r, dir.filePath("engine.pdf"));
    const double t2 = now();
    drawRaw(r, dir.filePath("raw.pdf"));
    const double t3 = now();
    size_t texts = 0;
    // Counts every item of every page: texts, lines and frames alike.
    for (const auto& pg : r.pages) texts += pg.items.size();
    std::printf("(a) 1,000 invoices of 20 lines, %zu pages, %zu items\n", r.pages.size(), texts);
    std::printf("    engine: layout %.2f s + PDF %.2f s = %.2f s\n", t1 - t0, t2 - t1, t2 - t0);
    std::printf("    raw PDF writer, same texts at the same places: %.2f s\n", t3 - t2);
    std::printf("    ratio engine / raw: %.2f (goal <= 3)\n", (t2 - t0) / (t3 - t2));

    // (b)
    test::ReportSession s;
    s.references();
    s.invoice(900, 20);
    // The BL row with CODE 900, the invoice the session has just filled, given to each run as its
    // document.
    Query doc(&s.dm->CCE(), "SELECT * FROM BL WHERE CODE=900");
    doc.open();
    const QString folder = QString::fromStdString(test::programDir()) + "Reports/Facture";
    double shown = 0;
    const int runs = 20;
    double total = 0;
    // Each of the 20 runs builds a fresh TfrDM. The clock starts after the document is set and
    // stops inside the preview callback, once the window is shown.
    for (int i = 0; i < runs; ++i) {
        TfrDM fr(*s.dm);
        fr.SetReportDocument(&doc, "Facture");
        const double a = now();
        fr.preview = [&](ReportRunData& rd) {
            TfrxPreview p(rd, *s.host);
            p.show();
            // Lets the event loop handle the show before the time is taken.
            QApplication::processEvents();
            shown = now();
        };
        fr.RunDocument(folder, "Facture", ReportAction::Preview);
        total += shown - a;
    }
    // The raw queries of the run: the view created, the four queries fetched, the view dropped.
    const char* queries[] = {
        "SELECT B.*, C.RSOUNOM FROM BL B LEFT JOIN CLIENTS C ON (C.CODE = B.CLIENT) LEFT JOIN MP M ON (M.CODE = B.MP) "
        "LEFT JOIN REPERTOIRE R ON (R.CODE = B.REPERTOIRE) LEFT JOIN GC P ON (P.CODE = R.PORT) "
        "LEFT JOIN COMMERCIAUX U ON (U.CODE = B.COMMERCIAL) WHERE B.CODE = 900",
        "SELECT * FROM RAWLIGNES ORDER BY ITEM",
        "SELECT A.* FROM BED A LEFT JOIN CLIENTS F ON (F.CODE = A.FOURNISSEUR) LEFT JOIN CHARGES C ON (C.CODE = A.CHARGE) "
        "WHERE A.DOCUMENT = 900",
        "SELECT * FROM ECHEANCES WHERE DOCUMENT = 900"};
    // The same work by hand, as the run does it: an id reserved, the temporary view created, the
    // four queries fetched, then the view dropped.
    double raw = 0;
    for (int i = 0; i < runs; ++i) {
        const double a = now();
        s.dm->NextId(1000);
        s.exec("CREATE VIEW RAWLIGNES AS SELECT L.BL, L.ITEM, P.REF, L.QTE, L.PUHT FROM DETAILBL L "
               "LEFT JOIN PRODUITS P ON (P.CODE = L.PRODUIT) WHERE L.BL = 900");
        for (const char* q : queries) s.dm->CCE().queryRows(q);
        // Commits the read transaction the queries ran in before the view they read is dropped.
        s.dm->CCE().readTransaction().commit();
        s.exec("DROP VIEW RAWLIGNES");
        raw += now() - a;
    }
    // Both figures are means over the 20 runs, in milliseconds.
    std::printf("(b) one invoice, print command to preview shown: %.1f ms (mean of %d)\n", 1000 * total / runs, runs);
    std::printf("    the run's raw statements (id, view, 4 queries, drop): %.1f ms\n", 1000 * raw / runs);
    std::printf("    ratio: %.2f\n", total / raw);
    return 0;
}
