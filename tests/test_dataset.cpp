// Data sets over a real folder: reading, navigation, posting by key, events, error
// handlers, calculated fields, orderings, filters, cached updates and in-memory tables.
#include <QtTest>

#include <map>

#include "core/dataset.h"
#include "testdb.h"

using namespace nav;

// QtTest runs each private slot as a test case, calling init before and cleanup after every one,
// so no test sees another's rows, triggers or exceptions; the slot ending in _data supplies the
// table of rows for the slot of the same name.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test: a new temporary folder, a connection to it, and the ARTICLES table
    // with its trigger, all empty.
    void init();
    // Runs after every test: the connection is released before the folder it was opened from.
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
    void rowsKeepEveryType();
    void lookupsFollowTheRows();
    void keyIndexUnderManyChanges();
    void listReadOnFirstUse();
    void listReadOnDemand();
    void observerEndsTheInsertBeingCancelled();

private:
    // Inserts rows with CODE 1..n, NOM "artN", PRIX N.25 at scale 4 and QTE 10-N; for n = 2 the
    // second row is (2, "art2", 2.2500, 8).
    void seed(int n);
    // Owns the temporary folder for one test; replaced by init and released last by cleanup.
    std::unique_ptr<test::TempFolder> folder_;
    // The connection the tests use to seed rows and to check what the data sets wrote.
    std::unique_ptr<fb::Connection> conn_;
};

void TestDataSet::init() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
    // PK_ARTICLES is the constraint name the post-error test looks for in the database's message,
    // and the PRIX default of 0 is what the insert test reads back.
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
    // PRIX is built as i * 10000 + 2500 at scale 4, so i = 3 gives 32500, that is 3.2500.
    for (int i = 1; i <= n; ++i)
        conn_->execute("INSERT INTO ARTICLES (CODE, NOM, PRIX, QTE) VALUES (?, ?, ?, ?)",
                       {Value(i), Value("art" + std::to_string(i)), Value(Decimal(i * 10000 + 2500, 4)), Value(10 - i)});
}

void TestDataSet::openDescribesFieldsAndKey() {
    // Three rows, so recordCount after opening is checked against 3.
    seed(3);
    // The alias A still lets the data set name ARTICLES as the table to write to and CODE as its
    // key.
    Query q(conn_.get(), "SELECT A.CODE, A.NOM, A.PRIX, A.QTE * 2 AS DOUBLE_QTE FROM ARTICLES A ORDER BY A.CODE");
    q.setLabel("nom", "Désignation");  // for a column found at opening
    q.open();
    // The label set before opening under a lower-case name reached the NOM column found at
    // opening, so names are matched ignoring case.
    QCOMPARE(q.fieldByName("NOM").label(), std::string("Désignation"));
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(q.updateTable(), std::string("ARTICLES"));
    QCOMPARE(q.keyFields(), std::vector<std::string>{"CODE"});
    // Lower-case "code" finds the field, and the key column is flagged as part of the key.
    QVERIFY(q.fieldByName("code").inKey);
    QCOMPARE(q.fieldByName("NOM").size, 40);
    QVERIFY(q.fieldByName("NOM").required);
    QCOMPARE(int(q.fieldByName("PRIX").type), int(FieldType::Decimal));
    QCOMPARE(q.fieldByName("PRIX").scale, 4);
    QVERIFY(q.fieldByName("DOUBLE_QTE").origin.empty());  // an expression is never posted
    // Row 1 holds 12500 at scale 4, shown with all four decimals as 1.2500.
    QCOMPARE(QString::fromStdString(q["PRIX"].toText()), QString("1.2500"));
    // findField answers with nothing for an unknown name, while fieldByName throws FieldError.
    QVERIFY(!q.findField("ABSENT"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.fieldByName("ABSENT"));
    q.close();
    QCOMPARE(q.fieldCount(), 0);  // columns discovered at opening go with the closing
}

void TestDataSet::navigation() {
    seed(3);
    // Rows come back as CODE 1, 2, 3, the order the loop below expects.
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    // Right after opening, the cursor is on the first row and bof is set.
    QVERIFY(q.bof());
    std::vector<int64_t> seen;
    for (q.first(); !q.eof(); q.next()) seen.push_back(q["CODE"].toInt());
    QCOMPARE(seen, (std::vector<int64_t>{1, 2, 3}));
    // recNo counts from zero: after the loop stops at eof it still reports the last row, index 2.
    QCOMPARE(q.recNo(), 2);
    q.prior();
    QCOMPARE(q["CODE"].toInt(), 2);
    // last sets eof as well as moving to the final row.
    q.last();
    QVERIFY(q.eof());
    q.first();
    // prior on the first row sets bof without moving, so CODE stays 1.
    q.prior();
    QVERIFY(q.bof());
    QCOMPARE(q["CODE"].toInt(), 1);
    Query empty(conn_.get(), "SELECT * FROM ARTICLES WHERE CODE < 0");
    empty.open();
    // An empty result is at once empty, bof and eof, and its fields read as null.
    QVERIFY(empty.isEmpty() && empty.bof() && empty.eof());
    QVERIFY(empty["CODE"].isNull());
}

void TestDataSet::locate() {
    seed(3);
    // A row whose name starts with "Soc" lets the partial match below be checked.
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM) VALUES (10, 'Société Atlas')");
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    QVERIFY(q.locate("NOM", Value("art2")));
    QCOMPARE(q["CODE"].toInt(), 2);
    // A plain locate compares case as well: "ART2" finds nothing.
    QVERIFY(!q.locate("NOM", Value("ART2")));
    QCOMPARE(q["CODE"].toInt(), 2);  // a failed locate does not move
    // With the first option on, case is ignored, so "ART3" finds "art3", CODE 3.
    QVERIFY(q.locate("NOM", Value("ART3"), {true, false}));
    QCOMPARE(q["CODE"].toInt(), 3);
    // With the second option on, the value only has to begin the text: "Soc" finds CODE 10.
    QVERIFY(q.locate("NOM", Value("Soc"), {false, true}));
    QCOMPARE(q["CODE"].toInt(), 10);
    // Several fields with one value each must all match, here CODE 1 together with "art1".
    QVERIFY(q.locate(std::vector<std::string>{"CODE", "NOM"}, {Value(1), Value("art1")}));
    // Decimals compare by value whatever the scale.
    QVERIFY(q.locate("PRIX", Value(Decimal(225, 2))));  // 2.25 == 2.2500
    QCOMPARE(q["CODE"].toInt(), 2);
}

