// The users frame on its own: a new user and his defaults, the rights sets and the report
// permissions written and read back (the catalogue reads the same keys), the lock delays, the
// password the administrator gives, and the refusals.
#include <QtTest>

#include "data/errors.h"
#include "reports/catalogue.h"
#include "testsession.h"
#include "users/commerciaux_data.h"
#include "users/passwords.h"

using namespace nav;

class TestCommerciauxData : public QObject {
    Q_OBJECT
private slots:
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() { s_.reset(); }
    void trees();
    void newUserAndRights();
    void reportPermissions();
    void lockDelays_data();
    void lockDelays();
    void passwordReset();
    void refusals();

private:
    // A posted user named `name`; the frame stays on him.
    void addUser(TCommerciauxDM& f, const std::string& name);
    std::unique_ptr<test::AdminSession> s_;
};

void TestCommerciauxData::addUser(TCommerciauxDM& f, const std::string& name) {
    f.Lines.append();
    f.Lines.fieldByName("COMMERCIAL").setValue(name);
    f.Lines.post();
}

void TestCommerciauxData::trees() {
    // Levels by leading tabs or blanks; a shallower line goes back to its ancestor's level.
    const auto t = ParseTreeText({"0-Fichiers", "\t301-Clients", "\t\t102-Limite", "\t302-Fournisseurs", "0-Dossier",
                                  "  201-Nouvel exercice", "sans numéro", ""});
    QCOMPARE(t.size(), size_t(2));
    QCOMPARE(t[0].children.size(), size_t(2));
    QCOMPARE(t[0].children[0].children[0].index, 102);
    QCOMPARE(t[0].children[1].label, std::string("Fournisseurs"));
    QCOMPARE(t[1].children[0].index, 201);
    // The shipped file names every right the program reads.
    std::set<int> shipped;
    std::function<void(const std::vector<RightsNode>&)> walk = [&](const std::vector<RightsNode>& nodes) {
        for (const RightsNode& n : nodes) {
            shipped.insert(n.index);
            walk(n.children);
        }
    };
    walk(ReadRightsTree(test::programDir()));
    for (int r : {101, 102, 103, 104, 105, 106, 107, 108, 112, 113, 114, 116, 117, 124, 125, 126, 128, 201, 202, 301,
                  302, 305, 306, 307, 308, 309, 310, 314, 318, 319, 401, 402, 403, 404, 405, 406, 411, 412, 514, 518})
        QVERIFY2(shipped.count(r), qPrintable(QString::number(r)));
    // Without the file the window cannot open, and says why in French.
    try {
        ReadRightsTree("/nonexistent/");
        QFAIL("no rights file");
    } catch (const DbMessage& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("La liste des droits des utilisateurs"));
    }
    // The reports tree: the catalogue's folders and reports, four permissions under each.
    const auto reports = ReadReportsTree(test::programDir() + "Impressions");
    QVERIFY(!reports.empty());
    const RightsNode& report = reports[0].children[0];
    QCOMPARE(report.key, std::string("001-001;"));
    QCOMPARE(report.children.size(), size_t(4));
    QCOMPARE(report.children[0].label, std::string("Visualisation"));
    QCOMPARE(report.children[3].index, 11000);
}

