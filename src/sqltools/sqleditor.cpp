/*
 * Builds a modal SQL editor on QScintilla whose lexer highlights an extended keyword list plus a
 * growing list of table and view names, and whose completion offers those same names. The
 * constructor reads table names from the connection and LoadViews adds view file names. Both go
 * through addNames, which keeps the one list in the completion object and pushes it into the
 * lexer's keyword set 5. LoadFile remembers the file's text form so save writes back in that form,
 * and the save commands follow the undo history. done asks about unsaved edits unless a
 * save-and-close is underway, and search reuses one lazily built find dialog and the last searched
 * text.
 */
#include "sqltools/sqleditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include "core/fb.h"
#include "data/ui.h"

namespace nav {

// The SQL lexer with the Firebird words and the folder's tables and views (keyword set 5).
class SqlLexer : public QsciLexerSQL {
public:
    // Keyword set 5 gets its own colour and weight so table and view names stand apart from SQL
    // words.
    explicit SqlLexer(QObject* parent) : QsciLexerSQL(parent) {
        setColor(QColor(0x80, 0x00, 0x80), KeywordSet5);
        QFont f = font(KeywordSet5);
        f.setBold(true);
        setFont(f, KeywordSet5);
        // The added literal starts with a space so its first word stays separate from the last
        // base word; keeping the bytes in a member keeps the pointer keywords() returns valid.
        words_ = QByteArray(QsciLexerSQL::keywords(1)) +
                 " active after ascending autonomous before blob block boolean cstring computed containing "
                 "current_connection current_role current_transaction current_user dateadd datediff decode "
                 "descending domain entry_point exception execute extract first gen_id generator iif inactive "
                 "index lateral list lpad merge module_name next overlay plan position post_event procedure "
                 "recreate returning returns rows rpad sequence skip starting suspend trigger variable view "
                 "weekday yearday";
    }
    // Sets 1 and 5 come from the member arrays, so the returned pointers stay valid until setNames
    // replaces names_; every other set falls back to the base lexer.
    const char* keywords(int set) const override {
        if (set == 1) return words_.constData();
        if (set == 5) return names_.constData();
        return QsciLexerSQL::keywords(set);
    }
    // Space-separated and lowercased like the other keyword lists, e.g. {"CLIENTS","V_Stock"}
    // gives "clients v_stock".
    void setNames(const QStringList& names) { names_ = names.join(' ').toLower().toUtf8(); }

private:
    QByteArray words_, names_;
};

// Completion of the table and view names: every name that begins with the word typed.
class SqlNamesApis : public QsciAbstractAPIs {
public:
    explicit SqlNamesApis(QsciLexer* lexer) : QsciAbstractAPIs(lexer) {}
    // The prefix is the last word of the context; an empty context gives an empty prefix, which
    // every name starts with. Example: "cl" offers "CLIENTS" but not "ARTICLES". Names already in
    // the list are not added twice.
    void updateAutoCompletionList(const QStringList& context, QStringList& list) override {
        const QString prefix = context.isEmpty() ? QString() : context.last();
        for (const QString& n : names)
            if (n.startsWith(prefix, Qt::CaseInsensitive) && !list.contains(n)) list << n;
    }
    // No call tips are offered for these names.
    QStringList callTips(const QStringList&, int, QsciScintilla::CallTipsStyle, QList<int>&) override { return {}; }
    // Filled only by addNames, in arrival order; the lexer's set 5 is rebuilt from it.
    QStringList names;
};

namespace {

// Uses the explicit length, so the whole byte string is converted even past a null byte.
QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

TFEditors::TFEditors(fb::Connection* conn, Ui& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName("FEditors");
    setWindowTitle(QStringLiteral("Editeur de requêtes et de vues"));
    resize(800, 560);

    edit_ = new QsciScintilla(this);
    // The text is held as UTF-8 with Unix line ends, the form toStdString and EncodeTextFile
    // receive in save.
    edit_->setUtf8(true);
    edit_->setEolMode(QsciScintilla::EolUnix);
    lexer_ = new SqlLexer(edit_);
    // The names object is built on the lexer, which is where the AcsAPIs completion source set
    // below looks for its list.
    apis_ = new SqlNamesApis(lexer_);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    lexer_->setDefaultFont(mono);
    lexer_->setFont(mono);
    edit_->setLexer(lexer_);
    edit_->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is sized for five digits of line number.
    edit_->setMarginWidth(0, QStringLiteral("00000"));
    edit_->setAutoCompletionSource(QsciScintilla::AcsAPIs);
    // The popup opens after two typed characters, ignores case and replaces the whole word under
    // the cursor.
    edit_->setAutoCompletionThreshold(2);
    edit_->setAutoCompletionCaseSensitivity(false);
    edit_->setAutoCompletionReplaceWord(true);
    edit_->setAutoIndent(true);

    auto* bar = new QMenuBar(this);
    QMenu* files = bar->addMenu(QStringLiteral("Fichiers"));
    saveAct_ = files->addAction(QStringLiteral("Enregistrer"));
    saveAct_->setShortcut(QKeySequence::Save);
    // The lambda drops save's result; a failure has already shown its message.
    connect(saveAct_, &QAction::triggered, this, [this] { save(); });
    files->addSeparator();
    QAction* quit = files->addAction(QStringLiteral("Quitter"));
    // Quitting goes through reject and so through done, which asks about unsaved changes.
    connect(quit, &QAction::triggered, this, &QDialog::reject);
    QMenu* editMenu = bar->addMenu(QStringLiteral("Edition"));
    QAction* findAct = editMenu->addAction(QStringLiteral("Rechercher"));
    findAct->setShortcut(QKeySequence::Find);
    connect(findAct, &QAction::triggered, this, &TFEditors::showFindDialog);
    // F3 lives on the dialog with a window context, so it works while the editor has focus without
    // a menu entry.
    QAction* nextAct = new QAction(this);
    nextAct->setShortcut(QKeySequence(Qt::Key_F3));
    nextAct->setShortcutContext(Qt::WindowShortcut);
    addAction(nextAct);
    connect(nextAct, &QAction::triggered, this, &TFEditors::findNext);
    editMenu->addAction(QStringLiteral("Remplacer"));  // offered without an action

    saveBtn_ = new QPushButton(QStringLiteral("Enregistrer"), this);
    // Not an auto-default button, so Enter never presses it in place of the editor.
    saveBtn_->setAutoDefault(false);
    connect(saveBtn_, &QPushButton::clicked, this, [this] {
        if (save()) {
            // closing_ is raised only around accept so done closes without asking, then lowered so
            // later closes ask again.
            closing_ = true;
            accept();
            closing_ = false;
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveBtn_);

    auto* lay = new QVBoxLayout(this);
    lay->setMenuBar(bar);
    lay->addWidget(edit_, 1);
    lay->addLayout(buttons);

    // Each text change re-evaluates whether the save commands are enabled.
    connect(edit_, &QsciScintilla::textChanged, this, &TFEditors::updateCommands);

    // The folder's user tables.
    QStringList tables;
    // With no connection or a closed one the table list stays empty and the editor still works.
    if (conn && conn->isOpen()) {
        try {
            for (const auto& row : conn->queryRows("SELECT rdb$relation_name\nFROM RDB$RELATIONS\nwhere rdb$flags=1"))
                if (!row.empty()) {
                    // Trimmed because the name column comes back padded with trailing spaces.
                    const QString n = utf8(row[0].toText()).trimmed();
                    if (!n.isEmpty()) tables << n;
                }
        } catch (const std::exception&) {
            // Without the names the editor still edits; only the highlighting is poorer.
        }
    }
    // Tables are sorted before any views arrive, so tableNames lists sorted tables first, then
    // views in load order.
    tables.sort(Qt::CaseInsensitive);
    addNames(tables);
    // Empty text has no undo history, so the save commands start disabled.
    updateCommands();
}

TFEditors::~TFEditors() = default;

void TFEditors::addNames(const QStringList& names) {
    // Duplicates are skipped regardless of case: "Clients" is not added when "CLIENTS" is already
    // there.
    for (const QString& n : names)
        if (!apis_->names.contains(n, Qt::CaseInsensitive)) apis_->names << n;
    lexer_->setNames(apis_->names);
    // Scintilla numbers keyword sets from 0, so index 4 is the lexer's set 5; the whole text is
    // then recoloured (0 to -1, the end).
    edit_->SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, 4ul, lexer_->keywords(5));
    edit_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1l);
}

QStringList TFEditors::tableNames() const { return apis_->names; }

QStringList TFEditors::completions(const QString& prefix) const {
    QStringList list;
    // Runs the same routine as the editor's popup, with the prefix as a one-word context.
    apis_->updateAutoCompletionList({prefix}, list);
    return list;
}

void TFEditors::LoadViews(const QString& folder) {
    QStringList views;
    // completeBaseName drops only the last suffix: "A.B.VIEW" gives "A.B".
    for (const std::string& f : FindFiles(QDir::toNativeSeparators(folder).toStdString(), "*.VIEW"))
        views << QFileInfo(utf8(f)).completeBaseName();
    addNames(views);
}

bool TFEditors::LoadFile(const QString& fileName) {
    TextFile f;
    try {
        // On failure nothing below runs, so format_, fileName_ and the text stay as they were.
        f = ReadTextFile(fileName.toStdString());
    } catch (const std::exception& e) {
        ui_.messageBox(e.what(), MsgType::Error, mbOK);
        return false;
    }
    // The file's form is kept for EncodeTextFile when saving.
    format_ = f;
    fileName_ = fileName;
    edit_->setText(utf8(f.text));
    // Emptying the undo history makes the loaded text non-undoable and leaves save disabled until
    // the first edit.
    edit_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    edit_->setModified(false);
    updateCommands();
    return true;
}

bool TFEditors::save() {
    // QSaveFile writes aside and replaces the target only on commit, so a failed open or write
    // leaves the old file as it was; an empty file name is refused with the same message.
    const std::string bytes = EncodeTextFile(edit_->text().toStdString(), format_);
    QSaveFile out(fileName_);
    bool ok = !fileName_.isEmpty() && out.open(QIODevice::WriteOnly);
    if (ok) ok = out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    if (ok) ok = out.commit();
    else out.cancelWriting();
    if (!ok) {
        ui_.messageBox("Impossible d'enregistrer le fichier \"" + fileName_.toStdString() + "\".", MsgType::Error, mbOK);
        return false;
    }
    // After a save the earlier edits can no longer be undone, and save is disabled until the next
    // change.
    edit_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    edit_->setModified(false);
    updateCommands();
    return true;
}

// Tied to undo availability: undoing every edit since load or save disables the commands again.
bool TFEditors::canSave() const { return edit_->isUndoAvailable(); }

void TFEditors::updateCommands() {
    const bool on = canSave();
    saveAct_->setEnabled(on);
    saveBtn_->setEnabled(on);
}

void TFEditors::done(int r) {
    // Cancel keeps the dialog open, and so does Yes when the save fails; No closes and drops the
    // edits.
    if (!closing_ && edit_->isModified()) {
        const int answer = ui_.messageBox("Le script à changé, désirez-vous l'enregistrer ?", MsgType::Confirmation,
                                          mbYes | mbNo | mbCancel);
        if (answer == mrCancel) return;
        if (answer == mrYes && !save()) return;
    }
    if (findDlg_) findDlg_->close();
    QDialog::done(r);
}

// ------------------------------------------------------------------------------ search

void TFEditors::showFindDialog() {
    // Built once and reused; QPointer becomes null if the dialog is destroyed, and the field is
    // seeded with lastSearch_ only when built.
    if (!findDlg_) {
        auto* d = new QDialog(this);
        d->setObjectName("FindDialog");
        d->setWindowTitle(QStringLiteral("Rechercher"));
        findEdit_ = new QLineEdit(d);
        findEdit_->setText(lastSearch_);
        auto* go = new QPushButton(QStringLiteral("Suivant"), d);
        go->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Annuler"), d);
        auto* lay = new QHBoxLayout(d);
        lay->addWidget(new QLabel(QStringLiteral("Rechercher :"), d));
        lay->addWidget(findEdit_, 1);
        lay->addWidget(go);
        lay->addWidget(cancel);
        // Empty text is ignored; the same text with a selection continues after the current match,
        // any other text starts again from the top.
        connect(go, &QPushButton::clicked, this, [this] {
            const QString t = findEdit_->text();
            if (t.isEmpty()) return;
            if (t == lastSearch_ && edit_->hasSelectedText()) findNext();
            else find(t);
        });
        connect(cancel, &QPushButton::clicked, d, &QDialog::close);
        findDlg_ = d;
    }
    findDlg_->show();
    findDlg_->raise();
    findDlg_->activateWindow();
    findEdit_->setFocus();
    findEdit_->selectAll();
}

void TFEditors::find(const QString& text) {
    // Recorded before searching, so F3 repeats it even when nothing was found.
    lastSearch_ = text;
    if (!search(text, true))
        ui_.messageBox("Recherche terminée sans trouver \"" + text.toStdString() + "\" dans l'éditeur.",
                       MsgType::Information, mbOK);
}

void TFEditors::findNext() {
    // F3 before any search opens the dialog instead.
    if (lastSearch_.isEmpty()) {
        showFindDialog();
        return;
    }
    if (!search(lastSearch_, false))
        ui_.messageBox("Il n'y a plus d'occurences de \"" + lastSearch_.toStdString() + "\" dans l'éditeur.",
                       MsgType::Information, mbOK);
}

bool TFEditors::search(const QString& text, bool fromStart) {
    int line = 0, index = 0;
    // Continues from the end of the selection; with no selection getSelection gives -1, and the
    // cursor position is used.
    if (!fromStart) {
        int l1, i1;
        edit_->getSelection(&l1, &i1, &line, &index);
        if (line < 0) edit_->getCursorPosition(&line, &index);
    }
    // Plain text, case-insensitive, not whole-word, no wrap, forward: reaching the end reports not
    // found, and the find dialog is then closed.
    const bool found = edit_->findFirst(text, false, false, false, false, true, line, index, true);
    if (!found && findDlg_) findDlg_->close();
    return found;
}

// ------------------------------------------------------------------------------ criteria

void ShowRefusedQuery(Ui& ui, const std::string& sql) {
    // Copied first so the statement can be pasted while the message is still shown.
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(utf8(sql));
    ui.messageBox(sql, MsgType::Information, mbOK);
}

}  // namespace nav
