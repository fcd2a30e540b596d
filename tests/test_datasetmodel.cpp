// The grid model over a data set: titles, display texts, edits typed in cells, row
// insertions and removals as the views expect them, and a large list read lazily.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "core/dataset.h"
#include "data/datasetmodel.h"
#include "testdb.h"

using namespace nav;

// Each test gets a fresh temporary folder and a connection from init, and cleanup drops both
// before the next test runs.
class TestDataSetModel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void columnsAndTexts();
    void editsAndRowChanges();
    void largeListIsReadLazily();
    void listReadOnDemandGrowsWithTheView();

private:
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
};

void TestDataSetModel::init() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
}

void TestDataSetModel::cleanup() {
    // The connection is reset before the folder because it was opened from that folder.
    conn_.reset();
    folder_.reset();
}

void TestDataSetModel::columnsAndTexts() {
    conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, MOUVEMENT) VALUES (5, 1, 'C1', 'Atlas', 1234567.5)");
    Query q(conn_.get());
    // A field marked not visible gets no column, so only RSOUNOM and MOUVEMENT make the model's
    // two columns, and each displayLabel becomes its header text.
    q.addField("CODE", FieldType::Integer).visible = false;
    q.addField("RSOUNOM", FieldType::String, 100).displayLabel = "Nom ou raison sociale";
    q.addField("MOUVEMENT", FieldType::Decimal, 0, 4).displayLabel = "Solde";
    q.setSql("SELECT CODE, RSOUNOM, MOUVEMENT FROM CLIENTS WHERE CODE = 5");
    DataSetModel m(&q);
    // The tester checks the model's indexes and signals against the item model rules through open,
    // close and every change below, and reports failures through QtTest.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    q.open();
    QCOMPARE(m.columnCount(), 2);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("Nom ou raison sociale"));
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QString("Solde"));
    // The decimals set on the model change only the display text: 1234567.5 shows as "1 234
    // 567,50", with a space between thousands and a comma, while EditRole still gives the raw
    // double.
    m.setDecimals("MOUVEMENT", 2);
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString("1 234 567,50"));
    QCOMPARE(m.data(m.index(0, 1), Qt::EditRole).toDouble(), 1234567.5);
    q.close();
    // Closing the data set leaves the model empty.
    QCOMPARE(m.rowCount(), 0);
}

