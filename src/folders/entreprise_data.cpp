/*
 * Holds the company row and the rules for changing it. The constructor declares the query and two
 * of its fields, turns a name of only spaces into null, and calls CompanyRowPosted after each
 * post. LoadLogo and ClearLogo only set the LOGO field, putting the row in edit first, so a logo
 * change is posted or cancelled with the rest of the row. CompanyRowPosted then copies the
 * refreshed row into the session's flags and currency.
 */
#include "folders/entreprise_data.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"

namespace nav {

TEntrepriseDM::TEntrepriseDM(TDM& dm) : DataFrame(dm) {
    declare(Entreprise, "Entreprise", "select * from ENTREPRISE");
    Entreprise.addField("CAPITAL", FieldType::Decimal, 0, 4).displayLabel = "Capital social";
    Entreprise.addField("LABEL", FieldType::String, 200).displayLabel = "Dénomination";
    // For example "   " trims to empty and is stored as null, so LABEL holds either a real name or
    // null.
    Entreprise.beforePost = [](DataSet& ds) {
        // A blank name is no name.
        Field& label = ds.fieldByName("LABEL");
        if (!label.isNull() && Trim(label.asString()).empty()) label.setValue(Value());
    };
    Entreprise.afterPost = [this](DataSet&) { CompanyRowPosted(this->dm()); };
}

void TEntrepriseDM::open() { Entreprise.open(); }

void TEntrepriseDM::LoadLogo(const std::string& fileName) {
    const QString path = QString::fromStdString(fileName);
    const QFileInfo info(path);
    const std::string shown = info.fileName().toStdString();
    // The checks go from cheapest to costliest: existence, byte size, header dimensions, then a
    // full decode. The bytes are read last, and any failure throws before the row is touched. For
    // example, a 3 MB file is reported as 3072 Ko against a limit of 2 Mo.
    if (!info.isFile() || !info.isReadable())
        throw DbMessage("Le fichier \"" + fileName + "\" est introuvable ou illisible.");
    if (info.size() > kMaxLogoBytes)
        throw DbMessage("Le fichier \"" + shown + "\" est trop volumineux (" + std::to_string(info.size() / 1024) +
                        " Ko) pour servir de logo.\rLa taille maximale est de " +
                        std::to_string(kMaxLogoBytes / 1024 / 1024) + " Mo.");
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // The size is read from the header before canRead. An invalid size skips the dimension check
    // rather than refusing the file.
    const QSize size = reader.size();
    if (!reader.canRead())
        throw DbMessage("Le fichier \"" + shown + "\" n'est pas une image.\rChoisissez un fichier BMP, JPEG ou PNG.");
    // A 4000 x 3000 image passes, while 4001 x 10 is refused because either side over kMaxLogoSide
    // is enough.
    if (size.isValid() && (size.width() > kMaxLogoSide || size.height() > kMaxLogoSide))
        throw DbMessage("L'image \"" + shown + "\" est trop grande (" + std::to_string(size.width()) + " x " +
                        std::to_string(size.height()) + " pixels) pour servir de logo.\rLa taille maximale est de " +
                        std::to_string(kMaxLogoSide) + " pixels de côté.");
    // The whole picture must decode: a truncated file is no logo.
    if (reader.read().isNull())
        throw DbMessage("Le fichier \"" + shown + "\" n'est pas une image lisible.\rChoisissez un fichier BMP, JPEG ou PNG.");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbMessage("Le fichier \"" + fileName + "\" est introuvable ou illisible.");
    const QByteArray bytes = f.readAll();
    // The row is put in edit only when it is not already, so a load during an edit keeps the other
    // pending changes.
    if (!Entreprise.editing()) Entreprise.edit();
    Entreprise.fieldByName("LOGO").setValue(Value(Bytes{bytes.toStdString()}));
}

void TEntrepriseDM::ClearLogo() {
    if (!Entreprise.editing()) Entreprise.edit();
    Entreprise.fieldByName("LOGO").setValue(Value());
}

void CompanyRowPosted(TDM& dm) {
    // The shared company query is refreshed first, so the flags and currency below come from the
    // posted row.
    dm.RefreshQuery(dm.Entreprise);
    SessionState& s = session();
    Query& e = dm.Entreprise;
    if (e.active() && !e.isEmpty()) {
        s.defaults = Flags32::of(e["DEFAULTS"].toInt());
        s.fields = Flags32::of(e["FIELDS"].toInt());
        std::string currency = Trim(e["CURRENCY"].toText());
        // A CURRENCY that is empty or only spaces falls back to the system locale's currency
        // symbol.
        if (currency.empty()) currency = QLocale::system().currencySymbol().toStdString();
        s.currencySymbol = currency;
    }
    dm.host().prepareText(nullptr);
}

}  // namespace nav
