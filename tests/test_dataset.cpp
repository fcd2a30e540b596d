// Data sets over a real folder: reading, navigation, posting by key, events, error
// handlers, calculated fields, orderings, filters, cached updates and in-memory tables.
#include <QtTest>

#include "core/dataset.h"
#include "testdb.h"

using namespace nav;

class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openDescribesFieldsAndKey();
    void navigation();
    void locate();
    void insertPostsAndReadsBack();
    void editPostsOnlyChangedColumns();
    void typedTextCannotChangeTheStatement();
    void deleteAndCancel();
    void eventsInOrder();
    void postErrorRetryFailAbort();
    void deleteErrorHandler();
    void calculatedFields();
    void orderingsAndFilters();
    void prefixSearch();
    void likePatterns_data();
    void likePatterns();
    void cachedUpdates();
    void fieldConversionsRefuseBadInput();
    void memTable();
    void paramsAndRefresh();

private:
    void seed(int n);
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
};

void TestDataSet::init() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
    conn_->execute(
        "CREATE TABLE ARTICLES (CODE INTEGER NOT NULL, NOM VARCHAR(40) NOT NULL, PRIX NUMERIC(18,4) DEFAULT 0, "
        "QTE INTEGER, JOUR DATE, MAJ VARCHAR(40), CONSTRAINT PK_ARTICLES PRIMARY KEY (CODE))");
    // A value set by the database on every write, to see the row read back.
    conn_->execute(
        "CREATE TRIGGER ARTICLES_BIU FOR ARTICLES BEFORE INSERT OR UPDATE AS BEGIN NEW.MAJ = UPPER(NEW.NOM); END");
}

void TestDataSet::cleanup() {
    conn_.reset();
    folder_.reset();
}

void TestDataSet::seed(int n) {
    for (int i = 1; i <= n; ++i)
        conn_->execute("INSERT INTO ARTICLES (CODE, NOM, PRIX, QTE) VALUES (?, ?, ?, ?)",
                       {Value(i), Value("art" + std::to_string(i)), Value(Decimal(i * 10000 + 2500, 4)), Value(10 - i)});
}

void TestDataSet::openDescribesFieldsAndKey() {
    seed(3);
    Query q(conn_.get(), "SELECT A.CODE, A.NOM, A.PRIX, A.QTE * 2 AS DOUBLE_QTE FROM ARTICLES A ORDER BY A.CODE");
    q.setLabel("nom", "Désignation");  // for a column found at opening
    q.open();
    QCOMPARE(q.fieldByName("NOM").label(), std::string("Désignation"));
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(q.updateTable(), std::string("ARTICLES"));
    QCOMPARE(q.keyFields(), std::vector<std::string>{"CODE"});
    QVERIFY(q.fieldByName("code").inKey);
    QCOMPARE(q.fieldByName("NOM").size, 40);
    QVERIFY(q.fieldByName("NOM").required);
    QCOMPARE(int(q.fieldByName("PRIX").type), int(FieldType::Decimal));
    QCOMPARE(q.fieldByName("PRIX").scale, 4);
    QVERIFY(q.fieldByName("DOUBLE_QTE").origin.empty());  // an expression is never posted
    QCOMPARE(QString::fromStdString(q["PRIX"].toText()), QString("1.2500"));
    QVERIFY(!q.findField("ABSENT"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.fieldByName("ABSENT"));
    q.close();
    QCOMPARE(q.fieldCount(), 0);  // columns discovered at opening go with the closing
}

void TestDataSet::navigation() {
    seed(3);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    QVERIFY(q.bof());
    std::vector<int64_t> seen;
    for (q.first(); !q.eof(); q.next()) seen.push_back(q["CODE"].toInt());
    QCOMPARE(seen, (std::vector<int64_t>{1, 2, 3}));
    QCOMPARE(q.recNo(), 2);
    q.prior();
    QCOMPARE(q["CODE"].toInt(), 2);
    q.last();
    QVERIFY(q.eof());
    q.first();
    q.prior();
    QVERIFY(q.bof());
    QCOMPARE(q["CODE"].toInt(), 1);
    Query empty(conn_.get(), "SELECT * FROM ARTICLES WHERE CODE < 0");
    empty.open();
    QVERIFY(empty.isEmpty() && empty.bof() && empty.eof());
    QVERIFY(empty["CODE"].isNull());
}

void TestDataSet::locate() {
    seed(3);
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM) VALUES (10, 'Société Atlas')");
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    QVERIFY(q.locate("NOM", Value("art2")));
    QCOMPARE(q["CODE"].toInt(), 2);
    QVERIFY(!q.locate("NOM", Value("ART2")));
    QCOMPARE(q["CODE"].toInt(), 2);  // a failed locate does not move
    QVERIFY(q.locate("NOM", Value("ART3"), {true, false}));
    QCOMPARE(q["CODE"].toInt(), 3);
    QVERIFY(q.locate("NOM", Value("Soc"), {false, true}));
    QCOMPARE(q["CODE"].toInt(), 10);
    QVERIFY(q.locate(std::vector<std::string>{"CODE", "NOM"}, {Value(1), Value("art1")}));
    QVERIFY(q.locate("PRIX", Value(Decimal(225, 2))));  // 2.25 == 2.2500
    QCOMPARE(q["CODE"].toInt(), 2);
}

