/*
 * Feeds command texts to AddMenuCommand and checks that the part before the tab becomes the
 * action's text and the part after it the shortcut, and that the id is kept both as the action's
 * data and as its object name.
 */
#include "win/Menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

TEST(Menu, CommandTextGivesTheEntryAndItsShortcut)
{
    struct Case
    {
        const char* text;
        const char* entry;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {"&Pause\tP", "&Pause", QKeySequence(Qt::Key_P)},
        {"E&xit\tESC", "E&xit", QKeySequence(Qt::Key_Escape)},
        {"&Background/&Properties\tShift+B", "&Background/&Properties", QKeySequence(Qt::SHIFT | Qt::Key_B)},
        {"&New\tCtrl+N", "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Help &Topics\tF1", "Help &Topics", QKeySequence(Qt::Key_F1)},
        {"&Connect", "&Connect", QKeySequence()},
    };
    QMenu menu;
    // Raised before each use, so the six entries get 40001 to 40006.
    int id = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QAction* action = AddMenuCommand(&menu, ++id, QString::fromUtf8(c.text));
        EXPECT_EQ(action->text(), QString::fromUtf8(c.entry));
        EXPECT_EQ(action->shortcut(), c.shortcut);
        EXPECT_EQ(action->data().toInt(), id);
        EXPECT_EQ(menu.findChild<QAction*>(QString::number(id)), action);
    }
    EXPECT_EQ(menu.actions().size(), 6);
}

} // namespace
