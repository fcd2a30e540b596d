/*
 * Builds the report catalogue from folders and a permission string, and handles the catalogue's
 * files. BuildCatalogueMenu walks a folder tree and keys each node by the number before the first
 * dash of its name, padded to three digits and joined with "-". It keeps an .xfr entry only when
 * CatalogueRights finds a non-zero four-digit rights code right after the entry's key. The other
 * functions read an entry's definition, turn filters into report parameters, compute periods, and
 * read, write or create .qr lists, template copies and query files. Names are matched
 * case-insensitively through findFile.
 */
#include "reports/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "core/helpers.h"
#include "sqltools/criteria.h"

namespace nav {

// Pads digit-only numbers shorter than three to three digits: "7" gives "007" and "12" gives
// "012". "1234", "A1" and the empty string stay as they are.
std::string CatalogueKeyPart(const std::string& number) {
    const bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    return digits && number.size() < 3 ? std::string(3 - number.size(), '0') + number : number;
}

// A top node's key is its own part; below, "001" and "2" give "001-002".
std::string CatalogueKey(const std::string& parentKey, const std::string& number) {
    return parentKey.empty() ? CatalogueKeyPart(number) : parentKey + "-" + CatalogueKeyPart(number);
}

// A match counts only when it is not preceded by a digit or a dash, so the key is not taken from
// inside a longer key. In "001-002;1111 002;0100", key "002;" skips the match at 4, which follows
// "-", and answers 13. An empty key is never found.
size_t FindReportKey(const std::string& permissions, const std::string& key) {
    if (key.empty()) return std::string::npos;
    for (size_t pos = permissions.find(key); pos != std::string::npos; pos = permissions.find(key, pos + 1)) {
        if (pos > 0) {
            const char before = permissions[pos - 1];
            if ((before >= '0' && before <= '9') || before == '-') continue;
        }
        return pos;
    }
    return std::string::npos;
}

std::string CatalogueRights(const std::string& key, const std::string& permissions, bool administrator) {
    if (administrator) return "1111";
    const size_t pos = FindReportKey(permissions, key);
    if (pos == std::string::npos) return {};
    // The four characters after the key: at 13 in the example, "0100".
    std::string digits = permissions.substr(pos + key.size(), 4);
    // Fewer than four characters, any character other than 0 or 1, or "0000" all answer empty,
    // which means no access.
    if (digits.size() < 4 || digits.find_first_not_of("01") != std::string::npos) return {};
    return digits == "0000" ? std::string() : digits;
}

CatalogueRightsFlags CatalogueRightsFlags::of(const std::string& d) {
    CatalogueRightsFlags f;
    // Digit 0 allows save and export, digit 1 printing and digit 2 editing; a missing digit counts
    // as 0, and the fourth digit is not read here.
    f.saveAndExport = d.size() > 0 && d[0] != '0';
    f.print = d.size() > 1 && d[1] != '0';
    f.edit = d.size() > 2 && d[2] != '0';
    return f;
}

int BuildCatalogueMenu(const std::string& parentText, const std::string& folder, CatalogueNode& menu,
                       const std::string& permissions, bool administrator) {
    int added = 0;
    const QDir dir(QString::fromStdString(folder));
    // Without a dash, the whole name serves as both number and caption.
    auto split = [](const QString& name, QString& number, QString& caption) {
        const int dash = int(name.indexOf('-'));
        number = dash < 0 ? name : name.left(dash);
        caption = dash < 0 ? name : name.mid(dash + 1);
    };
    // Subfolders come first, sorted by name ignoring case. Each is kept only when some entry lies
    // beneath it, or when its caption is "-", as with a folder named "05--", which FillReportMenu
    // shows as a separator.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        QString number, caption;
        split(sub, number, caption);
        CatalogueNode child;
        child.caption = caption.toStdString();
        child.key = CatalogueKey(parentText, number.toStdString());
        const int n = BuildCatalogueMenu(child.key, dir.filePath(sub).toStdString(), child, permissions, administrator);
        added += n;
        if (n > 0 || child.caption == "-") menu.children.push_back(std::move(child));
    }
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (!f.toLower().endsWith(".xfr")) continue;
        const QString base = f.left(f.size() - 4);
        QString number, caption;
        split(base, number, caption);
        CatalogueNode entry;
        // The trailing ";" ends the key inside the permission string, so that "001-002;" does not
        // match "001-0021;".
        entry.key = CatalogueKey(parentText, number.toStdString()) + ";";
        entry.rights = CatalogueRights(entry.key, permissions, administrator);
        if (entry.rights.empty()) continue;
        entry.caption = caption.toStdString();
        entry.file = dir.filePath(f).toStdString();
        menu.children.push_back(std::move(entry));
        ++added;
    }
    // Counts the entries kept at every depth below `folder`.
    return added;
}