void TestDataSet::insertPostsAndReadsBack() {
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    // append adds the new row to the list at once; it is counted before the post.
    q.append();
    QCOMPARE(int(q.state()), int(DataSetState::Insert));
    QCOMPARE(q.recordCount(), 1);
    q.fieldByName("CODE").setValue(7);
    q.fieldByName("NOM").setValue("vis");
    // Only CODE and NOM are given; the post must pick up what the database supplied for the rest.
    q.post();
    // The trigger's value and the column default come back with the post.
    QCOMPARE(QString::fromStdString(q["MAJ"].text()), QString("VIS"));
    // The database's default of 0 comes back at the column's scale 4.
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
    // oldValue keeps the value read from the database while the edit is pending.
    QCOMPARE(QString::fromStdString(q.fieldByName("NOM").oldValue().text()), QString("art1"));
    q.post();
    auto r = conn_->queryRows("SELECT NOM, QTE, MAJ FROM ARTICLES WHERE CODE = 1")[0];
    QCOMPARE(QString::fromStdString(r[0].text()), QString("écrou"));
    // QTE is still 99 because only NOM, the one modified field, was written.
    QCOMPARE(r[1].toInt(), 99);
    QCOMPARE(QString::fromStdString(q["QTE"].toText()), QString("99"));  // read back after the post
    // MAJ is the trigger's upper-cased NOM, read back after the post with its accented capital.
    QCOMPARE(QString::fromStdString(q["MAJ"].text()), QString("ÉCROU"));
    // A key change is written by the old key.
    q.edit();
    // Row 1 is still current, so its key goes from 1 to 50.
    q.fieldByName("CODE").setValue(50);
    q.post();
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 50").toInt(), 1);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 1").toInt(), 0);
    // The row vanished from the database: the post says so.
    conn_->execute("DELETE FROM ARTICLES WHERE CODE = 50");
    q.edit();
    q.fieldByName("NOM").setValue("x");
    // The update finds no row by its key and the post throws fb::Error instead of passing
    // silently.
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.post());
    // The failed post leaves the record in edit, with the typed value kept.
    QVERIFY(q.editing());
}

void TestDataSet::typedTextCannotChangeTheStatement() {
    seed(2);
    Query q(conn_.get(), "SELECT * FROM ARTICLES WHERE NOM = :NOM");
    // The quotes are taken as part of the value: no NOM equals this text, so no row comes back.
    q.setParam("NOM", Value("x' OR '1'='1"));
    q.open();
    QCOMPARE(q.recordCount(), 0);
    q.append();
    q.fieldByName("CODE").setValue(3);
    // The text is stored as typed: quotes, semicolon and comment marks included.
    q.fieldByName("NOM").setValue("a'); DELETE FROM ARTICLES; --");
    q.post();
    // Three rows: the two seeded and the new one; the DELETE inside the text never ran.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES").toInt(), 3);
    QCOMPARE(conn_->queryValue("SELECT NOM FROM ARTICLES WHERE CODE = 3").text(), std::string("a'); DELETE FROM ARTICLES; --"));
}

void TestDataSet::deleteAndCancel() {
    seed(3);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    // moveTo counts from zero, so this is the row with CODE 2.
    q.moveTo(1);
    q.remove();
    QCOMPARE(q.recordCount(), 2);
    // After the removal the cursor is on the row that followed, CODE 3.
    QCOMPARE(q["CODE"].toInt(), 3);
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 2").toInt(), 0);
    // The inserted row is counted at once, 3 rows, and cancel takes it out again.
    q.insert();
    QCOMPARE(q.recordCount(), 3);
    q.cancel();
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q["CODE"].toInt(), 3);
    // Editing then cancelling restores the value read, and the database never saw "changé".
    q.edit();
    q.fieldByName("NOM").setValue("changé");
    q.cancel();
    QCOMPARE(QString::fromStdString(q["NOM"].text()), QString("art3"));
    QCOMPARE(conn_->queryValue("SELECT NOM FROM ARTICLES WHERE CODE = 3").text(), std::string("art3"));
}

void TestDataSet::eventsInOrder() {
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    std::vector<std::string> log;
    // Builds a handler that records its name; the names are string literals, so the captured
    // pointer stays valid for the whole test.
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
    // Runs between beforeInsert and afterInsert; giving CODE and NOM here lets the post pass the
    // NOT NULL columns without anything typed.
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
    // Deletes the row just posted, so the table is empty again for the refusal below.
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
    // Nothing was written: the only earlier row was deleted, and the refused one never left the
    // data set.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES").toInt(), 0);
}

void TestDataSet::postErrorRetryFailAbort() {
    seed(1);
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    // Retry: the handler repairs the duplicate key and asks for another try.
    int calls = 0;
    // The handler sees the duplicate-key error for CODE 1, moves the key to 2 and asks for another
    // attempt, which succeeds.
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
    // One call only: the second attempt with CODE 2 raised no error.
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
    // The record from the Fail step is still being inserted with CODE 1, so posting it again fails
    // once more; Abort turns that into an Abort exception.
    QVERIFY_THROWS_EXCEPTION(Abort, q.post());
    // A handler that raises its own message, after cancelling.
    q.onPostError = [](DataSet& ds, const std::exception&, ErrorAction&) {
        ds.cancel();
        throw std::runtime_error("Référence en double");
    };
    QVERIFY_EXCEPTION_THROWN(q.post(), std::runtime_error);
    QVERIFY(!q.editing());
    // Two rows: the seeded CODE 1 and the CODE 2 written by the Retry step; the cancelled insert
    // is gone.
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
    // A database exception that the trigger below raises on every delete from ARTICLES.
    conn_->execute("CREATE EXCEPTION ARTICLE_GARDE 'Article protégé'");
    conn_->execute("CREATE TRIGGER ARTICLES_BD FOR ARTICLES BEFORE DELETE AS BEGIN EXCEPTION ARTICLE_GARDE; END");
    Query q(conn_.get(), "SELECT * FROM ARTICLES");
    q.open();
    std::string seen;
    q.onDeleteError = [&](DataSet&, const std::exception& e, ErrorAction& a) {
        // The message passed to the handler names the database exception that refused the delete.
        seen = e.what();
        a = ErrorAction::Fail;
    };
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.remove());
    QVERIFY(seen.find("ARTICLE_GARDE") != std::string::npos);
    // The refused delete leaves the row in the list.
    QCOMPARE(q.recordCount(), 1);
}

