// A chooser that keeps a key in a record while showing a label from a list: the list's
// display column fills a combo box, the chosen row's key goes into the bound field.  It stands
// where the application's lookup edit goes, with the same bindings (data field, list, key
// column, display column).
#pragma once

#include <QComboBox>
#include <string>

#include "core/dataset.h"

namespace nav {

class LookupChooser : public QComboBox {
    Q_OBJECT
public:
    explicit LookupChooser(QWidget* parent = nullptr);

    // `data`.`dataField` receives the key; `list` gives the rows (`keyField`, `displayField`).
    void bind(DataSet& data, const std::string& dataField, DataSet& list, const std::string& keyField,
              const std::string& displayField);
    // Fills the items again from the list (open) and shows the label of the field's key.
    void reload();
    // The key held by the bound field (null when none).
    Value key() const;
    // Writes a key into the bound field and shows its label (none when the list lacks it).
    void setKey(const Value& key);

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void chosen(int index);
    void showKey();
    DataSet* data_ = nullptr;
    DataSet* list_ = nullptr;
    std::string dataField_, keyField_, displayField_;
    std::vector<Value> keys_;
    bool filling_ = false;
};

}  // namespace nav
