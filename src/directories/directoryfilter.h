// The pieces the directory window and the directory chooser share: the filter panel
// ("Filtres": "N° :", "Date :", "Port :", "Nature :", and the rows the window adds) bound to the
// criteria row of the frame, and the grid of directories with its export icon.
#pragma once

#include <QFrame>
#include <QIcon>
#include <functional>

class QDateEdit;
class QFormLayout;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class TDirectoryCriteria;
class TIntEditor;
class TzeDBLookupEdit;

// The Filter command of a window with a list page: the panel shows or hides (on the list page
// only).
void ToggleFilterPanel(QFrame* panel, bool onListPage);

// The list commands of the document windows made of a list page and an entry page: Search
// shows the list page with the focus in its grid, Filter is ToggleFilterPanel, Print runs
// `print`.  True when `cmd` is one of them (the window then skips the navigator's own action).
bool ListPageCommand(int cmd, QStackedWidget* pages, QWidget* listPage, QWidget* grid, QFrame* filter,
                     const std::function<void()>& print);

// The icon of an export directory.
QIcon ExportIcon();

// Sets `grid` up over the frame's directory list (read-only, row select, the export icon in
// the EXPORT column); returns the model.
DataSetModel* SetUpDirectoryGrid(QTableView* grid, TDirectoryCriteria& data);

// A date edit of the application: day/month/year with a calendar; a null date shows blank.
QDateEdit* NewDateEdit(QWidget* parent, const char* objectName, bool nullable = true);

class DirectoryFilterPanel : public QFrame {
    Q_OBJECT
public:
    DirectoryFilterPanel(TDirectoryCriteria& data, QWidget* parent);

    // A row of the panel; `second` goes beside `first` when given.
    void addRow(const QString& caption, QWidget* first, QWidget* second = nullptr);
    // Lookups on the frame's lists bound to a criterion.
    TzeDBLookupEdit* lookup(const char* objectName, const std::string& criterion, class DataSet& list,
                            const char* key, const char* display, const char* index);
    // The date pickers take the bounds of the fiscal year shown.
    void boundDates();
    FieldLinks* links() const { return links_; }

    TIntEditor* number() const { return number_; }
    QDateEdit* from() const { return bof_; }
    QDateEdit* to() const { return eof_; }
    TzeDBLookupEdit* portCode() const { return portCode_; }
    TzeDBLookupEdit* portName() const { return portName_; }
    TzeDBLookupEdit* nature() const { return nature_; }
    QToolButton* closeButton() const { return close_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TDirectoryCriteria& data_;
    QFormLayout* form_;
    FieldLinks* links_;
    TIntEditor* number_;
    QDateEdit *bof_, *eof_;
    TzeDBLookupEdit *portCode_, *portName_, *nature_;
    QToolButton* close_;
};

}  // namespace nav
