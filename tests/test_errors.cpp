// Database error translation over real folders: the exception-name table, the constraint keys,
// and the post and delete handlers repairing duplicates or ending with a French message.
#include <QtTest>

#include <deque>
#include <optional>

#include "core/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "testdb.h"

using namespace nav;

namespace {

// The windows as the handlers see them: the input box answers from a list, and every call is
// recorded.
class TestHost : public SessionHost {
public:
    // nullopt: the user cancels.
    std::deque<std::optional<std::string>> answers;
    // Each inputBox call appends its prompt and the text it arrived with, so prompts[i] and
    // prefills[i] describe the i-th question the handlers asked, in order.
    std::vector<std::string> prompts, prefills;
    // Counts processEvents calls; the retry tests compare it with kMaxUnrepairedRetries, and the
    // translated-message tests expect it to stay 0.
    int pumped = 0;

    // Records the call first, so even a cancelled question shows up in prompts. An empty queue or
    // a nullopt answer returns false and leaves text untouched; otherwise text takes the answer as
    // given, untrimmed. For example, with answers {" 12 "} the first call sets text to " 12 " and
    // returns true, and a second call returns false.
    bool inputBox(const std::string& prompt, std::string& text) override {
        prompts.push_back(prompt);
        prefills.push_back(text);
        if (answers.empty()) return false;
        auto a = answers.front();
        answers.pop_front();
        if (!a) return false;
        text = *a;
        return true;
    }
    // No event loop runs here; the call is only counted.
    void processEvents() override { ++pumped; }
};

// The suffix ending translated messages. The expected texts are written without it and get it
// appended; it starts with the same \r line break the messages use between sentences.
const char* const kCannot = "\rImpossible de continuer";

// The text the client library gives for a named exception raised by a trigger.
std::string raised(const std::string& name) { return "exception 1\n-" + name + "\n-refus\n-At trigger 'ESSAI_BI'"; }

// Converts to QString so QCOMPARE can print both values when a comparison fails.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Runs `op` and returns the message of the DbMessage it raises (empty when none).
template <class F>
std::string messageOf(F op) {
    // Only DbMessage is caught. Any other exception, such as fb::Error, leaves the test function
    // and fails it. An empty result therefore means op ran to the end without a DbMessage.
    try {
        op();
    } catch (const DbMessage& m) {
        return m.what();
    }
    return {};
}

}  // namespace

// QtTest runs each private slot in turn; a slot with a matching _data slot runs once per row that
// the _data slot adds.
class TestErrors : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function and cleanup after it, so each function starts
    // from a new folder, connection, host and data module.
    void init();
    void cleanup();

    void translationTable_data();
    void translationTable();
    void lineMessageFollowsDetail_data();
    void lineMessageFollowsDetail();
    void realDatabaseTexts_data();
    void realDatabaseTexts();
    void constraintKeys_data();
    void constraintKeys();

    void duplicateNumberOnInsertMovesOn();
    void duplicateNumberOnEditAsks_data();
    void duplicateNumberOnEditAsks();
    void takenIdentityGetsRandomOne();
    void requiredFieldComesFirst();
    void keyMessagesCancelTheEntry_data();
    void keyMessagesCancelTheEntry();
    void duplicateThirdPartyCode_data();
    void duplicateThirdPartyCode();
    void duplicateReference_data();
    void duplicateReference();
    void portInLabelEditModeKeepsTheEntry();
    void unknownPostErrorIsRetriedThenShown();
    void concurrentUpdateIsRetried();
    void deleteOfReferencedDirectoryIsRefused();
    void unknownDeleteErrorIsRetriedThenShown();
    void attachErrorHandlers();

    void duplicateCodeHoldingAShortExceptionName_data();
    void duplicateCodeHoldingAShortExceptionName();

private:
    // A query of the folder with the shared handlers, as a window's data frame would have it.
    std::unique_ptr<Query> query(const std::string& sql, int mode = 0);
    // Writes ENTREPRISE through the raw connection, then reopens the data module's copy.
    void setCompany(const std::string& assignments);

    // dm_ is built on *host_, so host_ must outlive dm_. cleanup resets the members by hand in
    // reverse order to keep that rule.
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
    std::unique_ptr<TestHost> host_;
    std::unique_ptr<TDM> dm_;
};

// The order matters: TDM takes a reference to the host, so the host exists first. The data
// module's connection is opened on the same folder that conn_ uses.
void TestErrors::init() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
    host_ = std::make_unique<TestHost>();
    dm_ = std::make_unique<TDM>(*host_);
    dm_->CCE().open(folder_->params());
}

// Reverse of init: the data module goes while the host it refers to is still alive, and the
// connection closes before the folder is removed.
void TestErrors::cleanup() {
    dm_.reset();
    host_.reset();
    conn_.reset();
    folder_.reset();
}

// The tag is set before open, and the handlers are attached only once the fields exist.
// AttachErrorHandlers relabels fields and clears currency flags, as attachErrorHandlers checks.
// Rows that pass 2003 as mode are the ones later checked against kModeLabelEdit.
std::unique_ptr<Query> TestErrors::query(const std::string& sql, int mode) {
    auto ds = std::make_unique<Query>(&dm_->CCE(), sql);
    ds->tag = mode;
    ds->open();
    AttachErrorHandlers(*dm_, {ds.get()});
    return ds;
}

// Without the close and open, dm_->Entreprise would keep showing the values it read when it was
// first opened.
void TestErrors::setCompany(const std::string& assignments) {
    conn_->execute("UPDATE ENTREPRISE SET " + assignments);
    dm_->Entreprise.close();
    dm_->Entreprise.open();
}

// ---- TranslateDbError

