#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2/KeyboardKeeper.h"
#include "lv2/PluginPorts.h"
#include "midiout/TuningWord.h"
#include "session/SessionFile.h"
#include "session/SessionState.h"
#include "tests/lv2/LilvHost.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/PitchEstimate.h"

extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr const char* kClient = "jk";

// jalv's console front end running the plugin on the test's server, its stdin a pipe the
// test writes control settings to.
class Jalv {
  public:
    ~Jalv() { stop(); }

    bool start(const std::vector<std::string>& options) {
        setenv("LV2_PATH", JUSTKEYS_LV2_PATH, 1);
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return false;
        }
#ifdef JUSTKEYS_SANITIZER_PRELOAD
        // jalv is not instrumented: the sanitizer's runtime must come first for it to load
        // the instrumented plugin.
        setenv("LD_PRELOAD", JUSTKEYS_SANITIZER_PRELOAD, 1);
        // jalv 1.6.6 and lilv leave memory at exit; the plugin's own leaks are looked for in
        // this process, where the lilv host makes and frees it.
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
#elif defined(__SANITIZE_THREAD__)
        setenv("TSAN_OPTIONS", "halt_on_error=1:suppressions=" JUSTKEYS_JALV_TSAN_SUPPRESSIONS, 1);
#endif
#endif
        std::vector<std::string> args{"jalv", "-n", kClient, "-x"};
        args.insert(args.end(), options.begin(), options.end());
        args.emplace_back("https://justkeys.org/lv2/justkeys");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "jalv", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        unsetenv("LD_PRELOAD");
        unsetenv("ASAN_OPTIONS");
        unsetenv("TSAN_OPTIONS");
        close(pipeFds[0]);
        input_ = pipeFds[1];
        return spawned == 0;
    }

    // One console command, as "base = 33".
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // True unless jalv, the plugin in it, ended of itself before (a crash, a sanitizer's
    // report) or failed while stopping.
    bool stop() {
        if (pid_ <= 0) {
            closeInput();
            return true;
        }
        int status = 0;
        const bool ranUntilStopped = waitpid(pid_, &status, WNOHANG) == 0;
        if (ranUntilStopped) {
            // SIGTERM alone: the end of its input makes jalv leave too, and a SIGTERM that
            // lands while it leaves breaks off libjack's request to deactivate its client
            // (EINTR, as jalv's handler does not restart calls), after which jalv aborts.
            kill(pid_, SIGTERM);
            // A SIGTERM taken between the console's look for it and its read leaves jalv
            // reading, as its handler only posts a semaphore: then the end of its input ends
            // it, which, being no signal, breaks off nothing however late it comes.
            // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks extern "C".
            const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
            pollfd ended{exited, POLLIN, 0};
            if (exited < 0 || poll(&ended, 1, 10000) != 1) {
                closeInput();
            }
            if (exited >= 0) {
                close(exited);
            }
            waitpid(pid_, &status, 0);
        }
        closeInput();
        pid_ = -1;
        const bool endedWell = (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                               (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        return ranUntilStopped && endedWell;
    }

  private:
    void closeInput() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
};

// The plugin on the server, recorded, played by a MIDI source, its MIDI output heard.
class JalvTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_TRUE(jalv_.stop()) << "jalv, with the plugin, did not run until it was stopped";
    }

    void startWith(const std::vector<std::string>& options) {
        ASSERT_TRUE(server_.start(kRate, kPeriod)) << server_.failure();
        ASSERT_TRUE(jalv_.start(options));
        ASSERT_TRUE(recorder_.open()) << "no JACK server for the recorder";
        ASSERT_TRUE(recorder_.connectTo(kClient, 20000)) << "jalv's ports never came";
        ASSERT_TRUE(source_.open("keys"));
        ASSERT_TRUE(source_.connectTo(std::string(kClient) + ":control"));
        ASSERT_TRUE(sink_.open("heard"));
        jack_client_t* linker = jack_client_open("linker", JackNoStartServer, nullptr);
        ASSERT_NE(linker, nullptr);
        const int linked =
            jack_connect(linker, (std::string(kClient) + ":midi_out").c_str(), "heard:in");
        jack_client_close(linker);
        ASSERT_EQ(linked, 0);
    }

    // The tuning the plugin sends before the next note-on it sends: the last single-note
    // change before it. Waits for as many events as it takes.
    midiout::TuningWord tuningBeforeNextNote() {
        for (;;) {
            const auto events = sink_.waitFor(heard_ + 1, 20000);
            if (events.size() <= heard_) {
                ADD_FAILURE() << "the plugin's MIDI output fell silent";
                return {};
            }
            for (; heard_ < events.size(); ++heard_) {
                const std::vector<uint8_t>& bytes = events[heard_].bytes;
                if (bytes.size() == 12 && bytes[0] == 0xF0) {
                    lastTuning_ = {bytes[8], bytes[9], bytes[10]};
                } else if (bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90) {
                    ++heard_;
                    return lastTuning_;
                }
            }
        }
    }

    // Plays the note until the tuning the plugin sends before it is `hz`'s: from then on the
    // keyboard asked for is the one sounding. The note is left off.
    void waitUntilTuned(int note, double hz) {
        const midiout::TuningWord wanted = midiout::tuningWordFor(hz);
        for (;;) {
            ASSERT_TRUE(source_.send({0x90, static_cast<uint8_t>(note), 100}));
            const midiout::TuningWord sent = tuningBeforeNextNote();
            ASSERT_TRUE(source_.send({0x80, static_cast<uint8_t>(note), 0}));
            if (sent == wanted || ::testing::Test::HasFailure()) {
                return;
            }
        }
    }

    // The pitch of the note held over one second, starting at the recorder's frame `from`: the
    // median of its quarters', so that a period jalv missed on a busy machine, which bends the
    // quarter it falls in, does not bend the pitch (a whole second's strayed by 1.8 cents).
    double pitchFrom(int64_t from, double guessHz) {
        EXPECT_TRUE(recorder_.recordUntil(from + kRate, 60000));
        recorder_.take();
        return capture::steadyFundamental(recorder_.left(), static_cast<std::size_t>(from),
                                          static_cast<std::size_t>(from + kRate), kRate, guessHz);
    }

    // The level of the note held over the second from the recorder's frame `from`: the median
    // of its tenths' peaks. In a period the server missed, the recorder may read jalv's buffer
    // while the plugin still renders into it, before its output stage: one sample of 3.7 where
    // the note peaks at 0.058, which a peak of the whole second would take for the level.
    float levelFrom(int64_t from) {
        EXPECT_TRUE(recorder_.recordUntil(from + kRate, 60000));
        recorder_.take();
        std::vector<float> peaks;
        for (int64_t part = from; part < from + kRate; part += kRate / 10) {
            peaks.push_back(capture::peak(
                {recorder_.left().begin() + part, recorder_.left().begin() + part + kRate / 10}));
        }
        const auto middle = peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 2);
        std::nth_element(peaks.begin(), middle, peaks.end());
        return *middle;
    }

    JackTestServer server_;
    Jalv jalv_;
    JackRecorder recorder_;
    JackMidiSource source_;
    JackMidiSink sink_;
    std::size_t heard_ = 0;
    midiout::TuningWord lastTuning_{};
};

