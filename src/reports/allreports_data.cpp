/*
 * Holds the data side of the report catalogue window. OpenEntry reads the chosen entry's file and
 * rights from the Imprimante row, resets the one-row Codes filter record and reads the entry's
 * definition. pathName_, the file name without its extension, is then the folder for templates,
 * queries, views and .qr lists. setFilter stores each lookup choice in Codes, and withCodes merges
 * those codes with the window's sales and period choices. Imprimer and Concevoir turn the result
 * into report parameters. Everything else depends on pathName_ and definition_, so OpenEntry must
 * run first.
 */
#include "reports/allreports_data.h"

#include <QFileInfo>
#include <stdexcept>

#include "data/dm.h"

namespace nav {

TAllReportsDM::TAllReportsDM(TDM& dm) : DataFrame(dm), fr(dm) {
    declare(Codes, "Codes");
    // One integer column for each lookup's `column`, since setFilter finds the column by name. A
    // lookup's keyword may differ from its column: SECTEUR writes ACTIVITE and PRIX writes TARIF.
    for (const char* c : {"Charge", "Produit", "CLIENT", "FOURNISSEUR", "CAISSE", "FAMILLE", "TARIF", "DECOUPAGE",
                          "FAMILLETIERS", "REGION", "ACTIVITE", "PORT", "REPERTOIRE", "DELEGUE"})
        Codes.addField(c, FieldType::Integer);
}

const std::vector<TAllReportsDM::Lookup>& TAllReportsDM::lookups() {
    // Built once. Each query answers the code first; lookupRows shows at most the next two
    // columns.
    static const std::vector<Lookup> l = {
        {"CLIENT", "Client :", "CLIENT",
         "SELECT CODE, RSOUNOM, PRINCIPAL, MOUVEMENT AS SOLDE\r\nFROM CLIENTS\r\nWHERE (FRCLT IN (0, 1))"},
        {"FOURNISSEUR", "Fournisseur :", "FOURNISSEUR",
         "SELECT CODE, RSOUNOM, PRINCIPAL, -MOUVEMENT AS SOLDE\r\nFROM CLIENTS\r\nWHERE FRCLT IN (0, -1)"},
        {"CHARGE", "Charge :", "Charge", "SELECT CODE, D, REF\r\nFROM CHARGES\r\nWHERE (CODE<>0) AND (CODE<>2147483647)"},
        {"PRODUIT", "Produit :", "Produit", "SELECT CODE, D, REF FROM PRODUITS\r\nWHERE NATURE IN (0, 1)"},
        {"CAISSE", "Caisse, Banuqe :", "CAISSE", "SELECT CODE, LIBELLE\r\nFROM CAISSES"},
        {"REGION", "Régions :", "REGION", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=8"},
        {"SECTEUR", "Activité :", "ACTIVITE", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=2"},
        {"FAMILLETIERS", "Familles de tiers :", "FAMILLETIERS", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=4"},
        {"DELEGUE", "Tiers :", "DELEGUE", "SELECT CODE, RSOUNOM, PRINCIPAL\r\nFROM CLIENTS\r\nWHERE FRCLT=4"},
        {"DECOUPAGE", "Découpage :", "DECOUPAGE", "SELECT CODE, DECOUPAGE\r\nFROM DECOUPAGE\r\nWHERE CODE<>2147483647"},
        {"FAMILLE", "Familles de produits:", "FAMILLE", "SELECT CODE, LIBELLE\r\nFROM FAMILLE\r\nWHERE CODE<>2147483647"},
        {"PORT", "Port :", "PORT", "SELECT CODE, PORT, REF\r\nFROM PORTS"},
        {"REPERTOIRE", "Répertoire :", "REPERTOIRE", "SELECT CODE, NUMBER, NUMERO\r\nFROM REPERTOIRE"},
        {"PRIX", "Tarif :", "TARIF", "SELECT CODE, LIBELLE\r\nFROM TPRIX"},
    };
    return l;
}

// User 1 always may design; any other user needs right 114.
bool TAllReportsDM::canDesign() { return session().currentUser == 1 || session().hasRight(114); }

void TAllReportsDM::OpenEntry() {
    TDM& d = dm();
    // Closing and reopening empties the record, and the appended blank row means no filter is set.
    Codes.close();
    Codes.open();
    Codes.appendRow({});
    file_.clear();
    // With no Imprimante row the file stays empty and the rights "0000", so the definition is read
    // from an empty name and pathName_ stays empty.
    rights_ = "0000";
    if (d.Imprimante.active() && !d.Imprimante.isEmpty()) {
        file_ = QString::fromStdString(d.Imprimante["File"].toText());
        rights_ = d.Imprimante["TAG"].toText();
    }
    definition_ = ReadEntryDefinition(file_.toStdString());
    // Drops the four-character extension: "Etats/01-Ventes.xfr" gives "Etats/01-Ventes".
    pathName_ = file_.isEmpty() ? QString() : file_.left(file_.size() - 4);
}

QString TAllReportsDM::entryCaption() const {
    QString c = QFileInfo(file_).completeBaseName();
    // Everything after the first dash: "01-Ventes-Mois.xfr" gives "Ventes-Mois", and a name
    // without a dash stays whole.
    return c.contains('-') ? c.section('-', 1) : c;
}

QStringList TAllReportsDM::templates() const { return ReportFiles(pathName_, ".fr3"); }
QStringList TAllReportsDM::queries() const { return ReportFiles(pathName_, ".sql"); }
QStringList TAllReportsDM::sharedQueries() const { return ReportFiles(fr.programDir() + "Queries", ".sql"); }
QStringList TAllReportsDM::views() const { return ReportFiles(pathName_, ".View"); }

QStringList TAllReportsDM::checkedQueries(const QString& templateName) const {
    QStringList out;
    for (const std::string& q : TemplateQueries(pathName_.toStdString(), templateName.toStdString()))
        out << QString::fromStdString(q);
    return out;
}

void TAllReportsDM::setCheckedQueries(const QString& templateName, const QStringList& local,
                                      const QStringList& shared) const {
    std::vector<std::string> names;
    // Upper-cased, with the entry's queries first and then the shared ones, each prefixed with
    // "?".
    for (const QString& q : local) names.push_back(q.toUpper().toStdString());
    for (const QString& q : shared) names.push_back("?" + q.toUpper().toStdString());
    WriteTemplateQueries(pathName_.toStdString(), templateName.toStdString(), names);
}

std::vector<std::pair<int64_t, QString>> TAllReportsDM::lookupRows(const Lookup& l) {
    std::vector<std::pair<int64_t, QString>> out;
    // Connects before querying. A query error propagates to the caller, and fillLookup shows it.
    dm().connect();
    for (const auto& row : dm().CCE().queryRows(l.sql)) {
        QStringList shown;
        // Only columns 1 and 2 are shown, and null ones are skipped. A row (12, A, B, 340) becomes
        // code 12 with text "A  -  B"; the fourth column is never shown.
        for (size_t i = 1; i < row.size() && i < 3; ++i)
            if (!row[i].isNull()) shown << QString::fromStdString(row[i].toText());
        out.push_back({row[0].toInt(), shown.join("  -  ")});
    }
    return out;
}

void TAllReportsDM::setFilter(const char* column, int64_t code) {
    // Ignored until OpenEntry has opened the record. A code of 0 is stored as null, which clears
    // the filter.
    if (!Codes.active()) return;
    Codes.edit();
    Codes.fieldByName(column).setValue(code ? Value(code) : Value());
    Codes.post();
}

CatalogueFilters TAllReportsDM::withCodes(CatalogueFilters f) const {
    auto code = [this](const char* column) -> int64_t {
        // Every code is 0 while the record is closed or empty.
        return Codes.active() && !Codes.isEmpty() ? Codes[column].toInt() : 0;
    };
    f.charge = code("Charge");
    f.produit = code("Produit");
    f.client = code("CLIENT");
    f.fournisseur = code("FOURNISSEUR");
    f.caisse = code("CAISSE");
    f.famille = code("FAMILLE");
    f.tarif = code("TARIF");
    f.decoupage = code("DECOUPAGE");
    f.familleTiers = code("FAMILLETIERS");
    f.region = code("REGION");
    f.activite = code("ACTIVITE");
    f.port = code("PORT");
    f.repertoire = code("REPERTOIRE");
    f.delegue = code("DELEGUE");
    // An entry without a period passes neither date; a period without a start passes only the end.
    if (!definition_.hasPeriod()) f.start = f.end = std::nullopt;
    else if (!definition_.hasStart()) f.start = std::nullopt;
    return f;
}

bool TAllReportsDM::Imprimer(const QString& templateName, const CatalogueFilters& filters) {
    // Both checks run before anything else, so a missing template or a start after the end fails
    // with its message and runs nothing.
    if (templateName.isEmpty()) throw std::runtime_error("Aucun état n'a été detecté.");
    const CatalogueFilters f = withCodes(filters);
    if (f.start && f.end && *f.end < *f.start)
        throw std::runtime_error("La date de début doit être inférieure ou égale à celle de la fin");
    // The company row is re-read before the preview runs; the definition's procedure is handed to
    // the run.
    dm().RefreshQuery(dm().Entreprise);
    return fr.RunCatalogue(pathName_, templateName, ReportAction::Preview, MakeCatalogueParams(f), false,
                           definition_.procedure);
}

bool TAllReportsDM::Concevoir(const QString& templateName, const CatalogueFilters& filters) {
    // Answers false for users without design rights. Unlike Imprimer, the dates are not compared
    // here.
    if (!canDesign()) return false;
    if (templateName.isEmpty()) throw std::runtime_error("Aucun état n'a été detecté.");
    return fr.RunCatalogue(pathName_, templateName, ReportAction::Design, MakeCatalogueParams(withCodes(filters)), true);
}

QString TAllReportsDM::Nouveau(const QString& from, const QString& typed) {
    return QString::fromStdString(CreateTemplateCopy(pathName_.toStdString(), from.toStdString(), typed.toStdString()));
}

QString TAllReportsDM::NouvelleRequete(const QString& typed, bool view) {
    return QString::fromStdString(CreateQueryFile(pathName_.toStdString(), typed.toStdString(), view));
}

}  // namespace nav
