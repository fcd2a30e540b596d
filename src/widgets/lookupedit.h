// TzeDBLookupEdit: an edit that keeps a code in a record while showing, and searching, a label
// from a list (a client by name, a service by reference, a port, a charge).
//
//   TzeDBLookupEdit* e = new TzeDBLookupEdit(parent);
//   e->setDataSource(&factures);  e->setDataField("CLIENT");
//   e->setLookupSource(&clients); e->setLookupField("CODE"); e->setLookupDisplay("RSOUNOM");
//   e->setIndexName("BYNAME");    e->setEmptyValue("2147483647");
//
// While the edit has the focus, typing moves the list to the first label that begins with the
// text before the caret and completes the text with it (a character that matches no label is
// refused); a text that begins with "/" filters the list by words instead.  Up and Down walk
// the list, Enter with the list open or a click in it chooses the row: its key goes into the
// bound field.  Esc closes the list, or clears the field.  Leaving shows the label of the
// field's key again.  The windows read and write only the bound field.
//
// The edit itself is `edit()`; it carries the dynamic property "dropDownOpen" (true while the
// list is open) so that the main window leaves it its Enter key.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "core/dataset.h"

class QLineEdit;
class QTableView;
class QToolButton;
class QPushButton;

namespace nav {

class DataSetModel;
class LookupColumnsModel;

// A column of the drop-down list.
struct LookupColumn {
    std::string FieldName;
    int Width = 64;
    bool Visible = true;
    QColor Color;          // cell colour (invalid: the list's own)
    QString Title;         // title caption (the field's label when empty)
    Qt::Alignment TitleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor TitleColor;     // title colour (invalid: the header's own)
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;  // cell alignment
};

class TzeDBLookupEdit : public QWidget, public DataSetObserver {
    Q_OBJECT
public:
    // Height of the drop-down list window.
    static constexpr int DropDownHeight = 250;

    explicit TzeDBLookupEdit(QWidget* parent = nullptr);
    ~TzeDBLookupEdit() override;

    // The record field that holds the chosen key.
    DataSet* DataSource() const { return data_; }
    void setDataSource(DataSet* ds);
    const std::string& DataField() const { return dataField_; }
    void setDataField(const std::string& f);
    // The list, its key column and its label column.
    DataSet* LookupSource() const { return list_; }
    void setLookupSource(DataSet* ds);
    const std::string& LookupField() const { return lookupField_; }
    void setLookupField(const std::string& f) { lookupField_ = f; }
    const std::string& LookupDisplay() const { return lookupDisplay_; }
    void setLookupDisplay(const std::string& f);
    // The list index made current before every search and move (empty: none).
    const std::string& IndexName() const { return indexName_; }
    void setIndexName(const std::string& n) { indexName_ = n; }
    // Columns of the drop-down list (none: the label column alone).
    const std::vector<LookupColumn>& LookupColumns() const { return columns_; }
    void setLookupColumns(const std::vector<LookupColumn>& c);
    bool ShowGridHeader() const { return showGridHeader_; }
    void setShowGridHeader(bool on);
    // The text written to the field when no value is chosen, and the text shown for it.
    const std::string& EmptyValue() const { return emptyValue_; }
    void setEmptyValue(const std::string& v);
    const QString& DisplayEmpty() const { return displayEmpty_; }
    void setDisplayEmpty(const QString& t);
    bool EscapeClear() const { return escapeClear_; }
    void setEscapeClear(bool on) { escapeClear_ = on; }
    bool ShowNew() const { return showNew_; }
    void setShowNew(bool on);
    bool ShowSearch() const { return showSearch_; }
    void setShowSearch(bool on);
    bool ShowTitle() const { return showTitle_; }
    void setShowTitle(bool on);
    QString TitleCaption() const;
    void setTitleCaption(const QString& c);
    int TitleWidth() const { return titleWidth_; }
    void setTitleWidth(int w);
    QColor TitleColor() const { return titleColor_; }
    void setTitleColor(const QColor& c);
    // False: a plain edit of the field (no list, no search, no drop-down button).
    bool LookupModeActive() const { return lookupMode_; }
    void setLookupModeActive(bool on);
    bool AcceptSlash() const { return acceptSlash_; }
    void setAcceptSlash(bool on) { acceptSlash_ = on; }
    QWidget* NextControl() const { return next_; }
    void setNextControl(QWidget* w) { next_ = w; }
    QWidget* PreviousControl() const { return previous_; }
    void setPreviousControl(QWidget* w) { previous_ = w; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);