double keyHz(const session::Keyboard& keyboard, int key) {
    return (*lv2plugin::frequenciesOf(keyboard))[static_cast<std::size_t>(key)];
}

struct PitchCase {
    const char* what;
    std::vector<std::string> options;  // jalv's -c settings
    session::Keyboard keyboard;        // the same keyboard, as the model takes it
    int key;
    int note = -1;  // the note played, if not the key's by the first note
};

void PrintTo(const PitchCase& c, std::ostream* out) {
    *out << c.what;
}

session::Keyboard keyboardWith(double base, bool cascade, int32_t row2x3) {
    session::Keyboard keyboard;
    keyboard.baseFreq = base;
    keyboard.cascade = cascade;
    keyboard.rows[1].x3 = row2x3;
    keyboard.rows[0].x5 = 1;
    return keyboard;
}

class JalvPitchTest : public JalvTest, public ::testing::WithParamInterface<PitchCase> {};

// Keys sound at the model's pitches, at two bases, with cascade, and played by the nearest key.
TEST_P(JalvPitchTest, KeySoundsAtItsPitch) {
    const PitchCase& c = GetParam();
    startWith(c.options);
    const double hz = keyHz(c.keyboard, c.key);
    const int note = c.note >= 0 ? c.note : 36 + c.key;
    waitUntilTuned(note, hz);
    const int64_t from = recorder_.framesSeen() + kRate / 4;
    ASSERT_TRUE(source_.send({0x90, static_cast<uint8_t>(note), 100}));
    EXPECT_NEAR(capture::centsBetween(pitchFrom(from, hz), hz), 0.0, 0.1) << hz;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, JalvPitchTest,
    ::testing::Values(
        PitchCase{"base22", {"-c", "row1_x5=1"}, keyboardWith(22.0, false, 0), 10},
        PitchCase{
            "base27_5", {"-c", "base=27.5", "-c", "row1_x5=1"}, keyboardWith(27.5, false, 0), 14},
        PitchCase{"cascade",
                  {"-c", "cascade=1", "-c", "row1_x5=1", "-c", "row2_x3=-1"},
                  keyboardWith(22.0, true, -1),
                  25},
        // E4, 329.63 Hz, plays the key of 22 Hz x 15, 2.0 cents above it; by the
        // first note it would play key 28.
        PitchCase{"nearest_key", {"-c", "keyboard_map=1"}, session::Keyboard{}, 14, 64}),
    [](const ::testing::TestParamInfo<PitchCase>& param) { return std::string(param.param.what); });

