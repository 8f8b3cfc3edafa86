// The File and Edit menus, added to the window's menu bar ahead of any menu already there.
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/Shortcuts.h"
#include "app/session/RecentSessions.h"
#include "app/session/SessionController.h"

// Called once, from the constructor. The actions name this as their receiver, so their connections
// end with the controller.
void SessionController::addMenus() {
    QMenuBar* const bar = window_.menuBar();
    fileMenu_ = new QMenu(QStringLiteral("&File"), bar);
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    fileMenu_->addAction(QStringLiteral("&New"), shortcuts::keys(shortcuts::kNewSession), this,
                         [this] { newSession(); });
    fileMenu_->addAction(QStringLiteral("&Open…"), shortcuts::keys(shortcuts::kOpenSession), this,
                         [this] {
                             const QString path = dialogs_.openPath();
                             if (!path.isEmpty()) {
                                 open(path);
                             }
                         });
    recentMenu_ = fileMenu_->addMenu(QStringLiteral("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    // The list lives in the settings and changes with each open and save, so it is read again
    // whenever the menu is about to show. The call below gives the submenu its entries before that
    // first happens.
    connect(recentMenu_, &QMenu::aboutToShow, this, &SessionController::fillRecentMenu);
    fillRecentMenu();
    fileMenu_->addSeparator();
    fileMenu_->addAction(QStringLiteral("&Save"), shortcuts::keys(shortcuts::kSaveSession), this,
                         [this] { save(); });
    fileMenu_->addAction(QStringLiteral("Save &As…"), shortcuts::keys(shortcuts::kSaveSessionAs),
                         this, [this] { saveAs(); });
    fileMenu_->addSeparator();
    fileMenu_->addAction(QStringLiteral("&Export Tuning…"),
                         shortcuts::keys(shortcuts::kExportTuning), this,
                         [this] { exportTuning(); });

    editMenu_ = new QMenu(QStringLiteral("&Edit"), bar);
    editMenu_->setObjectName(QStringLiteral("editMenu"));
    // The stack keeps the action's text and enabled state up to date: the prefix is followed by
    // the step's name, as in "Undo row 2 exponent of 3".
    QAction* const undo = undo_.createUndoAction(editMenu_, QStringLiteral("Undo"));
    undo->setShortcut(shortcuts::keys(shortcuts::kUndo));
    QAction* const redo = undo_.createRedoAction(editMenu_, QStringLiteral("Redo"));
    redo->setShortcut(shortcuts::keys(shortcuts::kRedo));
    editMenu_->addAction(undo);
    editMenu_->addAction(redo);

    // Made after the window may have been shown, when a new child would stay hidden.
    bar->setVisible(true);
    // Looked up before either insertion, so that both menus go ahead of the same action and File
    // comes before Edit. On an empty bar it is null, and insertMenu then appends, in the same
    // order.
    QAction* const first = bar->actions().isEmpty() ? nullptr : bar->actions().constFirst();
    bar->insertMenu(first, fileMenu_);
    bar->insertMenu(first, editMenu_);
}

void SessionController::fillRecentMenu() {
    recentMenu_->clear();
    const QStringList paths = recentSessions::load();
    if (paths.isEmpty()) {
        recentMenu_->addAction(QStringLiteral("No recent sessions"))->setEnabled(false);
        return;
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // The list holds at most eight paths, so the numbers &1 to &8 each give a one-digit access
        // key.
        QAction* const action = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()), this,
            [this, path] {
                // A path is forgotten only if its file is gone. One that exists but was refused
                // stays listed, since it may open later.
                if (!open(path) && !QFileInfo::exists(path)) {
                    recentSessions::remove(path);
                }
            });
        action->setToolTip(path);
    }
}