EntryDefinition ReadEntryDefinition(const std::string& fileName) {
    EntryDefinition d;
    std::vector<std::string> lines;
    // A file that cannot be read gives an empty definition, with no keywords and no procedure.
    try {
        lines = ReadTextLines(fileName);
    } catch (const std::exception&) {
        return d;
    }
    for (const std::string& raw : lines) {
        const std::string l = Trim(raw);
        if (l.empty()) continue;
        // A line starting with ">" names the procedure, and a later one replaces it; every other
        // non-blank trimmed line is a keyword.
        if (l[0] == '>') d.procedure = Trim(l.substr(1));
        else d.keywords.insert(l);
    }
    return d;
}

CatalogueParams MakeCatalogueParams(const CatalogueFilters& f) {
    CatalogueParams p;
    p["COMPTANT"] = Value(f.comptant ? 1 : 0);
    p["ATERME"] = Value(f.aTerme ? 1 : 0);
    // Services are passed only with invoices and at least one of cash or term sales: invoices
    // alone give PRESTATION 0.
    p["PRESTATION"] = Value(f.factures && (f.comptant || f.aTerme) ? 1 : 0);
    p["AVOIR"] = Value(f.avoirs ? 1.0 : 0.0);
    p["FAMILLETIERS"] = Value(f.familleTiers);
    p["REGION"] = Value(f.region);
    p["DECOUPAGE"] = Value(f.decoupage);
    p["ACTIVITY"] = Value(f.activite);
    p["PRODUIT"] = Value(f.produit);
    p["CHARGE"] = Value(f.charge);
    p["CLIENT"] = Value(f.client);
    p["FOURNISSEUR"] = Value(f.fournisseur);
    p["CAISSE"] = Value(f.caisse);
    p["FAMILLE"] = Value(f.famille);
    p["TARIF"] = Value(f.tarif);
    p["PORT"] = Value(f.port);
    p["DELEGUE"] = Value(f.delegue);
    p["REPERTOIRE"] = Value(double(f.repertoire));
    // The dates are added only when present, each with a default time part.
    if (f.start) p["DATEDEBUT"] = Value(Timestamp{*f.start, {}});
    if (f.end) p["DATEFIN"] = Value(Timestamp{*f.end, {}});
    return p;
}

Period MonthPeriod(int year, int month) {
    // The last day comes from the month's length: 2024 and 2 give 1 to 29 February 2024.
    return {Date::fromYmd(year, month, 1), Date::fromYmd(year, month, Date::daysInMonth(year, month))};
}

Period WholeYear(int year) { return {Date::fromYmd(year, 1, 1), Date::fromYmd(year, 12, 31)}; }

Date TodayInYear(Date today, int year) {
    const int m = today.month();
    // The day is clipped to the month's length in the target year.
    const int d = std::min(today.dayOfMonth(), Date::daysInMonth(year, m));
    return Date::fromYmd(year, m, d);
}

