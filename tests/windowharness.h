// A tabbed window tested on its own, without the main window: it lives in a top-level widget
// of its own, its keys reach its navigator's key handler as the main window routes them, the
// navigator's delete question goes to the session's recording host, and errors raised by a
// key are recorded as the main window would show them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "shell/guard.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "testsession.h"

namespace test {

template <class W>
class WindowHarness : public QObject {
public:
    template <class... Args>
    explicit WindowHarness(AdminSession& s, Args&&... args) : session_(s) {
        top_ = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(top_.get());
        window = new W(s.dm, std::forward<Args>(args)..., top_.get());
        l->addWidget(window);
        nav = window->navigator();
        nav->AskDelete = [&s](const QString& q) { return s.host.messageBox(q.toStdString(), nav::MsgType::Confirmation, nav::mbYes | nav::mbNo); };
        qApp->installEventFilter(this);
        top_->resize(800, 600);
        top_->show();
        QApplication::setActiveWindow(top_.get());
    }
    ~WindowHarness() override { qApp->removeEventFilter(this); }

    // Runs a navigator command as the bar's button does (an error is recorded by the host).
    void command(int cmd) {
        nav::runGuarded([&] { nav->ChData(cmd); }, session_.host);
    }

    W* window = nullptr;
    nav::TzeDataLink* nav = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->window() == top_.get()) {
                auto* k = static_cast<QKeyEvent*>(e);
                bool swallowed = false;
                // A failed command was handled: it must not run again for the parents.
                const bool ran = nav::runGuarded([&] { swallowed = nav->LaTouche(k->key(), k->modifiers()); }, session_.host);
                if (swallowed || !ran) return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    AdminSession& session_;
    std::unique_ptr<QWidget> top_;
};

// Types a text key by key into whatever has the focus (a grid opens its cell's editor at the
// first key, which then has the focus).
inline void typeText(const QString& text) {
    for (const QChar ch : text) QTest::keyClicks(QApplication::focusWidget(), QString(ch));
}

// Enter where the focus is; a cell's editor commits its text when the events are processed.
inline void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The text a grid shows in a cell.
inline QString cell(QTableView* grid, int row, int column) {
    return grid->model()->data(grid->model()->index(row, column)).toString();
}

// The text a data grid shows in a cell of one of its fields (grids that know their fields'
// columns; a plain table view over a data-set model is read by uihelpers.h's cell).
template <class Grid>
    requires requires(Grid* g) { g->columnOf(""); }
QString cell(Grid* grid, int row, const char* field) {
    return cell(grid, row, grid->columnOf(field));
}

}  // namespace test