void TestDataSet::insertPostsAndReadsBack() {
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    q.append();
    QCOMPARE(int(q.state()), int(DataSetState::Insert));
    QCOMPARE(q.recordCount(), 1);
    q.fieldByName("CODE").setValue(7);
    q.fieldByName("NOM").setValue("vis");
    q.post();
    // The trigger's value and the column default come back with the post.
    QCOMPARE(QString::fromStdString(q["MAJ"].text()), QString("VIS"));
    QCOMPARE(QString::fromStdString(q["PRIX"].toText()), QString("0.0000"));
    auto rows = conn_->queryRows("SELECT CODE, NOM, PRIX FROM ARTICLES");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0][0].toInt(), 7);
    // The write was committed: another connection sees it.
    auto other = folder_->connect();
    QCOMPARE(other->queryValue("SELECT NOM FROM ARTICLES WHERE CODE = 7").text(), std::string("vis"));
}

void TestDataSet::editPostsOnlyChangedColumns() {
    seed(2);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    // Another workstation changes QTE meanwhile: our edit of NOM must not overwrite it.
    conn_->execute("UPDATE ARTICLES SET QTE = 99 WHERE CODE = 1");
    q.edit();
    q.fieldByName("NOM").setValue("écrou");
    QVERIFY(q.fieldByName("NOM").modified());
    QVERIFY(!q.fieldByName("QTE").modified());
    QCOMPARE(QString::fromStdString(q.fieldByName("NOM").oldValue().text()), QString("art1"));
    q.post();
    auto r = conn_->queryRows("SELECT NOM, QTE, MAJ FROM ARTICLES WHERE CODE = 1")[0];
    QCOMPARE(QString::fromStdString(r[0].text()), QString("écrou"));
    QCOMPARE(r[1].toInt(), 99);
    QCOMPARE(QString::fromStdString(q["QTE"].toText()), QString("99"));  // read back after the post
    QCOMPARE(QString::fromStdString(q["MAJ"].text()), QString("ÉCROU"));
    // A key change is written by the old key.
    q.edit();
    q.fieldByName("CODE").setValue(50);
    q.post();
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 50").toInt(), 1);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 1").toInt(), 0);
    // The row vanished from the database: the post says so.
    conn_->execute("DELETE FROM ARTICLES WHERE CODE = 50");
    q.edit();
    q.fieldByName("NOM").setValue("x");
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.post());
    QVERIFY(q.editing());
}

