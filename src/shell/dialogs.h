// The application's own dialogs: the message box, the information box, the input box, the
// confirmation guarded by a check box, the fixed question of the invoice window (TDlgF) and
// the modeless progress window (TOperations).  All are real QDialogs: a modal one can be
// found with QApplication::activeModalWidget() and driven by clicking its buttons or sending
// it keys, which is how the tests answer them.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <string>

#include "data/ui.h"

class QPushButton;
class QProgressBar;
class QScrollArea;
class QLineEdit;

namespace nav {

// The application title shown in every dialog header and window title.
QString AppTitle();
// A text for a label, a caption or a message box: the "\r" line breaks of the data layer's
// messages and of the ribbon's captions (sometimes "\r\n") become "\n".
QString DisplayText(QString text);
QString DisplayText(const std::string& message);

// The font of the dialogs: the application font at size 8.
QFont DialogFont();

// The caption of each message-dialog button ("&Oui", "&Non", ...) and its result.
QString ButtonCaption(MsgButton button);
int ButtonResult(MsgButton button);

// The push button of `dialog` whose caption is `caption`; the caption may be given with or
// without its '&' marker ("&Oui" or "Oui").  Null when there is none.
QPushButton* FindButton(const QWidget* dialog, const QString& caption);

// The coloured header strip of the dialogs: white to green, an optional icon, the title.
class THeaderStrip : public QWidget {
    Q_OBJECT
public:
    THeaderStrip(const QString& title, const QIcon& icon, int height, bool bold, QWidget* parent = nullptr);
    // The narrowest dialog: its title bar still shows the whole application title.
    static constexpr int MinimumDialogWidth = 300;
    QString title() const { return title_; }
    bool hasIcon() const { return !icon_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QIcon icon_;
    bool bold_;
};

// The message text: a click copies it to the clipboard.
class TMessageLabel : public QLabel {
    Q_OBJECT
public:
    explicit TMessageLabel(const QString& text, QWidget* parent = nullptr);
    void ClickNow();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// A check box that enables the dialog's OK button exactly while it is ticked.
class TMessageCheck : public QCheckBox {
    Q_OBJECT
public:
    TMessageCheck(const QString& caption, QPushButton* okButton, QWidget* parent = nullptr);
    void ClickNow();
    QPushButton* okButton() const { return ok_; }

private:
    QPushButton* ok_;
};

// The window of MessageBox and ConfirmWithCheck.  exec() returns the result of the button
// pressed; Escape and the window's close box press the cancel button (nothing happens when
// the dialog has none).
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    struct ButtonSpec {
        QString caption;
        int result;
    };
    // The buttons are shown left to right in the given order; `defaultResult` and
    // `cancelResult` name the default button and the Escape button (-1: none).
    TMessageForm(const QString& message, MsgType type, const QList<ButtonSpec>& buttons, int defaultResult,
                 int cancelResult, QWidget* parent = nullptr);
    // The standard form of MessageBox for a button set.
    TMessageForm(const QString& message, MsgType type, unsigned buttons, QWidget* parent = nullptr);

    MsgType type() const { return type_; }
    THeaderStrip* header() const { return header_; }
    TMessageLabel* messageLabel() const { return label_; }
    QScrollArea* messageArea() const { return area_; }
    const QList<QPushButton*>& buttons() const { return buttons_; }
    QPushButton* buttonFor(int result) const;
    QPushButton* defaultButton() const { return buttonFor(defaultResult_); }
    QPushButton* cancelButton() const { return buttonFor(cancelResult_); }
    // Adds a check box under the message that guards the default button (ConfirmWithCheck).
    TMessageCheck* addCheck(const QString& caption);
    TMessageCheck* check() const { return check_; }

    // The rules of the message area, given the screen: a width and height for the text.
    static constexpr int MinAreaWidth = 167;
    static constexpr int MinAreaHeight = 81;
    static constexpr int ScreenMargin = 150;
    static constexpr int ScrollWidening = 20;

public slots:
    void reject() override;

private:
    void build(const QString& message, const QList<ButtonSpec>& buttons);

