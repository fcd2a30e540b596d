/*
 * A combo box that edits a key field of one dataset by offering the rows of another. reload copies
 * the list's keys into keys_ and its labels into the items, in the same order. A user's choice
 * writes the key at that position into the bound field and posts it, and showKey selects the item
 * whose key equals the field. The filling_ flag marks index changes made by the code itself, so
 * they are not taken as choices.
 */
#include "users/lookupchooser.h"

#include "shell/guard.h"

#include <QKeyEvent>

namespace nav {

LookupChooser::LookupChooser(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        // filling_ keeps clear, addItem and setCurrentIndex inside reload and showKey from writing
        // back into the record.
        if (!filling_) runGuarded([&] { chosen(i); }, this);
    });
}

void LookupChooser::bind(DataSet& data, const std::string& dataField, DataSet& list, const std::string& keyField,
                         const std::string& displayField) {
    data_ = &data;
    list_ = &list;
    dataField_ = dataField;
    keyField_ = keyField;
    displayField_ = displayField;
}

void LookupChooser::reload() {
    filling_ = true;
    clear();
    keys_.clear();
    if (list_ && list_->active()) {
        const int keyIdx = list_->fieldByName(keyField_).index();
        const int labelIdx = list_->fieldByName(displayField_).index();
        for (int r = 0; r < list_->recordCount(); ++r) {
            keys_.push_back(list_->valueAt(r, keyIdx));
            addItem(QString::fromUtf8(list_->valueAt(r, labelIdx).toText().c_str()));
        }
    }
    filling_ = false;
    showKey();
}

Value LookupChooser::key() const {
    if (!data_ || !data_->active() || data_->isEmpty()) return Value();
    return data_->fieldByName(dataField_).value();
}

void LookupChooser::setKey(const Value& key) {
    if (!data_ || !data_->active() || data_->isEmpty()) return;
    Field& f = data_->fieldByName(dataField_);
    // The record is edited only when the value or its nullness differs, so choosing the key
    // already shown posts nothing.
    if (!(f.value() == key) || f.isNull() != key.isNull()) {
        if (!data_->editing()) data_->edit();
        f.setValue(key);
        data_->post();
    }
    showKey();
}

void LookupChooser::chosen(int index) {
    // Index -1, which the combo reports when it has no selection, is ignored.
    if (index < 0 || size_t(index) >= keys_.size()) return;
    setKey(keys_[size_t(index)]);
}

void LookupChooser::showKey() {
    const Value k = key();
    int found = -1;
    if (!k.isNull())
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == k) {
                found = int(i);
                break;
            }
    filling_ = true;
    // -1 leaves no item selected when the key is null or is not among the list's keys.
    setCurrentIndex(found);
    filling_ = false;
}

void LookupChooser::keyPressEvent(QKeyEvent* e) {
    // Enter is consumed and signalled instead of reaching QComboBox, so the dialog can move focus.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        emit enterPressed();
        return;
    }
    QComboBox::keyPressEvent(e);
}

}  // namespace nav
