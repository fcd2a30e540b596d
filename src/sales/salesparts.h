// Pieces of the sales documents' windows (invoices and credit notes): the floating filter
// panel of their lists, a row of controls in a form, and the numbers typed in the line editors.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

#include "core/dataset.h"
#include "widgets/lookupedit.h"

class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace nav {

class DataSetModel;
class FieldLinks;
class TIntEditor;

// The panel "Filtres" (hidden, near the top left): "N° :" (typing a number makes the first
// document of `list` with that NUMERO current, unless it is being edited), "Date :" from and to
// (BOF and EOF of `criteria`), "Client :" (code and name of `clients`, into `clientField`) and
// "Produit :" (REF and designation of `services`, the latter ordered by `labelIndex`, into PX).
struct DocumentFilter {
    QFrame* panel;
    TIntEditor* number;
    QDateEdit *from, *to;
};
DocumentFilter NewDocumentFilter(QWidget* parent, FieldLinks& links, DataSet& list, DataSet& criteria,
                                 const char* clientField, DataSet& clients, DataSet& services, const char* labelIndex);

// The tab "Débours" of a sales document: the buttons "Ajouter" (`btnAddPiece`), the remove
// button (`MinusPiece`, tip `removeTip`) and, with `billAll`, a third button of that caption
// (`btnAddAllPieces`); the grid `GrillePieces` of the vouchers in `pieces` showing `columns`,
// whose first column marks the vouchers not yet taken, the selected row white on navy, the
// headings grouped by `groups`.  The buttons run `take`, `remove` and `takeAll`; a double-click
// on a voucher not yet taken runs `take`.  Enabled as the current voucher allows (FollowPiece).
struct HeadingGroup {
    const char* firstColumn;
    int columns;
    const char* caption;
};
struct VoucherPiecesTab {
    QWidget* tab = nullptr;
    QPushButton* take = nullptr;
    QToolButton* remove = nullptr;
    QPushButton* takeAll = nullptr;  // null without `billAll`
    QTableView* grid = nullptr;
    DataSetModel* model = nullptr;
    // "Ajouter" on a voucher not yet taken (NATURE 1), remove on a taken one (NATURE 0), the
    // third button on any; all disabled on an empty list.
    void FollowPiece(const DataSet& pieces) const;
};
VoucherPiecesTab NewVoucherPiecesTab(QWidget* parent, DataSet& pieces, std::initializer_list<const char*> columns,
                                     std::initializer_list<HeadingGroup> groups, const char* removeTip,
                                     const char* billAll, const std::function<void()>& take,
                                     const std::function<void()>& remove, const std::function<void()>& takeAll);

// A column of a lookup edit's list: `field`, `width` pixels wide, everything else the list's own.
LookupColumn ListColumn(const char* field, int width = 64);

// The widgets side by side in one row of a form; labels and tool buttons keep their size.
QWidget* FormRow(QWidget* parent, std::initializer_list<QWidget*> widgets);

// The number typed in a line editor (blank: 0; "," or "." as separator, blanks ignored);
// text that is no number focuses the editor and raises "La valeur saisie pour `what` n'est pas
// un nombre valide.".
Decimal EditorDecimal(QLineEdit* e, const char* what);
// What the editor shows for a value: trailing zeros dropped, as the user would type it.
QString EditorText(const Decimal& d);

}  // namespace nav
