// The navigator of a window: which data commands it offers, which the state of its data
// allows, the window's own handler run before the standard action, and the keys.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "core/dataset.h"

namespace nav {

// Command numbers.
enum TzeNavBtn : int {
    dxFirst = 0,
    dxPrior = 1,
    dxNext = 2,
    dxLast = 3,
    dxInsert = 4,
    dxDelete = 5,
    dxEdit = 6,
    dxPost = 7,
    dxCancel = 8,
    dxRefresh = 9,
    dxSearch = 10,
    dxPrint = 11,
    dxFilter = 12,
    dxAccept = 13,
    dxOptions = 14,
    dxMenu = 15,
    dxNone = 16,
    dxExport = 17,
};

// A set of command numbers.
struct TzeDBButtonSet {
    uint32_t bits = 0;
    TzeDBButtonSet() = default;
    TzeDBButtonSet(std::initializer_list<int> l) {
        for (int b : l) bits |= 1u << b;
    }
    bool has(int b) const { return b >= 0 && b < 32 && (bits >> b) & 1u; }
    void add(int b) { bits |= 1u << b; }
    bool operator==(const TzeDBButtonSet& o) const { return bits == o.bits; }
    static TzeDBButtonSet all() { return TzeDBButtonSet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }
};

class TzeDataLink : public QObject, public DataSetObserver {
    Q_OBJECT
public:
    explicit TzeDataLink(QObject* parent = nullptr);
    ~TzeDataLink() override;

    QString Caption;
    bool ConfirmDelete = true;

    DataSet* dataSet() const { return ds_; }
    void SetDataSource(DataSet* ds);
    TzeDBButtonSet VisibleBtns() const { return visible_; }
    void SetVisibleBtns(TzeDBButtonSet s);
    QWidget* SearchPanel() const { return searchPanel_; }
    void SetSearchPanel(QWidget* w) { searchPanel_ = w; }
    // Commands the data's present state allows (recomputed on every call).
    TzeDBButtonSet ActiveButtons() const;

    // The window's own handling, before the standard action: clear `continue` to stop it.
    std::function<void(TzeDataLink&, int command, bool& cont)> OnExecute;
    std::function<void(TzeDataLink*)> PostDelete;
    std::function<void(TzeDataLink&)> OnScroll;
    std::function<void(TzeDataLink&)> OnButtonSetChanged;
    std::function<void(TzeDataLink&)> OnCancel;
    // Asks the delete question; answers the button pressed (mrYes, mrNo...).
    std::function<int(const QString& question)> AskDelete;

    // Runs a command.
    void ChData(int index);
    // Keys: true when the key was handled (and is to be swallowed).
    bool LaTouche(int key, Qt::KeyboardModifiers mods);

    // Copies another navigator into this one (the main window's navData on activation).
    void bindFrom(const TzeDataLink& other);
    // Clears the data source and the window's handlers (navData unbound).
    void clear();

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

private:
    void buttonSetChanged();
    DataSet* ds_ = nullptr;
    TzeDBButtonSet visible_;
    QPointer<QWidget> searchPanel_;
};

}  // namespace nav
