#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app/session/SessionController.h"
#include "tests/app/InstrumentFixture.h"

// The window's session over the test process's window, made anew for each test, with its
// autosave, settings and files in a directory of the test's own and its dialogs answered by
// the test.
class SessionTest : public InstrumentTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        setenv("XDG_DATA_HOME", qPrintable(path("data")), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("config"));
        InstrumentTest::SetUp();
        makeSession();
        log.clear();
    }
    void TearDown() override {
        sessions.reset();
        InstrumentTest::TearDown();
    }

    void makeSession() {
        sessions.reset();
        sessions = std::make_unique<SessionController>(Instrument::window(), Instrument::glue(),
                                                       Instrument::midi(), dialogs());
        sessions->useSoundPanel(Instrument::controllers().sound());
    }

    SessionDialogs dialogs() {
        SessionDialogs answers;
        answers.openPath = [this] { return openAnswer; };
        answers.savePath = [this](const QString&) { return saveAnswer; };
        answers.exportPath = [this](const QString&) { return exportAnswer; };
        answers.presetName = [this](const QString&) { return nameAnswer; };
        answers.unsavedChanges = [this](const QString& name) {
            questions << name;
            return unsavedAnswer;
        };
        answers.refusal = [this](const QString& message) { refusals << message; };
        return answers;
    }

    QString path(const QString& name) const { return directory_.filePath(name); }

    std::unique_ptr<SessionController> sessions;
    QString openAnswer;
    QString saveAnswer;
    QString exportAnswer;
    std::optional<QString> nameAnswer;
    SessionDialogs::Unsaved unsavedAnswer = SessionDialogs::Unsaved::Cancel;
    QStringList questions;
    QStringList refusals;

  private:
    QTemporaryDir directory_;
};

// Everything readWindow reads, and every key's and preset's tooltip.
std::map<QString, QString> fullReading();
