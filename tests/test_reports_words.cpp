// The amount in words: every worked example, the joining rules, and words read back to the
// same number over many generated amounts.
#include <QtTest>
#include <random>

#include "core/format.h"
#include "reports/words.h"

using namespace nav;

namespace {

// Reads a text made by NumberToWords back into its number.
int64_t readWords(const QString& text, bool* ok) {
    // Reads words left to right. Unit words add to the current group, and "Cent" multiplies the
    // group by 100, treating an empty group as 1. A scale word adds group × scale to the total and
    // starts a new group, and "et" is skipped. For example, "Deux Cent et Un Mille" gives 2, then
    // 200, then 201, then 201000. Any other word sets *ok to false and returns -1.
    static const QMap<QString, int> units{{"Un", 1},       {"Deux", 2},       {"Trois", 3},    {"Quatre", 4},
                                          {"Cinq", 5},     {"Six", 6},        {"Sept", 7},     {"Huit", 8},
                                          {"Neuf", 9},     {"Dix", 10},       {"Onze", 11},    {"Douze", 12},
                                          {"Treize", 13},  {"Quatorze", 14},  {"Quinze", 15},  {"Seize", 16},
                                          {"Vingt", 20},   {"Trente", 30},    {"Quarante", 40}, {"Cinquante", 50},
                                          {"Soixante", 60}, {"Quatre-vingt", 80}, {"Quatre-vingt-dix", 90}};
    static const QMap<QString, int64_t> scales{{"Mille", 1000LL},
                                               {"Million", 1000000LL},
                                               {"Milliard", 1000000000LL},
                                               {"Trillion", 1000000000000LL},
                                               {"Quadrillion", 1000000000000000LL}};
    *ok = true;
    // Zero is the only text that is not built from the words below.
    if (text == "Zéro") return 0;
    int64_t total = 0, group = 0;
    for (const QString& w : text.split(' ')) {
        if (w == "et") continue;
        if (units.contains(w)) group += units[w];
        else if (w == "Cent") group = (group == 0 ? 1 : group) * 100;
        else if (scales.contains(w)) {
            // A bare scale counts as one of it, so "Mille Un" reads as 1000 + 1.
            total += (group == 0 ? 1 : group) * scales[w];
            group = 0;
        } else {
            *ok = false;
            return -1;
        }
    }
    // The last group has no scale word after it, so it is added as units.
    return total + group;
}

}  // namespace

// Tests the number-to-words functions through worked tables and a random read-back. The app-less
// main is enough since there are no widgets.
class TestReportsWords : public QObject {
    Q_OBJECT
private slots:
    void groups_data();
    void groups();
    void examples_data();
    void examples();
    void numbers_data();
    void numbers();
    void readBack();
};

// Covers single groups from 1 to 999. "et" appears only before "Un" after 20, 60, 80, 100 and 200,
// and 70 to 99 are built on Soixante and Quatre-vingt plus 10 to 19.
void TestReportsWords::groups_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("words");
    const std::pair<int, const char*> rows[] = {
        {1, "Un"},          {16, "Seize"},       {17, "Dix Sept"},          {19, "Dix Neuf"},
        {21, "Vingt et Un"}, {60, "Soixante"},   {61, "Soixante et Un"},    {70, "Soixante Dix"},
        {71, "Soixante Onze"}, {77, "Soixante Dix Sept"}, {80, "Quatre-vingt"}, {81, "Quatre-vingt et Un"},
        {90, "Quatre-vingt-dix"}, {91, "Quatre-vingt Onze"}, {99, "Quatre-vingt Dix Neuf"}, {100, "Cent"},
        {101, "Cent et Un"}, {200, "Deux Cent"},  {201, "Deux Cent et Un"},  {999, "Neuf Cent Quatre-vingt Dix Neuf"},
    };
    for (auto [n, w] : rows) QTest::addRow("%d", n) << n << QString::fromUtf8(w);
}

void TestReportsWords::groups() {
    QFETCH(int, n);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(GroupToWords(n)), words);
}

// Amounts use the unit name "C". Cents follow ", " as "… Centimes" when they are not zero, and a
// negative amount starts with "(-) ".
void TestReportsWords::examples_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("words");
    const std::pair<const char*, const char*> rows[] = {
        {"0", "Zéro C"},
        {"1", "Un C"},
        {"71", "Soixante Onze C"},
        {"80", "Quatre-vingt C"},
        {"1001", "Mille Un C"},
        {"21000", "Vingt et Un Mille C"},
        {"1001000", "Un Million Mille C"},
        {"2000005", "Deux Million Cinq C"},
        {"1000000000000", "Un Trillion C"},
        {"1250.50", "Mille Deux Cent Cinquante C, Cinquante Centimes"},
        {"-3.75", "(-) Trois C, Soixante Quinze Centimes"},
        {"99.999", "Cent C"},
        {"1000000000000000000", "Dépasse les 1000 quadrillion"},
        {"60000", "Soixante Mille C"},
        {"1000", "Mille C"},
        {"1000000", "Un Million C"},
        {"100000", "Cent Mille C"},
        {"101000", "Cent et Un Mille C"},
        {"0.5", "Zéro C, Cinquante Centimes"},
        {"-0.5", "(-) Zéro C, Cinquante Centimes"},
        {"0.125", "Zéro C, Douze Centimes"},    // half to even: 12.5 -> 12
        {"0.135", "Zéro C, Quatorze Centimes"},  // 13.5 -> 14
        {"0.1251", "Zéro C, Treize Centimes"},
        {"12.3456", "Douze C, Trente Cinq Centimes"},
    };
    for (auto [a, w] : rows) QTest::addRow("%s", a) << QString(a) << QString::fromUtf8(w);
}