void TestDataSet::typedTextCannotChangeTheStatement() {
    seed(2);
    Query q(conn_.get(), "SELECT * FROM ARTICLES WHERE NOM = :NOM");
    q.setParam("NOM", Value("x' OR '1'='1"));
    q.open();
    QCOMPARE(q.recordCount(), 0);
    q.append();
    q.fieldByName("CODE").setValue(3);
    q.fieldByName("NOM").setValue("a'); DELETE FROM ARTICLES; --");
    q.post();
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES").toInt(), 3);
    QCOMPARE(conn_->queryValue("SELECT NOM FROM ARTICLES WHERE CODE = 3").text(), std::string("a'); DELETE FROM ARTICLES; --"));
}

void TestDataSet::deleteAndCancel() {
    seed(3);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    q.moveTo(1);
    q.remove();
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q["CODE"].toInt(), 3);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 2").toInt(), 0);
    q.insert();
    QCOMPARE(q.recordCount(), 3);
    q.cancel();
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q["CODE"].toInt(), 3);
    q.edit();
    q.fieldByName("NOM").setValue("changé");
    q.cancel();
    QCOMPARE(QString::fromStdString(q["NOM"].text()), QString("art3"));
    QCOMPARE(conn_->queryValue("SELECT NOM FROM ARTICLES WHERE CODE = 3").text(), std::string("art3"));
}

void TestDataSet::eventsInOrder() {
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    std::vector<std::string> log;
    auto rec = [&](const char* n) { return [&log, n](DataSet&) { log.push_back(n); }; };
    q.beforeOpen = rec("beforeOpen");
    q.afterOpen = rec("afterOpen");
    q.beforeInsert = rec("beforeInsert");
    q.afterInsert = rec("afterInsert");
    q.beforePost = rec("beforePost");
    q.afterPost = rec("afterPost");
    q.beforeEdit = rec("beforeEdit");
    q.afterEdit = rec("afterEdit");
    q.beforeDelete = rec("beforeDelete");
    q.afterDelete = rec("afterDelete");
    q.onNewRecord = [&](DataSet& ds) {
        log.push_back("onNewRecord");
        ds.fieldByName("CODE").setValue(1);
        ds.fieldByName("NOM").setValue("défaut");
    };
    q.open();
    q.append();
    q.post();
    q.edit();
    q.post();
    q.remove();
    const std::vector<std::string> expected{"beforeOpen", "afterOpen",  "beforeInsert", "onNewRecord",
                                            "afterInsert", "beforePost", "afterPost",    "beforeEdit",
                                            "afterEdit",  "beforePost", "afterPost",    "beforeDelete",
                                            "afterDelete"};
    QCOMPARE(log, expected);
    // A before-post refusal keeps the record in edit with what was typed.
    q.beforePost = [](DataSet&) { throw FieldError("Le libellé est obligatoire."); };
    q.append();
    q.fieldByName("CODE").setValue(2);
    QVERIFY_THROWS_EXCEPTION(FieldError, q.post());
    QVERIFY(q.editing());
    QCOMPARE(q["CODE"].toInt(), 2);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES").toInt(), 0);
}

void TestDataSet::postErrorRetryFailAbort() {
    seed(1);
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    // Retry: the handler repairs the duplicate key and asks for another try.
    int calls = 0;
    q.onPostError = [&](DataSet& ds, const std::exception& e, ErrorAction& a) {
        ++calls;
        QVERIFY(std::string(e.what()).find("PK_ARTICLES") != std::string::npos);
        ds.fieldByName("CODE").setValue(ds.fieldByName("CODE").asInt() + 1);
        a = ErrorAction::Retry;
    };
    q.append();
    q.fieldByName("CODE").setValue(1);
    q.fieldByName("NOM").setValue("double");
    q.post();
    QCOMPARE(calls, 1);
    QCOMPARE(q["CODE"].toInt(), 2);
    // Fail: the database's error goes on; the record stays in insert.
    q.onPostError = [](DataSet&, const std::exception&, ErrorAction& a) { a = ErrorAction::Fail; };
    q.append();
    q.fieldByName("CODE").setValue(1);
    q.fieldByName("NOM").setValue("x");
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.post());
    QVERIFY(q.editing());
    // Abort: a silent stop.
    q.onPostError = [](DataSet&, const std::exception&, ErrorAction& a) { a = ErrorAction::Abort; };
    QVERIFY_THROWS_EXCEPTION(Abort, q.post());
    // A handler that raises its own message, after cancelling.
    q.onPostError = [](DataSet& ds, const std::exception&, ErrorAction&) {
        ds.cancel();
        throw std::runtime_error("Référence en double");
    };
    QVERIFY_EXCEPTION_THROWN(q.post(), std::runtime_error);
    QVERIFY(!q.editing());
    QCOMPARE(q.recordCount(), 2);
    // A handler that always retries is stopped after a bound with the database's error.
    q.onPostError = [&](DataSet&, const std::exception&, ErrorAction& a) { a = ErrorAction::Retry; };
    q.append();
    q.fieldByName("CODE").setValue(1);
    q.fieldByName("NOM").setValue("x");
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.post());
}

