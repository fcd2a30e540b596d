// The preview window of a report: pages, zoom, page navigation, find, print with or without
// the printer dialog, save as PDF, export of the run's datasets as CSV (";"), and the
// designer for authorised users.  The catalogue's rights digits remove saving and
// exporting, printing, and editing.
#pragma once

#include <QDialog>
#include <functional>

#include "reports/engine.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace nav {

class Ui;
struct ReportRunData;

class TfrxPreview : public QDialog {
    Q_OBJECT
public:
    TfrxPreview(ReportRunData& run, Ui& ui, QWidget* parent = nullptr);

    // What the user may do (all allowed by default).
    void setRights(bool saveAndExport, bool print, bool edit);
    // Opens the designer on the report (edit command); empty: no designer.
    std::function<void()> design;

    int pageCount() const;
    int currentPage() const { return page_; }  // 0-based
    void setPage(int page);
    double zoom() const { return zoom_; }
    void setZoom(double z);  // 1.0 = 100 %
    // Finds a text from the page after the current match; false when there is none more.
    bool find(const QString& text);
    // Prints: with the printer dialog, or at once on the default printer.
    void print(bool withDialog);
    bool saveAsPdf(const QString& fileName);
    // Writes one dataset of the run as CSV (";" between fields, a title line first).
    bool exportCsv(const QString& datasetName, const QString& fileName);

    // Tests replace the printer (the printer dialog then does not show).
    std::function<void(QPrinter&)> printerOverride;
    // Tests answer the file dialogs.
    std::function<QString(const QString& title, const QString& filter)> fileOverride;

    // Shows the run's pages again (after the designer changed the template).
    void reload();

    QAction* action(const QString& name) const;
    QImage pageImage() const { return image_; }
    QStringList datasetNames() const;

private:
    void render();
    void updateCommands();
    QString askFile(const QString& title, const QString& filter);

    ReportRunData& run_;
    Ui& ui_;
    int page_ = 0;
    double zoom_ = 1.0;
    QString findText_;
    int findPage_ = -1, findItem_ = -1;
    QImage image_;
    QScrollArea* scroll_ = nullptr;
    QLabel* pageView_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageCountLabel_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    std::map<QString, QAction*> actions_;
    bool canExport_ = true, canPrint_ = true, canEdit_ = true;
};

// Writes a dataset as CSV: a line of field names, then one line a row, ";" between values,
// values holding ";", quotes or line breaks between double quotes.  False when the file
// cannot be written.
bool WriteCsv(const report::ReportTable& t, const QString& fileName);

}  // namespace nav
