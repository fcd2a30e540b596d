// The company frames on their own: the options (code formats checked before anything is
// saved, one box or field changes one thing, "Annuler" drops what was typed, decimals in
// range) and the identity (blank name, logo files good and bad).
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "data/errors.h"
#include "folders/entreprise_data.h"
#include "folders/options_data.h"
#include "testsession.h"

using namespace nav;

namespace {

// The company row as text, column by column.
std::vector<std::string> companyRow(test::AdminSession& s) {
    std::vector<std::string> out;
    // Only the first row is read, and its values come in table order, so index i here lines up
    // with the i-th name that oneChangeOneColumn gets from RDB$FIELD_POSITION.
    const auto rows = s.folder.connect()->queryRows("SELECT * FROM ENTREPRISE");
    for (const Value& v : rows[0]) out.push_back(v.toText());
    return out;
}

}  // namespace

class TestCompanyData : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh administrator session, so each starts from a new folder's values,
    // such as the tiers format 6 and TVA 19 checked below.
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() { s_.reset(); }
    void codeFormats_data();
    void codeFormats();
    void oneChangeOneColumn();
    void cancelAndRanges();
    void identityAndLogo();

private:
    std::unique_ptr<test::AdminSession> s_;
};

// Formats are letters then digits. Letters with no digits are refused for charge and tiers.
// Produit and charge take at most 20 positions and tiers 100, so 15+6 = 21 passes only for tiers,
// and 95+6 = 101 fails.
void TestCompanyData::codeFormats_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("letters");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("refusal");  // empty: accepted
    QTest::newRow("0/0: no automatic code") << "produit" << 0 << 0 << "";
    QTest::newRow("charge 3/0") << "charge" << 3 << 0
                                << "Vous devez spécifier le nombre de chiffres dans le format du code charge.";
    QTest::newRow("tiers 2/0") << "tiers" << 2 << 0
                               << "Vous devez spécifier le nombre de chiffres dans le format du code tiers.";
    QTest::newRow("produit 15+6") << "produit" << 15 << 6 << "Le code produit ne peut s'étaler que sur 20 positions.";
    QTest::newRow("charge 15+6") << "charge" << 15 << 6 << "Le code charge ne peut s'étaler que sur 20 positions.";
    QTest::newRow("tiers 15+6") << "tiers" << 15 << 6 << "";
    QTest::newRow("tiers 95+6") << "tiers" << 95 << 6 << "Le code tiers ne peut s'étaler que sur 100 positions.";
}

void TestCompanyData::codeFormats() {
    QFETCH(QString, what);
    QFETCH(int, letters);
    QFETCH(int, digits);
    QFETCH(QString, refusal);
    const auto before = companyRow(*s_);
    TOptionsDM f(s_->dm);
    f.open();
    // A format is kept as letters * 100 + digits, so 6 means no letters and six digits.
    QCOMPARE(f.tiers.letters * 100 + f.tiers.digits, 6);  // the new folder's format
    // Any "what" other than charge or tiers edits the product format.
    TOptionsDM::CodeFormat& format = what == "charge" ? f.charge : what == "tiers" ? f.tiers : f.produit;
    format = {letters, digits};
    const std::string column = what == "charge" ? "FORMAT_CHARGE" : what == "tiers" ? "FORMAT_TIERS" : "FORMAT_PRODUIT";
    if (refusal.isEmpty()) {
        f.Valider();
        // For example, 15 letters and 6 digits are stored as 1506.
        QCOMPARE(s_->folder.connect()->queryValue("SELECT " + column + " FROM ENTREPRISE").toInt(),
                 int64_t(letters * 100 + digits));
        QCOMPARE(s_->dm.formatOf(column.c_str()).prefix, letters);  // the shared row follows
    } else {
        try {
            f.Valider();
            QFAIL("accepted");
        } catch (const DbMessage& e) {
            QCOMPARE(QString::fromUtf8(e.what()), refusal);
        }
        // Comparing the whole row shows that a refused format leaves every column unwritten, not
        // just the format's own.
        QCOMPARE(companyRow(*s_), before);  // nothing saved
    }
}

void TestCompanyData::oneChangeOneColumn() {
    auto before = companyRow(*s_);
    // These are the column names in table order, matched by index with companyRow.
    const auto columns = s_->folder.connect()->queryRows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                         "WHERE RDB$RELATION_NAME = 'ENTREPRISE' ORDER BY RDB$FIELD_POSITION");
    // Returns the columns that changed since the last call, then resets the baseline, so each
    // check sees only the latest Valider.
    auto changed = [&] {
        const auto after = companyRow(*s_);
        QStringList out;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) out << QString::fromStdString(columns[i][0].text());
        before = after;
        return out;
    };
    TOptionsDM f(s_->dm);
    f.open();
    f.Entreprise.edit();
    f.Entreprise.fieldByName("CONTNUE").setValue(Value(1));
    f.Valider();
    QCOMPARE(changed(), QStringList{"CONTNUE"});
    // "Permettre aux utilisateurs de modifier les libellés de produits sur factures." is bit 23.
    QVERIFY(!f.option(24));
    f.setOption(24, true);
    f.Valider();
    QCOMPARE(changed(), QStringList{"DEFAULTS"});
    QCOMPARE(s_->folder.connect()->queryValue("SELECT DEFAULTS FROM ENTREPRISE").toInt(), int64_t(1) << 23);
    QVERIFY(session().defaults[23]);  // the session reads it at once
    // Mandatory fields are the FIELDS bits; the sign bit round-trips.
    f.setOption(-3, true);
    f.setOption(32, true);
    f.Valider();
    QCOMPARE(changed(), (QStringList{"DEFAULTS", "FIELDS"}));
    QCOMPARE(s_->folder.connect()->queryValue("SELECT FIELDS FROM ENTREPRISE").toInt(), 4LL);
    QVERIFY(session().fields[2] && session().defaults[31]);
    TOptionsDM again(s_->dm);
    again.open();
    // Option -2 stays false, showing that setting -3 touched only its own bit.
    QVERIFY(again.option(32) && again.option(24) && again.option(-3) && !again.option(-2));
    // Clearing the currency symbol prints with the system's.
    again.Entreprise.edit();
    again.Entreprise.fieldByName("CURRENCY").setValue("DA");
    again.Valider();
    QCOMPARE(session().currencySymbol, std::string("DA"));
    again.Entreprise.edit();
    // An empty Value stores a null currency.
    again.Entreprise.fieldByName("CURRENCY").setValue(Value());
    again.Valider();
    QVERIFY(session().currencySymbol != "DA");
}