void TestDataSet::deleteErrorHandler() {
    seed(1);
    conn_->execute("CREATE EXCEPTION ARTICLE_GARDE 'Article protégé'");
    conn_->execute("CREATE TRIGGER ARTICLES_BD FOR ARTICLES BEFORE DELETE AS BEGIN EXCEPTION ARTICLE_GARDE; END");
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    std::string seen;
    q.onDeleteError = [&](DataSet&, const std::exception& e, ErrorAction& a) {
        seen = e.what();
        a = ErrorAction::Fail;
    };
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.remove());
    QVERIFY(seen.find("ARTICLE_GARDE") != std::string::npos);
    QCOMPARE(q.recordCount(), 1);
}

void TestDataSet::calculatedFields() {
    seed(3);
    Query q(conn_.get());
    q.addField("CODE", FieldType::Integer);
    q.addField("NOM", FieldType::String, 40).displayLabel = "Libellé";
    q.addCalcField("TOTAL", FieldType::Decimal, 0, 4).displayLabel = "Total";
    int calcs = 0;
    q.onCalcFields = [&](DataSet& ds) {
        ++calcs;
        ds.fieldByName("TOTAL").setValue(Value(ds.fieldByName("PRIX").asDecimal() * Decimal(ds.fieldByName("QTE").asInt(), 0)));
    };
    q.setSql("SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    // Declared fields keep their order and labels; undeclared columns follow.
    QCOMPARE(q.field(0).name, std::string("CODE"));
    QCOMPARE(q.field(1).label(), std::string("Libellé"));
    QCOMPARE(q.field(2).name, std::string("TOTAL"));
    QCOMPARE(calcs, 0);  // computed when read
    QCOMPARE(QString::fromStdString(q.valueAt(2, 2).toText()), QString("22.7500"));  // 3.25 * 7
    QCOMPARE(QString::fromStdString(q["TOTAL"].toText()), QString("11.2500"));       // 1.25 * 9
    q.edit();
    q.fieldByName("QTE").setValue(2);
    QCOMPARE(QString::fromStdString(q["TOTAL"].toText()), QString("2.5000"));
    q.cancel();
    QCOMPARE(QString::fromStdString(q["TOTAL"].toText()), QString("11.2500"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.fieldByName("TOTAL").setValue(1));  // not in edit
}

void TestDataSet::orderingsAndFilters() {
    seed(5);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.addIndex("PAR_QTE", "QTE");
    q.addIndex("PAR_NOM_DESC", "NOM:D");
    q.open();
    q.moveTo(1);  // CODE 2
    q.setIndexName("PAR_QTE");
    QCOMPARE(q["CODE"].toInt(), 2);  // the current row is kept
    std::vector<int64_t> order;
    for (q.first(); !q.eof(); q.next()) order.push_back(q["CODE"].toInt());
    QCOMPARE(order, (std::vector<int64_t>{5, 4, 3, 2, 1}));
    q.setIndexName("PAR_NOM_DESC");
    q.first();
    QCOMPARE(q["NOM"].text(), std::string("art5"));
    q.setIndexName("");
    q.first();
    QCOMPARE(q["CODE"].toInt(), 1);

    q.setFilterText("QTE >= 6 AND NOT (NOM = 'art2')");
    q.setFiltered(true);
    order.clear();
    for (q.first(); !q.eof(); q.next()) order.push_back(q["CODE"].toInt());
    QCOMPARE(order, (std::vector<int64_t>{1, 3, 4}));
    q.setFilterText("NOM LIKE 'art%' AND CODE IN (2, 5) OR JOUR IS NOT NULL");
    QCOMPARE(q.recordCount(), 2);
    // Ignoring case, accented capitals included.
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (6, 'ÉCROU Zingué', 1)");
    q.refresh();
    q.setFilterText("NOM LIKE '%zingué%'");
    QCOMPARE(q.recordCount(), 0);
    q.setFilterCaseInsensitive(true);
    QCOMPARE(q.recordCount(), 1);
    q.setFilterText("NOM = 'écrou zingué'");
    QCOMPARE(q.recordCount(), 1);
    q.setFilterCaseInsensitive(false);
    conn_->execute("DELETE FROM ARTICLES WHERE CODE = 6");
    q.refresh();
    q.setFilterText("");
    q.setFilterPredicate([](DataSet& ds) { return ds["CODE"].toInt() % 2 == 0; });
    QCOMPARE(q.recordCount(), 2);
    q.setFiltered(false);
    QCOMPARE(q.recordCount(), 5);
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setFilterText("QTE >>> 3"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setFilterText("ABSENT = 3"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setIndexName("NOPE"));
}

// The first row whose text begins with what is typed, case ignored: found by halving on a list
// ordered on that column ignoring case (accented capitals among them, nulls first), by reading
// the rows otherwise, with the same answer.
void TestDataSet::prefixSearch() {
    int code = 1;
    for (const char* nom : {"Zénith", "écrou", "Étau", "atlas", "Atelier", "ÉCROU Zingué", "boulon"})
        conn_->execute("INSERT INTO ARTICLES (CODE, NOM) VALUES (?, ?)", {Value(code++), Value(nom)});
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.addIndex("NOM", "NOM;CODE", true);
    q.open();
    auto found = [&](const char* typed) {
        return q.locatePrefix("NOM", typed) ? q["NOM"].text() : std::string("-");
    };
    struct Case {
        const char *typed, *inOrder, *unordered;
    };
    const Case cases[] = {{"at", "Atelier", "atlas"},          {"ATL", "atlas", "atlas"}, {"éc", "écrou", "écrou"},
                          {"ÉCROU z", "ÉCROU Zingué", "ÉCROU Zingué"}, {"ét", "Étau", "Étau"},
                          {"z", "Zénith", "Zénith"},           {"x", "-", "-"},           {"", "Atelier", "Zénith"}};
    for (const char* index : {"", "NOM"}) {
        q.setIndexName(index);
        for (const Case& c : cases) {
            q.first();
            QCOMPARE(QString::fromStdString(found(c.typed)), QString::fromUtf8(index[0] ? c.inOrder : c.unordered));
        }
    }
    // Ordered ignoring case, by the folded texts' bytes (an accented first letter after z):
    // Atelier, atlas, boulon, Zénith, écrou, ÉCROU Zingué, Étau.
    q.setIndexName("NOM");
    std::vector<int64_t> order;
    for (q.first(); !q.eof(); q.next()) order.push_back(q["CODE"].toInt());
    QCOMPARE(order, (std::vector<int64_t>{5, 4, 7, 1, 2, 6, 3}));
    // A refused search leaves the list where it was.
    q.moveTo(2);
    QVERIFY(!q.locatePrefix("NOM", "xyz"));
    QCOMPARE(q.recNo(), 2);
}

// LIKE in filters: "%" any run, "_" exactly one character (an accented letter is one), ESCAPE
// for a literal "%" or "_".  Whatever the number of "%" or the length of the pattern, the
// match takes at most text x pattern steps and no recursion.
void TestDataSet::likePatterns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filter");  // what follows "NOM LIKE "
    QTest::addColumn<bool>("matches");
    QTest::newRow("prefix") << "transit" << "'tr%'" << true;
    QTest::newRow("suffix") << "transit" << "'%sit'" << true;
    QTest::newRow("inside") << "transit" << "'%ans%'" << true;
    QTest::newRow("not inside") << "transit" << "'%ant%'" << false;
    QTest::newRow("one character") << "transit" << "'tr_nsit'" << true;
    QTest::newRow("one too many") << "transit" << "'transit_'" << false;
    QTest::newRow("whole text only") << "transit" << "'trans'" << false;
    QTest::newRow("empty text, %") << "" << "'%'" << true;
    QTest::newRow("empty text, _") << "" << "'_'" << false;
    QTest::newRow("accented letter is one character") << "été" << "'_t_'" << true;
    QTest::newRow("%% like %") << "ab" << "'a%%b'" << true;
    QTest::newRow("backtracking") << "aXbXbXc" << "'a%b%c'" << true;
    QTest::newRow("backtracking fails") << "aXbXbXd" << "'a%b%c'" << false;
    QTest::newRow("escaped %") << "50%" << "'50\\%' ESCAPE '\\'" << true;
    QTest::newRow("escaped % is not a wildcard") << "500" << "'50\\%' ESCAPE '\\'" << false;
    QTest::newRow("escaped _") << "a_b" << "'a!_b' ESCAPE '!'" << true;
    QTest::newRow("escaped _ is not a wildcard") << "axb" << "'a!_b' ESCAPE '!'" << false;
    QTest::newRow("escaped escape") << "a!b" << "'a!!b' ESCAPE '!'" << true;
    const QString many = QString(2000, 'a');
    QTest::newRow("many % over a long name") << many << "'%a%a%a%a%a%b'" << false;
    QTest::newRow("many % over a long name, found") << many + "b" << "'%a%a%a%a%a%b'" << true;
    QTest::newRow("long pattern") << "abc" << "'" + QString(1000000, '%') + "x'" << false;
    QTest::newRow("long pattern, found") << "abc" << "'" + QString(1000000, '%') + "c'" << true;
}

void TestDataSet::likePatterns() {
    QFETCH(QString, text);
    QFETCH(QString, filter);
    QFETCH(bool, matches);
    MemTable t;
    t.addField("NOM", FieldType::String, 4000);
    t.open();
    t.appendRow({Value(text.toStdString())});
    t.setFilterText("NOM LIKE " + filter.toStdString());
    t.setFiltered(true);
    QCOMPARE(t.recordCount(), matches ? 1 : 0);
}

void TestDataSet::cachedUpdates() {
    seed(2);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.setCachedUpdates(true);
    q.open();
    q.edit();
    q.fieldByName("NOM").setValue("modifié");
    q.post();
    q.append();
    q.fieldByName("CODE").setValue(3);
    q.fieldByName("NOM").setValue("nouveau");
    q.post();
    q.first();
    q.next();
    q.remove();
    QVERIFY(q.updatesPending());
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES").toInt(), 2);  // nothing written yet
    q.cancelUpdates();
    QVERIFY(!q.updatesPending());
    QCOMPARE(q.recordCount(), 2);
    q.first();
    QCOMPARE(q["NOM"].text(), std::string("art1"));
    q.next();
    QCOMPARE(q["NOM"].text(), std::string("art2"));  // back in its place
    q.first();

    q.edit();
    q.fieldByName("NOM").setValue("modifié");
    q.post();
    q.append();
    q.fieldByName("CODE").setValue(3);
    q.fieldByName("NOM").setValue("nouveau");
    q.post();
    q.locate("CODE", Value(2));
    q.remove();
    q.applyUpdates();
    QVERIFY(!q.updatesPending());
    auto rows = conn_->queryRows("SELECT CODE, NOM FROM ARTICLES ORDER BY CODE");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0][1].text(), std::string("modifié"));
    QCOMPARE(rows[1][1].text(), std::string("nouveau"));
}

