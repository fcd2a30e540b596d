/*
 * Data frame behind the tree windows: one query, Lines, holds nodes with CODE, a label and a
 * parent field, and parent 0 means top level. Insert adds a child of the current node.
 * NiveauSuperieur, gated by canMoveUp, re-parents the current node to its grandparent and posts.
 * Every post refuses a blank label.
 */
#include "parties/tree_data.h"

#include "core/helpers.h"
#include "data/errors.h"

namespace nav {

void RequireLabel(DataSet& ds, const char* labelField, const char* title) {
    // Only whitespace counts as blank: "  " trims to empty and the post is stopped.
    if (!Trim(ds[labelField].toText()).empty()) return;
    ds.requestFocus(labelField);
    throw DbMessage(std::string("Le champ \"") + title + "\" doit avoir une valeur.");
}

TTreeDM::TTreeDM(TDM& dm, const std::string& sql, const char* parentField, const char* labelField,
                 const char* labelTitle)
    : DataFrame(dm), parent_(parentField), label_(labelField) {
    declare(Lines, "Lines", sql);
    Lines.addField("CODE", FieldType::Integer).visible = false;
    Lines.addField(labelField, FieldType::String, 100).displayLabel = labelTitle;
    Lines.addField(parentField, FieldType::Integer).visible = false;
    Lines.fieldByName("CODE").defaultValue = Value(1);
    Lines.fieldByName(parentField).defaultValue = Value(0);
    // The lambda captures string copies, so it does not depend on the caller's char pointers
    // staying valid.
    const std::string label = labelField, title = labelTitle;
    Lines.beforePost = [label, title](DataSet& ds) { RequireLabel(ds, label.c_str(), title.c_str()); };
}

void TTreeDM::Insert() {
    Lines.checkBrowseMode();
    // On an empty list the parent is null, so the new node goes to the top (0).
    const Value parent = Lines.recNo() >= 0 ? Lines["CODE"] : Value();
    Lines.insert();
    Lines.fieldByName(parent_).setValue(parent.isNull() ? Value(0) : parent);
}

bool TTreeDM::canMoveUp() {
    // A row still being inserted has no stored place to move from.
    if (!Lines.active() || Lines.recNo() < 0 || Lines.state() == DataSetState::Insert) return false;
    const Value parent = Lines[parent_];
    return !parent.isNull() && parent.toInt() != 0;
}

void TTreeDM::NiveauSuperieur() {
    Lines.checkBrowseMode();
    if (!canMoveUp()) return;
    const Value parent = Lines[parent_];
    // The grandparent, or the top when the parent is itself at the top (or not in the list).
    Value grandparent = Lines.lookup("CODE", parent, parent_);
    if (grandparent.isNull() || grandparent.toInt() < 0) grandparent = Value(0);
    Lines.edit();
    Lines.fieldByName(parent_).setValue(grandparent);
    Lines.post();
}

}  // namespace nav