void TestErrors::translationTable_data() {
    // text is the database message handed to TranslateDbError; deleting selects the delete variant
    // of a name.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("expected");  // without the closing "Impossible de continuer"; empty: none

    // E00901 and E00902 share this message, so both rows compare against the same text.
    const char* const e00901 =
        "Vous tentez de facturer un bon débours créé \"Pour règlement\".\rDéclarez-le de type : \"Ordiniare\" ou "
        "\"Pour facturation\" afin de pouvoir le facturer";
    // One exception name, the delete flag, and the message expected for that pair.
    struct Row {
        const char* name;
        bool deleting;
        const char* message;
    };
    // Some names, such as BED_REPERTOIRE, appear twice: the deleting flag chooses between a
    // "cannot delete" and a "no longer exists" message for the same name.
    const Row rows[] = {
        {"BED_REPERTOIRE", true,
         "Vous tentez de supprimer un répertoire auquel est associé un ou plusieurs bons de débours.\rRetirez ces bons "
         "de débours du présent répertoire pour pouvoir continuer."},
        {"BL_REPERTOIRE", true,
         "Vous tentez de supprimer un répertoire associé à une ou plusieurs factures de vente.\rSupprimez ou modifiez "
         "ces factures afin de pouvoir continuer."},
        {"RL_REPERTOIRE", true,
         "Vous tentez de supprimer un répertoire associé à un ou plusieurs avoirs client.\rSupprimez ou modifiez ces "
         "factures afin de pouvoir continuer."},
        {"BED_REPERTOIRE", false, "Le répertoire auquel vous tentez d'attribuer ce bon de débous n'existe plus."},
        {"BL_REPERTOIRE", false, "Le répertoire auquel vous tentez d'attribuer cette facture n'existe plus."},
        {"RL_REPERTOIRE", false, "Le répertoire auquel vous tentez d'attribuer cet avoir n'existe plus."},
        {"EX_VERROUS", false, "Période clôturée.\rInsertions, modifications et suppressions sont interdites."},
        {"T1", false, "Vous n'êtes pas autorisé à modifier le nom du tiers."},
        {"E00900", false,
         "Vous tentez de facturer un bon débours créé \"Pour compléter un avoir\".\rDéclarez-le de type : "
         "\"Ordiniare\" ou \"Pour facturation\" afin de pouvoir le facturer"},
        {"E00901", false, e00901},
        {"E00902", false, e00901},
        {"BED_FACTURE", false,
         "Une autre facture du même fournisseur portant le même nuuméro existe déjà.\rVeuillez introduire un autre "
         "numéro pour cette facture"},
        {"BED_AVOIR", false,
         "Il n'est pas possible de modifier le montant du présent bon de débours.\rCe document est associé à un "
         "avoir."},
        {"BED_CLIENT", false,
         "Il n'est pas possible de modifier le nom du client pour ce débours.\rCe document est associé à une facture "
         "et/ou à un avoir."},
        {"REP_BL", false,
         "Il n'est pas possible de modifier le nom du client pour ce document.\rPour pouvoir réaliser cette opération, "
         "il est recommandé de supprimer tous les débours associés à cette facture."},
        {"EXEBEC_CLIENT", false,
         "Il n'est pas possible de modifier le nom du client pour ce document.\rCe document est associé à une facture "
         "et/ou à un avoir."},
        {"EXBEC_BL", true,
         "Il n'est pas possible de supprimer ce bon de charges\rIl est associé à une facture de vente comme débours"},
        {"EXBEC_RL", false,
         "Vous n'êtes pas autorisé à effectuer cette opération.\rCette erreur se produit lorsque :\r1. Vous essayez "
         "d'affecter des débours non facturés à un avoir,\r2. Vous essayez de supprimer d'une facture des débours "
         "affectés à des avoirs,\r3. Vous essayez de supprimer un bon de charges associé à un avoir.\r\rPour remédier "
         "à ce problème, supprimez d'abord le débours en question de la facture d'avoir à laquelle il est associé."},
        {"EXBEC_BE", true,
         "Il n'est pas possible de supprimer ce bon de charges\rIl est associé à un bon d'entrée comme charges"},
        // EXBEC_BE matches at the same position: the name lower in the table wins.
        {"EXBEC_BEI", true,
         "Il n'est pas possible de supprimer ce bon de charges\rIl est associé à un dossier d'importation comme "
         "charge d'imporation"},
        {"C5", false, "La somme des détails du règlement dépasse le montant du règlement"},
        {"R2", false,
         "Il n'est pas possible d'attribuer une remise supérieure au prix de vente, d'achat ou de commande"},
        {"R4", false,
         "Opération innaplicable\rVérifiez que :\r- Le type de document affecté est valable\r- Le document affecté "
         "appartient bien au tiers sélectionné"},
        {"S1", true, "Impossible de supprimer cette ligne.\rCette ligne est issue d'un ou plusieurs mouvements."},
        {"C1", false, "Impossible de modifier le client."},
        {"C2", false, "Impossible de modifier le type de vente de ce BL."},
        {"X1", false, "La quantité saisie dépasse la quantité présente dans le document d'origine."},
        {"X2", false, "Vous ne pouvez pas modifier le client, ni le type de livraison."},
        {"X4", false, "La quantité fournie ou livrée dépasse la quantité commandée"},
        {"X6", false, "La ligne que vous tentez de retourner a fait l'objet d'une facturation"},
        {"X7", false, "Vous ne pouvez pas rajouter ce bon de livraison à ce bon de retour."},
        {"F1", false, "Ligne facturée."},
        {"F2", false, "Le présent document possède un avoir, un retour ou il est issu d'autres documents"},
        {"F3", false, "BL facturé ou partiellement facturé"},
        {"D3", false,
         "La valeur totale des montant affectés au autres taux dépasse la valeur de la facture d'achat"},
        {"D4", false, "Vous n'êtes pas autorisé à modifier le nom du délégué sur BL"},
        {"X8", false, "Il n'est pas possible de modifier le type d'avoir ou le nom du client."},
        {"X9", false, "Créance maximale autorisée atteinte."},
        {"C7", false, " La modification du tiers, ou de type de document n'est pas autorisée."},
        {"TIERS_UTILISE", true,
         "Vous ne pouvez pas supprimer ce tiers.\rIl figure sur des documents, des règlements ou des répertoires."},
        {"LIGNE_RESERVEE", true, "Cette ligne est réservée au programme : elle ne peut pas être supprimée."},
        {"FAMILLE_UTILISEE", true,
         "Vous ne pouvez pas supprimer cette famille.\rElle contient des sous-familles ou des prestations."},
        {"DECOUPAGE_UTILISE", true,
         "Vous ne pouvez pas supprimer ce niveau du découpage.\rDes sous-niveaux ou des tiers y sont rattachés."},
        {"TARIF_UTILISE", true,
         "Vous ne pouvez pas supprimer ce tarif.\rIl est affecté à des clients, ou c'est le tarif par défaut de "
         "l'entreprise."},
    };
    // The row tag is the name plus " (delete)" when deleting is set. This keeps the duplicated
    // names apart, for example "BL_REPERTOIRE" and "BL_REPERTOIRE (delete)". Each text is built by
    // raised(), so every name sits between "-" and newlines as in a trigger message.
    for (const Row& r : rows)
        QTest::addRow("%s%s", r.name, r.deleting ? " (delete)" : "")
            << q(raised(r.name)) << r.deleting << QString::fromUtf8(r.message);

    // Both EX_VERROUS and C5 occur in the text; C5 starts later, so its message is the one
    // returned.
    QTest::newRow("greatest position wins") << "exception 1\n-EX_VERROUS\n-refus; exception 2\n-C5" << false
                                            << "La somme des détails du règlement dépasse le montant du règlement";
    // Same two names swapped: now EX_VERROUS is later and wins.
    QTest::newRow("greatest position wins, other order")
        << "exception 2\n-C5\n-refus; exception 1\n-EX_VERROUS" << false
        << "Période clôturée.\rInsertions, modifications et suppressions sont interdites.";
    // Lower-case "ex_verrous" still matches. EX_VERROUS has one message, so the deleting flag
    // changes nothing here.
    QTest::newRow("without regard to case") << "exception 1 -ex_verrous" << true
                                            << "Période clôturée.\rInsertions, modifications et suppressions sont "
                                               "interdites.";
    // Matching is by plain substring with no word boundaries: "T1" inside "QT1Z" is enough.
    QTest::newRow("inside a longer word") << "QT1Z" << false << "Vous n'êtes pas autorisé à modifier le nom du tiers.";
    // A name ending the text, with nothing after it, still matches.
    QTest::newRow("name at the very end") << "refus X9" << false << "Créance maximale autorisée atteinte.";
    // "EX_VERROU" lacks the final letter, so no table name matches and the result is empty.
    QTest::newRow("name cut by the end") << "refus EX_VERROU" << false << "";
    // A name outside the table gives an empty result rather than a generic message.
    QTest::newRow("unknown exception") << q(raised("NUMEROTATION_EPUISEE")) << false << "";
    // Engine conflict texts carry no table name and give an empty result; retrying them is left to
    // the post handler (see concurrentUpdateIsRetried).
    QTest::newRow("lock conflict") << "lock conflict on no wait transaction\n-deadlock" << false << "";
    // Empty input gives empty output.
    QTest::newRow("empty text") << "" << false << "";
}

void TestErrors::translationTable() {
    QFETCH(QString, text);
    QFETCH(bool, deleting);
    QFETCH(QString, expected);
    // No data set is passed, so only the text and the deleting flag decide the result.
    const std::string got = TranslateDbError(nullptr, deleting, text.toStdString());
    // An empty expected value stands for no translation. QString() and an empty converted string
    // compare equal, so an empty result passes.
    const QString want = expected.isEmpty() ? QString() : expected + kCannot;
    QCOMPARE(q(got), want);
}

// A non-negative value is stored in DETAIL. -1 stores NULL, -2 drops DETAIL from the query, and -3
// passes no data set at all.
void TestErrors::lineMessageFollowsDetail_data() {
    QTest::addColumn<int>("detail");  // -1: null, -2: no DETAIL field, -3: no data set
    QTest::addColumn<QString>("expected");
    // For F1 the message depends on the current record: DETAIL 7 to 10 gives "Ligne livrée.", and
    // every other case tried, including the bounds 6 and 11, gives "Ligne facturée.".
    for (int d : {7, 8, 9, 10}) QTest::addRow("DETAIL %d", d) << d << "Ligne livrée.";
    for (int d : {0, 6, 11}) QTest::addRow("DETAIL %d", d) << d << "Ligne facturée.";
    QTest::newRow("DETAIL null") << -1 << "Ligne facturée.";
    QTest::newRow("no DETAIL field") << -2 << "Ligne facturée.";
    QTest::newRow("no data set") << -3 << "Ligne facturée.";
}

void TestErrors::lineMessageFollowsDetail() {
    QFETCH(int, detail);
    QFETCH(QString, expected);
    // A line table of the folder with a DETAIL column.
    conn_->execute("CREATE TABLE LIGNES (NL INTEGER NOT NULL PRIMARY KEY, DETAIL INTEGER, QTE INTEGER)");
    // All negative sentinels store NULL; rows -2 and -3 differ from -1 only in what
    // TranslateDbError is given.
    conn_->execute("INSERT INTO LIGNES (NL, DETAIL) VALUES (1, ?)", {detail >= 0 ? Value(detail) : Value()});
    // With -2 the data set has no DETAIL field, so the lookup must fall back to the invoiced
    // message.
    auto lines = query(detail == -2 ? "SELECT NL, QTE FROM LIGNES" : "SELECT NL, DETAIL, QTE FROM LIGNES");
    // The data set is the first argument; with -3 nullptr goes in its place and the message falls
    // back the same way.
    QCOMPARE(q(TranslateDbError(detail == -3 ? nullptr : lines.get(), false, raised("F1"))), expected + kCannot);
}