void TestDataSet::calculatedFields() {
    seed(3);
    // No statement yet: the fields declared below must be set before the SQL and the opening.
    Query q(conn_.get());
    q.addField("CODE", FieldType::Integer);
    q.addField("NOM", FieldType::String, 40).displayLabel = "Libellé";
    // A calculated Decimal with size 0 and scale 4, filled only by onCalcFields.
    q.addCalcField("TOTAL", FieldType::Decimal, 0, 4).displayLabel = "Total";
    int calcs = 0;
    q.onCalcFields = [&](DataSet& ds) {
        ++calcs;
        // TOTAL = PRIX x QTE, with QTE made a Decimal at scale 0; for CODE 1 that is 1.25 x 9.
        ds.fieldByName("TOTAL").setValue(Value(ds.fieldByName("PRIX").asDecimal() * Decimal(ds.fieldByName("QTE").asInt(), 0)));
    };
    // Setting the statement after the declared fields keeps them and their labels.
    q.setSql("SELECT * FROM ARTICLES ORDER BY CODE");
    q.open();
    // Declared fields keep their order and labels; undeclared columns follow.
    QCOMPARE(q.field(0).name, std::string("CODE"));
    // The label given at declaration is the one shown, not the column name.
    QCOMPARE(q.field(1).label(), std::string("Libellé"));
    QCOMPARE(q.field(2).name, std::string("TOTAL"));
    QCOMPARE(calcs, 0);  // computed when read
    QCOMPARE(QString::fromStdString(q.valueAt(2, 2).toText()), QString("22.7500"));  // 3.25 * 7
    QCOMPARE(QString::fromStdString(q["TOTAL"].toText()), QString("11.2500"));       // 1.25 * 9
    q.edit();
    q.fieldByName("QTE").setValue(2);
    // The edit buffer's QTE of 2 is used at once: 1.25 x 2 = 2.5000.
    QCOMPARE(QString::fromStdString(q["TOTAL"].toText()), QString("2.5000"));
    q.cancel();
    // After cancel, TOTAL is again computed from the stored QTE of 9.
    QCOMPARE(QString::fromStdString(q["TOTAL"].toText()), QString("11.2500"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.fieldByName("TOTAL").setValue(1));  // not in edit
}

void TestDataSet::orderingsAndFilters() {
    seed(5);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    // A local ordering on QTE; seed gives QTE 9 for CODE 1 down to 5 for CODE 5.
    q.addIndex("PAR_QTE", "QTE");
    // ":D" sorts NOM downwards, so "art5" comes first.
    q.addIndex("PAR_NOM_DESC", "NOM:D");
    q.open();
    q.moveTo(1);  // CODE 2
    q.setIndexName("PAR_QTE");
    QCOMPARE(q["CODE"].toInt(), 2);  // the current row is kept
    std::vector<int64_t> order;
    for (q.first(); !q.eof(); q.next()) order.push_back(q["CODE"].toInt());
    // QTE ascending is 5, 6, 7, 8, 9, which are CODE 5 down to 1.
    QCOMPARE(order, (std::vector<int64_t>{5, 4, 3, 2, 1}));
    q.setIndexName("PAR_NOM_DESC");
    q.first();
    QCOMPARE(q["NOM"].text(), std::string("art5"));
    // An empty name goes back to the statement's own ORDER BY CODE.
    q.setIndexName("");
    q.first();
    QCOMPARE(q["CODE"].toInt(), 1);

    // QTE >= 6 keeps CODE 1 to 4 (QTE 9 to 6); leaving out art2 gives 1, 3, 4.
    q.setFilterText("QTE >= 6 AND NOT (NOM = 'art2')");
    q.setFiltered(true);
    order.clear();
    for (q.first(); !q.eof(); q.next()) order.push_back(q["CODE"].toInt());
    QCOMPARE(order, (std::vector<int64_t>{1, 3, 4}));
    // AND binds tighter than OR; JOUR is null in every seeded row, so only CODE 2 and 5 pass;
    // changing the text while filtered re-applies the filter at once.
    q.setFilterText("NOM LIKE 'art%' AND CODE IN (2, 5) OR JOUR IS NOT NULL");
    QCOMPARE(q.recordCount(), 2);
    // Ignoring case, accented capitals included.
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (6, 'ÉCROU Zingué', 1)");
    q.refresh();
    q.setFilterText("NOM LIKE '%zingué%'");
    // Without the case option, "zingué" does not match "Zingué".
    QCOMPARE(q.recordCount(), 0);
    q.setFilterCaseInsensitive(true);
    // Ignoring case, the lower-case pattern now matches, and so does "écrou" against "ÉCROU".
    QCOMPARE(q.recordCount(), 1);
    q.setFilterText("NOM = 'écrou zingué'");
    QCOMPARE(q.recordCount(), 1);
    q.setFilterCaseInsensitive(false);
    // The extra row is removed and the data set refreshed, so the five seeded rows are back for
    // the checks below.
    conn_->execute("DELETE FROM ARTICLES WHERE CODE = 6");
    q.refresh();
    q.setFilterText("");
    // With the filter text emptied, the predicate alone decides: even codes 2 and 4.
    q.setFilterPredicate([](DataSet& ds) { return ds["CODE"].toInt() % 2 == 0; });
    QCOMPARE(q.recordCount(), 2);
    q.setFiltered(false);
    // Turning filtering off shows all five rows, whatever filter is kept.
    QCOMPARE(q.recordCount(), 5);
    // A syntax error, an unknown field and an unknown index name are each refused with FieldError.
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setFilterText("QTE >>> 3"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setFilterText("ABSENT = 3"));
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setIndexName("NOPE"));
}

// The first row whose text begins with what is typed, case and accents ignored: found by
// halving on a list ordered on that column ignoring case (as a dictionary: accented words among
// the others, nulls first), by reading the rows otherwise, with the same answer, whenever the
// list reads its rows.
void TestDataSet::prefixSearch() {
    int code = 1;
    // Codes go 1 to 7 in this listed order: Zénith 1, écrou 2, Étau 3, atlas 4, Atelier 5, ÉCROU
    // Zingué 6, boulon 7.
    for (const char* nom : {"Zénith", "écrou", "Étau", "atlas", "Atelier", "ÉCROU Zingué", "boulon"})
        conn_->execute("INSERT INTO ARTICLES (CODE, NOM) VALUES (?, ?)", {Value(code++), Value(nom)});
    // The same checks for each way of reading the list; the 2 given to setFetchMode sets how many
    // rows each read brings.
    for (FetchMode mode : {FetchMode::All, FetchMode::OnFirstUse, FetchMode::OnDemand}) {
        Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
        // An ordering on NOM then CODE; the true marks it as ignoring case.
        q.addIndex("NOM", "NOM;CODE", true);
        q.setFetchMode(mode, 2);
        q.open();
        // Gives the name of the row found, or "-" when locatePrefix finds nothing.
        auto found = [&](const char* typed) {
            return q.locatePrefix("NOM", typed) ? q["NOM"].text() : std::string("-");
        };
        struct Case {
            const char *typed, *inOrder, *unordered;
        };
        // In CODE order "at" first meets atlas (4) before Atelier (5), while dictionary order puts
        // Atelier first; an empty prefix gives the first row of each order; "et" and "E" match
        // ignoring accents.
        const Case cases[] = {{"at", "Atelier", "atlas"},          {"ATL", "atlas", "atlas"}, {"éc", "écrou", "écrou"},
                              {"ÉCROU z", "ÉCROU Zingué", "ÉCROU Zingué"}, {"ét", "Étau", "Étau"},
                              {"z", "Zénith", "Zénith"},           {"x", "-", "-"},           {"", "Atelier", "Zénith"},
                              {"et", "Étau", "Étau"},              {"E", "écrou", "écrou"},
                              {"ecrou z", "ÉCROU Zingué", "ÉCROU Zingué"}};
        for (const char* index : {"", "NOM"}) {
            q.setIndexName(index);
            for (const Case& c : cases) {
                // Every case starts from the first row of the current ordering.
                q.first();
                QCOMPARE(QString::fromStdString(found(c.typed)), QString::fromUtf8(index[0] ? c.inOrder : c.unordered));
            }
        }
        // Ordered as a dictionary, case and accents ignored:
        // Atelier, atlas, boulon, écrou, ÉCROU Zingué, Étau, Zénith.
        q.setIndexName("NOM");
        std::vector<int64_t> order;
        for (q.first(); !q.eof(); q.next()) order.push_back(q["CODE"].toInt());
        // The dictionary order above, written as codes.
        QCOMPARE(order, (std::vector<int64_t>{5, 4, 7, 2, 6, 3, 1}));
        // A refused search leaves the list where it was.
        q.moveTo(2);
        // Nothing begins with "xyz": false, and the cursor stays at row 2.
        QVERIFY(!q.locatePrefix("NOM", "xyz"));
        QCOMPARE(q.recNo(), 2);
    }
}