void TestDataSetModel::editsAndRowChanges() {
    conn_->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (10, 2, 'Transit')");
    Query q(conn_.get(), "SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 2 ORDER BY CODE");
    DataSetModel m(&q);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy errors(&m, &DataSetModel::editError);
    QSignalSpy current(&m, &DataSetModel::currentRowChanged);
    q.open();
    QCOMPARE(m.rowCount(), 1);
    // A cell edit puts the data set in edit; text typed where a number goes is refused.
    QVERIFY(m.setData(m.index(0, 2), "Transit maritime"));
    QVERIFY(q.editing());
    // "deux" typed into the integer column NATURE is refused: setData returns false and editError
    // carries the message checked below.
    QVERIFY(!m.setData(m.index(0, 1), "deux"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains("n'est pas un nombre entier valide"));
    // Posting writes the pending label to the table, which is then read straight from the database
    // to confirm it.
    q.post();
    QCOMPARE(conn_->queryValue("SELECT LABEL FROM GC WHERE CODE = 10").text(), std::string("Transit maritime"));
    // An appended row shows in the model at once and cancel takes it away again, so the row count
    // goes 1, 2, 1.
    q.append();
    QCOMPARE(m.rowCount(), 2);
    q.cancel();
    QCOMPARE(m.rowCount(), 1);
    q.append();
    q.fieldByName("NATURE").setValue(2);
    q.fieldByName("LABEL").setValue("Douane");
    q.post();  // CODE from the database's trigger, read back
    QVERIFY(!q["CODE"].isNull());
    QCOMPARE(m.data(m.index(1, 2)).toString(), QString("Douane"));
    q.first();
    // Removing the first row shrinks the model and moves the current row, which the
    // currentRowChanged spy must have recorded.
    q.remove();
    QCOMPARE(m.rowCount(), 1);
    QVERIFY(!current.isEmpty());
}

void TestDataSetModel::largeListIsReadLazily() {
    // Inserts 100000 clients in one server-side block, with codes 10 to 100009 and PRINCIPAL equal
    // to the loop counter 0 to 99999.
    conn_->execute(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
        "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (:I + 10, 1, :I, 'Client ' || :I); I = I + 1; END END");
    Query q(conn_.get());
    // A calculated field has no column in the SELECT; onCalcFields fills it for each row the data
    // set calculates, and calcs counts those calls.
    q.addCalcField("NOM_LONG", FieldType::String, 120);
    int calcs = 0;
    q.onCalcFields = [&](DataSet& ds) {
        ++calcs;
        ds.fieldByName("NOM_LONG").setValue(ds["PRINCIPAL"].text() + " - " + ds["RSOUNOM"].text());
    };
    q.setSql("SELECT CODE, PRINCIPAL, RSOUNOM FROM CLIENTS WHERE FRCLT = 1 ORDER BY CODE");
    DataSetModel m(&q);
    QTableView view;
    view.setModel(&m);
    view.resize(800, 600);
    view.show();
    q.open();
    // rowCount is the full 100000 right after open, even though no row has been calculated for
    // display yet.
    QCOMPARE(m.rowCount(), 100000);
    // Each processEvents lets the view lay out and paint, which is when it asks the model for the
    // cells on screen.
    QCoreApplication::processEvents();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    view.scrollTo(m.index(50000, 0));
    QCoreApplication::processEvents();
    // Only the rows on screen were calculated.
    QVERIFY2(calcs < 1000, std::to_string(calcs).c_str());
    // last moves to the highest CODE, counter 99999, so the calculated name is "99999 - Client
    // 99999".
    q.last();
    QCOMPARE(q["NOM_LONG"].text(), std::string("99999 - Client 99999"));
}

void TestDataSetModel::listReadOnDemandGrowsWithTheView() {
    conn_->execute(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
        "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (:I + 10, 1, :I, 'Client ' || :I); I = I + 1; END END");
    Query q(conn_.get());
    // In OnDemand mode with 200, open reads the first 200 rows and further rows come only when
    // fetched, so rowCount starts at 200 and canFetchMore is true.
    q.setFetchMode(FetchMode::OnDemand, 200);
    q.setSql("SELECT CODE, PRINCIPAL, RSOUNOM FROM CLIENTS WHERE FRCLT = 1");
    q.addIndex("PAR_CODE", "CODE:D");
    DataSetModel m(&q);
    // (The model tester asks for more rows inside its own checks of a reset: not used here.)
    QSignalSpy about(&m, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QTableView view;
    view.setModel(&m);
    view.resize(800, 600);
    view.show();
    q.open();
    QCOMPARE(m.rowCount(), 200);
    QVERIFY(m.canFetchMore({}));
    // The view asks for more as it scrolls to the end of what was read.
    view.scrollToBottom();
    QCoreApplication::processEvents();
    // Each fetch announces its rows with a rowsAboutToBeInserted and rowsInserted pair; the first
    // batch covers rows 200 to 399, that is the next 200 rows.
    QVERIFY(m.rowCount() > 200);
    QVERIFY(!inserted.isEmpty());
    QCOMPARE(about.size(), inserted.size());
    QCOMPARE(inserted.at(0).at(1).toInt(), 200);
    QCOMPARE(inserted.at(0).at(2).toInt(), 399);
    // Sorted by the database: the highest codes first, without reading the rest.
    q.setIndexName("PAR_CODE");
    // Code 5009 displays with a space between thousands as "5 009", like the decimal column in
    // columnsAndTexts.
    QCOMPARE(m.data(m.index(0, 0)).toString(), QString("5 009"));
    QVERIFY(!q.allRowsFetched());
    // last reads all remaining rows, so the model reaches 5000 rows, nothing is left to fetch, and
    // the last row in descending order holds the lowest code, 10.
    q.last();
    QCOMPARE(m.rowCount(), 5000);
    QVERIFY(!m.canFetchMore({}));
    QCOMPARE(q["CODE"].toInt(), 10);
}

QTEST_MAIN(TestDataSetModel)
#include "test_datasetmodel.moc"
