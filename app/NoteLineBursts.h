#pragma once

#include <QObject>
#include <QTimer>

#include <string>

// The log lines of notes played from MIDI, coalesced at a flood. A sequencer or a stuck
// controller can send thousands of notes a second; a line for each would bury every other
// line of the log and of the Messages panel. The first kFirstLines lines of a burst are
// written as they come; the notes after them are counted, and each second of the burst ends
// with one line that sums them up ("… and 9,812 more notes"). A second with no note ends the
// burst. Main thread.
class NoteLineBursts : public QObject {
    Q_OBJECT

  public:
    static constexpr int kFirstLines = 32;
    static constexpr int kWindowMilliseconds = 1000;

    explicit NoteLineBursts(int windowMilliseconds = kWindowMilliseconds,
                            QObject* parent = nullptr);

    // The line of one note: logged, or counted while a burst is past its first lines.
    void write(const std::string& line);
    // A burst is under way: its notes may yet be summed up.
    bool bursting() const { return window_.isActive(); }

  private:
    void windowEnded();

    QTimer window_;
    int written_ = 0;         // lines of this burst written as they came
    long long heldBack_ = 0;  // notes counted since the last summary
};