// A control set through the host retunes the held note: it glides to the new pitch without
// starting again.
TEST_F(JalvTest, ControlSetInTheHostRetunesAHeldNote) {
    startWith({"-c", "glide=200"});
    const session::Keyboard before;
    session::Keyboard after;
    after.baseFreq = 33.0;
    const int key = 12;
    waitUntilTuned(36 + key, keyHz(before, key));
    ASSERT_TRUE(source_.send({0x90, 36 + key, 100}));
    tuningBeforeNextNote();
    const int64_t held = recorder_.framesSeen() + kRate / 4;
    const double hzBefore = pitchFrom(held, keyHz(before, key));
    const float levelBefore = levelFrom(held);
    ASSERT_TRUE(jalv_.send("base = 33"));
    // The 40 keys' new tunings in one change: the new keyboard is sounding.
    for (;;) {
        const auto events = sink_.waitFor(heard_ + 1, 20000);
        ASSERT_GT(events.size(), heard_) << "no retune came";
        if (events[heard_++].bytes.size() == 8 + 4 * 40) {
            break;
        }
    }
    const int64_t glided = recorder_.framesSeen() + kRate / 2;
    const double hzAfter = pitchFrom(glided, keyHz(after, key));
    EXPECT_NEAR(capture::centsBetween(hzBefore, keyHz(before, key)), 0.0, 0.1);
    EXPECT_NEAR(capture::centsBetween(hzAfter, keyHz(after, key)), 0.0, 0.1);
    // No new attack: the level after the glide is the held note's.
    EXPECT_NEAR(levelFrom(glided), levelBefore, levelBefore * 0.05);
}

// The map set through the host's console takes effect: the note that played key 28 by the first
// note plays its nearest key.
TEST_F(JalvTest, KeyboardMapSetInTheHostTakesEffect) {
    startWith({});
    const session::Keyboard keyboard;
    const int note = 64;
    waitUntilTuned(note, keyHz(keyboard, note - 36));
    ASSERT_TRUE(jalv_.send("keyboard_map = 1"));
    const double hz = keyHz(keyboard, 14);
    waitUntilTuned(note, hz);
    const int64_t from = recorder_.framesSeen() + kRate / 4;
    ASSERT_TRUE(source_.send({0x90, static_cast<uint8_t>(note), 100}));
    EXPECT_NEAR(capture::centsBetween(pitchFrom(from, hz), hz), 0.0, 0.1) << hz;
}

// The equal-tempered pitch of a note, A4 at 440 Hz.
double equalTempered(int note) {
    return 440.0 * std::exp2((note - 69) / 12.0);
}

