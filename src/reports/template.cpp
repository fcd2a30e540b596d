/*
 * Reads an XML report template into a Template. The <report> root holds a page setup, a script,
 * page-level bands and nested <data> blocks with their bands, groups and detail blocks, and each
 * band holds text, line, rect and image objects. Reader walks the stream once, depth first. Each
 * read function consumes its element up to its own end tag, so callers just loop over
 * readNextStartElement. Font settings pass down from the page to bands and objects by copying. Any
 * unknown element, bad attribute value or misplaced band throws TemplateError naming the file and
 * a line.
 */
#include "reports/template.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace nav::report {

namespace {

// Keeps only the file's base name, for messages.
class Reader {
public:
    Reader(const QByteArray& text, const QString& fileName) : xml_(text), file_(QFileInfo(fileName).fileName()) {}

    // Without a line given, the reader's current line is used; callers pass a band's saved start
    // line because by then the reader has moved to the band's end.
    [[noreturn]] void fail(const QString& why, qint64 line = -1) {
        if (line < 0) line = xml_.lineNumber();
        throw TemplateError(QString("Le modèle d'impression \"%1\" ne peut pas être lu, ligne %2 : %3")
                                .arg(file_)
                                .arg(line)
                                .arg(why)
                                .toStdString());
    }

    Template read() {
        Template t;
        bool seenReport = false;
        // The first start element must be <report>, and readReport consumes it; a stream error is
        // reported only after the loop, so a failure raised inside the report comes first.
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement()) {
                if (xml_.name() != u"report") fail("l'élément racine doit être <report>.");
                seenReport = true;
                t.name = xml_.attributes().value("name").toString();
                readReport(t);
            }
        }
        if (xml_.hasError()) fail("le texte XML est mal formé (" + xml_.errorString() + ").");
        if (!seenReport) fail("aucun élément <report> n'a été trouvé.", 1);
        return t;
    }

