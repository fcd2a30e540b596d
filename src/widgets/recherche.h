// TRecherche: the search edit laid over a grid column or placed in a filter panel.  Typing
// moves the list to the first row whose column begins with the typed text (case ignored) and
// completes the text with that row's value; a character that matches no row is refused.  A
// text that begins with "/" filters the list by words instead, under the base `Filter`.
// Without the focus the edit shows the current row's value.
//
//   TRecherche* r = new TRecherche(panel);
//   r->setDataSet(&produits); r->setField("D"); r->setIndexName("BYD");
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <string>

#include "core/dataset.h"

class QAction;

namespace nav {

class TRecherche : public QLineEdit, public DataSetObserver {
    Q_OBJECT
public:
    explicit TRecherche(QWidget* parent = nullptr);
    ~TRecherche() override;
    // What the empty edit shows, and its hint: how to search and how to filter by words.
    static const char* const kPlaceholder;
    static const char* const kHint;

    DataSet* dataSet() const { return ds_; }
    void setDataSet(DataSet* ds);
    const std::string& fieldName() const { return field_; }
    void setField(const std::string& f);
    const std::string& IndexName() const { return indexName_; }
    void setIndexName(const std::string& n) { indexName_ = n; }
    // True: after a match the whole value of the row shows, the completion selected;
    // false: only the typed part stays.
    bool FullText() const { return fullText_; }
    void setFullText(bool on) { fullText_ = on; }
    // The base filter combined with the word filter (a filter expression of the list).
    const std::string& Filter() const { return filter_; }
    void setFilter(const std::string& f) { filter_ = f; }
    bool ShowNew() const { return showNew_; }
    void setShowNew(bool on);
    QWidget* NextControl() const { return next_; }
    void setNextControl(QWidget* w) { next_ = w; }
    QWidget* PreviousControl() const { return previous_; }
    void setPreviousControl(QWidget* w) { previous_ = w; }

    QAction* newAction() const { return newAct_; }
    // Shows the current row's value (what the edit shows without the focus).
    void showCurrent();

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

signals:
    void newRequested();  // F2 / "Nouveau (F2)"

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void edited(const QString& text);
    bool inserting() const;
    bool ready() const;  // a list that is open and not inserting, and a searched column
    QString currentValue() const;
    void makeIndexCurrent();
    // Moves the list to the first row whose column begins with the text (case ignored).
    bool findTyped(const std::string& typed);
    void setShown(const QString& text, int selStart);

    DataSet* ds_ = nullptr;
    std::string field_, indexName_, filter_;
    bool fullText_ = true;
    bool showNew_ = false;
    QPointer<QWidget> next_, previous_;
    QAction* newAct_ = nullptr;
    bool wordFiltered_ = false;
    // What the edit showed after its last accepted change (for a refused character).
    QString lastText_;
    int lastSelStart_ = 0, lastSelLen_ = 0;
};

}  // namespace nav