// The texts exactly as the client library reports the folder database's refusals.
void TestErrors::realDatabaseTexts_data() {
    // message "*" means the database text itself is expected after a fixed prefix; key is what
    // ConstraintKey must find in the same text.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("key");
    // EXECUTE BLOCK raises the named exception directly, giving the exact text the client library
    // produces for a trigger exception.
    QTest::newRow("EX_VERROUS") << "EXECUTE BLOCK AS BEGIN EXCEPTION EX_VERROUS; END" << false
                                << "Période clôturée.\rInsertions, modifications et suppressions sont interdites."
                                << "";
    QTest::newRow("C5") << "EXECUTE BLOCK AS BEGIN EXCEPTION C5; END" << false
                        << "La somme des détails du règlement dépasse le montant du règlement" << "";
    // PRODUIT_FACTURE is not in the table, yet when deleting it gives "Suppression non autorisée."
    // followed by the whole raw text.
    QTest::newRow("PRODUIT_FACTURE") << "EXECUTE BLOCK AS BEGIN EXCEPTION PRODUIT_FACTURE; END" << true << "*" << "";
    QTest::newRow("NUMEROTATION_EPUISEE") << "EXECUTE BLOCK AS BEGIN EXCEPTION NUMEROTATION_EPUISEE; END" << false
                                          << "" << "";
    // Number 1 of exercise 2024 is already held by CODE 1 (set up in realDatabaseTexts), so the
    // unique key on the number is hit and reported as "U_". The next row reuses CODE 1 and hits
    // the primary key instead, reported as "PK".
    QTest::newRow("U_BEC") << "INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (2, 1, 2024)" << false << "" << "U_";
    QTest::newRow("PK_BEC") << "INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (1, 2, 2024)" << false << "" << "PK";
    // 'Espèces' already exists under CODE 4, so the payment-mode unique key is hit.
    QTest::newRow("U_MP") << "INSERT INTO MP (CODE, MPAIEMENT) VALUES (5, 'Espèces')" << false << "" << "U_MP";
    // FRCLT 1 with PRINCIPAL 'C001' is already held by CODE 5.
    QTest::newRow("U_CLIENTS") << "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL) VALUES (6, 1, 'C001')" << false << ""
                               << "U_CLIENTS";
    // Due date (1, 1) already exists.
    QTest::newRow("PK_ECHEANCES") << "INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE) VALUES (1, 1)" << false << ""
                                  << "PK_ECHEANCES";
    // REF 'TR' is already held by CODE 6.
    QTest::newRow("U_CHARGES") << "INSERT INTO CHARGES (CODE, REF) VALUES (7, 'TR')" << false << "" << "U_CHARGES";
    // Refusals of the delete triggers, with their trigger's name and line in the text.
    QTest::newRow("reserved third party") << "DELETE FROM CLIENTS WHERE CODE = 2147483647" << true
                                          << "Cette ligne est réservée au programme : elle ne peut pas être supprimée."
                                          << "";
    // CODE 5 is the supplier of BEC 1 after the setup update, so its delete trigger refuses with
    // the "third party in use" text.
    QTest::newRow("third party of a voucher")
        << "DELETE FROM CLIENTS WHERE CODE = 5" << true
        << "Vous ne pouvez pas supprimer ce tiers.\rIl figure sur des documents, des règlements ou des répertoires."
        << "";
    // The treasury's refusals, raised by their triggers and procedures (their names in the text).
    const QString payment = "EXECUTE BLOCK AS BEGIN "
                            "INSERT INTO ANCIEN_SOLDE (LINE, TIERS, NATURE, MONTANT) VALUES (70, 5, 1, 3); "
                            "INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, MONTANT) "
                            "VALUES (9, 0, 1, 5, '2026-01-02', 2147483646, 10); %1 END";
    QTest::newRow("allocation above what is due")
        << payment.arg("INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (9, 0, 70, 0, 5);")
        << false
        << "Le montant affecté dépasse ce qui reste à régler sur ce document.\r"
           "Un autre règlement lui a peut-être été affecté entre-temps : actualisez la liste des documents à régler."
        << "";
    // Document type 4 number 77 does not exist for this party, so the text is the same as R4's in
    // the table.
    QTest::newRow("allocation to a missing document")
        << payment.arg("INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (9, 4, 77, 0, 5);")
        << false
        << "Opération innaplicable\rVérifiez que :\r- Le type de document affecté est valable\r"
           "- Le document affecté appartient bien au tiers sélectionné"
        << "";
    QTest::newRow("settled opening balance deleted")
        << payment.arg("INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (9, 0, 70, 0, 3); "
                       "DELETE FROM ANCIEN_SOLDE WHERE LINE = 70;")
        << true << "Ce document est réglé en tout ou en partie.\rRetirez-le d'abord des règlements auxquels il est affecté."
        << "";
    // Register 2147483646 carries the payment just inserted, so its delete is refused.
    QTest::newRow("register in use deleted")
        << payment.arg("DELETE FROM CAISSES WHERE CODE = 2147483646;") << true
        << "Impossible de supprimer.\rCette caisse ou banque figure sur des règlements ou des opérations diverses." << "";
    // Origin and destination are both register 1.
    QTest::newRow("transfer to the same register")
        << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE, DESTINATION) VALUES ('2026-01-02', 5, 1, 1, 1)" << false
        << "Opération innaplicable\rLa caisse d'origine & la caisse de déstination sont identiques" << "";
    // A zero amount is refused.
    QTest::newRow("operation of no amount")
        << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE) VALUES ('2026-01-02', 0, 0, 1)" << false
        << "La valeur du montant doit être supérieure à \"0\"" << "";
}

// Each row runs one statement against rows that the setup below creates, then checks both the
// translated message and the constraint key of the same text.
void TestErrors::realDatabaseTexts() {
    QFETCH(QString, sql);
    QFETCH(bool, deleting);
    QFETCH(QString, message);
    QFETCH(QString, key);
    // Each insert here holds the value a row above collides with; the last statement makes client
    // 5 referenced by BEC 1.
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (1, 1, 2024)");
    conn_->execute("INSERT INTO MP (CODE, MPAIEMENT) VALUES (4, 'Espèces')");
    conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL) VALUES (5, 1, 'C001')");
    conn_->execute("INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE) VALUES (1, 1)");
    conn_->execute("INSERT INTO CHARGES (CODE, REF) VALUES (6, 'TR')");
    conn_->execute("UPDATE BEC SET FOURNISSEUR = 5 WHERE CODE = 1");
    std::string text;
    // Every row must be refused by the database; an accepted statement ends the test at once.
    try {
        conn_->execute(sql.toStdString());
        QFAIL("the folder database accepted the statement");
    } catch (const fb::Error& e) {
        // The raw client library text, used unchanged as input to both functions.
        text = e.what();
    }
    const std::string got = TranslateDbError(nullptr, deleting, text);
    // For "*" the expected value is built from the live text, so engine details such as the
    // trigger line do not need to be written out.
    if (message == "*")  // the whole database text follows
        QCOMPARE(q(got), q("Suppression non autorisée.\r" + text + kCannot));
    else
        QCOMPARE(q(got), message.isEmpty() ? QString() : message + kCannot);
    // Named exception rows expect an empty key, so ConstraintKey ignores exception names it does
    // not list.
    QCOMPARE(q(ConstraintKey(text)), key);
}