void TestCommerciauxData::newUserAndRights() {
    TCommerciauxDM f(s_->dm);
    f.open();
    QCOMPARE(f.Lines.recordCount(), 1);  // the administrator
    addUser(f, "  Karim  ");
    auto c = s_->folder.connect();
    const auto admin = c->queryRows("SELECT MP, CAISSE FROM COMMERCIAUX WHERE CODE = 1")[0];
    auto row = c->queryRows("SELECT CODE, COMMERCIAL, MP, CAISSE, V1, V3, NATURE FROM COMMERCIAUX WHERE CODE <> 1");
    QCOMPARE(row.size(), size_t(1));
    QVERIFY(row[0][0].toInt() > 1);                          // from NEXT_ID
    QCOMPARE(row[0][1].text(), std::string("Karim"));        // trimmed
    QCOMPARE(row[0][2].toInt(), admin[0].toInt());           // the administrator's payment mode
    QCOMPARE(row[0][3].toInt(), admin[1].toInt());           // and cash register
    QCOMPARE(row[0][4].toInt() + row[0][5].toInt(), 0LL);    // no rights
    QCOMPARE(row[0][6].toInt(), 0LL);
    // Rights round trip: right N is flag (N mod 100) - 1 of set N div 100.
    for (int r : {305, 405, 201, 128, 131}) f.setRight(r, true);
    f.setRight(0, true);    // a heading: nothing
    f.setRight(132, true);  // flag 31 is not a right
    QVERIFY(f.Lines.editing());
    f.Lines.post();
    row = c->queryRows("SELECT V1, V2, V3, V4 FROM COMMERCIAUX WHERE CODE = ?", {Value(row[0][0])});
    QCOMPARE(row[0][0].toInt(), int64_t((1 << 27) | (1 << 30)));
    QCOMPARE(row[0][1].toInt(), 1LL);
    QCOMPARE(row[0][2].toInt(), int64_t(1 << 4));
    QCOMPARE(row[0][3].toInt(), int64_t(1 << 4));
    TCommerciauxDM again(s_->dm);
    again.open();
    QVERIFY(again.Lines.locate("COMMERCIAL", Value("Karim")));
    QVERIFY(again.right(305) && again.right(131) && !again.right(306) && !again.right(0));
    again.setRight(305, false);
    again.Lines.post();
    QCOMPARE(c->queryValue("SELECT V3 FROM COMMERCIAUX WHERE COMMERCIAL = 'Karim'").toInt(), 0LL);
}

void TestCommerciauxData::reportPermissions() {
    TCommerciauxDM f(s_->dm);
    f.open();
    addUser(f, "Karim");
    // A report without a line gets one with the flag set.
    f.setReportPermission("001-003;", 3, true);
    QCOMPARE(f.Lines["IMPRESSIONS"].text(), std::string("001-003;0001"));
    f.setReportPermission("001-003;", 1, true);
    f.setReportPermission("009;", 0, true);  // a report directly in the catalogue folder
    f.setReportPermission("007-001-003;", 3, false);  // unsetting a missing line adds nothing
    f.Lines.post();
    const std::string stored = s_->folder.connect()->queryValue("SELECT IMPRESSIONS FROM COMMERCIAUX WHERE COMMERCIAL = 'Karim'").text();
    QCOMPARE(stored, std::string("001-003;0101\r\n009;1000"));
    QVERIFY(f.reportPermission("001-003;", 1) && !f.reportPermission("001-003;", 0));
    // The report menu reads the same keys.
    QCOMPARE(CatalogueRights("001-003;", stored, false), std::string("0101"));
    QCOMPARE(CatalogueRights("009;", stored, false), std::string("1000"));
    QCOMPARE(CatalogueRights("003;", stored, false), std::string());  // not inside "001-003;"
    f.setReportPermission("001-003;", 1, false);
    f.setReportPermission("001-003;", 3, false);
    QCOMPARE(CatalogueRights("001-003;", f.Lines["IMPRESSIONS"].text(), false), std::string());  // "0000" hides
    f.Lines.cancel();
    // Permissions kept as rich text by older folders are read, and written back as text.
    s_->folder.connect()->execute("UPDATE COMMERCIAUX SET IMPRESSIONS = ? WHERE COMMERCIAL = 'Karim'",
                                  {Value("{\\rtf1\\ansi 001-001;0011\\par 002-001;0001\\par}")});
    f.Lines.refresh();
    QVERIFY(f.Lines.locate("COMMERCIAL", Value("Karim")));
    QVERIFY(f.reportPermission("001-001;", 2) && f.reportPermission("002-001;", 3) && !f.reportPermission("001-001;", 1));
    f.setReportPermission("001-001;", 1, true);
    QVERIFY(f.Lines["IMPRESSIONS"].text().find("001-001;0111") != std::string::npos);
    QVERIFY(f.Lines["IMPRESSIONS"].text().find("rtf") == std::string::npos);
}

void TestCommerciauxData::lockDelays_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QVariant>("stored");  // invalid: null
    QTest::newRow("documents: none") << "BLOCAGE" << 0 << QVariant();
    QTest::newRow("documents: immediate") << "BLOCAGE" << 1 << QVariant(0);
    QTest::newRow("documents: after days") << "BLOCAGE" << 2 << QVariant(3);
    QTest::newRow("documents: not after printing") << "BLOCAGE" << 3 << QVariant();
    QTest::newRow("invoices: immediate") << "BLOCAGE_BL" << 1 << QVariant(0);
    QTest::newRow("invoices: after days") << "BLOCAGE_BL" << 2 << QVariant(3);
    QTest::newRow("invoices: after printing") << "BLOCAGE_BL" << 3 << QVariant(-1);
}