// LIKE in filters: "%" any run, "_" exactly one character (an accented letter is one), ESCAPE
// for a literal "%" or "_".  Whatever the number of "%" or the length of the pattern, the
// match takes at most text x pattern steps and no recursion.
void TestDataSet::likePatterns_data() {
    QTest::addColumn<QString>("text");
    // Each filter is placed after "NOM LIKE " in likePatterns.
    QTest::addColumn<QString>("filter");  // what follows "NOM LIKE "
    QTest::addColumn<bool>("matches");
    // Each row gives the stored text, the pattern with any ESCAPE clause, and whether the one row
    // must pass.
    QTest::newRow("prefix") << "transit" << "'tr%'" << true;
    QTest::newRow("suffix") << "transit" << "'%sit'" << true;
    QTest::newRow("inside") << "transit" << "'%ans%'" << true;
    QTest::newRow("not inside") << "transit" << "'%ant%'" << false;
    QTest::newRow("one character") << "transit" << "'tr_nsit'" << true;
    QTest::newRow("one too many") << "transit" << "'transit_'" << false;
    QTest::newRow("whole text only") << "transit" << "'trans'" << false;
    // "%" matches an empty run, but "_" needs one character, so empty text fails it.
    QTest::newRow("empty text, %") << "" << "'%'" << true;
    QTest::newRow("empty text, _") << "" << "'_'" << false;
    QTest::newRow("accented letter is one character") << "été" << "'_t_'" << true;
    // Two "%" side by side match the same as one.
    QTest::newRow("%% like %") << "ab" << "'a%%b'" << true;
    // The first "b" after "a" is not followed by "c"; the match must go on to a later "b" and find
    // the "c" at the end.
    QTest::newRow("backtracking") << "aXbXbXc" << "'a%b%c'" << true;
    QTest::newRow("backtracking fails") << "aXbXbXd" << "'a%b%c'" << false;
    // In C++ "\\" is a single backslash, so the filter reads '50\%' ESCAPE '\'.
    QTest::newRow("escaped %") << "50%" << "'50\\%' ESCAPE '\\'" << true;
    QTest::newRow("escaped % is not a wildcard") << "500" << "'50\\%' ESCAPE '\\'" << false;
    QTest::newRow("escaped _") << "a_b" << "'a!_b' ESCAPE '!'" << true;
    QTest::newRow("escaped _ is not a wildcard") << "axb" << "'a!_b' ESCAPE '!'" << false;
    // Two escape characters in a row stand for one literal "!".
    QTest::newRow("escaped escape") << "a!b" << "'a!!b' ESCAPE '!'" << true;
    const QString many = QString(2000, 'a');
    // Five "%" over 2000 letters that hold no "b": every way of placing them fails.
    QTest::newRow("many % over a long name") << many << "'%a%a%a%a%a%b'" << false;
    QTest::newRow("many % over a long name, found") << many + "b" << "'%a%a%a%a%a%b'" << true;
    // A pattern of a million "%" ending in a letter the text does not end with.
    QTest::newRow("long pattern") << "abc" << "'" + QString(1000000, '%') + "x'" << false;
    QTest::newRow("long pattern, found") << "abc" << "'" + QString(1000000, '%') + "c'" << true;
}

void TestDataSet::likePatterns() {
    QFETCH(QString, text);
    QFETCH(QString, filter);
    QFETCH(bool, matches);
    MemTable t;
    // Size 4000 holds the longest text above, 2001 characters.
    t.addField("NOM", FieldType::String, 4000);
    t.open();
    // One row holding the text; the filter then decides whether it is counted.
    t.appendRow({Value(text.toStdString())});
    t.setFilterText("NOM LIKE " + filter.toStdString());
    t.setFiltered(true);
    QCOMPARE(t.recordCount(), matches ? 1 : 0);
}