// Rules shown by the rows: U_GC matches in any case, but U_MP, U_CLIENTS and the other listed keys
// match only in upper case. Numbered documents (BL, REPERTOIRE, PAYMENT) collapse to "U_", and a
// bare PK_ prefix collapses to "PK".
void TestErrors::constraintKeys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("none") << "lock conflict on no wait transaction" << "";
    QTest::newRow("U_PRODUITS") << "constraint \"U_PRODUITS\" on table \"PRODUITS\"" << "U_PRODUITS";
    QTest::newRow("u_gc lower case") << "constraint \"u_gc\"" << "U_GC";
    QTest::newRow("U_MP") << "constraint \"U_MP\" on table \"MP\"" << "U_MP";
    // The lower-case form of U_MP is not recognised at all, unlike u_gc.
    QTest::newRow("u_mp must be upper case") << "constraint \"u_mp\"" << "";
    QTest::newRow("U_CLIENTS") << "constraint \"U_CLIENTS\"" << "U_CLIENTS";
    QTest::newRow("U_Clients must be upper case") << "constraint \"U_Clients\"" << "";
    QTest::newRow("PK_") << "constraint \"PK_GC\" on table \"GC\"" << "PK";
    // "PK_" and "PK_ECHEANCES" start at the same index; the more specific key is reported.
    QTest::newRow("PK_ECHEANCES at the same position as PK_") << "constraint \"PK_ECHEANCES\"" << "PK_ECHEANCES";
    QTest::newRow("numbered document U_BL") << "constraint \"U_BL\" on table \"BL\"" << "U_";
    QTest::newRow("numbered document U_REPERTOIRE") << "constraint \"U_REPERTOIRE\"" << "U_";
    // Numbered-document keys are found in lower case too.
    QTest::newRow("numbered document u_payment") << "constraint \"u_payment\"" << "U_";
    QTest::newRow("U_BANQUES") << "constraint \"U_BANQUES\"" << "U_BANQUES";
    QTest::newRow("U_CAISSES") << "constraint \"U_CAISSES\"" << "U_CAISSES";
    // BED_FACTURE is both a translated exception and a key the post handler reacts to.
    QTest::newRow("BED_FACTURE") << "exception 1\n-BED_FACTURE" << "BED_FACTURE";
    QTest::newRow("U_CHARGES") << "constraint \"U_CHARGES\" on table \"CHARGES\"" << "U_CHARGES";
    // As with exceptions, the key starting last in the text wins.
    QTest::newRow("greatest position wins") << "U_GC then PK_GC" << "PK";
    QTest::newRow("greatest position wins, other order") << "PK_GC then U_GC" << "U_GC";
}

void TestErrors::constraintKeys() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    // Compares the key found in the given text with the expected one.
    QCOMPARE(q(ConstraintKey(text.toStdString())), key);
}

// ---- TreatEdited on real posts

void TestErrors::duplicateNumberOnInsertMovesOn() {
    // Numbers 5 and 6 of 2024 were taken meanwhile by another workstation.
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (100, 5, 2024)");
    // With 5 and 6 both taken, the handler must skip twice before number 7 fits.
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (101, 6, 2024)");
    // CODE > 101 keeps the two competing rows out of the data set, so only the database knows they
    // exist.
    auto bec = query("SELECT CODE, NUMERO, EXERCICE FROM BEC WHERE CODE > 101");
    bec->insert();
    bec->fieldByName("CODE").setValue(102);
    bec->fieldByName("NUMERO").setValue(5);
    bec->fieldByName("EXERCICE").setValue(2024);
    bec->post();
    // The insert is repaired silently: 5 fails, 6 fails, 7 is stored in both the field and the
    // table, and no question is asked.
    QCOMPARE(bec->state(), DataSetState::Browse);
    QCOMPARE(bec->fieldByName("NUMERO").asInt(), int64_t(7));
    QCOMPARE(conn_->queryValue("SELECT NUMERO FROM BEC WHERE CODE = 102").toInt(), int64_t(7));
    QVERIFY(host_->prompts.empty());

    // A typed number followed by a longer run of taken numbers than the data set retries:
    // the French message of the duplicate number, never the database's own text.
    conn_->execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 150) DO BEGIN "
                   "INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (1000 + :I, :I, 2025); I = I + 1; END END");
    // Numbers 1 to 150 of 2025 are all taken, so starting from 1 the handler runs out of retries
    // before reaching a free number.
    bec->insert();
    bec->fieldByName("CODE").setValue(2000);
    bec->fieldByName("NUMERO").setValue(1);
    bec->fieldByName("EXERCICE").setValue(2025);
    const std::string got = messageOf([&] { bec->post(); });
    QCOMPARE(q(got), QString("Numéro en double, impossible de continuer"));
    QCOMPARE(bec->state(), DataSetState::Browse);  // the entry is cancelled
    // Nothing with CODE 2000 reached the table.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM BEC WHERE CODE = 2000").toInt(), int64_t(0));
}

// An invalid QVariant queues nullopt, so the input box reports a cancel.
void TestErrors::duplicateNumberOnEditAsks_data() {
    QTest::addColumn<QVariant>("answer");  // invalid: cancelled
    QTest::addColumn<int>("posted");       // 0: refused
    QTest::newRow("5") << QVariant("5") << 5;
    QTest::newRow(" 12 trimmed") << QVariant(" 12 ") << 12;
    // Answers "1" and "0" end the same way as invalid text: one question, then the refusal
    // message.
    QTest::newRow("1 refused") << QVariant("1") << 0;
    QTest::newRow("0 refused") << QVariant("0") << 0;
    QTest::newRow("not a number") << QVariant("5a") << 0;
    QTest::newRow("empty") << QVariant("") << 0;
    QTest::newRow("cancelled") << QVariant() << 0;
}

void TestErrors::duplicateNumberOnEditAsks() {
    QFETCH(QVariant, answer);
    QFETCH(int, posted);
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (100, 3, 2024)");
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (101, 4, 2024)");
    auto bec = query("SELECT CODE, NUMERO, EXERCICE FROM BEC ORDER BY CODE");
    // Row 101 holds number 4; changing it to 3 collides with row 100.
    QVERIFY(bec->locate("CODE", Value(101)));
    bec->edit();
    bec->fieldByName("NUMERO").setValue(3);
    // Exactly one answer is queued, so a second question would get a cancel.
    host_->answers.push_back(answer.isValid() ? std::optional<std::string>(answer.toString().toStdString())
                                              : std::nullopt);
    const std::string message = messageOf([&] { bec->post(); });

    // Only one question is ever asked, whatever the answer; a refused answer is not asked again.
    QCOMPARE(host_->prompts.size(), size_t(1));
    QCOMPARE(q(host_->prompts[0]),
             QString("Référence en double\rLe n° introduit existe déjà,\rVeuillez introduire un autre numéro"));
    // The input box opens with the number the user typed.
    QCOMPARE(q(host_->prefills[0]), QString("3"));
    QCOMPARE(bec->state(), DataSetState::Browse);
    const int64_t stored = conn_->queryValue("SELECT NUMERO FROM BEC WHERE CODE = 101").toInt();
    // An accepted answer is trimmed and posted, so " 12 " stores 12. A refused one cancels the
    // edit, which puts back the stored 4.
    if (posted) {
        QCOMPARE(q(message), QString());
        QCOMPARE(stored, int64_t(posted));
        QCOMPARE(bec->fieldByName("NUMERO").asInt(), int64_t(posted));
    } else {
        QCOMPARE(q(message), QString("Numéro en double, impossible de continuer"));
        QCOMPARE(stored, int64_t(4));
        QCOMPARE(bec->fieldByName("NUMERO").asInt(), int64_t(4));  // the edit was cancelled
    }
}

// CODE 100 is taken, so posting CODE 100 again makes the handler choose another identity.
void TestErrors::takenIdentityGetsRandomOne() {
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (100, 1, 2024)");
    auto bec = query("SELECT CODE, NUMERO, EXERCICE FROM BEC");
    bec->append();
    bec->fieldByName("CODE").setValue(100);
    bec->fieldByName("NUMERO").setValue(2);
    bec->fieldByName("EXERCICE").setValue(2024);
    bec->post();
    const int64_t code = bec->fieldByName("CODE").asInt();
    QVERIFY(code != 100);
    // The new code avoids -1, 0 and 1 and stays within ±2147483646.
    QVERIFY(code < -1 || code > 1);
    QVERIFY(code >= -2147483646 && code <= 2147483646);
    // The record is saved under the new code with the typed number intact, next to the original
    // row.
    QCOMPARE(conn_->queryValue("SELECT NUMERO FROM BEC WHERE CODE = ?", {Value(code)}).toInt(), int64_t(2));
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM BEC").toInt(), int64_t(2));
}

// Both required-field failures are reported before the database sees the duplicate number 5.
void TestErrors::requiredFieldComesFirst() {
    conn_->execute("INSERT INTO BEC (CODE, NUMERO, EXERCICE) VALUES (100, 5, 2024)");
    auto bec = query("SELECT CODE, NUMERO, EXERCICE, FACTURE, MEMO FROM BEC");
    // displayLabel makes the message use "N° facture"; MEMO has no label, so its field name
    // appears instead.
    bec->fieldByName("FACTURE").required = true;
    bec->fieldByName("FACTURE").displayLabel = "N° facture";
    bec->fieldByName("MEMO").required = true;
    bec->insert();
    bec->fieldByName("CODE").setValue(101);
    bec->fieldByName("NUMERO").setValue(5);  // the database complains about the number
    bec->fieldByName("EXERCICE").setValue(2024);
    // An empty string counts as no value for a required field.
    bec->fieldByName("FACTURE").setValue("");
    const std::string message = messageOf([&] { bec->post(); });
    QCOMPARE(q(message), QString("Le champ \"N° facture\" doit avoir une valeur."));
    // Nothing else happened: the entry is kept as typed.
    QCOMPARE(bec->state(), DataSetState::Insert);
    QCOMPARE(bec->fieldByName("NUMERO").asInt(), int64_t(5));
    QVERIFY(host_->prompts.empty());

    // Once FACTURE has a value, the next required field without one is reported.
    bec->fieldByName("FACTURE").setValue("F-12");
    QCOMPARE(q(messageOf([&] { bec->post(); })), QString("Le champ \"MEMO\" doit avoir une valeur."));
}

