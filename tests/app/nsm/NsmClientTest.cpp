/*
 * Runs an NsmClient inside the test process against a TestManager, the two exchanging OSC messages
 * over UDP on the loopback address. A test speaks as the manager with manager.send() and takes the
 * client's messages one by one, in order, with next(), which keeps Qt's events running while it
 * waits because client and window live on the same thread. SetUp() already makes the client
 * announce itself, so that announce is the first message in the queue and has to be taken, by
 * welcome() or by hand, before others can be checked. Most exchanges then go through openAt(),
 * which gives the client a session to save or change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTest>

#include <unistd.h>

#include <memory>

#include "app/nsm/NsmClient.h"
#include "session/SessionFile.h"
#include "tests/app/nsm/TestManager.h"
#include "tests/app/session/SessionFixture.h"

// The window's session driven by a session manager, message by message: what the client says,
// and what it does when the manager speaks.
namespace {

using Message = TestManager::Message;

// Handed to the manager's next() as its pump. The limit of 5 ms keeps a busy event queue from
// holding up the manager's own receiving.
void pumpQt() {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

class NsmClientTest : public SessionTest {
  protected:
    // The order matters: the base set-up comes first because the client is built on its sessions,
    // and the manager is checked before its url() is used, which needs an open port.
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(manager.isValid()) << "no UDP port for the test's manager";
        client = std::make_unique<NsmClient>(Instrument::window(), *sessions);
        ASSERT_TRUE(client->announce(QString::fromStdString(manager.url()),
                                     QStringLiteral("/usr/bin/justkeys")));
    }
    void TearDown() override {
        // Gone before the window is shown again and before the base clears up, so the client
        // neither reports that change to the manager nor outlives the sessions it was given.
        client.reset();
        // A test that hid the window leaves it as the next test expects it: shown, with the keys.
        Instrument::window().show();
        Instrument::window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Instrument::window()));
        SessionTest::TearDown();
    }

    Message next() {
        std::optional<Message> message = manager.next(pumpQt);
        EXPECT_TRUE(message) << "the client said nothing more";
        return message.value_or(Message{"(nothing)", {}});
    }
    // Answers the announce as a manager does, and takes the window's state the client tells.
    void welcome() {
        // The announce was sent in SetUp(), so it is already on its way. The client tells of its
        // window only after the reply, which is why that message is taken last.
        const Message announce = next();
        ASSERT_EQ(announce.path, "/nsm/server/announce");
        manager.send("/reply", {std::string("/nsm/server/announce"), std::string("Howdy"),
                                std::string("Test Manager"), std::string(":server-control:")});
        EXPECT_EQ(next().path, "/nsm/client/gui_is_shown");
    }
    // Opens the session at `prefix` and checks the answer and the clean state that follow.
    void openAt(const QString& prefix) {
        // The prefix carries no suffix: the client adds ".justkeys" to get the file. The reply
        // must come before the clean state, and both are taken here so that the caller's next
        // message is one it caused itself.
        manager.send("/nsm/client/open",
                     {prefix.toStdString(), std::string("justkeys"), std::string("nJKEY")});
        const Message answer = next();
        EXPECT_EQ(answer.path, "/reply");
        EXPECT_EQ(answer.text(0), "/nsm/client/open");
        EXPECT_EQ(next().path, "/nsm/client/is_clean");
    }

    // Declared before the client, so it is destroyed after it.
    TestManager manager;
    std::unique_ptr<NsmClient> client;
};

// The third argument is the bare program name although SetUp() passed a full path, so the client
// strips the folder. The last is this process's own id, as client and test share one process. The
// manager's name is known only once the reply has been read.
TEST_F(NsmClientTest, AnnouncesItselfWithItsCapabilities) {
    const Message announce = next();
    ASSERT_EQ(announce.path, "/nsm/server/announce");
    ASSERT_EQ(announce.arguments.size(), 6u);
    EXPECT_EQ(announce.text(0), "justkeys");
    EXPECT_EQ(announce.text(1), ":switch:dirty:optional-gui:");
    EXPECT_EQ(announce.text(2), "justkeys");
    EXPECT_EQ(std::get<int32_t>(announce.arguments[3]), 1);
    EXPECT_EQ(std::get<int32_t>(announce.arguments[4]), 2);
    EXPECT_EQ(std::get<int32_t>(announce.arguments[5]), static_cast<int32_t>(getpid()));
    manager.send("/reply", {std::string("/nsm/server/announce"), std::string("Howdy"),
                            std::string("Test Manager"), std::string(":server-control:")});
    EXPECT_EQ(next().path, "/nsm/client/gui_is_shown");
    EXPECT_EQ(client->managerName(), QStringLiteral("Test Manager"));
}

TEST_F(NsmClientTest, OpensANewSessionSavesItAndTellsItsChanges) {
    welcome();
    const QString prefix = path(QStringLiteral("session/justkeys.nJKEY"));
    // Makes the folder beforehand; the client itself has to write only the file in it.
    QDir().mkpath(path(QStringLiteral("session")));
    openAt(prefix);
    const QString file = prefix + QStringLiteral(".justkeys");
    EXPECT_TRUE(QFile::exists(file)) << "a new client's session is written at once";
    EXPECT_EQ(client->sessionFile(), file);

    typeInto(spinBox(QStringLiteral("row1Step3")), QStringLiteral("1"));
    EXPECT_EQ(next().path, "/nsm/client/is_dirty");

    // Saving is answered by the reply first and the clean state second. The file is then read back
    // and compared with the live session, which shows that the change made after opening was
    // written too.
    manager.send("/nsm/client/save", {});
    const Message saved = next();
    EXPECT_EQ(saved.path, "/reply");
    EXPECT_EQ(saved.text(0), "/nsm/client/save");
    EXPECT_EQ(next().path, "/nsm/client/is_clean");
    const session::ReadResult read = session::loadSession(file);
    ASSERT_TRUE(read.session) << read.error.toStdString();
    EXPECT_TRUE(sameSession(*read.session, sessions->current()));
    EXPECT_FALSE(QFile::exists(session::autosavePath())) << "no autosave under a manager";
}

TEST_F(NsmClientTest, SwitchesToAnotherSessionItIsGiven) {
    welcome();
    typeInto(spinBox(QStringLiteral("row2Step5")), QStringLiteral("1"));
    const session::Session other = sessions->current();
    QString error;
    ASSERT_TRUE(session::saveSession(other, path(QStringLiteral("other.justkeys")), error));
    // Starting afresh makes the current session differ from the saved one; otherwise the
    // comparison below would hold even if nothing were loaded.
    sessions->newSession();

    // The first message openAt() takes must be the reply, so the change typed before any session
    // was open must not have been told to the manager.
    openAt(path(QStringLiteral("other")));
    EXPECT_TRUE(sameSession(sessions->current(), other));
    EXPECT_EQ(sessions->filePath(), path(QStringLiteral("other.justkeys")));
}

TEST_F(NsmClientTest, ShowsAndHidesTheWindowWhenAskedAndACloseOnlyHides) {
    welcome();
    struct Case {
        const char* ask;  // what the manager sends, or "close" for the window's close
        const char* told;
        bool visible;
    };
    // The order counts, as each case starts from what the last one left: hidden, then shown again,
    // so that the close finds a visible window to hide.
    const Case cases[] = {
        {"/nsm/client/hide_optional_gui", "/nsm/client/gui_is_hidden", false},
        {"/nsm/client/show_optional_gui", "/nsm/client/gui_is_shown", true},
        {"close", "/nsm/client/gui_is_hidden", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask);
        if (std::string(c.ask) == "close") {
            Instrument::window().close();
        } else {
            manager.send(c.ask, {});
        }
        EXPECT_EQ(next().path, c.told);
        EXPECT_EQ(Instrument::window().isVisible(), c.visible);
    }
    EXPECT_TRUE(questions.isEmpty()) << "a close under a manager asks nothing";
}

TEST_F(NsmClientTest, RefusesWhatItCannotDo) {
    welcome();
    // No session has been opened yet, so there is nothing to save. The error names the refused
    // message first and then the code, -6.
    manager.send("/nsm/client/save", {});
    const Message noSession = next();
    EXPECT_EQ(noSession.path, "/error");
    EXPECT_EQ(noSession.text(0), "/nsm/client/save");
    EXPECT_EQ(std::get<int32_t>(noSession.arguments.at(1)), -6);

    // A folder that cannot be made: the open fails and says so.
    manager.send("/nsm/client/open", {std::string("/proc/no/such/place/justkeys"),
                                      std::string("justkeys"), std::string("nJKEY")});
    const Message refused = next();
    EXPECT_EQ(refused.path, "/error");
    EXPECT_EQ(refused.text(0), "/nsm/client/open");
    EXPECT_TRUE(client->sessionFile().isEmpty());
}

TEST_F(NsmClientTest, AManagerThatWentAwayLeavesTheWindowPlaying) {
    welcome();
    openAt(path(QStringLiteral("gone")));
    manager.close();
    // A change the client would want to report, made when nobody listens any more.
    Instrument::ui().volumeControl->setValue(35);
    // next() is of no use here: with its server closed it returns without pumping. The events are
    // run by hand instead, ten rounds of at most 5 ms each, to let the client try to send.
    for (int i = 0; i < 10; ++i) {
        pumpQt();
    }
    EXPECT_TRUE(sessions->isModified());
    EXPECT_TRUE(Instrument::window().isVisible());
}

}  // namespace