void TestCompanyData::cancelAndRanges() {
    const auto before = companyRow(*s_);
    TOptionsDM f(s_->dm);
    f.open();
    f.Entreprise.edit();
    f.Entreprise.fieldByName("TVA").setAsText("7");
    f.setOption(12, true);
    // Annuler drops both the typed TVA and the option flag, and the shared dm row keeps TVA 19.
    f.Annuler();
    QVERIFY(!f.Entreprise.editing());
    QCOMPARE(companyRow(*s_), before);
    QCOMPARE(s_->dm.Entreprise["TVA"].toInt(), 19LL);
    // Text where a number goes is refused by the field, in French.
    f.Entreprise.edit();
    try {
        // A number field refuses letters when they are typed, before any save, and the message
        // names the field by its label "Prix".
        f.Entreprise.fieldByName("DECPRIX").setAsText("deux");
        QFAIL("letters accepted");
    } catch (const FieldError& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("\"Prix\""));
    }
    // Decimals beyond what amounts carry are refused, nothing saved.
    f.Entreprise.fieldByName("DECPRIX").setValue(Value(7));
    try {
        f.Valider();
        QFAIL("7 decimals accepted");
    } catch (const DbMessage& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("Le nombre de chiffres après la virgule (\"Prix\")"));
    }
    // Annuler after the refusal leaves the edit, and the row compare shows nothing reached the
    // table.
    f.Annuler();
    QCOMPARE(companyRow(*s_), before);
}

void TestCompanyData::identityAndLogo() {
    // The temporary directory and every file written into it are removed when the test ends.
    QTemporaryDir dir;
    TEntrepriseDM f(s_->dm);
    f.open();
    // A blank name is stored as no name; the shared row and the header follow.
    f.Entreprise.edit();
    // Blanks only are stored as NULL, not as an empty string.
    f.Entreprise.fieldByName("LABEL").setValue("   ");
    f.Entreprise.post();
    QVERIFY(s_->folder.connect()->queryValue("SELECT LABEL FROM ENTREPRISE").isNull());
    f.Entreprise.edit();
    f.Entreprise.fieldByName("LABEL").setValue("Transit Sahel");
    f.Entreprise.post();
    QCOMPARE(s_->dm.Entreprise["LABEL"].text(), std::string("Transit Sahel"));

    const QString png = dir.filePath("logo.png");
    // The stored logo must equal this PNG byte for byte, so the file's bytes are kept, not
    // re-encoded.
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(png));
    f.LoadLogo(png.toStdString());
    QVERIFY(f.Entreprise.editing());
    f.Entreprise.post();
    // std::get throws if LOGO is not read back as Bytes.
    const std::string stored = std::get<Bytes>(s_->folder.connect()->queryValue("SELECT LOGO FROM ENTREPRISE")).data;
    QCOMPARE(stored, test::readAll(png.toStdString()));

    // Bad files: French messages, the logo kept.
    test::writeAll(dir.filePath("notes.jpg").toStdString(), "Ceci n'est pas une image");
    const QString huge = dir.filePath("huge.bmp");
    // One byte over kMaxLogoBytes, and not an image at all, yet the expected message is about
    // size.
    test::writeAll(huge.toStdString(), std::string(TEntrepriseDM::kMaxLogoBytes + 1, 'x'));
    const QString wide = dir.filePath("wide.png");
    // One pixel wider than kMaxLogoSide. A two-row monochrome image stays well under the byte
    // limit, so the side check is what refuses it.
    QVERIFY(QImage(TEntrepriseDM::kMaxLogoSide + 1, 2, QImage::Format_Mono).save(wide));
    const QString truncated = dir.filePath("truncated.png");
    // The first half of the good PNG, so the header is valid but the data is cut short.
    test::writeAll(truncated.toStdString(), stored.substr(0, stored.size() / 2));
    const std::pair<QString, QString> bad[] = {
        {dir.filePath("notes.jpg"), "n'est pas une image"},
        {huge, "est trop volumineux"},
        {wide, "est trop grande"},
        {truncated, "n'est pas une image"},
        {dir.filePath("missing.png"), "est introuvable ou illisible"},
    };
    // Each bad file must raise a DbMessage containing its own fragment.
    for (const auto& [file, message] : bad) {
        try {
            f.LoadLogo(file.toStdString());
            QFAIL(qPrintable(file));
        } catch (const DbMessage& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
    }
    // The failed loads never put the dataset into edit, and the logo posted earlier stays in the
    // field.
    QVERIFY(!f.Entreprise.editing());
    QCOMPARE(std::get<Bytes>(f.Entreprise["LOGO"]).data, stored);
    // ClearLogo empties the logo, and posting stores NULL.
    f.ClearLogo();
    f.Entreprise.post();
    QVERIFY(s_->folder.connect()->queryValue("SELECT LOGO FROM ENTREPRISE").isNull());
}

QTEST_MAIN(TestCompanyData)
#include "test_company_data.moc"
