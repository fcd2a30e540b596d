// The editor of the report query and view files ("Editeur de requêtes et de vues"): SQL
// highlighting with the folder's tables and the report views shown as tables, completion of
// those names, saving, and a case-insensitive search.
//
//   TFEditors ed(&dm.CCE(), dm.host(), parent);
//   if (ed.LoadFile(path)) { ed.LoadViews(reportFolder); ed.LoadViews(programDir + "Vues"); ed.exec(); }
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "sqltools/criteria.h"

class QsciScintilla;
class QAction;
class QPushButton;
class QLineEdit;

namespace nav {

class Ui;
namespace fb {
class Connection;
}

class SqlNamesApis;
class SqlLexer;

class TFEditors : public QDialog {
    Q_OBJECT
public:
    // `conn`, when given and open, supplies the folder's table names; `ui` asks the questions
    // and shows the messages.
    TFEditors(fb::Connection* conn, Ui& ui, QWidget* parent = nullptr);
    ~TFEditors() override;

    QString FileName() const { return fileName_; }
    void setFileName(const QString& f) { fileName_ = f; }

    // Loads a file into the editor and makes it the FileName.  A file that cannot be read or
    // is not a text file is refused with a French message: false, the editor unchanged.
    bool LoadFile(const QString& fileName);
    // Adds the names (without extension) of the ".VIEW" files of `folder`: highlighted as
    // tables and offered for completion.
    void LoadViews(const QString& folder);

    // Writes the text to FileName in the form the file had; clears the undo history.  A write
    // that fails shows a French message and returns false (text and history kept).
    bool save();
    // The find commands: a first search from the start of the text, a repeated search after
    // the current match (the find dialog when there is no search yet).
    void find(const QString& text);
    void findNext();
    void showFindDialog();

    // For the tests and the callers.
    QsciScintilla* editor() const { return edit_; }
    QStringList tableNames() const;       // tables of the folder, then views, as loaded
    QStringList completions(const QString& prefix) const;  // names offered for a prefix
    bool canSave() const;                 // the "Enregistrer" commands are enabled
    QAction* saveAction() const { return saveAct_; }
    QPushButton* saveButton() const { return saveBtn_; }
    QDialog* findDialog() const { return findDlg_; }

public slots:
    void done(int r) override;  // closing asks about unsaved changes

private:
    void updateCommands();
    void addNames(const QStringList& names);
    bool search(const QString& text, bool fromStart);

    Ui& ui_;
    QString fileName_;
    TextFile format_;  // the form of the file loaded
    QsciScintilla* edit_ = nullptr;
    SqlLexer* lexer_ = nullptr;
    SqlNamesApis* apis_ = nullptr;
    QAction* saveAct_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPointer<QDialog> findDlg_;
    QLineEdit* findEdit_ = nullptr;
    QString lastSearch_;
    bool closing_ = false;
};

// The window side of a refused criteria search: the statement is copied to the clipboard and
// shown through `ui`.
void ShowRefusedQuery(Ui& ui, const std::string& sql);

}  // namespace nav
