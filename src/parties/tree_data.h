// What the tree lists share (the breakdown, the families of services): one data set of
// labelled nodes, each under the node its parent field names (0: the top).  A new node goes
// under the current one; "Niveau supérieur" moves the current node one level up.
#pragma once

#include <string>

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TTreeDM : public DataFrame {
public:
    // `labelTitle` is the label's title in the refusal of a blank label.
    TTreeDM(TDM& dm, const std::string& sql, const char* parentField, const char* labelField, const char* labelTitle);

    const std::string& parentField() const { return parent_; }
    const std::string& labelField() const { return label_; }

    virtual void open() { Lines.open(); }
    // A new node under the current one (at the top when there is none).
    void Insert();
    // "Niveau supérieur": the current node goes under its grandparent, or to the top when its
    // parent is a top node, and is posted.  Nothing for a top node.
    void NiveauSuperieur();
    // The current node is not at the top.
    bool canMoveUp();

    // The nodes: CODE (1 for a new node: the database gives each its own), the parent field
    // (0 by default) and the label.
    Query Lines;

private:
    std::string parent_, label_;
};

// A label that is blank is refused with "Le champ "<title>" doit avoir une valeur.", the focus
// asked for it.
void RequireLabel(DataSet& ds, const char* labelField, const char* title);

}  // namespace nav