void TestDataSet::fieldConversionsRefuseBadInput() {
    seed(1);
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    q.edit();
    struct Case {
        const char* field;
        const char* text;
        const char* start;
    };
    for (auto c : {Case{"QTE", "douze", "\"douze\" n'est pas un nombre entier valide"},
                   Case{"QTE", "1.5", "\"1.5\" n'est pas un nombre entier valide"},
                   Case{"QTE", "3000000000", "La valeur 3000000000 est hors des limites"},
                   Case{"PRIX", "12abc", "\"12abc\" n'est pas un nombre valide"},
                   Case{"JOUR", "31/02/2024", "\"31/02/2024\" n'est pas une date valide"},
                   Case{"NOM", "quarante et un caractères, accents compris", "Le texte saisi dans le champ \"NOM\" dépasse"}}) {
        try {
            q.fieldByName(c.field).setAsText(c.text);
            QFAIL(c.text);
        } catch (const FieldError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.start)), e.what());
        }
    }
    // Nothing was changed by the refusals.
    QCOMPARE(q["QTE"].toInt(), 9);
    q.fieldByName("QTE").setAsText(" 12 ");
    q.fieldByName("PRIX").setAsText("1 234,56789");
    q.fieldByName("JOUR").setAsText("05/03/2024");
    QCOMPARE(q["QTE"].toInt(), 12);
    QCOMPARE(QString::fromStdString(q["PRIX"].toText()), QString("1234.5679"));
    QCOMPARE(QString::fromStdString(q["JOUR"].toText()), QString("2024-03-05"));
    q.fieldByName("QTE").setAsText("");
    QVERIFY(q["QTE"].isNull());
    q.post();
}