// fields and values are set as text in the same order; message is the whole expected exception
// text.
void TestErrors::keyMessagesCancelTheEntry_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("message");
    QTest::newRow("U_MP") << "SELECT CODE, MPAIEMENT FROM MP" << QStringList{"CODE", "MPAIEMENT"}
                          << QStringList{"900", "Chèque"}
                          << "Référence en double\rLe mode de paiement introduit existe déjà.\rVeuillez insérer un "
                             "autre mode";
    QTest::newRow("U_CAISSES") << "SELECT CODE, LIBELLE FROM CAISSES" << QStringList{"CODE", "LIBELLE"}
                               << QStringList{"900", "Banque du port"}
                               << "La caisse ou compte bancaire que vous essayez d'introduire figure dans la liste des "
                                  "caisses et comptes et bancaires\rIl n'est pas possible de l'insérer une deuxième "
                                  "fois\rImpossible de continuer";
    // Due date (7, 1) is already in the table.
    QTest::newRow("PK_ECHEANCES") << "SELECT DOCUMENT, ECHEANCE, MONTANT FROM ECHEANCES"
                                  << QStringList{"DOCUMENT", "ECHEANCE"} << QStringList{"7", "1"}
                                  << "Echéance déjà introduite.\rVeuillez introduire un autre numéro pour cette échéance.";
    // 'BNA' is created by keyMessagesCancelTheEntry before the query opens.
    QTest::newRow("U_BANQUES") << "SELECT CODE, NOM FROM BANQUES" << QStringList{"CODE", "NOM"}
                               << QStringList{"900", "BNA"}
                               << "La banque que vous essayez d'introduire figure dans la liste des banques\rIl n'est "
                                  "pas possible de l'insérer une deuxième fois\rImpossible de continuer";
    // The posting message replaces the exception's own.
    QTest::newRow("BED_FACTURE") << "SELECT CODE, NOM FROM BANQUES" << QStringList{"CODE", "NOM"}
                                 << QStringList{"900", "FACTURE EN DOUBLE"}
                                 << "Une autre facture du même fournisseur portant le même nuuméro existe déjà.\r"
                                    "Veuillez introduire un autre numéro pour cette facture";
    // A translated exception ends the post even though nothing is repaired.
    QTest::newRow("EX_VERROUS") << "SELECT CODE, NOM FROM BANQUES" << QStringList{"CODE", "NOM"}
                                << QStringList{"900", "PERIODE CLOSE"}
                                << "Période clôturée.\rInsertions, modifications et suppressions sont interdites."
                                   "\rImpossible de continuer";
}

// In every row the post ends with the message, the insert is cancelled, and no retry pumps the
// host.
void TestErrors::keyMessagesCancelTheEntry() {
    QFETCH(QString, sql);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    // These rows hold the values the U_MP, U_CAISSES and PK_ECHEANCES rows collide with.
    conn_->execute("INSERT INTO MP (CODE, MPAIEMENT) VALUES (800, 'Chèque')");
    conn_->execute("INSERT INTO CAISSES (CODE, LIBELLE) VALUES (800, 'Banque du port')");
    conn_->execute("INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE) VALUES (7, 1)");
    // A bank list of this folder, and a trigger refusing what the test names.
    conn_->execute(
        "CREATE TABLE BANQUES (CODE INTEGER NOT NULL, NOM VARCHAR(40), CONSTRAINT PK_BANQUES PRIMARY KEY (CODE), "
        "CONSTRAINT U_BANQUES UNIQUE (NOM))");
    // The trigger turns two special names into named exceptions, so the last two rows run through
    // the same bank list.
    conn_->execute(
        "CREATE TRIGGER BANQUES_BI FOR BANQUES BEFORE INSERT AS BEGIN "
        "IF (NEW.NOM = 'FACTURE EN DOUBLE') THEN EXCEPTION BED_FACTURE; "
        "IF (NEW.NOM = 'PERIODE CLOSE') THEN EXCEPTION EX_VERROUS; END");
    // The existing 'BNA' row triggers U_BANQUES for the U_BANQUES row.
    conn_->execute("INSERT INTO BANQUES (CODE, NOM) VALUES (800, 'BNA')");

    auto ds = query(sql.toStdString());
    // The count is taken before insert, so it excludes the new record.
    const int before = ds->recordCount();
    ds->insert();
    // setAsText converts each text to its field's type, for example "900" into the integer CODE.
    for (int i = 0; i < fields.size(); ++i) ds->fieldByName(fields[i].toStdString()).setAsText(values[i].toStdString());
    QCOMPARE(q(messageOf([&] { ds->post(); })), message);
    QCOMPARE(ds->state(), DataSetState::Browse);
    // The cancelled insert leaves the data set at its former size.
    QCOMPARE(ds->recordCount(), before);
    // No retry happened: translated and keyed messages end the post at once.
    QCOMPARE(host_->pumped, 0);
}

void TestErrors::duplicateThirdPartyCode_data() {
    QTest::addColumn<int>("format");    // FORMAT_TIERS
    QTest::addColumn<int>("mode");      // the data set's tag
    QTest::addColumn<int>("frclt");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QVariant>("answer");    // of the input box; invalid: not expected to be asked
    QTest::addColumn<QString>("principal");  // posted code; empty: refused
    QTest::addColumn<QString>("message");

    // An invalid QVariant means no answer is queued and no question is expected.
    const QVariant none;
    // FORMAT_TIERS 304 with mode 1: SOC0001 and SOC0002 are both taken for FRCLT 1, so the next
    // generated code is SOC0003.
    QTest::newRow("automatic code") << 304 << 1 << 1 << false << none << "SOC0003" << "";
    // For FRCLT 4 only SOC0001 is taken, so SOC0002 is generated even though CODE 200 holds
    // SOC0002 under FRCLT 1.
    QTest::newRow("automatic code, other party") << 304 << 1 << 4 << false << none << "SOC0002" << "";
    // Mode 0 asks for a code instead of generating one; the answer is trimmed.
    QTest::newRow("typed code, asked") << 304 << 0 << 1 << false << QVariant(" ATLAS ") << "ATLAS" << "";
    QTest::newRow("typed code, edit asked") << 304 << 0 << 1 << true << QVariant("ATLAS2") << "ATLAS2" << "";
    // A blank answer counts as a refusal.
    QTest::newRow("typed code, blank answer") << 304 << 0 << 1 << false << QVariant("  ") << ""
                                              << "Référence en double, impossible de continuer";
    QTest::newRow("automatic codes off, client asked") << 0 << 1 << 1 << false << QVariant("CLT9") << "CLT9" << "";
    // Label-edit mode (2003) gives no question and no new code: a message, with the entry kept.
    QTest::newRow("label edit, other party")
        << 304 << 2003 << 4 << false << none << ""
        << "Le code que vous essayez d'attribuer à ce tiers est déjà affecté.\rLa création du tiers est abandonnée";
    QTest::newRow("label edit, other party edited")
        << 304 << 2003 << 4 << true << none << ""
        << "Le code que vous essayez d'attribuer à ce tiers est déjà affecté.\rLa modification du présent tiers est "
           "abandonnée";
    // The party kinds 8, 15 and 16 each get their own wording, for both creation and modification.
    QTest::newRow("automatic codes off, structure")
        << 0 << 0 << 8 << false << none << ""
        << "Le code que vous essayez d'attribuer à cette structure ou chantier est déjà affecté.\rLa création de la "
           "structure ou du chantier est abandonnée";
    QTest::newRow("automatic codes off, organisme edited")
        << 0 << 1 << 15 << true << none << ""
        << "Le code que vous essayez d'attribuer à cet organisme est déjà affecté.\rLa modification du présent "
           "organisme est abandonnée";
    QTest::newRow("automatic codes off, groupe")
        << 0 << 0 << 16 << false << none << ""
        << "Le code que vous essayez d'attribuer à ce groupe est déjà affecté.\rLa création du groupe est abandonnée";
}

