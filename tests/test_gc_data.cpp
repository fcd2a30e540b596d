// The general-code frame on its own: the labels of one nature, the rules of a post, the
// refusals in French with the focus asked for the label, and deletion.
#include <QtTest>

#include "data/errors.h"
#include "parties/gc_data.h"
#include "testsession.h"

using namespace nav;

class TestGcData : public QObject {
    Q_OBJECT
private slots:
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() { s_.reset(); }
    void postAndDelete();
    void refusals();

private:
    std::unique_ptr<test::AdminSession> s_;
};

void TestGcData::postAndDelete() {
    TGCDM f(s_->dm, 2);
    f.open();
    QCOMPARE(f.Lines.recordCount(), 0);
    f.Lines.insert();
    QCOMPARE(f.Lines["NATURE"].toInt(), 2);  // the frame's nature by default
    f.Lines.fieldByName("LABEL").setValue("Transit maritime");
    f.Lines.post();
    auto c = s_->folder.connect();
    auto rows = c->queryRows("SELECT CODE, NATURE FROM GC WHERE LABEL = 'Transit maritime'");
    QCOMPARE(rows.size(), size_t(1));
    QVERIFY(rows[0][0].toInt() > 1);  // from NEXT_ID
    QCOMPARE(rows[0][1].toInt(), 2);
    // The list is ordered by label, whatever the order of entry.
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("Affrètement");
    f.Lines.post();
    f.Lines.first();
    QCOMPARE(f.Lines["LABEL"].text(), std::string("Affrètement"));
    f.Lines.remove();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 2").toInt(), 1);
    // Another nature is another list.
    TGCDM regions(s_->dm, 8);
    regions.open();
    QCOMPARE(regions.Lines.recordCount(), 0);
}

void TestGcData::refusals() {
    TGCDM f(s_->dm, 8);
    std::vector<std::string> focused;
    f.onFocusField = [&](DataSet& ds, const std::string& field) {
        QCOMPARE(&ds, static_cast<DataSet*>(&f.Lines));
        focused.push_back(field);
    };
    f.open();
    // A blank label is refused, the entry kept, the focus asked for the label.
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("   ");
    try {
        f.Lines.post();
        QFAIL("blank label posted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Le champ libellé doit avoir une valeur."));
    }
    QCOMPARE(f.Lines.state(), DataSetState::Insert);
    QCOMPARE(focused, std::vector<std::string>{"LABEL"});
    f.Lines.fieldByName("LABEL").setValue("Nord");
    f.Lines.post();
    // The same label again: the database refuses it, the French message says so, the entry
    // is kept and the focus asked for the label again.
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("Nord");
    try {
        f.Lines.post();
        QFAIL("duplicate label posted");
    } catch (const DbMessage& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("Le libellé que vous essayez d'attribuer figure déjà"));
    }
    QCOMPARE(f.Lines.state(), DataSetState::Insert);
    QCOMPARE(f.Lines["LABEL"].text(), std::string("Nord"));
    QCOMPARE(focused.size(), size_t(2));
    QCOMPARE(focused.back(), std::string("LABEL"));
    // Quotes and keywords are stored as typed.
    f.Lines.fieldByName("LABEL").setValue("Sud'); DELETE FROM GC; --");
    f.Lines.post();
    QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 8").toInt(), 2);
}

QTEST_MAIN(TestGcData)
#include "test_gc_data.moc"
