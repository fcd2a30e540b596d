/*
 * Builds a folder in the version-42 layout for the upgrade tests. It creates an empty database,
 * runs the current creation script, and then applies kLayout42 to turn the new tables back into
 * the older ones. It then writes rows the conversion has to handle: money stored as floating
 * point, rich-text blobs, integers at their upper limit and blank text. On request it also adds a
 * block of bulk third parties.
 */
#include "oldfolder.h"

#include <stdexcept>

#include "core/fb.h"
#include "core/script.h"
#include "testdb.h"

namespace test {

using nav::Value;

namespace {

// Rich text as older releases stored it in IMPRESSIONS and BL.INFOS.
const char* const kRtfPermissions =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}}\\viewkind4\\uc1\\pard\\f0\\fs16 "
    "Factures\\\\Facture simple\\par Avoirs\\\\Avoir\\par }";
// Holds an RTF hex escape and two paragraphs, so the conversion of BL.INFOS meets both an escaped
// character and a paragraph break.
const char* const kRtfInfos =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Livraison \\'e0 quai\\par Port d'Alger\\par }";

// The differences of the older layout, applied to tables made by the current script.
const char* const kLayout42[] = {
    // Views of the current layout read columns that change below.
    "DROP VIEW INFOS_BL", "DROP VIEW PRESTATIONS", "DROP VIEW CB", "DROP VIEW PORTS",
    "ALTER TABLE ENTREPRISE DROP NCLIENT", "ALTER TABLE ENTREPRISE DROP NPV", "ALTER TABLE ENTREPRISE DROP REG",
    "ALTER TABLE ENTREPRISE DROP CAPITAL", "ALTER TABLE ENTREPRISE ADD CAPITAL DOUBLE PRECISION",
    "ALTER TABLE COMMERCIAUX DROP IMPRESSIONS", "ALTER TABLE COMMERCIAUX ADD IMPRESSIONS BLOB SUB_TYPE 0",
    "ALTER TABLE COMMERCIAUX DROP VERROUS",
    "ALTER TABLE CLIENTS DROP MOUVEMENT", "ALTER TABLE CLIENTS ADD MOUVEMENT DOUBLE PRECISION",
    "ALTER TABLE CLIENTS DROP SOLDEMAX", "ALTER TABLE CLIENTS ADD SOLDEMAX DOUBLE PRECISION",
    "ALTER TABLE CLIENTS DROP BIRTHDATE", "ALTER TABLE CLIENTS DROP NSS", "ALTER TABLE CLIENTS DROP N_PIECE",
    "ALTER TABLE CLIENTS DROP LIV_PIECE", "ALTER TABLE CLIENTS DROP DATE_PIECE",
    "ALTER TABLE CLIENTS ADD SOLDE_TEXTE COMPUTED BY (CAST(MOUVEMENT AS VARCHAR(40)))",
    "ALTER TABLE BL DROP MHT", "ALTER TABLE BL ADD MHT DOUBLE PRECISION",
    "ALTER TABLE BL DROP MTVA", "ALTER TABLE BL ADD MTVA DOUBLE PRECISION",
    "ALTER TABLE BL DROP DEBOURS", "ALTER TABLE BL ADD DEBOURS DOUBLE PRECISION",
    "ALTER TABLE BL DROP INFOS", "ALTER TABLE BL ADD INFOS BLOB SUB_TYPE 0", "ALTER TABLE BL DROP CONSTRAINT BL_REPERTOIRE",
    "ALTER TABLE DETAILSBEC DROP CONSTRAINT PK_DETAILSBEC", "ALTER TABLE DETAILSBEC ALTER NL TO NAUTO",
    "ALTER TABLE REPERTOIRE DROP LANDINGDATE", "ALTER TABLE REPERTOIRE DROP NUMBER",
    // Objects of the older release, depending on each other.
    "CREATE PROCEDURE OLD_BASE RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END",
    "CREATE PROCEDURE OLD_TOTAL RETURNS (N INTEGER) AS BEGIN SELECT N FROM OLD_BASE INTO :N; SUSPEND; END",
    "CREATE TRIGGER BL_OLD FOR BL ACTIVE AFTER INSERT POSITION 5 AS DECLARE VARIABLE N INTEGER; BEGIN "
    "SELECT N FROM OLD_TOTAL INTO :N; END",
    "CREATE VIEW V_OLD_A (CODE) AS SELECT CODE FROM CLIENTS",
    "CREATE VIEW V_OLD_B (CODE) AS SELECT CODE FROM V_OLD_A",
    "UPDATE ENTREPRISE SET DBVERSION = 42, LABEL = 'Transit Ancien', CAPITAL = 1234567.8912, "
    "DEBUT = '2023-07-01', FIN = 2024",
};

}  // namespace