void TestDataSet::cachedUpdates() {
    seed(2);
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    // With cached updates on, posts and deletes are kept in the data set until applyUpdates.
    q.setCachedUpdates(true);
    q.open();
    q.edit();
    q.fieldByName("NOM").setValue("modifié");
    q.post();
    q.append();
    q.fieldByName("CODE").setValue(3);
    q.fieldByName("NOM").setValue("nouveau");
    q.post();
    // first then next puts the cursor on CODE 2, the row removed.
    q.first();
    q.next();
    q.remove();
    QVERIFY(q.updatesPending());
    // Two seeded rows in the database: neither the edit, the insert nor the delete has been
    // written.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM ARTICLES").toInt(), 2);  // nothing written yet
    // Every pending change is dropped: the edited row gets "art1" back, the inserted row goes, and
    // the deleted row returns.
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
    // Here the row to remove is found by key rather than by position.
    q.locate("CODE", Value(2));
    q.remove();
    // The three pending changes are written: CODE 1 renamed, CODE 3 added, CODE 2 deleted.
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
    // The single seeded row (QTE 9) is put in edit so setAsText can be tried on it.
    q.edit();
    struct Case {
        const char* field;
        const char* text;
        const char* start;
    };
    // Each case pairs a field, a text that field refuses and the start of the expected message.
    for (auto c : {Case{"QTE", "douze", "\"douze\" n'est pas un nombre entier valide"},
                   Case{"QTE", "1.5", "\"1.5\" n'est pas un nombre entier valide"},
                   Case{"QTE", "3000000000", "La valeur 3000000000 est hors des limites"},
                   Case{"PRIX", "12abc", "\"12abc\" n'est pas un nombre valide"},
                   Case{"JOUR", "31/02/2024", "\"31/02/2024\" n'est pas une date valide"},
                   Case{"NOM", "quarante et un caractères, accents compris", "Le texte saisi dans le champ \"NOM\" dépasse"}}) {
        try {
            q.fieldByName(c.field).setAsText(c.text);
            // Reached only when no exception was thrown.
            QFAIL(c.text);
        } catch (const FieldError& e) {
            // Only the start of the message is compared; the failing message is shown if it
            // differs.
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.start)), e.what());
        }
    }
    // Nothing was changed by the refusals.
    QCOMPARE(q["QTE"].toInt(), 9);
    // Spaces around the number are ignored.
    q.fieldByName("QTE").setAsText(" 12 ");
    // A space between thousands and a comma for decimals are taken: 1234.56789, rounded to scale
    // 4, is 1234.5679.
    q.fieldByName("PRIX").setAsText("1 234,56789");
    // Day/month/year text, stored and shown as 2024-03-05.
    q.fieldByName("JOUR").setAsText("05/03/2024");
    QCOMPARE(q["QTE"].toInt(), 12);
    QCOMPARE(QString::fromStdString(q["PRIX"].toText()), QString("1234.5679"));
    QCOMPARE(QString::fromStdString(q["JOUR"].toText()), QString("2024-03-05"));
    // Empty text sets the field to null.
    q.fieldByName("QTE").setAsText("");
    QVERIFY(q["QTE"].isNull());
    q.post();
}

void TestDataSet::memTable() {
    MemTable t;
    t.addField("CODE", FieldType::Integer);
    t.addField("LIBELLE", FieldType::String, 100);
    // Rows below give only two values, so EXERCICE takes this default of 0.
    t.addField("EXERCICE", FieldType::Integer).defaultValue = Value(0);
    // Appending to a closed table throws FieldError.
    QVERIFY_THROWS_EXCEPTION(FieldError, t.appendRow({Value(1)}));  // closed
    t.open();
    t.appendRow({Value(0), Value("Payé")});
    t.appendRow({Value(1), Value("Instance")});
    t.appendRow({Value(2), Value("Impayé/ Rejeté")});
    QCOMPARE(t.recordCount(), 3);
    // EXERCICE was not given in any row, and holds the default 0.
    QCOMPARE(t["EXERCICE"].toInt(), 0);
    QVERIFY(t.locate("LIBELLE", Value("Instance")));
    t.edit();
    t.fieldByName("LIBELLE").setValue("En instance");
    // Edit and post work on the in-memory row with no database behind it.
    t.post();
    QCOMPARE(t["LIBELLE"].text(), std::string("En instance"));
    t.close();
    t.open();
    QCOMPARE(t.recordCount(), 0);  // rows go with the closing
}

void TestDataSet::paramsAndRefresh() {
    seed(3);
    Query q(conn_.get(), "SELECT * FROM ARTICLES WHERE QTE < :MAXQ ORDER BY CODE");
    // Parameter names are read from the statement.
    QCOMPARE(q.paramNames(), std::vector<std::string>{"MAXQ"});
    // The parameter is found whatever the case; QTE < 9 keeps CODE 2 and 3 (QTE 8 and 7).
    q.setParam("maxq", Value(9));
    q.open();
    QCOMPARE(q.recordCount(), 2);
    q.last();
    QCOMPARE(q["CODE"].toInt(), 3);
    // CODE 0 with QTE 1 passes the condition and sorts first, so CODE 3 moves from row 1 to row 2.
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (0, 'zéro', 1)");
    conn_->execute("UPDATE ARTICLES SET NOM = 'trois' WHERE CODE = 3");
    // The statement runs again; the cursor stays on the same key and the row's new name is read.
    q.refresh();
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(q["CODE"].toInt(), 3);  // kept by key
    QCOMPARE(q["NOM"].text(), std::string("trois"));
    conn_->execute("UPDATE ARTICLES SET NOM = 'tres' WHERE CODE = 3");
    // Only the current row is read again, here with NOM "tres".
    q.refreshRecord();
    QCOMPARE(q["NOM"].text(), std::string("tres"));
    // Setting a parameter the statement does not have throws FieldError.
    QVERIFY_THROWS_EXCEPTION(FieldError, q.setParam("ABSENT", Value(1)));
}