void TestReportsWords::examples() {
    QFETCH(QString, amount);
    QFETCH(QString, words);
    // Each amount in the table parses, so the optional is dereferenced without a check.
    const Decimal d = *Decimal::parse(amount.toStdString());
    QCOMPARE(QString::fromStdString(ToLetters(d, "C")), words);
    // The double form gives the same text (the engine hands doubles to scripts).
    if (amount != "1000000000000000000") QCOMPARE(QString::fromStdString(ToLetters(amount.toDouble(), "C")), words);
}

void TestReportsWords::numbers_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("words");
    // Negative integers give a message instead of words. 18 nines, just below 10^18, is the
    // largest amount spelled out in full.
    QTest::newRow("negative") << qint64(-1) << QString::fromUtf8("Valeur négative");
    QTest::newRow("largest") << qint64(999999999999999999LL)
                             << QString::fromUtf8(
                                    "Neuf Cent Quatre-vingt Dix Neuf Quadrillion Neuf Cent Quatre-vingt Dix Neuf Trillion "
                                    "Neuf Cent Quatre-vingt Dix Neuf Milliard Neuf Cent Quatre-vingt Dix Neuf Million "
                                    "Neuf Cent Quatre-vingt Dix Neuf Mille Neuf Cent Quatre-vingt Dix Neuf");
    QTest::newRow("vingt et un million") << qint64(21000001) << QString("Vingt et Un Million Un");
    QTest::newRow("un milliard") << qint64(1000000000) << QString("Un Milliard");
}

void TestReportsWords::numbers() {
    QFETCH(qint64, n);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(NumberToWords(n)), words);
}

// A fixed seed makes the 20000 amounts the same on every run. Each text is checked by reading its
// words back to the expected whole part and cents.
void TestReportsWords::readBack() {
    std::mt19937_64 rng(20261213);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes from cents to 10^17, scales 0 to 4.
        const int digits = int(rng() % 18) + 1;
        int64_t units = 0;
        for (int k = 0; k < digits; ++k) units = units * 10 + int64_t(rng() % 10);
        const int scale = int(rng() % 5);
        // Skips the draws where the digit count does not exceed the scale.
        if (digits <= scale) continue;
        const Decimal d(rng() % 2 ? units : -units, scale);
        const std::string text = ToLetters(d, "DA");
        // Expected: integral part and cents rounded half to even, 100 cents carried.
        int64_t pow = 1;
        for (int k = 0; k < scale; ++k) pow *= 10;
        // With scale 2 or less, the fraction is scaled up to cents; for example, scale 1 with
        // units 1234 gives N=123 and C=40. Above scale 2, the digits past the cents round half to
        // even; for example, scale 3 with 12345 gives C=34, rest 5, a tie with C even, so C stays
        // 34.
        int64_t N = units / pow, frac = units % pow, C;
        if (scale <= 2) C = frac * (scale == 0 ? 100 : scale == 1 ? 10 : 1);
        else {
            const int64_t div = pow / 100;
            C = frac / div;
            const int64_t rest = frac % div;
            if (rest * 2 > div || (rest * 2 == div && C % 2 == 1)) ++C;
        }
        // A rounding that reaches 100 cents carries, as with scale 3 and 99999: 99 + 1 = 100 whole
        // units and no cents.
        if (C == 100) ++N, C = 0;
        QString t = QString::fromStdString(text);
        const bool negative = t.startsWith("(-) ");
        // Zero units carry no sign prefix, even when the draw chose negative.
        QCOMPARE(negative, d.units < 0);
        if (negative) t.remove(0, 4);
        const QString main = t.section(", ", 0, 0), cents = t.section(", ", 1);
        QVERIFY2(main.endsWith(" DA"), qPrintable(t));
        bool ok = false;
        // Removes the " DA" suffix (3 characters) before reading the words. The cents part loses "
        // Centimes" (9 characters) the same way.
        QCOMPARE(readWords(main.chopped(3), &ok), N);
        QVERIFY2(ok, qPrintable(t));
        if (C == 0) {
            QVERIFY2(cents.isEmpty(), qPrintable(t));
        } else {
            QVERIFY2(cents.endsWith(" Centimes"), qPrintable(t));
            QCOMPARE(readWords(cents.chopped(9), &ok), C);
            QVERIFY(ok);
        }
        QVERIFY2(!t.contains("  ") && !t.startsWith(' ') && !t.endsWith(' '), qPrintable(t));
    }
}

QTEST_APPLESS_MAIN(TestReportsWords)
#include "test_reports_words.moc"
