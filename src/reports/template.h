// Report templates (NAME.fr3): an XML text describing the page, the bands and their objects.
// The format is described for users in Reports/LISEZMOI.txt beside the shipped templates.
//
//   <report name="Facture">
//     <page size="A4" orientation="portrait" left="12" top="10" right="12" bottom="10"
//           font="DejaVu Sans" fontSize="9"/>
//     <script><![CDATA[ function total(a, b) { return a + b; } ]]></script>
//     <band type="pageHeader" height="30"> objects </band>
//     <band type="title" .../> <band type="summary" .../> <band type="pageFooter" .../>
//     <data dataset="Facture" rows="current" newPage="1" resetPageNumbers="1">
//       <band type="header" repeat="1"/> <band type="row"/> <band type="after"/> <band type="footer"/>
//       <group expr='[Lignes."FAMILLE"]'> <band type="header"/> <band type="footer"/> </group>
//       <data dataset="Lignes" link="BL=CODE"> ... </data>
//     </data>
//   </report>
//
// Objects: <text>, <line>, <rect>, <image>; sizes in millimetres from the band's top left.
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

namespace nav::report {

// A template that cannot be read: the message is French and names the file and the line.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FontSpec {
    QString family = "DejaVu Sans";
    double size = 9;  // points
    bool bold = false, italic = false, underline = false;
};

enum class ObjectKind { Text, Line, Rect, Image };

enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    int line = 0;  // in the template file
    double left = 0, top = 0, width = 0, height = 0;  // millimetres; a line runs to (x2, y2)
    double x2 = 0, y2 = 0;
    QString text;  // text: literal text with [expressions]
    FontSpec font;
    int align = 0;   // Qt::AlignLeft / AlignHCenter / AlignRight
    int valign = 0;  // Qt::AlignTop / AlignVCenter / AlignBottom
    QColor color = Qt::black;
    QColor fill;  // invalid: none
    int frame = 0;  // FrameSide bits
    double frameWidth = 0.2;
    QColor frameColor = Qt::black;
    double lineWidth = 0.2;
    bool wrap = true;
    bool grow = false;     // the band grows with the text
    bool stretch = false;  // the object reaches the bottom of its band
    bool hideZero = false;
    QString format;   // "", "money", "money:N", "number:N", "integer", "qty", "date", "datetime"
    QString visible;  // expression; empty: always
    QString field;    // image: a field holding the picture (Entreprise."Logo")
    QString file;     // image: a picture file beside the template
    double padding = 0.6;
};

enum class BandKind { PageHeader, PageFooter, Title, Summary, Header, Row, After, Footer };

struct Band {
    BandKind kind = BandKind::Row;
    int line = 0;
    double height = 0;
    QString visible;
    bool repeat = false;            // header: printed again on each new page
    bool printOnFirstPage = true;   // page header and footer
    std::vector<ReportObject> objects;
};

struct Group {
    QString expr;
    int line = 0;
    std::optional<Band> header, footer;
};

struct DataBlock {
    QString dataset;
    int line = 0;
    QString link;     // "DETAILFIELD=MASTERFIELD[;...]": the rows of the master's current row
    QString filter;   // expression: rows for which it is true
    bool currentOnly = false;  // rows="current": the current record only
    bool newPage = false;      // each row from the second on starts a new page
    bool resetPageNumbers = false;  // page numbers count per row
    std::optional<Band> header, row, after, footer;
    std::vector<Group> groups;
    std::vector<DataBlock> details;
};

struct Template {
    QString name;
    QString fileName;
    QSizeF paper{210, 297};  // portrait, millimetres
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    FontSpec font;
    QString script;
    int scriptLine = 0;
    std::optional<Band> pageHeader, pageFooter, title, summary;
    std::vector<DataBlock> data;

    QSizeF pageSize() const { return landscape ? paper.transposed() : paper; }
};

// Reads a template; throws TemplateError naming `fileName` and the line.
Template ParseTemplate(const QByteArray& text, const QString& fileName);
Template LoadTemplate(const QString& fileName);

// The names used in the template's texts and expressions, for the designer.
QString BandKindName(BandKind k);

}  // namespace nav::report