// Six party rows are set up: SOC0001 for each kind 1, 4, 8, 15 and 16, SOC0002 for kind 1, and row
// 300 of the tested kind.
void TestErrors::duplicateThirdPartyCode() {
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(int, frclt);
    QFETCH(bool, editing);
    QFETCH(QVariant, answer);
    QFETCH(QString, principal);
    QFETCH(QString, message);
    // Sets FORMAT_TIERS and reloads the company row the handlers consult.
    setCompany("FORMAT_TIERS = " + std::to_string(format));
    for (int k : {1, 4, 8, 15, 16})
        conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (?, ?, 'SOC0001', 'Atlas')",
                       {Value(100 + k), Value(k)});
    conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (200, 1, 'SOC0002', 'Atlas')");
    // Row 300 is the only record in the data set's range, so edit() changes it and the stored
    // value stays 'AUTRE' when the edit is refused.
    conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (?, ?, 'AUTRE', 'Société Atlas')",
                   {Value(300), Value(frclt)});
    // Only rows with an answer queue one; otherwise a question would find an empty queue and be
    // treated as cancelled.
    if (answer.isValid()) host_->answers.push_back(answer.toString().toStdString());

    auto clients = query("SELECT CODE, FRCLT, PRINCIPAL, RSOUNOM FROM CLIENTS WHERE CODE BETWEEN 300 AND 400", mode);
    bool focused = false;
    // The callback records whether the handler sent focus back to the code field.
    SetErrorFocus(*clients, [&] { focused = true; });
    if (editing) {
        clients->edit();
    } else {
        clients->insert();
        clients->fieldByName("CODE").setValue(301);
        clients->fieldByName("FRCLT").setValue(frclt);
        clients->fieldByName("RSOUNOM").setValue("Société Atlas");
    }
    // The code each row collides with: SOC0002 for kind 1 (CODE 200), SOC0001 for the other kinds.
    const std::string taken = frclt == 1 ? "SOC0002" : "SOC0001";
    clients->fieldByName("PRINCIPAL").setValue(taken);
    // Read before post, so the lookup below targets the row that should have been written: 300
    // when editing, 301 when inserting.
    const int64_t code = clients->fieldByName("CODE").asInt();
    const std::string got = messageOf([&] { clients->post(); });
    // Cleared because the callback captures the local focused variable, which goes out of scope
    // when this function ends.
    SetErrorFocus(*clients, nullptr);

    QCOMPARE(q(got), message);
    QCOMPARE(host_->prompts.size(), size_t(answer.isValid() ? 1 : 0));
    if (answer.isValid()) {
        QCOMPARE(q(host_->prompts[0]),
                 QString("Référence en double\rLe code tiers que vous avez inséré existe déjà.\rVeuillez insérer un "
                         "autre code"));
        // Unlike document numbers, the third-party question opens empty rather than with the taken
        // code.
        QCOMPARE(q(host_->prefills[0]), QString());
    }
    // After a refused insert no row 301 exists, and the value reads as empty text.
    const Value stored = conn_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE CODE = ?", {Value(code)});
    if (!principal.isEmpty()) {
        QCOMPARE(clients->state(), DataSetState::Browse);
        QCOMPARE(q(stored.toText()), principal);
    } else if (mode == kModeLabelEdit) {
        // The entry is kept for the user to correct, and the focus goes back to the label.
        QCOMPARE(clients->state(), editing ? DataSetState::Edit : DataSetState::Insert);
        QCOMPARE(q(clients->fieldByName("PRINCIPAL").asString()), q(taken));
        QVERIFY(focused);
    } else {
        // Otherwise the post is abandoned: an edit keeps the stored 'AUTRE', an insert leaves no
        // row, and focus is not moved.
        QCOMPARE(clients->state(), DataSetState::Browse);
        QCOMPARE(q(stored.toText()), QString(editing ? "AUTRE" : ""));
        QVERIFY(!focused);
    }
}

void TestErrors::duplicateReference_data() {
    QTest::addColumn<QString>("table");  // PRODUITS or CHARGES
    QTest::addColumn<int>("nature");
    QTest::addColumn<int>("mode");
    // Nature 10 products read FORMAT_CHARGE like charges, which duplicateReference mirrors when it
    // chooses the column.
    QTest::addColumn<int>("format");  // FORMAT_PRODUIT, or FORMAT_CHARGE for charges and nature 10
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("answer");  // "-": not asked, "<cancel>": asked and cancelled
    QTest::addColumn<QString>("ref");     // posted REF; empty: refused
    QTest::addColumn<QString>("message");
    // The same creation message serves both the codes-off and the label-edit service rows.
    const char* creation =
        "Le code que vous essayez d'attribuer à ce produit est déjà affecté.\rLa création du produit est abandonnée";
    const char* noAutomaticCharge =
        "Le programme ne peut pas affecter un code automatique à cette charge\rLa création de la charge est abandonnée";
    QTest::newRow("service, codes off") << "PRODUITS" << 0 << 0 << 0 << false << "-" << "" << creation;
    QTest::newRow("service, label edit") << "PRODUITS" << 4 << 2003 << 203 << false << "-" << "" << creation;
    // A code the services window made, taken meanwhile by another workstation: made again.
    QTest::newRow("service, automatic code") << "PRODUITS" << 0 << 1 << 203 << false << "-" << "TR002" << "";
    QTest::newRow("service edited, codes off")
        << "PRODUITS" << 6 << 0 << 0 << true << "-" << ""
        << "Le code que vous essayez d'attribuer à ce produit est déjà affecté.\rLa modification du présent produit "
           "est abandonnée";
    QTest::newRow("packaging") << "PRODUITS" << 2 << 0 << 0 << false << "-" << ""
                               << "Le code que vous essayez d'attribuer à cet emballage est déjà affecté.\rLa création "
                                  "de l'emballage est abandonnée";
    // Nature 8 is asked even with codes off, and the answer is trimmed.
    QTest::newRow("nature 8 asked") << "PRODUITS" << 8 << 0 << 0 << false << " P-2 " << "P-2" << "";
    QTest::newRow("nature 8 cancelled") << "PRODUITS" << 8 << 1 << 203 << false << "<cancel>" << ""
                                        << "Référence en double, impossible de continuer";
    QTest::newRow("nature 10, automatic charge code") << "PRODUITS" << 10 << 1 << 203 << false << "-" << "TR002" << "";
    QTest::newRow("nature 10, typed code asked") << "PRODUITS" << 10 << 0 << 203 << true << "P-10" << "P-10" << "";
    QTest::newRow("charge, automatic code") << "CHARGES" << 0 << 1 << 203 << false << "-" << "TR002" << "";
    QTest::newRow("charge, typed code asked") << "CHARGES" << 0 << 0 << 203 << false << "TRANSIT" << "TRANSIT" << "";
    QTest::newRow("charge, codes off asked") << "CHARGES" << 0 << 1 << 0 << true << "TRANSIT" << "TRANSIT" << "";
    QTest::newRow("charge, blank answer") << "CHARGES" << 0 << 0 << 0 << false << " " << ""
                                          << "Référence en double, impossible de continuer";
    // The existing comment below notes that under FORMAT_CHARGE 201 every code TR1 to TR9 is
    // taken, so no automatic code is left.
    QTest::newRow("charge, every code taken") << "CHARGES" << 0 << 1 << 201 << false << "-" << ""
                                              << noAutomaticCharge;
}