void TestDataSet::memTable() {
    MemTable t;
    t.addField("CODE", FieldType::Integer);
    t.addField("LIBELLE", FieldType::String, 100);
    t.addField("EXERCICE", FieldType::Integer).defaultValue = Value(0);
    QVERIFY_THROWS_EXCEPTION(FieldError, t.appendRow({Value(1)}));  // closed
    t.open();
    t.appendRow({Value(0), Value("Payé")});
    t.appendRow({Value(1), Value("Instance")});
    t.appendRow({Value(2), Value("Impayé/ Rejeté")});
    QCOMPARE(t.recordCount(), 3);
    QCOMPARE(t["EXERCICE"].toInt(), 0);
    QVERIFY(t.locate("LIBELLE", Value("Instance")));
    t.edit();
    t.fieldByName("LIBELLE").setValue("En instance");
    t.post();
    QCOMPARE(t["LIBELLE"].text(), std::string("En instance"));
    t.close();
    t.open();
    QCOMPARE(t.recordCount(), 0);  // rows go with the closing
}

void TestDataSet::paramsAndRefresh() {
    seed(3);
    Query q(conn_.get(), "SELECT * FROM ARTICLES WHERE QTE < :MAXQ ORDER BY CODE");
    QCOMPARE(q.paramNames(), std::vector<std::string>{"MAXQ"});
    q.setParam("maxq", Value(9));
    q.open();
    QCOMPARE(q.recordCount(), 2);
    q.last();
    QCOMPARE(q["CODE"].toInt(), 3);
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (0, 'zéro', 1)");
    conn_->execute("UPDATE ARTICLES SET NOM = 'trois' WHERE CODE = 3");
    q.refresh();
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(q["CODE"].toInt(), 3);  // kept by key
    QCOMPARE(q["NOM"].text(), std::string("trois"));
    conn_->execute("UPDATE ARTICLES SET NOM = 'tres' WHERE CODE = 3");
    q.refreshRecord();
    QCOMPARE(q["NOM"].text(), std::string("tres"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setParam("ABSENT", Value(1)));
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
