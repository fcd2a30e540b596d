// Trees over data sets: each row is a node, keyed by one field, under the node whose key its
// parent field holds (the root value, or a parent that is not in the list, puts it at the top),
// labelled by a third field.
//
// TzeDBTreeView shows a data set as such a tree and keeps the selected node and the data set's
// current row in step both ways (the breakdown and the families of services).
//
// TzeTreePicker chooses a key in the same tree shape: it shows the label of the key held by a
// record field, and its drop-down tree writes the chosen node's key into that field (the
// breakdown of a client, the family of a service).  Without a record field it just holds the
// chosen value (the family filter).
#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <string>

#include "core/dataset.h"

class QLineEdit;
class QToolButton;

namespace nav {

class Ui;

// Where a tree's rows come from.
struct TreeShape {
    std::string keyField, parentField, labelField;
    Value rootValue = Value(0);
};

// Fills a tree widget with the rows of a data set (item data: the row's key, and its view row
// under Qt::UserRole + 1).  Returns the item of each view row.
std::vector<QTreeWidgetItem*> FillTree(QTreeWidget* tree, DataSet& ds, const TreeShape& shape);

class TzeDBTreeView : public QTreeWidget, public DataSetObserver {
    Q_OBJECT
public:
    explicit TzeDBTreeView(QWidget* parent = nullptr);
    ~TzeDBTreeView() override;

    void setDataSet(DataSet* ds, const TreeShape& shape);
    DataSet* dataSet() const { return ds_; }
    // The node of a view row (null when none).
    QTreeWidgetItem* itemOfRow(int row) const;
    // Builds the tree again from the rows.
    void rebuild();
    // Where refusals are shown (none: the application's message box over the tree).
    void setErrorUi(Ui* ui) { ui_ = ui; }

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

private:
    void selectCurrent();
    DataSet* ds_ = nullptr;
    TreeShape shape_;
    std::vector<QTreeWidgetItem*> items_;
    bool syncing_ = false;
    Ui* ui_ = nullptr;
};

class TzeTreePicker : public QWidget, public DataSetObserver {
    Q_OBJECT
public:
    explicit TzeTreePicker(QWidget* parent = nullptr);
    ~TzeTreePicker() override;

    // The record field that holds the chosen key (none: the picker holds the value itself).
    void setDataSource(DataSet* ds);
    DataSet* DataSource() const { return data_; }
    void setDataField(const std::string& f);
    // The list the nodes come from; the list never moves.
    void setList(DataSet* list, const TreeShape& shape);
    DataSet* list() const { return list_; }
    // The value written when the choice is cleared, and the text shown for it (or for a key that
    // is not in the list).
    void setEmptyValue(const Value& v) { emptyValue_ = v; }
    void setDisplayEmpty(const QString& t);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    // Where refusals are shown (none: the application's message box over the picker).
    void setErrorUi(Ui* ui) { ui_ = ui; }

    // The value shown: the field's, or the picker's own.
    Value value() const;
    // Chooses a key as the drop-down does (writes the field, the record going into edit).
    void choose(const Value& key);
    void clear() { choose(emptyValue_); }
    QString text() const;
    QLineEdit* edit() const { return edit_; }
    // The drop-down tree (built when it opens).
    void openTree();
    void closeTree();
    bool isTreeOpen() const;
    QTreeWidget* tree() const { return tree_; }

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

signals:
    void changed();  // a value was chosen

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showValue();
    DataSet* data_ = nullptr;
    std::string field_;
    DataSet* list_ = nullptr;
    TreeShape shape_;
    Value own_;
    Value emptyValue_;
    QString displayEmpty_;
    bool readOnly_ = false;
    Ui* ui_ = nullptr;
    QLineEdit* edit_;
    QToolButton* drop_;
    QToolButton* clear_;
    QWidget* popup_;
    QTreeWidget* tree_;
};

}  // namespace nav