    MsgType type_;
    int defaultResult_;
    int cancelResult_;
    THeaderStrip* header_ = nullptr;
    TMessageLabel* label_ = nullptr;
    QScrollArea* area_ = nullptr;
    QWidget* checkHolder_ = nullptr;
    TMessageCheck* check_ = nullptr;
    QList<QPushButton*> buttons_;
};

// The application's message box: the result of the button pressed (MsgResult).
int MessageBox(const QString& message, MsgType type, unsigned buttons, QWidget* parent = nullptr);
// MessageBox(message, custom, {OK}).
void InfoBox(const QString& message, QWidget* parent = nullptr);
// True, with `text` set to the edited text, when "&OK" is pressed; `text` is untouched otherwise.
bool InputBox(const QString& prompt, QString& text, QWidget* parent = nullptr);
// "Annuler" and the OK caption; the OK button is enabled only while the check box is ticked.
bool ConfirmWithCheck(const QString& message, MsgType type, const QString& okCaption, const QString& checkCaption,
                      QWidget* parent = nullptr);

// The window of InputBox.
class TInputForm : public QDialog {
    Q_OBJECT
public:
    TInputForm(const QString& prompt, const QString& text, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    TMessageLabel* promptLabel() const { return prompt_; }
    THeaderStrip* header() const { return header_; }

private:
    THeaderStrip* header_;
    TMessageLabel* prompt_;
    QLineEdit* edit_;
};

// The question asked when a service is entered twice in a document.  exec() returns 1
// ("Ajouter aux quantités"), 4 ("Modifier") or 2 ("Annuler", or the dialog closed otherwise).
class TDlgF : public QDialog {
    Q_OBJECT
public:
    explicit TDlgF(QWidget* parent = nullptr);
    QLabel* body() const { return body_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* modifyButton() const { return modify_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* body_;
    QPushButton* add_;
    QPushButton* modify_;
    QPushButton* cancel_;
};

// The modeless progress window.  While it shows, the navigator hook is called with false
// (the main window disables its navigator bar); when it hides, with true.
class TOperations : public QDialog {
    Q_OBJECT
public:
    explicit TOperations(QWidget* parent = nullptr);
    // Two lines: `Gras` bold navy Tahoma, then `Simple` plain black.
    void Ecrire(const QString& Gras, const QString& Simple);
    // Shows the progress bar at `percent` (0..100).
    void setProgress(int percent);
    void setNavigatorHook(std::function<void(bool enabled)> hook) { hook_ = std::move(hook); }
    // A wait that may last: the window shows "Abandonner" and takes the input of the whole
    // application while `on` (nothing else may start meanwhile).
    void offerGivingUp(bool on);
    // True once "Abandonner" was pressed since it was offered.
    bool gaveUp() const { return gaveUp_; }
    QPushButton* giveUpButton() const { return giveUp_; }

    QLabel* Texte() const { return texte_; }
    QProgressBar* Progress() const { return progress_; }
    THeaderStrip* header() const { return header_; }

public slots:
    void reject() override;  // the user does not close the progress window

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    THeaderStrip* header_;
    QLabel* texte_;
    QProgressBar* progress_;
    QPushButton* giveUp_;
    bool gaveUp_ = false;
    std::function<void(bool)> hook_;
};

// The application's exception display: the message in the message box with "&OK" (error);
// an Abort is silent.
void ShowException(const std::exception& e, QWidget* parent = nullptr);

// The data module's view of the windows, answered by the dialogs above.  DialogUiCore does
// the work; DialogUiOf<Base> plugs it into Ui (DialogUi) or into the session host the main
// window implements (DialogHost), so that the main window gets the dialogs by deriving from it.
class DialogUiCore {
public:
    explicit DialogUiCore(QWidget* dialogParent = nullptr) : parent_(dialogParent) {}
    ~DialogUiCore();
    DialogUiCore(const DialogUiCore&) = delete;
    DialogUiCore& operator=(const DialogUiCore&) = delete;

    void setDialogParent(QWidget* parent) { parent_ = parent; }
    QWidget* dialogParent() const { return parent_; }
    // The progress window, made on first use as a child of the dialog parent.
    TOperations* operations();

    int messageBox(const std::string& message, MsgType type, unsigned buttons);
    bool inputBox(const std::string& prompt, std::string& text);
    void processEvents();
    void showProgress();
    void progressText(const std::string& bold, const std::string& plain);
    void closeProgress();

private:
    QWidget* parent_;
    QPointer<TOperations> operations_;
    bool ownsOperations_ = false;
};

template <class Base>
class DialogUiOf : public Base {
public:
    explicit DialogUiOf(QWidget* dialogParent = nullptr) : core_(dialogParent) {}

    void setDialogParent(QWidget* parent) { core_.setDialogParent(parent); }
    QWidget* dialogParent() const { return core_.dialogParent(); }
    TOperations* operations() { return core_.operations(); }

    int messageBox(const std::string& message, MsgType type, unsigned buttons) override {
        return core_.messageBox(message, type, buttons);
    }
    bool inputBox(const std::string& prompt, std::string& text) override { return core_.inputBox(prompt, text); }
    void processEvents() override { core_.processEvents(); }
    void showProgress() override { core_.showProgress(); }
    void progressText(const std::string& bold, const std::string& plain) override {
        core_.progressText(bold, plain);
    }
    void closeProgress() override { core_.closeProgress(); }

private:
    DialogUiCore core_;
};

using DialogUi = DialogUiOf<Ui>;
using DialogHost = DialogUiOf<SessionHost>;

}  // namespace nav