private:
    // A missing attribute gives `def`; a present but empty one gives the empty string.
    QString attr(const char* name, const QString& def = {}) {
        const auto a = xml_.attributes();
        return a.hasAttribute(name) ? a.value(name).toString() : def;
    }
    // Commas are accepted as decimal separators, so "12,5" reads as 12.5; an absent or empty
    // attribute gives `def`.
    double number(const char* name, double def) {
        const QString s = attr(name);
        if (s.isEmpty()) return def;
        bool ok = false;
        const double v = QString(s).replace(',', '.').toDouble(&ok);
        if (!ok) fail(QString("l'attribut \"%1\" attend un nombre, pas \"%2\".").arg(name, s));
        return v;
    }
    // The check is trimmed and case-insensitive: "Oui", " TRUE " and "1" are true. Any other
    // non-empty text fails, quoting the attribute as written.
    bool flag(const char* name, bool def) {
        const QString s = attr(name).trimmed().toLower();
        if (s.isEmpty()) return def;
        if (s == "1" || s == "true" || s == "oui") return true;
        if (s == "0" || s == "false" || s == "non") return false;
        fail(QString("l'attribut \"%1\" attend 1 ou 0, pas \"%2\".").arg(name, attr(name)));
    }
    // Accepts whatever QColor::fromString knows, such as "#ff0000" or "red"; an absent or empty
    // attribute gives `def`.
    QColor colour(const char* name, const QColor& def) {
        const QString s = attr(name);
        if (s.isEmpty()) return def;
        QColor c = QColor::fromString(s);
        if (!c.isValid()) fail(QString("la couleur \"%1\" de l'attribut \"%2\" est inconnue.").arg(s, name));
        return c;
    }
    // Starts from the inherited spec and overrides only the attributes present; the size check
    // runs even for an inherited size, so 0 and anything above 200 are refused.
    void readFont(FontSpec& f) {
        f.family = attr("font", f.family);
        f.size = number("fontSize", f.size);
        if (f.size <= 0 || f.size > 200) fail("la taille de police doit être comprise entre 0 et 200.");
        f.bold = flag("bold", f.bold);
        f.italic = flag("italic", f.italic);
        f.underline = flag("underline", f.underline);
    }
    // Text of the current element (CDATA included); nested elements are refused.
    QString elementText() {
        // Runs of characters are joined until the element's own end tag; comments and processing
        // instructions are passed over.
        QString t;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isCharacters()) t += xml_.text();
            else if (xml_.isEndElement()) return t;
            else if (xml_.isStartElement()) fail("l'élément <" + xml_.name().toString() + "> n'est pas permis ici.");
        }
        return t;
    }
    // Consumes an element that must have no children, stopping at its end tag; text inside it is
    // ignored.
    void skipToEnd() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndElement()) return;
            if (xml_.isStartElement()) fail("l'élément <" + xml_.name().toString() + "> n'est pas permis ici.");
        }
    }

    void readReport(Template& t) {
        // Children are read in document order, so a later <page> does not change the fonts already
        // copied into bands and data read before it.
        while (xml_.readNextStartElement()) {
            const auto n = xml_.name();
            if (n == u"page") {
                // Sizes are in millimetres, portrait; an absent size means A4, and the name is
                // compared in upper case.
                const QString size = attr("size", "A4").toUpper();
                if (size == "A4") t.paper = QSizeF(210, 297);
                else if (size == "A5") t.paper = QSizeF(148, 210);
                else if (size == "A3") t.paper = QSizeF(297, 420);
                else if (size == "LETTER") t.paper = QSizeF(215.9, 279.4);
                else fail("format de page inconnu \"" + size + "\" (A4, A5, A3 ou LETTER).");
                const QString o = attr("orientation", "portrait").toLower();
                if (o != "portrait" && o != "landscape" && o != "paysage") fail("orientation inconnue \"" + o + "\".");
                // "landscape" and "paysage" both turn the page, and this flag is set before
                // pageSize() is read for the margin check.
                t.landscape = o != "portrait";
                t.marginLeft = number("left", t.marginLeft);
                t.marginTop = number("top", t.marginTop);
                t.marginRight = number("right", t.marginRight);
                t.marginBottom = number("bottom", t.marginBottom);
                readFont(t.font);
                const QSizeF p = t.pageSize();
                // Margins whose sum equals the page side already fail, as 105 + 105 do on a 210 mm
                // width.
                if (t.marginLeft + t.marginRight >= p.width() || t.marginTop + t.marginBottom >= p.height())
                    fail("les marges ne laissent aucune place sur la page.");
                skipToEnd();
            } else if (n == u"script") {
                t.scriptLine = int(xml_.lineNumber());
                t.script = elementText();
            } else if (n == u"band") {
                // Page-level bands take the page font as it stands at this point; each of the four
                // kinds may appear once, and a repeat is reported at its own start line.
                Band b = readBand(t.font);
                std::optional<Band>* slot = nullptr;
                switch (b.kind) {
                case BandKind::PageHeader: slot = &t.pageHeader; break;
                case BandKind::PageFooter: slot = &t.pageFooter; break;
                case BandKind::Title: slot = &t.title; break;
                case BandKind::Summary: slot = &t.summary; break;
                default: fail("une bande \"" + BandKindName(b.kind) + "\" doit se trouver dans un élément <data>.", b.line);
                }
                if (*slot) fail("la bande \"" + BandKindName(b.kind) + "\" est déjà définie.", b.line);
                *slot = std::move(b);
            } else if (n == u"data") {
                t.data.push_back(readData(t.font));
            } else {
                fail("élément inconnu <" + n.toString() + ">.");
            }
        }
    }

    DataBlock readData(const FontSpec& font) {
        DataBlock d;
        d.line = int(xml_.lineNumber());
        // The dataset name is trimmed; rows accepts only "all" (the default) or "current", case
        // ignored.
        d.dataset = attr("dataset").trimmed();
        if (d.dataset.isEmpty()) fail("l'élément <data> doit nommer son jeu de données (attribut dataset).");
        d.link = attr("link");
        d.filter = attr("filter");
        const QString rows = attr("rows", "all").toLower();
        if (rows != "all" && rows != "current") fail("l'attribut rows attend all ou current.");
        d.currentOnly = rows == "current";
        d.newPage = flag("newPage", false);
        d.resetPageNumbers = flag("resetPageNumbers", false);
        // Nested <data> elements become details, read recursively with the same inherited font.
        while (xml_.readNextStartElement()) {
            const auto n = xml_.name();
            if (n == u"band") {
                Band b = readBand(font);
                std::optional<Band>* slot = nullptr;
                switch (b.kind) {
                case BandKind::Header: slot = &d.header; break;
                case BandKind::Row: slot = &d.row; break;
                case BandKind::After: slot = &d.after; break;
                case BandKind::Footer: slot = &d.footer; break;
                default: fail("la bande \"" + BandKindName(b.kind) + "\" ne peut pas se trouver dans <data>.", b.line);
                }
                if (*slot) fail("la bande \"" + BandKindName(b.kind) + "\" est déjà définie pour ce jeu de données.", b.line);
                *slot = std::move(b);
            } else if (n == u"group") {
                Group g;
                g.line = int(xml_.lineNumber());
                g.expr = attr("expr");
                if (g.expr.trimmed().isEmpty()) fail("un groupe doit avoir une expression (attribut expr).");
                while (xml_.readNextStartElement()) {
                    if (xml_.name() != u"band") fail("un groupe ne contient que des bandes header et footer.");
                    Band b = readBand(font);
                    if (b.kind == BandKind::Header) g.header = std::move(b);
                    else if (b.kind == BandKind::Footer) g.footer = std::move(b);
                    else fail("un groupe ne contient que des bandes header et footer.", b.line);
                }
                d.groups.push_back(std::move(g));
            } else if (n == u"data") {
                d.details.push_back(readData(font));
            } else {
                fail("élément inconnu <" + n.toString() + "> dans <data>.");
            }
        }
        return d;
    }

    Band readBand(const FontSpec& font) {
        Band b;
        b.line = int(xml_.lineNumber());
        const QString type = attr("type");
        static const std::pair<const char*, BandKind> kinds[] = {
            {"pageHeader", BandKind::PageHeader}, {"pageFooter", BandKind::PageFooter}, {"title", BandKind::Title},
            {"summary", BandKind::Summary},       {"header", BandKind::Header},         {"row", BandKind::Row},
            {"after", BandKind::After},           {"footer", BandKind::Footer}};
        // The type is matched case-sensitively, so "PageHeader" is refused; an absent type fails
        // as unknown.
        bool known = false;
        for (const auto& [n, k] : kinds)
            if (type == QLatin1String(n)) {
                b.kind = k;
                known = true;
            }
        if (!known) fail("type de bande inconnu \"" + type + "\".");
        // Height defaults to 0, repeat to false and firstPage to true.
        b.height = number("height", 0);
        if (b.height < 0) fail("la hauteur d'une bande ne peut pas être négative.");
        b.visible = attr("visible");
        b.repeat = flag("repeat", false);
        b.printOnFirstPage = flag("firstPage", true);
        // The band's own font attributes override the inherited font, and every object then starts
        // from the band's font.
        FontSpec bandFont = font;
        readFont(bandFont);
        while (xml_.readNextStartElement()) b.objects.push_back(readObject(bandFont));
        return b;
    }

    ReportObject readObject(const FontSpec& font) {
        ReportObject o;
        o.line = int(xml_.lineNumber());
        const auto n = xml_.name();
        if (n == u"text") o.kind = ObjectKind::Text;
        else if (n == u"line") o.kind = ObjectKind::Line;
        else if (n == u"rect") o.kind = ObjectKind::Rect;
        else if (n == u"image") o.kind = ObjectKind::Image;
        else fail("objet inconnu <" + n.toString() + "> (text, line, rect ou image).");
        o.name = attr("name");
        o.left = number("left", 0);
        o.top = number("top", 0);
        o.width = number("width", 0);
        o.height = number("height", 0);
        // By default a line runs horizontally: left 10, width 50 and top 5 give x2 60 and y2 5.
        o.x2 = number("x2", o.left + o.width);
        o.y2 = number("y2", o.top);
        // Only width and height are checked for sign; x2 and y2 may be any number.
        if (o.width < 0 || o.height < 0) fail("la largeur et la hauteur d'un objet ne peuvent pas être négatives.");
        o.font = font;
        readFont(o.font);
        const QString al = attr("align", "left").toLower();
        if (al == "left") o.align = Qt::AlignLeft;
        else if (al == "center" || al == "centre") o.align = Qt::AlignHCenter;
        else if (al == "right") o.align = Qt::AlignRight;
        else fail("alignement inconnu \"" + al + "\" (left, center ou right).");
        const QString va = attr("valign", "top").toLower();
        if (va == "top") o.valign = Qt::AlignTop;
        else if (va == "center" || va == "centre" || va == "middle") o.valign = Qt::AlignVCenter;
        else if (va == "bottom") o.valign = Qt::AlignBottom;
        else fail("alignement vertical inconnu \"" + va + "\" (top, center ou bottom).");
        o.color = colour("color", o.color);
        // Fill defaults to an invalid colour, while color keeps the object's own default.
        o.fill = colour("fill", QColor());
        const QString fr = attr("frame").toLower();
        // A comma list combines sides: "left, top" sets both, empty items are skipped and case is
        // ignored.
        for (const QString& s : fr.split(',', Qt::SkipEmptyParts)) {
            const QString p = s.trimmed();
            if (p == "all") o.frame |= FrameAll;
            else if (p == "left") o.frame |= FrameLeft;
            else if (p == "top") o.frame |= FrameTop;
            else if (p == "right") o.frame |= FrameRight;
            else if (p == "bottom") o.frame |= FrameBottom;
            else fail("côté de cadre inconnu \"" + p + "\" (all, left, top, right, bottom).");
        }
        // An absent frame attribute and an empty one both give a rect all four sides.
        if (o.kind == ObjectKind::Rect && fr.isEmpty()) o.frame = FrameAll;
        o.frameWidth = number("frameWidth", o.frameWidth);
        o.frameColor = colour("frameColor", o.frameColor);
        o.lineWidth = number("lineWidth", o.lineWidth);
        o.wrap = flag("wrap", true);
        o.grow = flag("grow", false);
        o.stretch = flag("stretch", false);
        o.hideZero = flag("hideZero", false);
        // Only the part before the first colon is checked, so "number:2" passes as "number".
        o.format = attr("format").trimmed().toLower();
        o.visible = attr("visible");
        o.field = attr("field");
        o.file = attr("file");
        o.padding = number("padding", o.padding);
        if (!o.format.isEmpty()) {
            static const QStringList formats{"money", "number", "integer", "qty", "date", "datetime", "text"};
            if (!formats.contains(o.format.section(':', 0, 0)))
                fail("format inconnu \"" + o.format + "\" (money, number:N, integer, qty, date, datetime, text).");
        }
        if (o.kind == ObjectKind::Image && o.field.isEmpty() && o.file.isEmpty())
            fail("une image doit nommer un champ (field) ou un fichier (file).");
        // Every attribute is read before this point because reading the text advances the reader,
        // after which attributes() no longer belong to this element.
        if (o.kind == ObjectKind::Text) o.text = elementText();
        else skipToEnd();
        return o;
    }

    QXmlStreamReader xml_;
    QString file_;
};

}  // namespace

// The Template keeps the full file name, while the Reader keeps only the base name for messages.
Template ParseTemplate(const QByteArray& text, const QString& fileName) {
    Reader r(text, fileName);
    Template t = r.read();
    t.fileName = fileName;
    return t;
}

// A file that cannot be opened fails with its base name; otherwise its whole content is parsed.
Template LoadTemplate(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(QString("Le modèle d'impression \"%1\" n'existe pas ou ne peut pas être lu.")
                                .arg(QFileInfo(fileName).fileName())
                                .toStdString());
    return ParseTemplate(f.readAll(), fileName);
}

// The names match the type values readBand accepts; an out-of-range value gives an empty string.
QString BandKindName(BandKind k) {
    switch (k) {
    case BandKind::PageHeader: return "pageHeader";
    case BandKind::PageFooter: return "pageFooter";
    case BandKind::Title: return "title";
    case BandKind::Summary: return "summary";
    case BandKind::Header: return "header";
    case BandKind::Row: return "row";
    case BandKind::After: return "after";
    case BandKind::Footer: return "footer";
    }
    return {};
}

}  // namespace nav::report
