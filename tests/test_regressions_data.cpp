// A fault found and mended, kept as a test on a real folder: a duplicate code that reads like
// an exception name must still be repaired (or asked for again), not refused by that name.
#include <QtTest>

#include <deque>
#include <optional>

#include "core/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "folders/archive.h"
#include "testdb.h"

#include <zip.h>
#include <QTemporaryDir>
#include <fstream>

using namespace nav;

namespace {

class TestHost : public SessionHost {
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> prompts;
    bool inputBox(const std::string& prompt, std::string& text) override {
        prompts.push_back(prompt);
        if (answers.empty()) return false;
        auto a = answers.front();
        answers.pop_front();
        if (!a) return false;
        text = *a;
        return true;
    }
    void processEvents() override {}
};

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class TestRegressionsData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void duplicateCodeHoldingAShortExceptionName_data();
    void duplicateCodeHoldingAShortExceptionName();

private:
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
    std::unique_ptr<TestHost> host_;
    std::unique_ptr<TDM> dm_;
};

void TestRegressionsData::init() {
    PendingMessage().clear();
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
    host_ = std::make_unique<TestHost>();
    dm_ = std::make_unique<TDM>(*host_);
    dm_->CCE().open(folder_->params());
}

void TestRegressionsData::cleanup() {
    dm_.reset();
    host_.reset();
    conn_.reset();
    folder_.reset();
}

void TestRegressionsData::duplicateCodeHoldingAShortExceptionName_data() {
    QTest::addColumn<QString>("taken");
    QTest::newRow("C1") << "C1";
    QTest::newRow("ABC12") << "ABC12";
    QTest::newRow("TX1") << "TX1";
    QTest::newRow("CLT1") << "CLT1";
    QTest::newRow("F2") << "F2";
    QTest::newRow("SOC0002 (control)") << "SOC0002";
}

// A typed third-party code already in use is asked again (FORMAT_TIERS set, mode 0).  When the
// taken code holds the name of a short exception ("C1", "X1", "F2"...), the database's
// "Problematic key value" line makes TranslateDbError pick that exception: the user gets an
// unrelated message and the new record is cancelled.
void TestRegressionsData::duplicateCodeHoldingAShortExceptionName() {
    QFETCH(QString, taken);
    conn_->execute("UPDATE ENTREPRISE SET FORMAT_TIERS = 304");
    dm_->Entreprise.close();
    dm_->Entreprise.open();
    conn_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (200, 1, ?, 'Atlas')",
                   {Value(taken.toStdString())});
    host_->answers.push_back(std::string("NOUVEAU"));

    auto clients = std::make_unique<Query>(&dm_->CCE(), "SELECT CODE, FRCLT, PRINCIPAL, RSOUNOM FROM CLIENTS WHERE CODE BETWEEN 300 AND 400");
    clients->open();
    AttachErrorHandlers(*dm_, {clients.get()});
    clients->insert();
    clients->fieldByName("CODE").setValue(301);
    clients->fieldByName("FRCLT").setValue(1);
    clients->fieldByName("RSOUNOM").setValue("Société Atlas");
    clients->fieldByName("PRINCIPAL").setValue(taken.toStdString());
    std::string message;
    try {
        clients->post();
    } catch (const DbMessage& m) {
        message = m.what();
    }
    // The new party must not be thrown away with an unrelated message.
    QCOMPARE(q(message), QString());
    QCOMPARE(host_->prompts.size(), size_t(1));
    QCOMPARE(q(conn_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE CODE = 301").toText()), QString("NOUVEAU"));
}

QTEST_MAIN(TestRegressionsData)
#include "test_regressions_data.moc"