namespace {

// The first file in the listing whose name matches ignoring case, with its real case kept; empty
// when there is none.
QString findFile(const QString& folder, const QString& name) {
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        if (f.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(f);
    return {};
}

}  // namespace

std::vector<std::string> TemplateQueries(const std::string& folder, const std::string& templateName) {
    std::vector<std::string> out;
    const QString f = findFile(QString::fromStdString(folder), QString::fromStdString(templateName) + ".qr");
    // No .qr, or one that cannot be read, gives an empty list. Lines are trimmed and blank ones
    // dropped.
    if (f.isEmpty()) return out;
    try {
        for (const std::string& l : ReadTextLines(f.toStdString()))
            if (!Trim(l).empty()) out.push_back(Trim(l));
    } catch (const std::exception&) {
    }
    return out;
}

bool WriteTemplateQueries(const std::string& folder, const std::string& templateName,
                          const std::vector<std::string>& names) {
    QString f = findFile(QString::fromStdString(folder), QString::fromStdString(templateName) + ".qr");
    // An existing .qr is overwritten under its own spelling; otherwise the file is created. Each
    // name ends with CRLF, and an empty list leaves an empty file. Answers false when opening or
    // writing fails.
    if (f.isEmpty()) f = QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(templateName) + ".qr");
    QFile out(f);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::string text;
    for (const std::string& n : names) text += n + "\r\n";
    return out.write(text.data(), qint64(text.size())) == qint64(text.size());
}

std::string CreateTemplateCopy(const std::string& folder, const std::string& from, const std::string& typed) {
    // The typed name is trimmed and any folder part dropped, so "a/b" gives "b"; ".fr3" is added
    // when missing. A blank name, or one already present in any case, is refused.
    QString name = QFileInfo(QString::fromStdString(Trim(typed))).fileName();
    if (!name.endsWith(".fr3", Qt::CaseInsensitive)) name += ".fr3";
    const QString base = name.left(name.size() - 4);
    const QString dir = QString::fromStdString(folder);
    if (base.trimmed().isEmpty()) throw std::runtime_error("Impossible de créer le fichier");
    if (!findFile(dir, name).isEmpty()) throw std::runtime_error("Un fichier portant le même nom existe déjà");
    const QString src = findFile(dir, QString::fromStdString(from) + ".fr3");
    const QString qrFrom = findFile(dir, QString::fromStdString(from) + ".qr");
    const QString qrTo = QDir(dir).filePath(base + ".qr");
    // The .qr is copied from the source template's list when there is one, replacing any file
    // already there, and created empty otherwise. This happens before the template file is
    // written.
    if (!qrFrom.isEmpty()) {
        QFile::remove(qrTo);
        if (!QFile::copy(qrFrom, qrTo)) throw std::runtime_error("Impossible de créer le fichier de configuration");
    } else {
        QFile empty(qrTo);
        if (!empty.open(QIODevice::WriteOnly)) throw std::runtime_error("Impossible de créer le fichier de configuration");
    }
    const QString to = QDir(dir).filePath(name);
    bool ok;
    // Without a source template, a minimal A4 portrait report named after the base, HTML-escaped,
    // is written instead of a copy. Answers the base name without extension.
    if (src.isEmpty()) {
        QFile f(to);
        ok = f.open(QIODevice::WriteOnly) &&
             f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report name=\"" + base.toHtmlEscaped() +
                      "\">\n  <page size=\"A4\" orientation=\"portrait\"/>\n</report>\n")
                         .toUtf8()) > 0;
    } else {
        ok = QFile::copy(src, to);
    }
    if (!ok) throw std::runtime_error("Impossible de créer le fichier");
    return base.toStdString();
}

std::string CreateQueryFile(const std::string& folder, const std::string& typed, bool view) {
    const QString ext = view ? ".View" : ".sql";
    QString name = QFileInfo(QString::fromStdString(Trim(typed))).fileName();
    if (!name.endsWith(ext, Qt::CaseInsensitive)) name += ext;
    const QString dir = QString::fromStdString(folder);
    // A name already present in any case is refused. A name that is only the extension, from a
    // blank entry, cannot be created, and neither can a file that fails to open. The created file
    // is left empty, and its full path is answered.
    if (!findFile(dir, name).isEmpty())
        throw std::runtime_error(view ? "Une vue portant le même nom existe déjà" : "Une requête portant le même nom existe déjà");
    QFile f(QDir(dir).filePath(name));
    if (name.size() == ext.size() || !f.open(QIODevice::WriteOnly)) throw std::runtime_error("Impossible de créer le fichier");
    return f.fileName().toStdString();
}

}  // namespace nav
