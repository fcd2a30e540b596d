// TDirectoryClient: the chooser of a client's directories, embedded in the disbursement
// voucher window.  It lists the directories of the client given to SetClient in the fiscal
// year shown, with a filter panel ("N° :", "Date :", "Port :", "Nature :") toggled by its
// filter button or F12.  "Affecter" (or a double-click on a directory) and the close button
// are wired by the embedding window.
#pragma once

#include <QWidget>

#include "directories/directoryclient_data.h"

class QFrame;
class QPushButton;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;

class TDirectoryClient : public QWidget {
    Q_OBJECT
public:
    TDirectoryClient(TDM& dm, QWidget* parent = nullptr);

    TDirectoryClientData Data;

    // The client whose directories are listed (searched again only when it changes).
    void SetClient(const Value& client);
    // CODE of the directory chosen (null when none is current).
    Value current() const { return Data.current(); }

    QTableView* grid() const { return grid_; }
    QPushButton* affecterButton() const { return affecter_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* filterButton() const { return filter_; }
    QFrame* filterPanel() const { return panel_; }
    void toggleFilter();

signals:
    void affecter();        // "Affecter" or a double-click on a directory
    void closeRequested();  // the close button

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateButtons();

    QTableView* grid_;
    DataSetModel* model_;
    QPushButton* affecter_;
    QToolButton *close_, *filter_;
    QFrame* panel_;
};

}  // namespace nav