void TestCommerciauxData::lockDelays() {
    QFETCH(QString, column);
    QFETCH(int, choice);
    QFETCH(QVariant, stored);
    TCommerciauxDM f(s_->dm);
    f.open();
    addUser(f, "Karim");
    const std::string col = column.toStdString();
    f.setLockChoice(col.c_str(), choice);
    // "Verrouillage après" starts at one day; the days typed next are kept.
    if (choice == TCommerciauxDM::AfterDays) {
        QCOMPARE(f.Lines[col].toInt(), 1LL);
        f.Lines.fieldByName(col).setAsText("3");
    }
    if (f.Lines.editing()) f.Lines.post();
    const Value v = s_->folder.connect()->queryValue("SELECT " + col + " FROM COMMERCIAUX WHERE COMMERCIAL = 'Karim'");
    if (stored.isValid()) QCOMPARE(v.toInt(), stored.toLongLong());
    else QVERIFY(v.isNull());
    QCOMPARE(TCommerciauxDM::lockChoiceOf(v), stored.isValid() || choice == 0 ? choice : 0);
}

void TestCommerciauxData::passwordReset() {
    TCommerciauxDM f(s_->dm);
    f.open();
    addUser(f, "Karim");
    f.ResetPassword("  s3cret ");
    const std::string stored = s_->folder.connect()->queryValue("SELECT MOTDEPASSE FROM COMMERCIAUX WHERE COMMERCIAL = 'Karim'").text();
    QVERIFY(IsPasswordHash(stored));
    QVERIFY(CheckPassword("s3cret", stored));
    QVERIFY(!CheckPassword("S3CRET", stored));
    // A drive user's "password" is his volume's serial number, kept as it is.
    f.Lines.edit();
    f.Lines.fieldByName("NATURE").setValue(Value(1));
    f.ResetPassword("-1234567");
    QCOMPARE(s_->folder.connect()->queryValue("SELECT MOTDEPASSE FROM COMMERCIAUX WHERE COMMERCIAL = 'Karim'").text(),
             std::string("-1234567"));
}

void TestCommerciauxData::refusals() {
    TCommerciauxDM f(s_->dm);
    std::vector<std::string> focused;
    f.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    f.open();
    auto refused = [&](const char* expected) {
        try {
            f.Lines.post();
            QFAIL("posted");
        } catch (const DbMessage& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(expected)), e.what());
        }
        QVERIFY(f.Lines.editing());  // what was typed stays
    };
    f.Lines.append();
    f.Lines.fieldByName("COMMERCIAL").setValue("   ");
    refused("Le nom de l'utilisateur doit avoir une valeur.");
    QCOMPARE(focused.back(), std::string("COMMERCIAL"));
    f.Lines.fieldByName("COMMERCIAL").setValue("karim");
    f.Lines.post();
    // The same name, whatever its case, is another user's.
    f.Lines.append();
    f.Lines.fieldByName("COMMERCIAL").setValue("KARIM");
    refused("Un utilisateur porte déjà le nom \"KARIM\".");
    f.Lines.fieldByName("COMMERCIAL").setValue("Amel");
    f.Lines.fieldByName("BLOCAGE").setValue(Value(-3));
    refused("Le nombre de jours de verrouillage doit être supérieur à 0.");
    f.Lines.fieldByName("BLOCAGE").setValue(Value(5));
    f.Lines.post();
    // Renaming a user to his own name is no duplicate.
    f.Lines.edit();
    f.Lines.fieldByName("COMMERCIAL").setValue("Amel");
    f.Lines.post();
    // Neither the administrator nor the user logged in can be deleted.
    QVERIFY(f.Lines.locate("CODE", Value(1)));
    try {
        f.Lines.remove();
        QFAIL("administrator deleted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Impossible de supprimer l'administrateur."));
    }
    QVERIFY(f.Lines.locate("COMMERCIAL", Value("Amel")));
    const int amel = int(f.Lines["CODE"].toInt());
    session().currentUser = amel;
    try {
        f.Lines.remove();
        QFAIL("user logged in deleted");
    } catch (const DbMessage& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("Vous ne pouvez pas supprimer l'utilisateur avec lequel"));
    }
    session().currentUser = 1;
    f.Lines.remove();
    QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM COMMERCIAUX").toInt(), 2LL);
}

QTEST_MAIN(TestCommerciauxData)
#include "test_commerciaux_data.moc"
