// The short reference windows of the directories and charges: a grid over one data set with
// an edit panel below it, driven by the navigator (first, prior, next, last, new, delete,
// post, cancel).  The window's frame is declared by the derived class, which gives its data
// set and the panel's fields to build().
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QFormLayout;
class QLineEdit;
class QTableView;

namespace nav {

class DataSetModel;
class FieldLinks;

class TListEditF : public TabWindow {
    Q_OBJECT
public:
    TListEditF(TDM& dm, const QString& caption, QWidget* parent = nullptr);

    QString caption() const override { return caption_; }
    TzeDataLink* navigator() override { return &Navigator; }

    TzeDataLink Navigator;
    QTableView* grid() const { return grid_; }
    // The panel's edit of a field ("LABEL", ...).
    QLineEdit* editOf(const std::string& field) const;

protected:
    struct PanelField {
        std::string field;
        QString caption;
        QString objectName;
    };
    // Builds the grid and the panel over `ds`; New focuses the first field and inserts.
    void build(DataSet& ds, DataFrame& frame, const std::vector<PanelField>& fields);
    QFormLayout* form() const { return form_; }
    FieldLinks* links() const { return links_; }

private:
    QString caption_;
    QTableView* grid_ = nullptr;
    DataSetModel* model_ = nullptr;
    QFormLayout* form_ = nullptr;
    FieldLinks* links_ = nullptr;
    std::vector<std::pair<std::string, QLineEdit*>> edits_;
};

}  // namespace nav
