#include <QAction>
#include <QMenu>
#include <QSettings>

#include "tests/app/session/SessionFixture.h"

namespace {

QStringList storedRecent() {
    return QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"))
        .value(QStringLiteral("session/recent"))
        .toStringList();
}

QStringList shownNames(QMenu& menu) {
    emit menu.aboutToShow();
    QStringList names;
    for (const QAction* action : menu.actions()) {
        names << action->text();
    }
    return names;
}

// A thousand stored sessions, as another program or a hand edit may leave them: the menu
// shows the newest eight, and the list kept is cut to eight.
TEST_F(SessionTest, OpenRecentShowsTheNewestEightOfALongStoredList) {
    QStringList stored;
    for (int i = 0; i < 1000; ++i) {
        stored << path(QStringLiteral("s%1.justkeys").arg(i));
    }
    QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"))
        .setValue(QStringLiteral("session/recent"), stored);
    makeSession();

    QStringList newest;
    for (int i = 0; i < 8; ++i) {
        newest << QStringLiteral("&%1 s%2.justkeys").arg(i + 1).arg(i);
    }
    EXPECT_EQ(shownNames(*sessions->recentMenu()), newest);

    ASSERT_TRUE(sessions->saveTo(path(QStringLiteral("new.justkeys"))));
    QStringList expected = stored.first(7);
    expected.prepend(path(QStringLiteral("new.justkeys")));
    EXPECT_EQ(storedRecent(), expected);
    EXPECT_EQ(shownNames(*sessions->recentMenu()).constFirst(), QStringLiteral("&1 new.justkeys"));
    EXPECT_EQ(shownNames(*sessions->recentMenu()).size(), 8);
}

}  // namespace
