// TzeRich: the rich-text notes memo bound to a record field, and TRichControl, the one
// floating formatting bar that serves the memo having the focus.
//
// Storage: the field holds the memo's own rich text (Qt's HTML, as QTextEdit::toHtml writes
// it).  A stored value that begins with "{\rtf" (notes written by older folders) is read as
// its plain text, and any other value that is not this HTML as plain text; the next change
// stores it in the memo's own format.
//
//   TzeRich* notes = new TzeRich(page);
//   notes->setDataSource(&lignes); notes->setDataField("INFOS");
//   notes->setTitle("Informations complémentaires"); notes->setShowSave(true);
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "core/dataset.h"

class QLabel;
class QToolButton;
class QFontComboBox;
class QComboBox;
class QTimer;
class QMenu;

namespace nav {

class TzeRich : public QTextEdit, public DataSetObserver {
    Q_OBJECT
public:
    explicit TzeRich(QWidget* parent = nullptr);
    ~TzeRich() override;

    DataSet* DataSource() const { return ds_; }
    void setDataSource(DataSet* ds);
    const std::string& DataField() const { return field_; }
    void setDataField(const std::string& f);
    // Caption of the bar's header (the application title when empty).
    const QString& Title() const { return title_; }
    void setTitle(const QString& t) { title_ = t; }
    bool ShowSave() const { return showSave_; }
    void setShowSave(bool on) { showSave_ = on; }
    bool ShowCancel() const { return showCancel_; }
    void setShowCancel(bool on) { showCancel_ = on; }

    // The data set holds a record here, or is inserting one.
    bool hasRecord() const;
    // The formatting commands act: the data set is open, holds a record, the memo is editable.
    bool formattingAllowed() const;

    // The bar's commands.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void toggleBullets();
    void setParagraphAlignment(Qt::Alignment a);
    void setTextColor(const QColor& c);  // invalid: the automatic colour
    void setFontName(const QString& family);
    void setFontSize(qreal points);
    void copyText();
    void cutText();
    void pasteText();
    void undoText();
    void clearFormatting();  // "Effacer toute mise en forme": the field gets the plain text
    void clearAllText();     // "Effacer tout le texte": the field is emptied
    void Save();             // posts a pending edit, then OnSave
    void CancelChanges();    // cancels the record's changes, then OnCancel

    // Shows the field's value again.
    void loadFromField();

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

signals:
    void OnSave();
    void OnCancel();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    nav::Field* fieldPtr() const;
    void beginEdit();  // the record in edit mode, the selection kept
    void storeField();
    void writeValue(const std::string& v);
    void applyCharFormat(const std::function<void(QTextCharFormat&)>& change);

    DataSet* ds_ = nullptr;
    std::string field_;
    QString title_;
    bool showSave_ = false, showCancel_ = false;
    bool loading_ = false;
    bool selfWrite_ = false;
    std::string lastValue_;  // what the field held when last shown or stored
};

class TRichControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarHeight = 107;
    static constexpr int MinOpacity = 80;
    static constexpr int MaxOpacity = 255;
    static constexpr int OpacityStep = 3;

    // The bar, created on first use.
    static TRichControl* instance();
    // The bar when it was created already (null otherwise).
    static TRichControl* existing();

    // Serves a memo that received the focus: title, save and cancel buttons, placement.
    void serve(TzeRich* memo);
    TzeRich* Editor() const { return editor_; }
    // Shows the attributes of the memo's selection.
    void updateFromEditor();
    void closeBar();

    int opacity() const { return opacity_; }
    QLabel* header() const { return header_; }
    // The button whose hint is `hint` ("Gras", "Couleur de la police", ...).
    QToolButton* button(const QString& hint) const;
    QToolButton* saveButton() const { return save_; }
    QToolButton* cancelButton() const { return cancel_; }
    QFontComboBox* fontName() const { return fontName_; }
    QComboBox* fontSize() const { return fontSize_; }
    QMenu* colorMenu() const { return colorMenu_; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    explicit TRichControl();
    QToolButton* addButton(QWidget* row, const QString& hint, const QString& text, bool checkable);
    void focusChanged(QWidget* old, QWidget* now);
    bool holds(QWidget* w) const;
    void tick();
    void setColorIcon(const QColor& c);

    QPointer<TzeRich> editor_;
    QLabel* header_ = nullptr;
    std::map<QString, QToolButton*> buttons_;
    QToolButton* save_ = nullptr;
    QToolButton* cancel_ = nullptr;
    QFontComboBox* fontName_ = nullptr;
    QComboBox* fontSize_ = nullptr;
    QMenu* colorMenu_ = nullptr;
    QTimer* timer_ = nullptr;
    int opacity_ = MinOpacity;
    bool hovered_ = false;
    bool updating_ = false;
};

// How a stored note is read: Qt's HTML as rich text, "{\rtf" values as their plain text,
// anything else as plain text.
bool IsEditorHtml(const std::string& value);

}  // namespace nav
