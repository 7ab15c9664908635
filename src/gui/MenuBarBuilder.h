/*
 * Rebuilds a QMenuBar from the menus returned by state(). Each item becomes an action carrying its
 * command as int data. Each menu refreshes its check marks and enable states from a fresh state()
 * when it is about to open. Choosing an item calls choose through RunCoreCall, so a choice made
 * while a core call is in progress is dropped.
 */
#pragma once

#include "gui/CoreOperation.h"
#include "platform/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <functional>

// Fills a menu bar from a window's menus as data. Each item hands its command to choose;
// the check marks and enable states are read from state() whenever a menu opens.
template <typename Command>
void BuildMenuBar(QMenuBar* bar, QObject* context, std::function<MenuBar<Command>()> state,
                  std::function<void(Command)> choose) {
    // The bar is cleared first, so calling this again replaces all the menus instead of adding to
    // them.
    bar->clear();
    for (const auto& menu : state().Menus) {
        QMenu* qmenu = bar->addMenu(QString::fromStdString(menu.Title));
        for (const auto& item : menu.Items) {
            if (item.Separator) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(QString::fromStdString(item.Text));
            const Command id = item.Id;
            // The command is stored as an int so that aboutToShow can find the item again in a
            // fresh state; Command must convert to and from int.
            action->setData(static_cast<int>(id));
            QObject::connect(action, &QAction::triggered, context,
                             [choose, id] { RunCoreCall([&] { choose(id); }); });
        }
        QObject::connect(qmenu, &QMenu::aboutToShow, context, [qmenu, state] {
            const MenuBar<Command> now = state();
            for (QAction* action : qmenu->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                const auto* item = now.Find(static_cast<Command>(action->data().toInt()));
                // An action whose command is not in the fresh state keeps the state it had.
                if (item != nullptr) {
                    action->setCheckable(item->Checked);
                    action->setChecked(item->Checked);
                    action->setEnabled(item->Enabled);
                }
            }
        });
    }
}
