#include <QtTest>
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