void TestErrors::duplicateReference() {
    QFETCH(QString, table);
    QFETCH(int, nature);
    QFETCH(int, mode);
    QFETCH(int, format);
    QFETCH(bool, editing);
    QFETCH(QString, answer);
    QFETCH(QString, ref);
    QFETCH(QString, message);
    // Charges have no NATURE column, and every row collides on TR001 in CHARGES or PRODUITS.
    const bool charges = table == "CHARGES";
    setCompany(std::string(charges || nature == 10 ? "FORMAT_CHARGE = " : "FORMAT_PRODUIT = ") +
               std::to_string(format));
    // Charge codes TR001 and TR9 are taken (with FORMAT_CHARGE 201 every code of TR1..TR9 is).
    conn_->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (101, 'TR001', 'Transport')");
    // TR9 is needed only by the "every code taken" row.
    conn_->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (102, 'TR9', 'Transport')");
    if (charges) {
        conn_->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (300, 'AUTRE', 'Transport')");
    } else {
        // The product holding TR001 has the same nature as the tested one.
        conn_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D) VALUES (100, ?, 'TR001', 'Transport')",
                       {Value(nature)});
        conn_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D) VALUES (300, ?, 'AUTRE', 'Transport')",
                       {Value(nature)});
    }
    // "-" means no question; "<cancel>" queues nullopt so the box reports a cancel.
    const bool asked = answer != "-";
    if (answer == "<cancel>")
        host_->answers.push_back(std::nullopt);
    else if (asked)
        host_->answers.push_back(answer.toStdString());

    auto ds = query(charges ? "SELECT CODE, REF, D FROM CHARGES WHERE CODE BETWEEN 300 AND 400"
                            : "SELECT CODE, NATURE, REF, D FROM PRODUITS WHERE CODE BETWEEN 300 AND 400",
                    mode);
    if (editing) {
        ds->edit();
    } else {
        ds->insert();
        ds->fieldByName("CODE").setValue(301);
        ds->fieldByName("D").setValue("Transport");
        if (!charges) ds->fieldByName("NATURE").setValue(nature);
    }
    // TR001 collides in both tables, whether inserting or editing row 300.
    ds->fieldByName("REF").setValue("TR001");
    const int64_t code = ds->fieldByName("CODE").asInt();
    QCOMPARE(q(messageOf([&] { ds->post(); })), message);
    QCOMPARE(host_->prompts.size(), size_t(asked ? 1 : 0));
    if (asked) {
        QCOMPARE(q(host_->prompts[0]),
                 QString("Référence en double\rLe code que vous avez inséré existe déjà, Veuillez insérer un autre "
                         "code"));
        // Here the question opens with the typed code, unlike the third-party question.
        QCOMPARE(q(host_->prefills[0]), QString("TR001"));
    }
    const Value stored =
        conn_->queryValue("SELECT REF FROM " + table.toStdString() + " WHERE CODE = ?", {Value(code)});
    if (!ref.isEmpty()) {
        QCOMPARE(ds->state(), DataSetState::Browse);
        QCOMPARE(q(ds->fieldByName("REF").asString()), ref);
        QCOMPARE(q(stored.toText()), ref);
    } else if (mode == kModeLabelEdit) {
        QVERIFY(ds->editing());  // kept for the user to correct
    } else {
        QCOMPARE(ds->state(), DataSetState::Browse);
        // Refused outside label-edit mode: an edit keeps 'AUTRE', and an insert stores nothing.
        QCOMPARE(q(stored.toText()), QString(editing ? "AUTRE" : ""));
    }
}

// GC nature 37 rows are ports; ALG already exists there as CODE 500.
void TestErrors::portInLabelEditModeKeepsTheEntry() {
    conn_->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (500, 37, 'ALG', 'Alger')");
    auto ports = query("SELECT CODE, NATURE, LABEL, EXTENSION FROM GC WHERE NATURE = 37", kModeLabelEdit);
    int focused = 0;
    // Counting calls shows the focus callback runs exactly once per refused post.
    SetErrorFocus(*ports, [&] { ++focused; });
    ports->insert();
    ports->fieldByName("CODE").setValue(501);
    ports->fieldByName("NATURE").setValue(37);
    ports->fieldByName("LABEL").setValue("ALG");
    ports->fieldByName("EXTENSION").setValue("Alger port");
    QCOMPARE(q(messageOf([&] { ports->post(); })),
             QString("Le code que vous essayez d'attribuer à ce port est déjà affecté.\rVeuillez introduire un autre "
                     "code pour pouvoir continuer."));
    QCOMPARE(focused, 1);
    QCOMPARE(ports->state(), DataSetState::Insert);
    // The rest of the typed record survives for the user to correct.
    QCOMPARE(q(ports->fieldByName("EXTENSION").asString()), QString("Alger port"));

    // The user corrects the code and posts again.
    ports->fieldByName("LABEL").setValue("ORN");
    // After the code changes the same insert posts, so the open record was still usable.
    ports->post();
    QCOMPARE(ports->state(), DataSetState::Browse);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 37").toInt(), int64_t(2));
    // Cleared because the callback captures the local counter.
    SetErrorFocus(*ports, nullptr);
}

void TestErrors::unknownPostErrorIsRetriedThenShown() {
    // A duplicate label in a list other than the ports is told at once in French (retrying the
    // same label could only fail again); a trigger exception without a known name is retried a
    // few times, then the database's own text is shown.
    conn_->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (500, 3, 'DZD')");
    // EX_AUTRE is unknown to the translation table, so its refusal can only be retried and then
    // shown as the raw text.
    conn_->execute("CREATE EXCEPTION EX_AUTRE 'Refus du dossier.'");
    // Only updates that set LABEL to 'XXX' are refused; the insert below is unaffected.
    conn_->execute(
        "CREATE TRIGGER GC_REFUS FOR GC BEFORE UPDATE AS BEGIN IF (NEW.LABEL = 'XXX') THEN EXCEPTION EX_AUTRE; END");
    auto currencies = query("SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 3", kModeLabelEdit);
    int focused = 0;
    SetErrorFocus(*currencies, [&] { ++focused; });
    currencies->insert();
    currencies->fieldByName("CODE").setValue(501);
    currencies->fieldByName("NATURE").setValue(3);
    currencies->fieldByName("LABEL").setValue("DZD");
    std::string got = messageOf([&] { currencies->post(); });
    QCOMPARE(QString::fromStdString(got), QString("Le libellé que vous essayez d'attribuer figure déjà dans cette liste.\r"
                                                  "Veuillez introduire un autre libellé pour pouvoir continuer."));
    // The duplicate label is reported without any retry.
    QCOMPARE(host_->pumped, 0);
    QCOMPARE(focused, 1);
    QCOMPARE(currencies->state(), DataSetState::Insert);  // mode 2003 keeps the entry
    // Cancelling ends the kept insert before the handlers are detached.
    currencies->cancel();
    SetErrorFocus(*currencies, nullptr);

    // The count starts again for the next operation.
    host_->pumped = 0;
    // Default mode 0, not label-edit, so the refused edit is cancelled instead of kept.
    auto other = query("SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 3");
    // edit() acts on the first record, CODE 500 'DZD'.
    other->edit();
    other->fieldByName("LABEL").setValue("XXX");
    got = messageOf([&] { other->post(); });
    QVERIFY2(got.find("EX_AUTRE") != std::string::npos, got.c_str());
    // The host is pumped exactly kMaxUnrepairedRetries times before the raw text is raised.
    QCOMPARE(host_->pumped, kMaxUnrepairedRetries);
    QCOMPARE(other->state(), DataSetState::Browse);  // the edit is cancelled
    QCOMPARE(q(other->fieldByName("LABEL").asString()), QString("DZD"));
    QVERIFY(host_->prompts.empty());
}

void TestErrors::concurrentUpdateIsRetried() {
    // A row the post changes (a total, a balance) was changed meanwhile by another workstation:
    // the engine refuses the post, and trying it again succeeds.  Here the first five attempts
    // are refused as the engine refuses them: more than an unknown error is retried.
    conn_->execute("CREATE SEQUENCE G_REFUS");
    // The exception text carries the engine's concurrent-update wording, so ConcurrentUpdate
    // recognises these refusals.
    conn_->execute("CREATE EXCEPTION EX_CONFLIT 'update conflicts with concurrent update'");
    conn_->execute(
        "CREATE TRIGGER GC_CONFLIT FOR GC BEFORE INSERT AS BEGIN "
        "IF (GEN_ID(G_REFUS, 1) <= 5) THEN EXCEPTION EX_CONFLIT; END");
    // The wording is found inside a longer multi-line text.
    QVERIFY(ConcurrentUpdate("deadlock\nupdate conflicts with concurrent update\nconcurrent transaction number is 7"));
    // A named exception on its own is not a conflict.
    QVERIFY(!ConcurrentUpdate("exception 3\nEX_AUTRE"));
    auto currencies = query("SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 3");
    currencies->insert();
    currencies->fieldByName("CODE").setValue(501);
    currencies->fieldByName("NATURE").setValue(3);
    currencies->fieldByName("LABEL").setValue("EUR");
    // The post succeeds on the sixth attempt and raises no message.
    QCOMPARE(messageOf([&] { currencies->post(); }), std::string());
    // The retries left exactly one row behind.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM GC WHERE LABEL = 'EUR'").toInt(), int64_t(1));
    QVERIFY(host_->prompts.empty());
}

// ---- TreatDeleted

