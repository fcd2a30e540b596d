// The field-bound controls of a window.  Each control shows one field of a data set's current
// record and writes what the user changes back into it, the way every window binds its
// editors:
//
//     links_ = new FieldLinks(this);
//     links_->bind(label_, Data.Lines, "LABEL");
//     links_->serve(Data);   // the frame's focus requests reach these controls
//
// A change typed by the user puts the data set in edit.  Text controls keep what is typed
// until they are left, Enter is pressed, or the record is posted: it is then converted by the
// field (text typed where a number goes raises the field's French message and the post does
// not happen).  Choices (check boxes, combo boxes, dates) are written at once.  The controls
// show the current record again whenever it moves, is posted or is cancelled, and are
// read-only when the field or the data set cannot be changed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/dataset.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace nav {

class DataFrame;
class TzeDBLookupEdit;
class TzeRich;
class TzeTreePicker;
class Ui;

class FieldLinks : public QObject, public DataSetObserver {
    Q_OBJECT
public:
    explicit FieldLinks(QWidget* owner);
    ~FieldLinks() override;

    void bind(QLineEdit* e, DataSet& ds, const std::string& field);
    void bind(QPlainTextEdit* e, DataSet& ds, const std::string& field);
    // Checked when the field holds `on`; unchecking writes `off`.
    void bind(QCheckBox* b, DataSet& ds, const std::string& field, Value on = Value(1), Value off = Value(0));
    // Item i of the combo box stands for values[i]; a value none stands for shows no item.
    void bind(QComboBox* c, DataSet& ds, const std::string& field, std::vector<Value> values);
    // A null date shows the edit's special value text (its minimum date).
    void bind(QDateEdit* d, DataSet& ds, const std::string& field);
    // The field's display text, read-only (a number with `decimals` decimals; -1: its own).
    void bind(QLabel* l, DataSet& ds, const std::string& field, int decimals = -1);
    // The application's data-aware controls bind themselves; these also name them as the
    // field's control for the focus requests.
    void bind(TzeDBLookupEdit* e, DataSet& ds, const std::string& field);
    void bind(TzeRich* e, DataSet& ds, const std::string& field);
    void bind(TzeTreePicker* p, DataSet& ds, const std::string& field);

    // Where the refusals of a typed value are shown (none: the application's message box over
    // the owner).  The windows name the session's host, so that their tests record them.
    void setErrorUi(Ui* ui) { ui_ = ui; }

    // Gives the focus to the control of the field when it can take it; true when one did.
    bool focus(DataSet& ds, const std::string& field);
    // Routes the focus requests of a frame to these controls.
    void serve(DataFrame& frame);
    // Writes what the user typed into the records now (throws the field's message).
    void flush();
    // The same for one control only (nothing when it is not bound or holds no change).
    void flush(QWidget* control);
    // Shows the current values again.
    void refresh();

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;
    void updateRecord(DataSet& ds) override;

    // What a line edit says when the user reaches the length of its text field (the edit
    // takes no more characters than the column holds).
    static QString limitText(int characters);

    // The text an edit shows for a value of a field, and reads back with Field::setAsText.
    static QString editText(const Field& f, const Value& v);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Kind { Line, Plain, Check, Combo, Date, Label, Other };
    struct Link {
        QPointer<QWidget> widget;
        DataSet* ds;
        std::string field;
        Kind kind;
        std::vector<Value> values;  // check box: {on, off}; combo box: one per item
        bool dirty = false;         // typed by the user, not written yet
        int decimals = -1;          // labels: decimals shown
    };
    Link& add(QWidget* w, DataSet& ds, const std::string& field, Kind kind);
    Link* linkOf(QObject* w);
    void show(Link& l);
    void write(Link& l);
    // The user changed a control: the record goes into edit (false when it cannot).
    bool beginEdit(Link& l);
    bool guarded(const std::function<void()>& f);
    // The user changed a control: the link is marked as holding his change, and the record
    // goes into edit (false, and unmarked, when it cannot).
    bool startChange(Link& l);
    bool editable(const Link& l) const;

    QWidget* owner_;
    Ui* ui_ = nullptr;
    std::vector<Link> links_;
    std::vector<DataSet*> observed_;
    bool showing_ = false;
};

}  // namespace nav