    // The edit is live: it searches and fills the field (see above).
    bool isLive() const;
    bool isListOpen() const;
    void openList();
    void closeList();
    // Choosing the list's current row, and clearing, as Enter/click and Esc do.
    void chooseCurrent();
    void clearValue();
    // Shows the label of the field's value (DisplayEmpty for none).
    void showFieldLabel();

    QLineEdit* edit() const { return edit_; }
    QTableView* listView() const { return view_; }
    QWidget* listWindow() const { return popup_; }
    QToolButton* titleButton() const { return titleBtn_; }
    QToolButton* newButton() const { return newBtn_; }
    QToolButton* searchButton() const { return searchBtn_; }
    QToolButton* clearButton() const { return clearBtn_; }
    QToolButton* dropButton() const { return dropBtn_; }

    // The label shown for a key (none: DisplayEmpty); the list does not move.
    QString labelForKey(const Value& key) const;

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

signals:
    void changed();             // a value was chosen: the field received it
    void lookupValueChanged();  // after a value was chosen
    void newRequested();        // F2 / "Nouveau (F2)"
    void searchRequested();     // F3 / "Rechercher (F3)"
    void scrolled();            // after entering, leaving, clearing and wheel moves

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool keyPress(QKeyEvent* e);
    void textEdited(const QString& text);
    void entering();
    void leaving();
    void moveList(int delta);
    void makeIndexCurrent();
    void removeListFilter();
    void listClicked(const QModelIndex& index);
    void syncViewRow();
    void placeList();
    void layoutColumns();
    void updateButtons();
    void setTextSelected(const QString& text, int selStart);
    void setDropDownProperty(bool open);
    bool fieldIsEmpty() const;
    Field* dataFieldPtr() const;
    QString currentLabel() const;  // the list's current row label ("" when none)
    void writeField(const Value& v);
    void guarded(const std::function<void()>& f);

    DataSet* data_ = nullptr;
    DataSet* list_ = nullptr;
    std::string dataField_, lookupField_, lookupDisplay_, indexName_;
    std::vector<LookupColumn> columns_;
    bool showGridHeader_ = false;
    std::string emptyValue_;
    QString displayEmpty_;
    bool escapeClear_ = true;
    bool showNew_ = false, showSearch_ = false, showTitle_ = false;
    int titleWidth_ = 80;
    QColor titleColor_;
    bool lookupMode_ = true;
    bool acceptSlash_ = true;
    bool readOnly_ = false;
    QPointer<QWidget> next_, previous_;

    QLineEdit* edit_ = nullptr;
    QToolButton* titleBtn_ = nullptr;
    QToolButton* dropBtn_ = nullptr;
    QToolButton* newBtn_ = nullptr;
    QToolButton* searchBtn_ = nullptr;
    QToolButton* clearBtn_ = nullptr;
    QWidget* popup_ = nullptr;
    QTableView* view_ = nullptr;
    DataSetModel* model_ = nullptr;
    LookupColumnsModel* columnsModel_ = nullptr;

    bool selfWrite_ = false;     // the control itself writes the field
    bool entered_ = false;       // entered and not left yet (a window switch is neither)
    bool wordFiltered_ = false;  // the list is filtered by the words of a "/" text
    std::string ownerFilter_;    // the list's filter text before that, kept under the words
    bool ownerFiltered_ = false;
};

}  // namespace nav