void TestErrors::deleteOfReferencedDirectoryIsRefused() {
    // Client 2147483647 is the reserved third party that the reserved third party row of
    // realDatabaseTexts cannot delete.
    conn_->execute(
        "INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, CLIENT) VALUES (10, 1, 2024, 2147483647)");
    // Voucher 20 points at directory 10, so deleting the directory is refused.
    conn_->execute(
        "INSERT INTO BED (CODE, NUMERO, EXERCICE, OPDATE, FOURNISSEUR, CHARGE, REPERTOIRE) "
        "VALUES (20, 1, 2024, '2024-01-05', 2147483647, 0, 10)");
    auto directories = query("SELECT CODE, NUMERO, EXERCICE FROM REPERTOIRE");
    QVERIFY(directories->locate("CODE", Value(10)));
    const int before = directories->recordCount();
    // The BED_REPERTOIRE text in its delete variant, ending with the closing phrase.
    QCOMPARE(q(messageOf([&] { directories->remove(); })),
             QString("Vous tentez de supprimer un répertoire auquel est associé un ou plusieurs bons de débours.\r"
                     "Retirez ces bons de débours du présent répertoire pour pouvoir continuer.\r"
                     "Impossible de continuer"));
    // The refusal leaves the data set and the table unchanged, and the cursor still on directory
    // 10.
    QCOMPARE(directories->recordCount(), before);
    QCOMPARE(directories->fieldByName("CODE").asInt(), int64_t(10));
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE CODE = 10").toInt(), int64_t(1));
    // A translated delete refusal is not retried.
    QCOMPARE(host_->pumped, 0);

    // Once the voucher leaves the directory, the directory goes.
    conn_->execute("UPDATE BED SET REPERTOIRE = NULL WHERE CODE = 20");
    // With nothing referencing it, the same remove call now succeeds.
    directories->remove();
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE CODE = 10").toInt(), int64_t(0));
}

void TestErrors::unknownDeleteErrorIsRetriedThenShown() {
    conn_->execute("CREATE EXCEPTION EX_AUTRE 'Refus du dossier.'");
    // Every delete from TIC is refused with an exception the table does not know.
    conn_->execute("CREATE TRIGGER TIC_REFUS FOR TIC BEFORE DELETE AS BEGIN EXCEPTION EX_AUTRE; END");
    conn_->execute("INSERT INTO TIC (CODE, LIBELLE) VALUES (50, 'Taxe')");
    auto taxes = query("SELECT CODE, LIBELLE FROM TIC WHERE CODE = 50");
    const std::string got = messageOf([&] { taxes->remove(); });
    QVERIFY2(got.find("EX_AUTRE") != std::string::npos, got.c_str());
    // Delete refusals are retried the same number of times as post refusals before the raw text is
    // shown.
    QCOMPARE(host_->pumped, kMaxUnrepairedRetries);
    // After the failed delete the record is still present in the data set.
    QCOMPARE(taxes->recordCount(), 1);
}

// ---- AttachErrorHandlers

void TestErrors::attachErrorHandlers() {
    // JOURNAL has the column names whose labels and currency flags the handlers change.
    conn_->execute(
        "CREATE TABLE JOURNAL (CODE INTEGER NOT NULL, ESTABLISHEDBY INTEGER, DT TIMESTAMP, "
        "MONTANT NUMERIC(18,4), CONSTRAINT PK_JOURNAL PRIMARY KEY (CODE))");
    // Four data sets cover the cases: a plain query, one with its own post handler, one in
    // cached-updates mode, and an in-memory table.
    Query plain(&dm_->CCE(), "SELECT CODE, ESTABLISHEDBY, DT, MONTANT FROM JOURNAL");
    Query own(&dm_->CCE(), "SELECT CODE FROM JOURNAL");
    Query cached(&dm_->CCE(), "SELECT CODE FROM JOURNAL");
    MemTable memory;
    // Field names are in mixed case; fieldByName finds them below under their upper-case names.
    memory.addField("establishedBy", FieldType::Integer);
    memory.addField("Dt", FieldType::Timestamp);
    // PRIX and MONTANT start as currency, so the assertions below show the flag being cleared.
    memory.addField("PRIX", FieldType::Decimal, 0, 4).currency = true;
    plain.open();
    plain.fieldByName("MONTANT").currency = true;
    own.open();
    cached.setCachedUpdates(true);
    cached.open();
    memory.open();
    bool ownCalled = false;
    // The window's handler sets Fail, so its post raises the database error rather than a
    // DbMessage.
    own.onPostError = [&](DataSet&, const std::exception&, ErrorAction& a) {
        ownCalled = true;
        a = ErrorAction::Fail;
    };

    AttachErrorHandlers(*dm_, {&plain, &own, &cached, &memory});
    // Queries get both handlers, but an existing post handler is kept and only the delete handler
    // is added. Cached and in-memory data sets get no handlers at all.
    QVERIFY(plain.onPostError && plain.onDeleteError);
    QVERIFY(own.onDeleteError);
    QVERIFY(!cached.onPostError && !cached.onDeleteError);
    QVERIFY(!memory.onPostError && !memory.onDeleteError);
    // Labels are set on both kinds of data set, matching the field names without regard to case.
    for (DataSet* ds : std::vector<DataSet*>{&plain, &memory}) {
        QCOMPARE(q(ds->fieldByName("ESTABLISHEDBY").label()), QString("Utilisateur"));
        QCOMPARE(q(ds->fieldByName("DT").label()), QString("Date et heure"));
    }
    QVERIFY(!plain.fieldByName("MONTANT").currency);
    QVERIFY(!memory.fieldByName("PRIX").currency);

    // The window's own handler stays.
    conn_->execute("INSERT INTO JOURNAL (CODE) VALUES (1)");
    // CODE 1 is already in JOURNAL, so this post fails and reaches the window's handler.
    own.insert();
    own.fieldByName("CODE").setValue(1);
    QVERIFY_THROWS_EXCEPTION(fb::Error, own.post());
    QVERIFY(ownCalled);
    // Leaves the failed insert before the data set is destroyed.
    own.cancel();

    // The installed handler repairs a taken identity.
    plain.insert();
    plain.fieldByName("CODE").setValue(1);
    plain.post();
    QVERIFY(plain.fieldByName("CODE").asInt() != 1);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM JOURNAL").toInt(), int64_t(2));
}

// Each code holds a short exception name as a substring: C1, C1 inside ABC12, X1 inside TX1, T1
// inside CLT1, and F2. SOC0002 holds none and serves as the comparison.
void TestErrors::duplicateCodeHoldingAShortExceptionName_data() {
    QTest::addColumn<QString>("taken");
    QTest::newRow("C1") << "C1";
    QTest::newRow("ABC12") << "ABC12";
    QTest::newRow("TX1") << "TX1";
    QTest::newRow("CLT1") << "CLT1";
    QTest::newRow("F2") << "F2";
    QTest::newRow("SOC0002 (control)") << "SOC0002";
}

// A typed third-party code already in use is asked again (FORMAT_TIERS set, mode 0), even when
// the taken code holds the name of a short exception ("C1", "X1", "F2"...): the database's
// "Problematic key value" line holds the user's values, never exception names.
void TestErrors::duplicateCodeHoldingAShortExceptionName() {
    QFETCH(QString, taken);
    // Same steps as setCompany: FORMAT_TIERS 304, then the company row reloaded.
    conn_->execute("UPDATE ENTREPRISE SET FORMAT_TIERS = 304");
    dm_->Entreprise.close();
    dm_->Entreprise.open();
    conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (200, 1, ?, 'Atlas')",
                   {Value(taken.toStdString())});
    // One answer for the single expected question.
    host_->answers.push_back(std::string("NOUVEAU"));

    // Built by hand, as query() does, but without setting a tag.
    auto clients = std::make_unique<Query>(&dm_->CCE(), "SELECT CODE, FRCLT, PRINCIPAL, RSOUNOM FROM CLIENTS WHERE CODE BETWEEN 300 AND 400");
    clients->open();
    // Handlers are attached after open, as in query().
    AttachErrorHandlers(*dm_, {clients.get()});
    clients->insert();
    clients->fieldByName("CODE").setValue(301);
    clients->fieldByName("FRCLT").setValue(1);
    clients->fieldByName("RSOUNOM").setValue("Société Atlas");
    clients->fieldByName("PRINCIPAL").setValue(taken.toStdString());
    std::string message;
    // Only DbMessage is caught, so a database error that escaped the handler would fail the test.
    try {
        clients->post();
    } catch (const DbMessage& m) {
        message = m.what();
    }
    // The new party must not be thrown away with an unrelated message.
    QCOMPARE(q(message), QString());
    // Exactly one question, answered with NOUVEAU, and the new party saved under that code.
    QCOMPARE(host_->prompts.size(), size_t(1));
    QCOMPARE(q(conn_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE CODE = 301").toText()), QString("NOUVEAU"));
}

// Builds a main without a GUI application; TestHost answers the input boxes, so no window is
// needed.
QTEST_GUILESS_MAIN(TestErrors)
#include "test_errors.moc"
