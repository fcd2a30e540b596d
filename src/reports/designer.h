// The template designer: the structure of the report (bands, data blocks and objects with
// their properties), the template's source with XML highlighting, and the report laid out
// again over the run's data at each change.
#pragma once

#include <QDialog>
#include <QTimer>

#include "reports/engine.h"

class QLabel;
class QPushButton;
class QsciScintilla;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace nav {

class Ui;
struct ReportRunData;

class TfrxDesigner : public QDialog {
    Q_OBJECT
public:
    TfrxDesigner(ReportRunData& run, Ui& ui, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& t);
    // Parses and lays the text out now (the editor does it a moment after each change).
    void refresh();
    bool save();
    bool modified() const { return modified_; }

    QTreeWidget* structure() const { return tree_; }
    QLabel* status() const { return status_; }
    QImage pageImage() const { return image_; }
    int pageCount() const { return int(prepared_.pages.size()); }

public slots:
    void done(int r) override;  // asks about unsaved changes

private:
    void fillTree(const report::Template& t);
    void renderPage();

    ReportRunData& run_;
    Ui& ui_;
    QsciScintilla* edit_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* view_ = nullptr;
    QLabel* status_ = nullptr;
    QSpinBox* page_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QTimer timer_;
    report::PreparedReport prepared_;
    QImage image_;
    bool modified_ = false;
};

}  // namespace nav