// C4, E4 and G4 held in harmonic chords sound 4:5:6, placed so that their deviations from equal
// temperament average zero.
TEST_F(JalvTest, HarmonicChordSoundsItsNumbers) {
    startWith({"-c", "keyboard_map=2"});
    const int notes[] = {60, 64, 67};
    const int numbers[] = {4, 5, 6};
    double log2Fundamental = 0.0;
    for (int n = 0; n < 3; ++n) {
        log2Fundamental += std::log2(equalTempered(notes[n]) / numbers[n]) / 3.0;
    }
    const double fundamental = std::exp2(log2Fundamental);
    const int64_t sent = recorder_.framesSeen();
    for (const int note : notes) {
        ASSERT_TRUE(source_.send({0x90, static_cast<uint8_t>(note), 100}));
    }
    // A chord's notes do not go out of the MIDI output: the recording tells when they came.
    int64_t onset = -1;
    for (int64_t until = sent + kRate / 10; onset < 0; until += kRate / 10) {
        ASSERT_LT(until, sent + 30 * kRate) << "the chord never sounded";
        ASSERT_TRUE(recorder_.recordUntil(until, 60000));
        recorder_.take();
        onset = capture::firstAbove(recorder_.left());
    }
    const int64_t from = onset + kRate / 4;
    ASSERT_TRUE(recorder_.recordUntil(from + kRate, 60000));
    recorder_.take();
    for (int n = 0; n < 3; ++n) {
        const double hz = fundamental * numbers[n];
        const double heard =
            capture::steadyFundamental(recorder_.left(), static_cast<std::size_t>(from),
                                       static_cast<std::size_t>(from + kRate), kRate, hz);
        EXPECT_NEAR(capture::centsBetween(heard, hz), 0.0, 0.1) << notes[n] << " at " << hz;
    }
}

// A state saved by a host, lilv, with the keyboard of the ports or of a session file the
// program saved, then loaded by jalv: the keys sound at the saved tuning from the first note.
struct StateCase {
    const char* what;
    std::vector<std::pair<std::string, float>> controls;  // set before saving
    bool fromFile;                                        // the keyboard given as a session file
    session::Keyboard keyboard;                           // the keyboard saved
    int key;
};

void PrintTo(const StateCase& c, std::ostream* out) {
    *out << c.what;
}

class JalvStateTest : public JalvTest, public ::testing::WithParamInterface<StateCase> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/justkeys-lv2-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        JalvTest::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // The plugin made to hold the case's keyboard in a host of the test's own, its state saved.
    void saveStateOf(const StateCase& c) {
        LilvHost host;
        ASSERT_TRUE(host.load(JUSTKEYS_LV2_PATH, lv2plugin::kPluginUri, kRate)) << host.failure();
        for (const auto& [symbol, value] : c.controls) {
            host.set(symbol, value);
        }
        if (c.fromFile) {
            session::Session saved;
            saved.keyboard = c.keyboard;
            saved.presets[3] = session::Preset{c.keyboard, QStringLiteral("septimal")};
            const QString path = QString::fromStdString(dir_ + "/tuning.justkeys");
            QString error;
            ASSERT_TRUE(session::saveSession(saved, path, error)) << error.toStdString();
            host.setPath(lv2plugin::kSessionParameterUri, path.toStdString());
        }
        // The host does the work a block asks for before the next block.
        host.runBlock(kPeriod);
        host.runBlock(kPeriod);
        ASSERT_TRUE(host.saveState(dir_ + "/state")) << host.failure();
    }

    std::string dir_;
};

TEST_P(JalvStateTest, StateSavedByAHostSoundsWhenJalvLoadsIt) {
    const StateCase& c = GetParam();
    saveStateOf(c);
    ASSERT_FALSE(HasFatalFailure());
    startWith({"-l", dir_ + "/state"});
    const double hz = keyHz(c.keyboard, c.key);
    const int note = 36 + c.key;
    ASSERT_TRUE(source_.send({0x90, static_cast<uint8_t>(note), 100}));
    const int64_t from = recorder_.framesSeen() + kRate / 4;
    EXPECT_EQ(tuningBeforeNextNote(), midiout::tuningWordFor(hz)) << hz;
    EXPECT_NEAR(capture::centsBetween(pitchFrom(from, hz), hz), 0.0, 0.1) << hz;
}

session::Keyboard septimalCascade() {
    session::Keyboard keyboard = keyboardWith(27.5, true, -1);
    keyboard.rows[2].x7 = 1;
    keyboard.rows[3].firstPartial = 9;
    keyboard.stack = {22.0, 24.75};
    return keyboard;
}

INSTANTIATE_TEST_SUITE_P(
    Saved, JalvStateTest,
    ::testing::Values(
        StateCase{
            "ports", {{"base", 33.0f}, {"row1_x5", 1.0f}}, false, keyboardWith(33.0, false, 0), 10},
        // The ports stay at their defaults: the file's keyboard is the one kept and restored.
        StateCase{"session_file", {}, true, septimalCascade(), 35}),
    [](const ::testing::TestParamInfo<StateCase>& param) { return std::string(param.param.what); });

}  // namespace