void MakeVersion42Folder(const std::string& path, int extraClients) {
    nav::fb::ConnectParams p;
    p.database = path;
    nav::fb::Connection c;
    // The database is created and closed, then the script runs with a callback that reopens the
    // same connection with the same parameters.
    c.create(p);
    c.close();
    const auto made = nav::RunScriptFile({}, c, programDir() + "Création.fr", "", [&] { c.open(p); });
    // Any error counted by the script stops the build, and its log goes into the exception text.
    if (made.errors) throw std::runtime_error("Création.fr: " + made.log);
    c.open(p);
    // The statements run in array order. Each view is dropped before the columns it reads change,
    // and OLD_BASE exists before OLD_TOTAL, which exists before trigger BL_OLD.
    for (const char* sql : kLayout42) c.execute(sql);
    // IMPRESSIONS is a BLOB SUB_TYPE 0 at this point, so the rich text is bound as raw bytes.
    c.execute("UPDATE COMMERCIAUX SET IMPRESSIONS = ? WHERE CODE = 1", {Value(nav::Bytes{kRtfPermissions})});
    // MP holds the largest 32-bit integer and CAISSE one less, so the conversion meets values at
    // the top of the range.
    c.execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MP, CAISSE, IMPRESSIONS, BLOCAGE) VALUES "
              "(2, 'Karim', 2147483647, 2147483646, ?, 3)",
              {Value(nav::Bytes{kRtfPermissions})});
    // Money in floating point, and a text of blanks.
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, ADRESSE, MOUVEMENT, SOLDEMAX) VALUES "
              "(10, 1, 'SARL Atlas', '   ', 1234.5678, 0.1)");
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, ADRESSE, MOUVEMENT) VALUES "
              "(11, -1, 'Transports Sahel', '12 rue du Port', -98765.4321)");
    // 0.1 + 0.2 is bound as a double, so the stored balance is the binary sum and not exactly 0.3.
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, MOUVEMENT, SOLDEMAX) VALUES "
              "(12, 1, 'Oasis Import', ?, 99999999.9999)",
              {Value(0.1 + 0.2)});
    // This balance is smaller than the fourth decimal, and FRCLT is 0.
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, MOUVEMENT) VALUES (13, 0, 'Kheops', -0.00005)");
    c.execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, UNIK, CLIENT, OPDATE, DESIGNATION) VALUES "
              "(100, 7, 2024, 1, 0, 0, 10, '2024-02-03', 'Conteneurs')");
    // Invoice 200 refers to directory 100 and client 10. Its amounts carry more decimals than
    // money keeps.
    c.execute("INSERT INTO BL (CODE, NUMERO, SUFFIXE, EXERCICE, REPERTOIRE, CLIENT, OPDATE, MHT, MTVA, DEBOURS, INFOS) "
              "VALUES (200, 1, 0, 2024, 100, 10, '2024-02-04', 1500.125, 285.02375, 33.3333333, ?)",
              {Value(nav::Bytes{kRtfInfos})});
    c.execute("INSERT INTO BL (CODE, NUMERO, SUFFIXE, EXERCICE, REPERTOIRE, CLIENT, OPDATE, MHT, MTVA, DEBOURS) "
              "VALUES (201, 2, 0, 2024, 0, 12, '2024-03-01', 0.00015, 0, 1e7)");
    c.execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE, OPDATE, FOURNISSEUR, HT) VALUES "
              "(300, 1, 2024, '2024-02-10', 11, 1000)");
    // The detail line is keyed by NAUTO, the name that NL took in the layout above, and points at
    // voucher 300.
    c.execute("INSERT INTO DETAILSBEC (NAUTO, BEC, CHARGE, QTE, PUHT, ITEM) VALUES (400, 300, 0, 2, 500, 1)");
    if (extraClients > 0) {
        // All extra clients go through one write transaction and one prepared statement. For
        // example, i = 980 gives code 1980, "Rue 3" and MOUVEMENT 140.
        nav::fb::Transaction t(c, nav::fb::Transaction::Kind::Write);
        nav::fb::Statement s(c, "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, ADRESSE, MOUVEMENT) VALUES (?, 1, ?, ?, ?)");
        for (int i = 0; i < extraClients; ++i) {
            s.setParams({Value(1000 + i), Value("Client " + std::to_string(i)), Value("Rue " + std::to_string(i % 977)),
                         Value(double(i) / 7.0)});
            s.execute(&t);
        }
        // There is a single commit after the last insert. A failing insert throws before it, so
        // none of the extras are committed.
        t.commit();
    }
    c.close();
}

}  // namespace test
