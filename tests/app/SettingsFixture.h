/*
 * Points QSettings at a temporary directory before the instrument's own set-up runs, then lets a
 * test fill it with store and compare what loadSettings returns with values built by with.
 */
#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <map>
#include <ostream>

#include "app/Settings.h"
#include "tests/app/InstrumentFixture.h"

// GoogleTest finds this by argument-dependent lookup and prints both sides of a failed comparison
// with it.
inline void PrintTo(const InstrumentSettings& s, std::ostream* out) {
    *out << "{firstNote " << s.midiFirstNote << ", source " << s.midiSource.toStdString()
         << ", backEnd " << s.audioBackEnd.toStdString() << ", device "
         << s.audioDevice.toStdString() << ", slice " << s.sliceFrames << "}";
}

// Settings in a directory of the test's own, never the user's.
class SettingsTest : public InstrumentTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory_.path());
        InstrumentTest::SetUp();
    }
    static void store(const std::map<QString, QVariant>& values) {
        QSettings settings(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
        // Without this, values stored by an earlier case would be loaded along with the new ones.
        settings.clear();
        for (const auto& [key, value] : values) {
            settings.setValue(key, value);
        }
    }

    QTemporaryDir directory_;
};

// Fields not set here keep their defaults, so an expected value names only what differs.
inline InstrumentSettings with(int firstNote, int slice, const char* backEnd = "") {
    InstrumentSettings s;
    s.midiFirstNote = firstNote;
    s.sliceFrames = slice;
    s.audioBackEnd = QString::fromLatin1(backEnd);
    return s;
}
