/*
 * Holds the session's shared data: one database connection and a fixed set of named queries and
 * in-memory tables, declared once in the constructor with their calculated fields, indexes and
 * hooks. TestMe checks a chosen folder in turn (local file, identity, version, folder rules,
 * stored version) and either logs a user in by a removable drive or hands over to the host's
 * login. OpenTables then opens the lists and loads the user's rights and working year, and
 * CloseTables undoes it in reverse order. Lookups by code, new ids and numbers, automatic codes
 * and document number texts go through the same connection, which is reopened when found closed.
 * Captions, progress and messages are all shown through the host.
 */
#include "data/dm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/folderfile.h"
#include "core/folderrules.h"
#include "core/format.h"
#include "core/helpers.h"
#include "core/rtf.h"
#include "data/errors.h"
#include "data/rules.h"
#include "data/opening.h"

namespace nav {

namespace {

// Used by TestMe, followed by the folder's version and the program's, when the folder is older
// than the program, either by its identity or by ENTREPRISE.DBVERSION.
const char* kOldVersionLong =
    "N° de version incorrect.\rIl n'est pas possible de la charger sans qu'elle soit convertie en version "
    "supérieure,\rPour ce faire, utilisez la commande \"Mettre à jour ...\"\rVersion du dossier :";

// A folder made, or last brought up to date, by an earlier edition of the program gets the
// rules of this one (the folder scripts beside the program) before anybody works in it:
// documents posted under older rules would leave balances unmoved.  The connection is open
// again at the end.  Answers what went wrong, in French, or an empty text.
std::string BringFolderRulesUpToDate(fb::Connection& c, const fb::ConnectParams& p, const std::string& programDir) {
    // The scripts' fingerprint is compared with the one stored in the folder; when they are equal
    // nothing is installed and the connection is left as it was.
    const std::vector<std::string> scripts = FolderRulesScripts(programDir);
    std::string wanted;
    try {
        // A script that cannot be read throws here; its message is the answer and the folder has
        // not been touched.
        wanted = FolderRulesFingerprint(scripts);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (InstalledFolderRules(c) == wanted) return {};
    std::string why;
    try {
        // The callback lets the installer reopen the connection with the same parameters when it
        // needs to; refused statements are counted, and only the first one's text is reported.
        const ScriptResult r = InstallFolderRules(c, scripts, "", [&] { c.open(p); });
        if (r.errors)
            why = std::to_string(r.errors) + " instruction(s) des scripts du dossier refusée(s).\rDétail : " +
                  r.firstError;
    } catch (const std::exception& e) {
        why = e.what();
    }
    try {
        // Whatever happened above, a connection left closed is reopened; an error here is reported
        // only when there was no earlier one, so the first cause is the one shown.
        if (!c.isOpen()) c.open(p);
    } catch (const std::exception& e) {
        if (why.empty()) why = e.what();
    }
    return why;
}

}  // namespace

// Shown in the Version calculated fields of Events and Entreprise.
const char* TDM::publisherLine() { return "zelva, Navette - gestion commerciale du transit et de la douane"; }

namespace {

// FRCLT of a row of CLIENTS is one of `kinds` (a null FRCLT is none).
bool kindIn(const SharedRead::Row& r, std::initializer_list<int> kinds) {
    // Compared as integers: with kinds {0, -1}, a FRCLT of -1 is in and one of 1 is not.
    const Value& f = r["FRCLT"];
    if (f.isNull()) return false;
    for (int k : kinds)
        if (f.toInt() == k) return true;
    return false;
}

}  // namespace

// The shared read selects every CLIENTS column that TX, CX, Fournisseurs and FournisseursC take,
// plus FRCLT, DEBOUR and CHARGE, which their filters test.
TDM::TDM(SessionHost& host, DriveProvider* drives)
    : thirdPartiesRead("SELECT CODE, PRINCIPAL, RSOUNOM, MOUVEMENT, ETAT, PRIX, GRILLE, FRCLT, DEBOUR, CHARGE\r\nFROM CLIENTS"),
      host_(host),
      drives_(drives) {
    // Without a provider given, the object makes and owns one over the system's drives, so drives_
    // is never null once constructed.
    if (!drives_) {
        ownDrives_ = std::make_unique<SystemDriveProvider>();
        drives_ = ownDrives_.get();
    }
    declareComponents();
}

TDM::~TDM() {
    // Each list is closed on its own and any error dropped, so one failing close neither stops the
    // others nor leaves the destructor; the connection is closed last.
    for (DataSet* d : components()) {
        try {
            d->close();
        } catch (...) {
        }
    }
    cce_.close();
}

std::vector<DataSet*> TDM::components() {
    // OpenTables opens the lists in this order and CloseTables closes them in the reverse one.
    return {&TPrix,    &GC,       &TX,           &Imprimante,    &Exercices,    &Events,  &Agents,
            &Entreprise, &MP,     &Familles,     &EtatsPaiement, &Produits,     &Ports,   &Caisses,
            &FournisseursC, &FournisseursD, &Fournisseurs, &Charges, &Repertoire, &CX, &Directories,
            &Users,    &MyQuery,  &NextID,       &Caisse,        &CB};
}

void TDM::declareComponents() {
    // Each query gets its name, its tag and the session connection; tag -1 or 1000 keeps
    // OpenTables from opening it, and an empty text leaves the SQL to be set later, as for
    // MyQuery.
    auto query = [this](Query& q, const char* name, const std::string& sql, int tag = 0) {
        q.name = name;
        q.tag = tag;
        q.setConnection(&cce_);
        if (!sql.empty()) q.setSql(sql);
    };
    query(TPrix, "TPrix", "SELECT *\r\nFROM TPRIX");
    TPrix.addCalcField("eNATURE", FieldType::String, 40);
    // NATURE 0 shows "Prix TTC", 1 shows "Prix HT", and any other value or null shows an empty
    // text.
    TPrix.onCalcFields = [](DataSet& ds) {
        const Value& n = ds["NATURE"];
        ds.fieldByName("eNATURE").setValue(n.isNull() ? "" : n.toInt() == 0 ? "Prix TTC" : n.toInt() == 1 ? "Prix HT" : "");
    };
    TPrix.beforeDelete = [](DataSet& ds) {
        // Price list 1 can never be deleted: the throw stops the delete before it happens.
        if (ds["CODE"].toInt() == 1) throw DbMessage("Il est impossible de supprimer ce tarif.");
    };
    query(GC, "GC", "SELECT CODE, LABEL, EXTENSION\r\nFROM GC");
    // TX is the full third-party list behind the lookups further down; its rows come from
    // thirdPartiesRead.
    query(TX, "TX", "SELECT CODE, PRINCIPAL, RSOUNOM, MOUVEMENT, ETAT, PRIX\r\nFROM CLIENTS");

    Imprimante.name = "Imprimante";
    Imprimante.addField("File", FieldType::String, 2000);
    Imprimante.addField("TAG", FieldType::String, 4);

    Exercices.name = "Exercices";
    Exercices.addField("EXERCICE", FieldType::Integer);
    // Each opening leaves one row with year 0, which fixFiscalYear then edits to the working year.
    Exercices.afterOpen = [](DataSet& ds) { static_cast<MemTable&>(ds).appendRow({Value(0)}); };
    // Posting a year (fixFiscalYear does it) disables the open-year command, enables it again for
    // user 1 or for a user without a fixed EXERCICE, reloads Agents and shows the year.
    Exercices.afterPost = [this](DataSet& ds) {
        host_.enableOpenFiscalYear(false);
        if (Agents.active()) {
            const SessionState& s = session();
            if (s.sessionOpen && (s.currentUser == 1 || Agents["EXERCICE"].isNull())) host_.enableOpenFiscalYear(true);
            RefreshQuery(Agents);
            host_.setFiscalYearCaption(ds["EXERCICE"].toText());
        }
    };

    Events.name = "Events";
    Events.addField("CODE", FieldType::Integer).defaultValue = Value(1);
    Events.addField("CODEEVENT", FieldType::Integer).defaultValue = Value(0);
    Events.addField("DATEDEBUT", FieldType::Timestamp);
    Events.addField("DATEFIN", FieldType::Timestamp);
    for (const char* f : {"PRODUIT", "UNIT", "CLIENT", "DELEGUE", "ACTIVITY", "REGION", "REP", "LIV", "COMMERCIAL",
                          "AVOIRS", "PORT"})
        Events.addField(f, FieldType::Integer);
    for (const char* f : {"FOURNISSEUR", "CAISSE", "FAMILLE", "CHARGE", "TARIF", "ATERME", "COMPTANT", "PRESTATION",
                          "DECOUPAGE", "FAMILLETIERS"})
        Events.addField(f, FieldType::Integer).defaultValue = Value(0);
    for (const char* f : {"BL", "CMP", "NL", "PIECE", "AVOIR", "FACTURE", "DOCUMENT", "REPERTOIRE"})
        Events.addField(f, FieldType::Float);
    Events.addCalcField("Agent", FieldType::String, 300);
    Events.addCalcField("Version", FieldType::String, 100);
    // Agent is the logged-in user's name while Agents is open, empty otherwise; Version is empty
    // when defaults bit 8 is set.
    Events.onCalcFields = [this](DataSet& ds) {
        ds.fieldByName("Agent").setValue(Agents.active() ? Agents["COMMERCIAL"].toText() : std::string());
        ds.fieldByName("Version").setValue(session().defaults[8] ? std::string() : std::string(publisherLine()));
    };

    // Reads the one user whose code is the COMMERCIAL parameter, which OpenTables sets to the
    // current user.
    query(Agents, "Agents", "select * from COMMERCIAUX\r\nWHERE CODE=:COMMERCIAL");
    query(Entreprise, "Entreprise", "select * from ENTREPRISE");
    Entreprise.addCalcField("EXERCICE", FieldType::Integer);
    Entreprise.addCalcField("Raison_sociale", FieldType::String, 200);
    Entreprise.addCalcField("ABRV_RAISON_SOCIALE", FieldType::String, 200);
    Entreprise.addCalcField("Adresse", FieldType::String, 200);
    Entreprise.addCalcField("Version", FieldType::String, 100);
    // EXERCICE copies the working year from Exercices, null while it is closed; the other fields
    // give other names to columns of ENTREPRISE.
    Entreprise.onCalcFields = [this](DataSet& ds) {
        ds.fieldByName("EXERCICE").setValue(Exercices.active() ? Exercices["EXERCICE"] : Value());
        ds.fieldByName("Raison_sociale").setValue(ds["LABEL"]);
        ds.fieldByName("ABRV_RAISON_SOCIALE").setValue(ds["EXTENSION"]);
        ds.fieldByName("Adresse").setValue(ds["PLACE"]);
        ds.fieldByName("Version").setValue(publisherLine());
    };
    Entreprise.beforePost = [](DataSet& ds) {
        Field& label = ds.fieldByName("LABEL");
        // A LABEL made only of blanks is stored as an empty text; a null LABEL stays null.
        if (!label.isNull() && Trim(label.asString()).empty()) label.setValue("");
    };

    query(MP, "MP", "SELECT CODE, MPAIEMENT\r\nFROM MP");
    MP.addIndex("MPAIEMENT", "MPAIEMENT", true);
    MP.setIndexName("MPAIEMENT");
    // The row of code 2147483647 is read along with the families of NATURE 0.
    query(Familles, "Familles", "SELECT CODE, LIBELLE, MASTER\r\nFROM FAMILLE\r\nWHERE (CODE=2147483647)OR(NATURE=0)");
    Familles.addIndex("LIBELLE", "LIBELLE", true);
    Familles.setIndexName("LIBELLE");

    EtatsPaiement.name = "EtatsPaiement";
    EtatsPaiement.addField("CODE", FieldType::Integer);
    EtatsPaiement.addField("LIBELLE", FieldType::String, 100);

    query(Produits, "Produits", "SELECT * FROM PRODUITS\r\nWHERE NATURE IN (0, 1)");
    // The query reads NATURE 0 and 1; the filter NATURE<3 stays on, and RefreshQuery is written
    // never to clear it for this list.
    Produits.setFilterText("NATURE<3");
    Produits.setFiltered(true);
    Produits.addIndex("REF", "REF", true);
    Produits.addIndex("REF_O", "REF_O", true);
    Produits.setIndexName("REF");

    query(Ports, "Ports", "SELECT *\r\nFROM PORTS");
    Ports.addIndex("PORT", "PORT", true);
    Ports.addIndex("REF", "REF", true);
    Ports.setIndexName("PORT");

    query(Caisses, "Caisses", "SELECT *\r\nFROM CAISSES");
    AddRegisterBalance(Caisses);
    Caisses.addIndex("LIBELLE", "LIBELLE", true);
    Caisses.setIndexName("LIBELLE");

    // Tag -1 keeps FournisseursC and FournisseursD out of OpenTables; FournisseursC still receives
    // rows from the shared read.
    query(FournisseursC, "FournisseursC",
          "SELECT CODE, PRINCIPAL, RSOUNOM\r\nFROM CLIENTS\r\nWHERE (FRCLT IN (0, -1))\r\nAND (  (DEBOUR+CHARGE=0)\r\n"
          "          OR(CHARGE=1))",
          -1);
    FournisseursC.addIndex("PRINCIPAL", "PRINCIPAL", true);
    FournisseursC.addIndex("RSOUNOM", "RSOUNOM", true);
    query(FournisseursD, "FournisseursD",
          "SELECT CODE, PRINCIPAL, RSOUNOM, -MOUVEMENT AS SOLDE\r\nFROM CLIENTS\r\nWHERE (FRCLT IN (0, -1))\r\n"
          "AND   (    (DEBOUR+CHARGE=0)\r\n        OR (DEBOUR=1)\r\n      )",
          -1);
    FournisseursD.setLabel("PRINCIPAL", "Code");
    FournisseursD.setLabel("RSOUNOM", "Nom ou raison sociale");
    FournisseursD.setLabel("SOLDE", "Solde");
    query(Fournisseurs, "Fournisseurs",
          "select CODE, PRINCIPAL, RSOUNOM, MOUVEMENT \r\nfrom CLIENTS\r\nWHERE (FRCLT IN (0, -1))");
    Fournisseurs.addCalcField("SOLDE", FieldType::Decimal, 0, 4).displayLabel = "Solde";
    // SOLDE is MOUVEMENT negated, kept at scale 4: a MOUVEMENT of 150 shows as -150.
    Fournisseurs.onCalcFields = [](DataSet& ds) {
        ds.fieldByName("SOLDE").setValue(Value(-ds["MOUVEMENT"].toDecimal()));
    };
    // Codes 0 and 2147483647 are left out of the charges list.
    query(Charges, "Charges", "SELECT *\r\nFROM CHARGES\r\nWHERE (CODE<>0) AND (CODE<>2147483647)");
    Charges.setLabel("REF", "Code");
    Charges.setLabel("D", "Libellé");
    Charges.addIndex("D", "D", true);
    Charges.addIndex("REF", "REF", true);
    Charges.setIndexName("D");

    query(Repertoire, "Repertoire",
          "SELECT CODE,\r\n       NUMERO,\r\n       PORT,\r\n       EXERCICE,\r\n       EXPORT,\r\n       NUMBER,\r\n"
          "       CLIENT\r\nFROM REPERTOIRE");
    Repertoire.setLabel("NUMBER", "N°");
    Repertoire.addCalcField("eExport", FieldType::String, 10).displayLabel = "Export";
    Repertoire.addCalcField("ePort", FieldType::String, 100).displayLabel = "Port";
    Repertoire.addCalcField("ClientLabel", FieldType::String, 100).displayLabel = "Client";
    Repertoire.addCalcField("ClientCode", FieldType::String, 100).displayLabel = "Code client";
    Repertoire.onCalcFields = [this](DataSet& ds) {
        // EXPORT 1 shows "Export"; any other value shows nothing.
        ds.fieldByName("eExport").setValue(ds["EXPORT"].toInt() == 1 ? "Export" : "");
        // Looked up in the shared lists without moving them.
        auto find = [](Query& q, const Value& code, const char* field) -> Value {
            // A list that is not open gives null here rather than being opened from inside a
            // calculation.
            return q.active() ? q.lookup("CODE", code, field) : Value();
        };
        ds.fieldByName("ePort").setValue(find(GC, ds["PORT"], "EXTENSION"));
        ds.fieldByName("ClientLabel").setValue(find(TX, ds["CLIENT"], "RSOUNOM"));
        ds.fieldByName("ClientCode").setValue(find(TX, ds["CLIENT"], "PRINCIPAL"));
    };
    // The directory index orders by NUMERO, then EXERCICE.
    Repertoire.addIndex("NUMERO", "NUMERO;EXERCICE");
    Repertoire.setIndexName("NUMERO");

    query(CX, "CX", "SELECT CODE,\r\n       PRINCIPAL,\r\n       RSOUNOM,\r\n       GRILLE,\r\n       MOUVEMENT\r\nFROM CLIENTS\r\nWHERE FRCLT IN (0, 1)");
    CX.setLabel("PRINCIPAL", "Code");
    CX.setLabel("RSOUNOM", "Nom ou raison sociale");
    CX.setLabel("MOUVEMENT", "Solde");
    query(Directories, "Directories", "SELECT CODE, NUMERO, PORT, EXERCICE, EXPORT\r\nFROM REPERTOIRE");
    Directories.addIndex("NUMERO", "NUMERO;EXERCICE");
    Directories.setIndexName("NUMERO");
    query(Users, "Users", "SELECT CODE, COMMERCIAL\r\nFROM COMMERCIAUX");
    // MyQuery has no SQL of its own: QueryValue and ExecSql set it for each call, and tag 1000
    // keeps OpenTables away from it.
    query(MyQuery, "MyQuery", "", 1000);
    // NextId supplies the NATURE parameter for each call; tag -1 keeps the query closed until
    // then.
    query(NextID, "NextID", "SELECT CODE\r\nFROM NEXT_ID(:NATURE)", -1);
    query(Caisse, "Caisse", "SELECT CODE, LIBELLE\r\nFROM CAISSES");
    query(CB, "CB", "SELECT *\r\nFROM CB");

    // Opening the session reads none of the lists: each reads its rows the first time one is
    // needed, and a lookup by code before that reads the row of that code alone.  The lists
    // over CLIENTS take their rows from one read of it.
    for (Query* q : {&TPrix, &GC, &TX, &MP, &Familles, &Produits, &Ports, &Caisses, &FournisseursC, &FournisseursD,
                     &Fournisseurs, &Charges, &Repertoire, &CX, &Directories, &Users, &Caisse, &CB})
        q->setFetchMode(FetchMode::OnFirstUse);
    // TX takes every row of the shared read; each of the others takes only the rows its filter
    // accepts, matching its own WHERE clause.
    thirdPartiesRead.add(TX);
    // CX keeps FRCLT 0 and 1, as its SQL does.
    thirdPartiesRead.add(CX, [](const SharedRead::Row& r) { return kindIn(r, {0, 1}); });
    thirdPartiesRead.add(Fournisseurs, [](const SharedRead::Row& r) { return kindIn(r, {0, -1}); });
    thirdPartiesRead.add(FournisseursC, [](const SharedRead::Row& r) {
        // (DEBOUR+CHARGE=0) OR (CHARGE=1), a null making its comparison false.
        const Value &debour = r["DEBOUR"], &charge = r["CHARGE"];
        // Example: DEBOUR 0 and CHARGE 0 give none; CHARGE 1 gives charges; DEBOUR 1 and CHARGE 0
        // give neither, so the row is left out.
        const bool none = !debour.isNull() && !charge.isNull() && debour.toInt() + charge.toInt() == 0;
        const bool charges = !charge.isNull() && charge.toInt() == 1;
        return kindIn(r, {0, -1}) && (none || charges);
    });
}

// ---------------------------------------------------------------- connection and session

std::string TDM::folderFile() const {
    const SessionState& s = session();
    // Path, name and extension are joined as stored, then passed through FolderPathForClient.
    return FolderPathForClient(s.folderPath + s.folderName + s.folderExtension);
}

fb::ConnectParams TDM::connectParams() const {
    fb::ConnectParams p;
    p.database = folderFile();
    p.user = "SYSDBA";
    // The embedded engine needs no password; a server checks the setting's.
    if (p.database.find(':') != std::string::npos && p.database.size() > 1 && p.database[1] != ':')
        p.password = password_;
    return p;
}

bool TDM::reconnect() {
    // The connection is closed first, so a failed attempt leaves it closed and the caller sees
    // false; errors other than Abort are shown to the user here.
    cce_.close();
    try {
        const SessionState& s = session();
        OpenWithPatience(cce_, connectParams(), host_, s.folderPath + s.folderName + s.folderExtension);
        return true;
    } catch (const Abort&) {
        return false;  // the user gave up waiting
    } catch (const std::exception& e) {
        host_.messageBox(FolderOpeningError(session().folderName, e.what()), MsgType::Error, mbOK);
        return false;
    }
}

void TDM::connect() {
    // Opens the session connection only when it is closed; the direct statements call this before
    // they run.
    if (!cce_.isOpen()) cce_.open(connectParams());
}

// programDir is joined as it is, with no separator added in between.
std::string TDM::catalogueDir() const { return session().programDir + "Impressions"; }

// A folder that is damaged, or not a folder: it is said so, and the update, which would work
// on such a file, is not offered.
[[noreturn]] void TDM::refuseUnusable(const std::string& problem, bool foreign) {
    // Tables are closed and the update command hidden before the throw, so the caller only has the
    // message left to show.
    CloseTables();
    host_.showUpdateCommand(false);
    const SessionState& s = session();
    if (foreign)
        throw DbMessage("Le fichier \"" + s.folderPath + s.folderName + s.folderExtension +
                        "\" n'est pas un dossier zelva, Navette : " + problem + ".");
    throw DbMessage("Le dossier \"" + s.folderName + "\" est endommagé : " + problem +
                    ".\rIl ne s'agit pas d'une ancienne version du dossier : la commande \"Mettre à jour ...\" ne "
                    "s'y applique pas.");
}

// Runs its checks in this order: local file, connection, identity, version, folder rules,
// ENTREPRISE, drive login. Each refusal closes what was open and throws DbMessage with a French
// text; the update command is shown where updating applies.
void TDM::TestMe() {
    SessionState& s = session();
    host_.setFolderCaption(s.folderName);
    // No user is current until the drive login here or the host's login sets one.
    s.currentUser = 0;
    // A local file is looked at before the engine opens it: a file whose structure is wrong
    // is never handed to the engine, which would write to it.
    const std::string file = folderFile();
    if (IsLocalDatabasePath(file)) {
        // A path the colon check refuses is reported in a box, and TestMe returns without
        // throwing.
        if (const std::string why = ColonPathProblem(file); !why.empty()) {
            cce_.close();
            host_.messageBox("Impossible d'ouvrir le dossier \"" + s.folderName + "\".\rLe dossier ne peut pas être ouvert : " +
                                 why + ".",
                             MsgType::Error, mbOK);
            return;
        }
        std::error_code ec;
        // Only an existing regular file is inspected, and the session connection is closed before
        // the inspection.
        if (std::filesystem::is_regular_file(file, ec)) {
            cce_.close();
            if (const std::string problem = DatabaseFileProblem(file); !problem.empty()) refuseUnusable(problem, false);
        }
    }
    if (!reconnect()) return;
    const FolderIdentity id = IdentifyFolder(cce_);
    // Damaged and foreign folders stop here; every other kind goes on to the version checks.
    if (id.kind == FolderKind::Damaged || id.kind == FolderKind::Foreign)
        refuseUnusable(id.problem, id.kind == FolderKind::Foreign);
    const int version = id.version;
    s.folderVersion = version;
    // Example: a folder of version 40 with kVersion 42 gives "40\rVersion actuelle :42".
    const std::string numbers = std::to_string(version) + "\rVersion actuelle :" + std::to_string(kVersion);
    // An older folder can be updated, so the update command is shown; for a newer one it is left
    // as it is.
    if (version < kVersion) {
        CloseTables();
        host_.showUpdateCommand(true);
        throw DbMessage(std::string(kOldVersionLong) + numbers);
    }
    if (version > kVersion) {
        CloseTables();
        throw DbMessage(
            "Cette application ne prend pas en charge cette version de bases de données.\rVersion du dossier :" + numbers);
    }
    // The rules are brought up to date only once the version matches; when that fails the update
    // command is offered.
    if (const std::string why = BringFolderRulesUpToDate(cce_, connectParams(), s.programDir); !why.empty()) {
        CloseTables();
        host_.showUpdateCommand(true);
        throw DbMessage("Les règles du dossier \"" + s.folderName +
                        "\" (procédures et déclencheurs) n'ont pas pu être mises à jour pour cette version du "
                        "logiciel.\r" + why + "\rLe dossier n'a pas été ouvert ; utilisez la commande \"Mettre à "
                        "jour ...\".");
    }
    const std::string shortMessage =
        "N° de version incorrect.\rIl n'est pas possible de la charger sans qu'elle soit convertie en version "
        "supérieure,\rPour ce faire, utilisez la commande \"Mettre à jour ...\"";
    // ENTREPRISE is reopened to read the version stored in the folder; a damage error refuses the
    // folder, and any other error is reported as a version problem.
    try {
        Entreprise.close();
        Entreprise.open();
    } catch (const std::exception& e) {
        if (auto* fe = dynamic_cast<const fb::Error*>(&e); fe && IsDamageError(*fe))
            refuseUnusable(std::string("le moteur Firebird ne peut pas le lire.\rDétail : ") + e.what(), false);
        CloseTables();
        host_.showUpdateCommand(true);
        throw DbMessage(shortMessage);
    }
    // An empty ENTREPRISE skips this second version check.
    if (!Entreprise.isEmpty()) {
        const int64_t v = Entreprise["DBVERSION"].toInt();
        if (v < kVersion) {
            host_.showUpdateCommand(true);
            throw DbMessage(std::string(kOldVersionLong) + numbers);
        }
        if (v > kVersion) {
            CloseTables();
            throw DbMessage(
                "Cette version du logiciel ne prend pas en charge cette version de base de données\rVersion du dossier :" +
                numbers);
        }
    }
    // Login by removable drive.  A drive whose volume cannot be read gives an empty serial,
    // which never logs anybody in (it would match every user without a password).
    struct DriveUser {
        int64_t code, p2;
        std::string password;
    };
    std::vector<DriveUser> driveUsers;
    try {
        // Only users of NATURE 1 can log in by drive. Columns are found by name, so a table
        // without P2 still works, while one without CODE or MOTDEPASSE is reported as a version
        // problem.
        fb::Statement st(cce_, "SELECT *\rFROM COMMERCIAUX\rWHERE NATURE=1");
        int code = -1, pw = -1, p2 = -1;
        for (size_t i = 0; i < st.columns().size(); ++i) {
            const std::string& n = st.columns()[i].name;
            if (n == "CODE") code = int(i);
            if (n == "MOTDEPASSE") pw = int(i);
            if (n == "P2") p2 = int(i);
        }
        if (code < 0 || pw < 0) throw fb::Error("COMMERCIAUX incomplete");
        st.open();
        while (st.fetch())
            driveUsers.push_back({st.row()[size_t(code)].toInt(), p2 < 0 ? 0 : st.row()[size_t(p2)].toInt(),
                                  st.row()[size_t(pw)].text()});
    } catch (const std::exception& e) {
        if (auto* fe = dynamic_cast<const fb::Error*>(&e); fe && IsDamageError(*fe))
            refuseUnusable(std::string("le moteur Firebird ne peut pas le lire.\rDétail : ") + e.what(), false);
        CloseTables();
        host_.showUpdateCommand(true);
        throw DbMessage(shortMessage);
    }
    int found = 0;
    if (!driveUsers.empty()) {
        std::vector<std::string> serials;
        try {
            // A failure to list the drives leaves no serials, so the host's login is shown.
            serials = drives_->removableSerials();
        } catch (...) {
        }
        for (const DriveUser& u : driveUsers) {
            for (const std::string& serial : serials) {
                if (serial.empty()) continue;
                // A serial matches a user by the MOTDEPASSE text, or by P2 when it is non-zero, P2
                // taken as a 32-bit signed number in decimal; the first user matched in table
                // order is the one logged in.
                if (serial == u.password || (u.p2 != 0 && serial == std::to_string(int32_t(u.p2)))) {
                    found = int(u.code);
                    break;
                }
            }
            if (found) break;
        }
    }
    // A drive user goes straight to OpenTables; anyone else gets the host's login with this
    // object.
    if (found) {
        s.currentUser = found;
        OpenTables();
    } else {
        host_.showLogin(*this);
    }
}

void TDM::OpenTables() {
    SessionState& s = session();
    host_.setFolderCaption(s.folderName);
    const std::string loading = "Chargement en cours ...";
    host_.prepareText(&loading);
    // sessionOpen stays false until the lists are open, so a CloseTables after a stop halfway does
    // not ask the host to settle edits.
    s.sessionOpen = false;
    if (!reconnect()) return;
    host_.showProgress();
    host_.processEvents();
    Agents.close();
    // Agents is closed before its parameter changes so that it reopens on the new user's row.
    Agents.setParam("COMMERCIAL", Value(s.currentUser));
    host_.showUpdateCommand(true);
    for (DataSet* d : components()) {
        // In-memory tables are closed and reopened each time, so their afterOpen hooks run again;
        // Exercices gets its year-0 row back.
        if (auto* m = dynamic_cast<MemTable*>(d)) {
            m->close();
            m->open();
            continue;
        }
        // Tagged lists (-1 and 1000) and lists already open are left alone; each list opened is
        // named in the progress window.
        if (d->tag == -1 || d->tag == 1000 || d->active()) continue;
        host_.progressText("Ouverture de la table", d->name);
        host_.processEvents();
        d->open();
    }
    // With no ENTREPRISE row the folder's default and field flags are all clear.
    const Value defaults = Entreprise.isEmpty() ? Value(0) : Entreprise["DEFAULTS"];
    const Value fields = Entreprise.isEmpty() ? Value(0) : Entreprise["FIELDS"];
    s.defaults = Flags32::of(defaults.toInt());
    s.fields = Flags32::of(fields.toInt());
    s.sessionOpen = true;
    s.clearRights();
    if (!Agents.isEmpty())
        for (int n = 1; n <= 7; ++n) s.V[n] = Flags32::of(Agents["V" + std::to_string(n)].toInt());
    host_.applyUserRights();
    // Report permissions as plain text.
    const std::string impressions = Agents.isEmpty() ? std::string() : Agents["IMPRESSIONS"].toText();
    // A rich-text IMPRESSIONS is turned into plain text; when that fails, the error text in
    // parentheses is kept so the report menu is still built.
    if (IsRichText(impressions)) {
        try {
            permissions_ = RtfToPlainText(impressions);
        } catch (const std::exception& e) {
            permissions_ = std::string("(") + e.what() + ")";
        }
    } else {
        permissions_ = impressions;
    }
    host_.buildReportMenu(catalogueDir(), permissions_);
    host_.prepareText(nullptr);
    // EtatsPaiement was reopened by the loop above before these three rows, codes 0, 1 and 2, are
    // added.
    EtatsPaiement.appendRow({Value(0), Value("Payé")});
    EtatsPaiement.appendRow({Value(1), Value("Instance")});
    EtatsPaiement.appendRow({Value(2), Value("Impayé/ Rejeté")});
    host_.closeProgress();
    // The year is fixed only after the lists are open, since it reads Agents and Entreprise; a
    // year unlike today's is only warned about.
    fixFiscalYear();
    if (Date::today().year() != fiscalYear())
        host_.messageBox(
            "Le logiciel a détecté que l'année de la date système est différente de celle l'exercice.\rPour remédier à "
            "cette anomalie, veuillez soit :\r- Corriger la date système de votre ordinateur;\r- ou sélectionner "
            "l'exercice correspondant en exécutant la commande \"Ouvrir un exercice\" du menu \"Dossiers\".",
            MsgType::Information, mbOK);
    host_.enableFavourites(true);
}

void TDM::fixFiscalYear() {
    int year;
    // A nonzero creationYear is used as it is, with the caption "Administrateur".
    if (creationYear) {
        year = creationYear;
        host_.setUserCaption("Administrateur");
    } else {
        const bool hasUser = !Agents.isEmpty();
        // Otherwise the user's last year COURANT is taken (0 when missing), and a fixed EXERCICE
        // replaces it for every user but user 1.
        year = hasUser ? int(Agents["COURANT"].toInt(0)) : 0;
        host_.setUserCaption(hasUser ? Agents["COMMERCIAL"].toText() : std::string());
        const Value fixed = hasUser ? Agents["EXERCICE"] : Value();
        if (session().currentUser != 1 && !fixed.isNull()) year = int(fixed.toInt());
        // A user without a last year, or with one the folder does not hold, and without a
        // fixed year works in a year of the folder (never in year 0).
        const std::optional<Date> start = Entreprise.isEmpty() ? std::nullopt : Entreprise["DEBUT"].toDate();
        // A folder without DEBUT counts 2000 as its first year; an empty ENTREPRISE makes the last
        // year equal to the first.
        const int first = start ? start->year() : 2000;
        const int last = Entreprise.isEmpty() ? first : int(Entreprise["FIN"].toInt(0));
        // A year that is 0, after FIN or before DEBUT's year is replaced: by the fixed EXERCICE
        // when there is one, even outside the folder's years, else by DefaultFiscalYear of today's
        // year, first and last.
        if (year <= 0 || year > last || (start && year < start->year()))
            year = fixed.isNull() ? DefaultFiscalYear(Date::today().year(), first, last) : int(fixed.toInt());
    }
    // Writing through edit and post, not a direct set, runs the afterPost hook of Exercices, which
    // updates the host.
    Exercices.edit();
    Exercices.fieldByName("EXERCICE").setValue(year);
    Exercices.post();
}

void TDM::CloseTables() {
    SessionState& s = session();
    // A record being edited in a window is posted or dropped first, or everything stays.
    if (s.sessionOpen && !host_.settlePendingEdits()) throw Abort();
    host_.enableFavourites(false);
    host_.closeAllWindows();
    host_.clearReportMenu();
    host_.hideManagementPage();
    host_.setFiscalYearCaption("");
    host_.setUserCaption("");
    host_.setFolderCaption("");
    s.sessionOpen = false;
    host_.showProgress();
    auto all = components();
    // Lists close in the reverse of components() order, each failure ignored, and the connection
    // after them.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        DataSet* d = *it;
        host_.progressText("Fermeture de la table", d->name);
        try {
            d->close();
        } catch (...) {
        }
    }
    host_.closeProgress();
    cce_.close();
    // Rights are cleared and applied, so the interface no longer carries any user's rights.
    s.clearRights();
    permissions_.clear();
    host_.applyUserRights();
    host_.prepareText(nullptr);
    host_.showFirstBackstagePage();
}

// ---------------------------------------------------------------- data routines

void TDM::RefreshQuery(DataSet& ds) {
    // A script run or a failed statement may have closed the connection meanwhile.
    if (dynamic_cast<Query*>(&ds) && !cce_.isOpen()) connect();
    // Any filter text is dropped when a list is refreshed, except on Produits, whose NATURE<3 has
    // to stay.
    if (ds.filtered() && !ds.filterText().empty() && &ds != &Produits) ds.setFilterText("");
    if (ds.active()) {
        // Cached changes not yet applied are cancelled before the rows are read again.
        if (ds.cachedUpdates()) ds.cancelUpdates();
        ds.refresh();
    } else {
        // A closed query is pointed at the session connection again before it opens.
        if (auto* q = dynamic_cast<Query*>(&ds)) q->setConnection(&cce_);
        ds.open();
    }
}

// QueryValue and ExecSql share MyQuery, so neither may run while another call is using it; the
// answer is the first column of the first row, null when there is none.
Value TDM::QueryValue(const std::string& sql) {
    MyQuery.close();
    MyQuery.setSql(sql);
    MyQuery.open();
    Value v = MyQuery.isEmpty() || MyQuery.fieldCount() == 0 ? Value() : MyQuery.field(0).value();
    MyQuery.close();
    return v;
}

void TDM::ExecSql(const std::string& sql) {
    MyQuery.close();
    MyQuery.setSql(sql);
    host_.processEvents();
    MyQuery.execSql();
    host_.processEvents();
}

void TDM::DeleteLines(int64_t parent, int nature, DataSet* query) {
    std::string failure;
    try {
        connect();
        // The values are bound as parameters, not written into the statement text.
        cce_.execute("EXECUTE PROCEDURE DELETELINES(?, ?)", {Value(parent), Value(nature)});
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        // A failure without a known name is reported too, with the database's own text: the
        // lines are still there and the caller must not go on as if they were gone.
        const std::string m = TranslateDbError(nullptr, true, failure);
        throw DbMessage(m.empty() ? failure : m);
    }
    // The caller's list is read again only once the lines are gone.
    if (query) RefreshQuery(*query);
}

TDM::Price TDM::GetPrice(int64_t client, int64_t service, int64_t priceList) {
    std::vector<Value> row;
    try {
        connect();
        // Any failure, and an answer of fewer than three values, give the same message.
        row = cce_.executeRow("EXECUTE PROCEDURE GET_PRICE(?, ?, ?)", {Value(client), Value(service), Value(priceList)});
    } catch (const std::exception&) {
        throw DbMessage("zelva, Navette ne peut pas exécuter la procédure de recherche de prix de vente.");
    }
    if (row.size() < 3) throw DbMessage("zelva, Navette ne peut pas exécuter la procédure de recherche de prix de vente.");
    Price p;
    // Example: with DECPRIX 3 and DECQTE 2, a price of 10.12345 becomes 10.123 and a factor of 1.5
    // is kept at two decimals.
    p.price = Arrondir(row[0].toDecimal(), decimalsOfPrices());
    p.discount = Arrondir(row[1].toDecimal(), decimalsOfPrices());
    p.factor = Arrondir(row[2].toDecimal(), decimalsOfQuantities());
    return p;
}

Value TDM::lookupValue(Query& q, const Value& code, const char* resultField, const char* keyField) {
    // A null code gives null without reading; on a miss the list is read once more and the second
    // lookup's answer is returned.
    if (code.isNull()) return Value();
    if (!q.active()) RefreshQuery(q);
    bool found = false;
    Value v = q.lookup(keyField, code, resultField, &found);
    if (!found) {
        // A row made after the list was read (on another workstation, say).
        RefreshQuery(q);
        v = q.lookup(keyField, code, resultField);
    }
    return v;
}

std::string TDM::NomDuCommercial(const Value& code) { return lookupValue(Users, code, "COMMERCIAL").toText(); }

int64_t TDM::ClientPriceList(const Value& code) {
    // An unknown client, or one without PRIX, uses price list 1.
    if (lookupValue(TX, code, "CODE").isNull()) return 1;
    const Value v = lookupValue(TX, code, "PRIX");
    return v.isNull() ? 1 : v.toInt();
}

int64_t TDM::ClientState(const Value& code) {
    // An unknown client is given state 1.
    if (lookupValue(TX, code, "CODE").isNull()) return 1;
    return lookupValue(TX, code, "ETAT").toInt();
}

std::string TDM::ThirdPartyCode(const Value& code) { return lookupValue(TX, code, "PRINCIPAL").toText(); }

std::string TDM::ThirdPartyName(const Value& code) { return lookupValue(TX, code, "RSOUNOM").toText(); }

Decimal TDM::ThirdPartyBalance(const Value& code) {
    // Balances move with every document: read from the folder, not from the list.
    if (code.isNull()) return Decimal(0, 4);
    connect();
    const Value v = cce_.queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = ?", {code});
    // A missing row or a null MOUVEMENT gives zero; the result is at scale 4 in both cases.
    return v.isNull() ? Decimal(0, 4) : v.toDecimal().rescaled(4);
}

std::string TDM::ServiceCode(const Value& code) { return lookupValue(Produits, code, "REF").toText(); }

std::string TDM::ServiceLabel(const Value& code) { return lookupValue(Produits, code, "D").toText(); }

std::string TDM::CashRegisterName(const Value& code) { return lookupValue(Caisse, code, "LIBELLE").toText(); }

std::string TDM::ListLabel(const Value& code) { return lookupValue(GC, code, "LABEL").toText(); }

std::string TDM::ListExtension(const Value& code) { return lookupValue(GC, code, "EXTENSION").toText(); }

std::string TDM::ChargeCode(const Value& code) { return lookupValue(Charges, code, "REF").toText(); }

std::string TDM::ChargeLabel(const Value& code) { return lookupValue(Charges, code, "D").toText(); }

// Gives 0 while Exercices is closed or empty, that is before fixFiscalYear has run.
int TDM::fiscalYear() { return Exercices.active() && !Exercices.isEmpty() ? int(Exercices["EXERCICE"].toInt()) : 0; }

std::optional<Date> TDM::folderStart() {
    if (!Entreprise.active() || Entreprise.isEmpty()) return std::nullopt;
    return Entreprise["DEBUT"].toDate();
}

Date TDM::WorkingDate() { return nav::WorkingDate(Date::today(), fiscalYear(), folderStart()); }
Date TDM::FiscalYearStart() { return nav::FiscalYearStart(fiscalYear(), folderStart()); }
Date TDM::FiscalYearEnd() { return nav::FiscalYearEnd(fiscalYear()); }

int TDM::decimalsOfPrices() {
    // Two decimals when ENTREPRISE is closed or empty, or when DECPRIX is null.
    return Entreprise.active() && !Entreprise.isEmpty() ? int(Entreprise["DECPRIX"].toInt(2)) : 2;
}

int TDM::decimalsOfQuantities() {
    return Entreprise.active() && !Entreprise.isEmpty() ? int(Entreprise["DECQTE"].toInt(2)) : 2;
}

// ---------------------------------------------------------------- numbering and codes

int64_t TDM::NextId(int nature) {
    // NextID is reopened for each call with the nature; an empty or null answer throws rather than
    // giving 0.
    NextID.close();
    NextID.setConnection(&cce_);
    NextID.setParam("NATURE", Value(nature));
    NextID.open();
    if (NextID.isEmpty() || NextID.field(0).isNull()) {
        NextID.close();
        throw DbMessage("La base de données n'a pas fourni d'identifiant (nature " + std::to_string(nature) + ").");
    }
    const int64_t v = NextID.field(0).asInt();
    NextID.close();
    return v;
}

namespace {
std::string subKeyText(std::optional<int64_t> k) { return k ? std::to_string(*k) : std::string("NULL"); }
}  // namespace

int64_t TDM::NextNumber(int nature, int year, std::optional<int64_t> subKey) {
    // The procedure reserves the number it hands out: it runs in a write transaction.
    connect();
    // Example: nature 3, year 7 and no sub key give NEXTNUMBER(3, 7, NULL).
    const std::string sql = "SELECT NUMERO\rFROM NEXTNUMBER(" + std::to_string(nature) + ", " + std::to_string(year) +
                            ", " + subKeyText(subKey) + ")";
    auto row = cce_.executeRow(sql);
    if (row.empty() || row[0].isNull())
        throw DbMessage("Le numéro du document n'a pas pu être obtenu de la base de données : valeur vide.");
    return row[0].toInt();
}

bool TDM::NumberExists(int nature, int year, std::optional<int64_t> subKey, int64_t number) {
    const Value v = QueryValue("SELECT CODE\rFROM NUMBEREXIST(" + std::to_string(nature) + ", " + std::to_string(year) +
                               ", " + subKeyText(subKey) + ", " + std::to_string(number) + ")");
    // A non-null CODE means the number is already taken for that nature, year and sub key.
    return !v.isNull();
}

CodeFormat TDM::formatOf(const char* column) {
    if (!Entreprise.active()) RefreshQuery(Entreprise);
    // With no ENTREPRISE row the default CodeFormat is returned.
    if (Entreprise.isEmpty()) return {};
    return CodeFormat::of(Entreprise[column].toInt());
}

std::string TDM::automaticCode(DataSet& ds, const char* table, const char* column, const char* nameField,
                               const std::string& extra, const char* formatColumn) {
    const CodeFormat f = formatOf(formatColumn);
    const int P = f.prefix, D = f.digits;
    // A format without digits means codes are not proposed: the caller gets an empty text.
    if (D <= 0) return {};
    std::string prefix;
    // The prefix takes the first P letters and digits of the name, lower case raised to upper,
    // padded with '0': with P 3, "le Bon" gives "LEB" and "Al" gives "AL0".
    for (char c : ds[nameField].toText()) {
        if (int(prefix.size()) >= P) break;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            prefix += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    while (int(prefix.size()) < P) prefix += '0';
    // Pads to D digits: with D 4, "7" becomes "0007".
    auto padded = [D](const std::string& digits) {
        return std::string(size_t(std::max(0, D - int(digits.size()))), '0') + digits;
    };
    std::string pow = "1";
    // Pass b looks among codes of exactly P+D characters whose digit part lies between 10^b and
    // 10^(b+1)-1. With prefix AB and D 3: pass 0 covers AB001 to AB009, pass 1 AB010 to AB099,
    // pass 2 AB100 to AB999.
    for (int b = 0; b < D; ++b) {
        const std::string lowDigits = padded(pow);        // 10^b
        const std::string highDigits = padded(std::string(size_t(b + 1), '9'));  // 10^(b+1) - 1
        const std::string low = prefix + lowDigits, high = prefix + highDigits;
        // The LIKE pattern keeps the pass's leading zeros, "AB00%" in pass 0, so codes within the
        // text range of BETWEEN but starting with other digits are left out.
        const std::string pattern = prefix + std::string(size_t(D - b - 1), '0') + "%";
        const std::string sql = std::string("SELECT MAX(") + column + ")\rFROM " + table + "\rWHERE (" + column +
                                " BETWEEN " + SqlText(low) + " AND " + SqlText(high) + ")" + "\rAND   (STRLEN(" +
                                column + ")=" + std::to_string(P + D) + ")" + "\rAND   (" + column + " LIKE " +
                                SqlText(pattern) + ")" + extra;
        fb::Statement q(cce_, sql);
        q.open();
        Value max;
        if (q.fetch()) max = q.row()[0];
        q.close();
        // No code in this band: its lowest value is free, AB001 in pass 0.
        if (max.isNull()) return low;
        const std::string m = max.toText();
        const std::string digits = m.size() > size_t(P) ? m.substr(size_t(P), size_t(D)) : std::string();
        // The digits are worked on as text: a format may hold more of them than any integer.
        const bool isNumber = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
        // A band whose largest code is not full gives the next one, AB004 giving AB005; a full
        // band such as AB009, or digits that are not all numerals, moves on to the next pass.
        if (isNumber && digits != highDigits) return prefix + padded(IncrementDigits(digits));
        pow += "0";
    }
    // Every band is full: no code is proposed.
    return {};
}

std::string TDM::CodeTiers(DataSet& ds) {
    connect();
    // Third-party codes are counted within the same FRCLT kind, so each kind has its own series.
    return automaticCode(ds, "CLIENTS", "PRINCIPAL", "RSOUNOM",
                         "\rAND   (FRCLT=" + std::to_string(ds["FRCLT"].toInt()) + ")", "FORMAT_TIERS");
}

std::string TDM::CodeProduit(DataSet& ds) {
    connect();
    // Product codes are counted within the same NATURE.
    return automaticCode(ds, "PRODUITS", "REF", "D", "\rAND   (NATURE=" + std::to_string(ds["NATURE"].toInt()) + ")",
                         "FORMAT_PRODUIT");
}

std::string TDM::CodeCharge(DataSet& ds) {
    connect();
    return automaticCode(ds, "CHARGES", "REF", "D", "", "FORMAT_CHARGE");
}

// Adds one to a decimal text, carrying leftwards: "199" gives "200", "999" gives "1000", and
// "0009" gives "10" once leading zeros go.
std::string IncrementDigits(const std::string& digits) {
    std::string r = digits;
    int i = int(r.size()) - 1;
    for (; i >= 0; --i) {
        if (r[size_t(i)] < '9') {
            ++r[size_t(i)];
            break;
        }
        r[size_t(i)] = '0';
    }
    // When every digit was a nine the carry passes the left end and a '1' goes in front; an empty
    // text gives "1".
    if (i < 0) r.insert(r.begin(), '1');
    // Without leading zeros, as a number's text.
    const size_t nz = r.find_first_not_of('0');
    return nz == std::string::npos ? "0" : r.substr(nz);
}

// Example: suffix 1 gives the formatted number followed by " bis"; suffix 0 gives the number
// alone.
std::string NumberText(int64_t number, int suffix) {
    const std::string w = SuffixWord(suffix);
    return FormatInteger(number) + (w.empty() ? "" : " " + w);
}

// Suffix 1 is "bis", 2 is "ter", any other value none.
std::string SuffixWord(int suffix) { return suffix == 1 ? "bis" : suffix == 2 ? "ter" : ""; }

std::string TDM::InvoiceNumberText(int64_t code) {
    connect();
    // Example: NUMERO 15, SUFFIXE 2 and EXERCICE 7 give "15 ter/7"; an unknown code or a null
    // number gives an empty text.
    auto rows = cce_.queryRows("SELECT NUMERO, SUFFIXE, EXERCICE\rFROM BL\rWHERE CODE=" + std::to_string(code));
    if (rows.empty() || rows[0][0].isNull()) return {};
    const std::string w = SuffixWord(int(rows[0][1].toInt()));
    return rows[0][0].toText() + (w.empty() ? "" : " " + w) + "/" + rows[0][2].toText();
}

std::string TDM::CreditNoteNumberText(int64_t code) {
    connect();
    auto rows = cce_.queryRows("SELECT NUMERO, EXERCICE\rFROM RL\rWHERE CODE=" + std::to_string(code));
    if (rows.empty() || rows[0][0].isNull()) return {};
    // Example: NUMERO 15 and EXERCICE 7 give "15/7".
    return rows[0][0].toText() + "/" + rows[0][1].toText();
}

std::string TDM::directoryNumber(int64_t code, Value& port) {
    // Code 0 means no directory: an empty text, with port left unchanged.
    if (code == 0) return {};
    const Value key(code);
    const Value numero = lookupValue(Repertoire, key, "NUMERO");
    if (numero.isNull()) return {};
    // The lookup above has made sure the row is in Repertoire, so its other columns are read
    // directly; EXPORT 1 adds "/Exp", as in "12/7/Exp".
    std::string t = numero.toText() + "/" + Repertoire.lookup("CODE", key, "EXERCICE").toText();
    if (Repertoire.lookup("CODE", key, "EXPORT").toInt() == 1) t += "/Exp";
    // port receives the row's PORT, which may be null, for the callers' port suffix.
    port = Repertoire.lookup("CODE", key, "PORT");
    return t;
}

std::string TDM::DirectoryNumberText(int64_t code) {
    Value port;
    std::string t = directoryNumber(code, port);
    if (t.empty() || port.isNull()) return t;
    // The port's name in the general codes, read again when the port was made after the list.
    const std::string extension = ListExtension(port);
    // A port whose extension is blank adds nothing, even when its label is set.
    if (Trim(extension).empty()) return t;
    // A custom report with defaults bit 12 set names the port by its label; otherwise the
    // extension is used.
    const bool byLabel = printingCustomReport && session().defaults[12];
    const std::string name = Trim(byLabel ? ListLabel(port) : extension);
    if (!name.empty()) t += "/" + name;
    return t;
}

std::string TDM::DirectoryNumberPortText(int64_t code) {
    Value port;
    std::string t = directoryNumber(code, port);
    if (t.empty() || port.isNull()) return t;
    // Always the extension here, whatever the report setting.
    const std::string name = Trim(ListExtension(port));
    if (!name.empty()) t += "/" + name;
    return t;
}

}  // namespace nav