namespace {

// Counts what the observers of a data set are told.
struct Moves : DataSetObserver {
    // scrolled and resets count those two kinds of change; total counts every notification.
    int scrolled = 0, resets = 0, total = 0;
    // The int argument is not used here.
    void dataSetChanged(DataSet&, DataChange c, int) override {
        ++total;
        if (c == DataChange::Scrolled) ++scrolled;
        if (c == DataChange::Reset) ++resets;
    }
};

// Every value of every row, as text with its type, in the data set's order.
std::vector<std::string> rowsOf(DataSet& ds) {
    // One line per row of the data set's current view.
    std::vector<std::string> out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        std::string line;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Value v = ds.valueAt(r, f);
            // Value is a std::variant, so index() gives the alternative held; a null and an empty
            // text show as different lines.
            line += std::to_string(v.index()) + ":" + v.toText() + "|";
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace

void TestDataSet::rowsKeepEveryType() {
    // One column of each type, seventeen in all with the key.
    conn_->execute(
        "CREATE TABLE TOUT (CODE INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, B BIGINT, N NUMERIC(18,4), "
        "P NUMERIC(9,2), D DOUBLE PRECISION, F FLOAT, J DATE, H TIME, TS TIMESTAMP, V VARCHAR(300), C CHAR(5), "
        "M BLOB SUB_TYPE TEXT, X BLOB SUB_TYPE BINARY, O VARCHAR(8) CHARACTER SET OCTETS, L BOOLEAN)");
    // 281 characters, the last taking two bytes in UTF-8: 282 bytes, within VARCHAR(300).
    const std::string longText = std::string(280, 'e') + "é";
    // Row 1 holds the lowest or outermost values of each type and a 70000-character text, row 2
    // the opposite ends, zeros and empty values.
    const std::vector<std::vector<Value>> cases{
        {Value(1), Value(-32768), Value(int64_t(INT32_MIN)), Value(int64_t(INT64_MAX)),
         Value(Decimal(-999999999999999999LL, 4)), Value(Decimal(-12345678, 2)), Value(-1.5e300), Value(0.25),
         Value(Date::fromYmd(1900, 1, 1)), Value(Time::fromHms(23, 59, 59)),
         Value(Timestamp{Date::fromYmd(2024, 2, 29), Time::fromHms(12, 0, 1)}), Value(longText), Value("ab"),
         Value(std::string(70000, 'm')), Value(Bytes{std::string("\0\1\2\xff", 4)}), Value(Bytes{std::string("\0z", 2)}),
         Value(true)},
        {Value(2), Value(32767), Value(int64_t(INT32_MAX)), Value(int64_t(INT64_MIN)), Value(Decimal(1, 4)),
         Value(Decimal(0, 2)), Value(0.0), Value(-3.5), Value(Date::fromYmd(2099, 12, 31)), Value(Time::fromHms(0, 0, 0)),
         Value(Timestamp{Date::fromYmd(1858, 11, 17), Time{}}), Value(""), Value("Œuvre"), Value(""), Value(Bytes{}),
         Value(Bytes{}), Value(false)},
        {Value(3)},  // every other column null
    };
    for (auto row : cases) {
        // The third row gives only CODE; the other sixteen values are filled with default Values.
        row.resize(17);
        conn_->execute("INSERT INTO TOUT VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", row);
    }
    // What the data set holds is what the database gives, value and type.
    auto raw = conn_->queryRows("SELECT * FROM TOUT ORDER BY CODE");
    for (FetchMode mode : {FetchMode::All, FetchMode::OnFirstUse, FetchMode::OnDemand}) {
        Query q(conn_.get());
        q.setFetchMode(mode, 2);
        q.setSql("SELECT * FROM TOUT ORDER BY CODE");
        q.open();
        // In the lazy modes only some rows may be read at this point.
        QCOMPARE(q.recordCount() > 0, true);
        // Going to the last row reads the rest, so all three rows are then held.
        q.last();
        QCOMPARE(q.recordCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int f = 0; f < q.fieldCount(); ++f) {
                const Value v = q.valueAt(r, f);
                // Each value must match both in variant alternative and in value.
                QVERIFY2(v.index() == raw[size_t(r)][size_t(f)].index() && v == raw[size_t(r)][size_t(f)],
                         (q.field(f).name + " row " + std::to_string(r)).c_str());
            }
        // Edited and posted, they come back the same.
        q.first();
        q.edit();
        // 283 characters now, still within VARCHAR(300).
        q.fieldByName("V").setValue(longText + "x");
        q.post();
        QCOMPARE(q["V"].text(), longText + "x");
        // The binary value and the decimal, not touched by the edit, come back unchanged after the
        // post.
        QCOMPARE(q["X"], raw[0][14]);
        QCOMPARE(q["N"], raw[0][4]);
        q.edit();
        // V is set back so that the next mode's comparison with raw still holds.
        q.fieldByName("V").setValue(longText);
        q.post();
    }
    // In memory too.
    MemTable t;
    t.addField("S", FieldType::SmallInt);
    t.addField("N", FieldType::Decimal, 0, 4);
    t.addField("TS", FieldType::Timestamp);
    t.addField("V", FieldType::String, 10);
    t.addField("X", FieldType::Blob);
    t.addField("L", FieldType::Boolean);
    t.open();
    // Each value is converted to its field's type: "12.5" to a scale-4 Decimal, a Date to a
    // Timestamp at midnight, 1 to true.
    t.appendRow({Value(-7), Value("12.5"), Value(Date::fromYmd(2024, 3, 5)), Value("àé"), Value("b\0c"), Value(1)});
    // A row with no values leaves every field null.
    t.appendRow({});
    QCOMPARE(t.recordCount(), 2);
    t.first();
    QCOMPARE(t["S"], Value(-7));
    QCOMPARE(QString::fromStdString(t["N"].toText()), QString("12.5000"));
    QCOMPARE(t["TS"], Value(Timestamp{Date::fromYmd(2024, 3, 5), Time{}}));
    QCOMPARE(t["V"].text(), std::string("àé"));
    QVERIFY(std::holds_alternative<Bytes>(t["X"]));
    QCOMPARE(t["L"], Value(true));
    t.next();
    for (int f = 0; f < t.fieldCount(); ++f) QVERIFY(t.field(f).isNull());
}

void TestDataSet::lookupsFollowTheRows() {
    seed(5);  // CODE 1..5, NOM artN, QTE 10-N
    Query q(conn_.get(), "SELECT * FROM ARTICLES ORDER BY CODE");
    q.addIndex("PAR_QTE", "QTE");
    Moves moves;
    // The observer is registered before opening so all notifications are counted.
    q.addObserver(&moves);
    q.open();
    q.moveTo(2);
    // The count taken after moving; lookups below must not add to it.
    const int before = moves.total;
    // Found without moving, by an integer or text field, with keys of other types.
    struct Case {
        const char* field;
        Value key;
        int64_t code;  // 0: not found
    };
    // 3.00 as a Decimal, 3.0 as a double and the text "2" find integer keys; 3.5, null and 99 find
    // nothing; QTE 7 belongs to CODE 3 (10 - 3).
    for (const Case& c : {Case{"CODE", Value(4), 4}, Case{"CODE", Value(Decimal(300, 2)), 3}, Case{"CODE", Value(3.0), 3},
                          Case{"CODE", Value(3.5), 0}, Case{"CODE", Value("2"), 2}, Case{"CODE", Value(), 0},
                          Case{"CODE", Value(99), 0}, Case{"NOM", Value("art5"), 5}, Case{"NOM", Value("ART5"), 0},
                          Case{"QTE", Value(7), 3}}) {
        const int row = q.findRow(c.field, c.key);
        // valueAt(row, 0) reads CODE, the first column of SELECT *.
        QCOMPARE(row < 0 ? int64_t(0) : q.valueAt(row, 0).toInt(), c.code);
        // lookup answers with the CODE of the row found; for "not found" the null it returns reads
        // as 0.
        QCOMPARE(q.lookup(c.field, c.key, "CODE").toInt(), c.code);
    }
    // Neither findRow nor lookup moved the cursor or told the observer anything.
    QCOMPARE(q.recNo(), 2);
    QCOMPARE(moves.total, before);
    // Rows inserted, changed and deleted through the data set.
    q.append();
    q.fieldByName("CODE").setValue(9);
    q.fieldByName("NOM").setValue("neuf");
    q.fieldByName("QTE").setValue(1);
    // The row being inserted is found by the values typed before its post.
    QCOMPARE(q.findRow("CODE", Value(9)), q.recNo());  // the row being typed, by what was typed
    q.post();
    // MAJ was set by the trigger and read back by the post; lookup sees it.
    QCOMPARE(q.lookup("CODE", Value(9), "MAJ").text(), std::string("NEUF"));
    q.locate("CODE", Value(1));
    q.edit();
    q.fieldByName("CODE").setValue(50);
    q.post();
    // After the key change, the old key 1 finds nothing and the new key 50 finds the row.
    QCOMPARE(q.findRow("CODE", Value(1)), -1);
    QCOMPARE(q.lookup("CODE", Value(50), "NOM").text(), std::string("art1"));
    QVERIFY(q.locate("CODE", Value(2)));
    q.remove();
    // The removed row is no longer found by its key or by its name.
    QCOMPARE(q.findRow("CODE", Value(2)), -1);
    QCOMPARE(q.findRow("NOM", Value("art2")), -1);
    // Rows another workstation inserted and deleted: found or not after the list is read again.
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (20, 'vingt', 0)");
    conn_->execute("DELETE FROM ARTICLES WHERE CODE = 3");
    // Changes made through conn_ directly are not in the list until it is read again.
    QCOMPARE(q.findRow("CODE", Value(20)), -1);
    QVERIFY(q.findRow("CODE", Value(3)) >= 0);
    q.refresh();
    QCOMPARE(q.lookup("CODE", Value(20), "NOM").text(), std::string("vingt"));
    QCOMPARE(q.findRow("CODE", Value(3)), -1);
    // The row is the one of the view: ordered, and filtered.
    q.setIndexName("PAR_QTE");
    QCOMPARE(q.valueAt(q.findRow("CODE", Value(4)), 0).toInt(), 4);
    // CODE 20 has QTE 0, the smallest, so it is first in PAR_QTE.
    QCOMPARE(q.findRow("CODE", Value(20)), 0);  // QTE 0 sorts first
    q.setFilterText("QTE >= 6");
    q.setFiltered(true);
    // CODE 5 has QTE 5, which the filter QTE >= 6 leaves out; lookup then answers null.
    QCOMPARE(q.findRow("CODE", Value(5)), -1);  // QTE 5
    QCOMPARE(q.lookup("CODE", Value(5), "NOM"), Value());
    q.setFiltered(false);
    QVERIFY(q.findRow("CODE", Value(5)) >= 0);
    // Cached changes: a deleted row is not found, and is again once the changes are cancelled.
    q.setCachedUpdates(true);
    QVERIFY(q.locate("CODE", Value(4)));
    q.remove();
    QCOMPARE(q.findRow("CODE", Value(4)), -1);
    QVERIFY(q.locate("CODE", Value(5)));
    q.edit();
    // The row with CODE 5 is renamed 55 while the change is only held in the data set.
    q.fieldByName("CODE").setValue(55);
    q.post();
    QVERIFY(q.findRow("CODE", Value(55)) >= 0);
    // Cancelling brings back CODE 4 and CODE 5 and drops 55.
    q.cancelUpdates();
    QVERIFY(q.findRow("CODE", Value(4)) >= 0);
    QVERIFY(q.findRow("CODE", Value(5)) >= 0);
    QCOMPARE(q.findRow("CODE", Value(55)), -1);
    // The observer is removed before it goes out of scope, ahead of the data set.
    q.removeObserver(&moves);
}

void TestDataSet::keyIndexUnderManyChanges() {
    // Many rows inserted, changed and removed: every key is found where it is, and no other.
    MemTable t;
    t.addField("CODE", FieldType::Integer);
    t.addField("REF", FieldType::String, 20);
    t.open();
    std::map<int64_t, std::string> expected;
    uint32_t x = 12345;
    // A fixed-seed linear congruential generator; the comma returns bits 8 and up of x, modulo
    // 5000, so keys run from 0 to 4999 and every run is the same.
    auto rnd = [&x] { return x = x * 1103515245u + 12345u, int64_t((x >> 8) % 5000); };
    for (int i = 0; i < 3000; ++i) {
        const int64_t k = rnd();
        // A key already present is skipped, so each CODE is unique.
        if (expected.count(k)) continue;
        t.appendRow({Value(k), Value("R" + std::to_string(k))});
        expected[k] = "R" + std::to_string(k);
        if (i == 10) QCOMPARE(t.findRow("CODE", Value(k)), t.recordCount() - 1);  // the index exists from now on
    }
    // Each random key is looked up; a present one is removed when i % 3 is 0, or renamed to k +
    // 5000 with REF "S"+k when i % 3 is 1.
    for (int i = 0; i < 4000; ++i) {
        const int64_t k = rnd();
        const int row = t.findRow("CODE", Value(k));
        // findRow finds the key exactly when the map holds it.
        QCOMPARE(row >= 0, expected.count(k) == 1);
        if (row < 0) continue;
        t.moveTo(row);
        if (i % 3 == 0) {
            t.remove();
            expected.erase(k);
        } else if (i % 3 == 1 && !expected.count(k + 5000)) {
            t.edit();
            t.fieldByName("CODE").setValue(k + 5000);
            t.fieldByName("REF").setValue("S" + std::to_string(k));
            t.post();
            expected.erase(k);
            expected[k + 5000] = "S" + std::to_string(k);
        }
    }
    QCOMPARE(t.recordCount(), int(expected.size()));
    // Every key from 0 to 9999 is looked up by CODE, and each present one also by REF; an absent
    // key gives empty text.
    for (int64_t k = 0; k < 10000; ++k) {
        const auto it = expected.find(k);
        QCOMPARE(t.lookup("CODE", Value(k), "REF").text(), it == expected.end() ? std::string() : it->second);
        if (it != expected.end()) QCOMPARE(t.lookup("REF", Value(it->second), "CODE").toInt(), k);
    }
}

void TestDataSet::listReadOnFirstUse() {
    seed(3);
    Query q(conn_.get());
    // The rows are not read at opening; the first use of the list reads them.
    q.setFetchMode(FetchMode::OnFirstUse);
    q.setSql("SELECT * FROM ARTICLES WHERE CODE < 100");
    q.setFilterText("QTE <> 8");
    q.setFiltered(true);
    q.open();
    // Opened, but no rows read yet.
    QVERIFY(q.active() && !q.allRowsFetched());
    // Lookups before the first use read the rows asked for alone, as the list would hold them.
    QCOMPARE(q.lookup("CODE", Value(3), "NOM").text(), std::string("art3"));
    // CODE 2 has QTE 8, which the filter QTE <> 8 leaves out.
    QCOMPARE(q.lookup("CODE", Value(2), "NOM"), Value());  // filtered out
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (7, 'sept', 3)");
    conn_->execute("INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (700, 'hors liste', 3)");
    // A row added after opening is found, since each lookup reads the database; MAJ "SEPT" comes
    // from the trigger.
    QCOMPARE(q.lookup("CODE", Value(7), "MAJ").text(), std::string("SEPT"));
    // CODE 700 fails CODE < 100, so the statement would never return it.
    QCOMPARE(q.lookup("CODE", Value(700), "NOM"), Value());  // not a row of the statement
    QVERIFY(!q.allRowsFetched());
    // At the first use, the rows are those an opening that read everything would hold.
    Query eager(conn_.get(), "SELECT * FROM ARTICLES WHERE CODE < 100");
    eager.setFilterText("QTE <> 8");
    eager.setFiltered(true);
    eager.open();
    // rowsOf is the first use: the list then holds CODE 1, 3 and 7 (QTE 9, 7 and 3), as the data
    // set that read everything does.
    QCOMPARE(rowsOf(q), rowsOf(eager));
    QVERIFY(q.allRowsFetched());
    QCOMPARE(q.recordCount(), 3);
    // A refresh before the first use forgets the rows read alone.
    Query lazy(conn_.get(), "SELECT * FROM ARTICLES");
    lazy.setFetchMode(FetchMode::OnFirstUse);
    lazy.open();
    QCOMPARE(lazy.lookup("CODE", Value(7), "NOM").text(), std::string("sept"));
    conn_->execute("UPDATE ARTICLES SET NOM = 'SEPT' WHERE CODE = 7");
    // The row read by the earlier lookup is kept and read from, not the database's new name.
    QCOMPARE(lazy.lookup("CODE", Value(7), "NOM").text(), std::string("sept"));  // the copy read
    lazy.refresh();
    QVERIFY(!lazy.allRowsFetched());
    // The refresh dropped the kept copy; the lookup reads the database again.
    QCOMPARE(lazy.lookup("CODE", Value(7), "NOM").text(), std::string("SEPT"));
    // The five rows in the table, 700 included since this statement has no condition.
    QCOMPARE(lazy.recordCount(), 5);
}

void TestDataSet::listReadOnDemand() {
    // CODE 0 to 249; NOM is "art" and (CODE x 37) mod 250 in three digits (CODE 1 gives art037);
    // 37 and 250 share no factor, so no two names are equal; QTE is CODE mod 7.
    conn_->execute(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 250) DO BEGIN "
        "INSERT INTO ARTICLES (CODE, NOM, QTE) VALUES (:I, 'art' || LPAD(MOD(:I * 37, 250), 3, '0'), MOD(:I, 7)); "
        "I = I + 1; END END");
    Query q(conn_.get());
    // Rows are read 100 at a time.
    q.setFetchMode(FetchMode::OnDemand, 100);
    q.setSql("SELECT CODE, NOM, QTE FROM ARTICLES WHERE CODE >= :MINI");
    q.setParam("MINI", Value(0));
    q.addIndex("PAR_NOM", "NOM:D;CODE");
    q.addIndex("PAR_QTE", "QTE;CODE", true);
    q.open();
    // Opening reads the first 100 rows only.
    QCOMPARE(q.recordCount(), 100);
    QVERIFY(!q.allRowsFetched());
    // The cursor reaching the end of what was read reads on.
    q.moveTo(99);
    // Moving past row 99 reads the next 100: 200 held.
    q.next();
    QCOMPARE(q.recNo(), 100);
    QCOMPARE(q.recordCount(), 200);
    // locate reads on until CODE 240 is found, and reaches the end at 250 rows.
    QVERIFY(q.locate("CODE", Value(240)));
    QCOMPARE(q.recordCount(), 250);
    QVERIFY(q.allRowsFetched());
    // An ordering on columns is asked of the database: the first rows come sorted as a local
    // ordering sorts them, the others are not read yet; the current row is kept.
    Query local(conn_.get(), q.sql());
    local.setParam("MINI", Value(0));
    Query sorted(conn_.get());
    sorted.setFetchMode(FetchMode::OnDemand, 100);
    sorted.setSql(q.sql());
    sorted.setParam("MINI", Value(0));
    for (Query* d : {&local, &sorted}) {
        d->addIndex("PAR_NOM", "NOM:D;CODE");
        d->addIndex("PAR_QTE", "QTE;CODE", true);
        d->open();
    }
    sorted.moveTo(5);
    const Value keep = sorted["CODE"];
    // The ordering is asked of the database, and only part of the rows is read again.
    sorted.setIndexName("PAR_NOM");
    local.setIndexName("PAR_NOM");
    QCOMPARE(sorted["CODE"], keep);
    QVERIFY(!sorted.allRowsFetched());
    QVERIFY(sorted.recordCount() < 250);
    // The first 100 rows of the database's order match the local ordering.
    for (int r = 0; r < 100; ++r) QCOMPARE(sorted.valueAt(r, 0), local.valueAt(r, 0));
    sorted.last();
    QCOMPARE(sorted.recordCount(), 250);
    // NOM downwards ends at the smallest name, art000, which belongs to CODE 0.
    QCOMPARE(sorted["NOM"].text(), std::string("art000"));
    // An ordering that ignores case is made here, after reading every row.
    sorted.setIndexName("PAR_QTE");
    QVERIFY(sorted.allRowsFetched());
    local.setIndexName("PAR_QTE");
    QCOMPARE(rowsOf(sorted), rowsOf(local));
    // Back to the statement's order.
    sorted.setIndexName("");
    local.setIndexName("");
    QCOMPARE(rowsOf(sorted), rowsOf(local));
    // A refresh reads as many rows as were read.
    conn_->execute("DELETE FROM ARTICLES WHERE CODE = 0");
    // All 250 rows had been read, so the refresh reads every row there is, 249 after the delete.
    sorted.refresh();
    QCOMPARE(sorted.recordCount(), 249);
    // The deleted row is no longer found after the refresh.
    QVERIFY(sorted.findRow("CODE", Value(0)) < 0);
}

// A grid told that the new row goes may end the edit itself (its editor commits or cancels):
// the cancel under way is not disturbed.
void TestDataSet::observerEndsTheInsertBeingCancelled() {
    // On the notice that the row being inserted is going, the observer itself posts or cancels the
    // edit again.
    struct Ender : DataSetObserver {
        bool post = false;
        void dataSetChanged(DataSet& ds, DataChange change, int) override {
            if (change != DataChange::RowAboutToBeRemoved) return;
            if (post) ds.post();
            else ds.cancel();
        }
    };
    // Both ways the observer can end the edit are tried, each on a fresh table.
    for (bool post : {false, true}) {
        MemTable t;
        t.addField("CODE", FieldType::Integer);
        t.open();
        t.appendRow({Value(1)});
        QCOMPARE(t.findRow("CODE", Value(1)), 0);  // a key index kept up to date from here
        Ender ender;
        ender.post = post;
        t.addObserver(&ender);
        // The new row starts an insert, and cancel then removes it, which sends
        // RowAboutToBeRemoved to the observer.
        t.append();
        t.cancel();
        t.removeObserver(&ender);
        // Whichever the observer did, the table is back in browse with the one row, and the key
        // index still maps CODE 1 to row 0.
        QCOMPARE(int(t.state()), int(DataSetState::Browse));
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.findRow("CODE", Value(1)), 0);
    }
}

// Builds main with a QCoreApplication, no GUI application, and runs every test slot.
QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
