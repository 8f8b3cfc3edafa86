#pragma once

#include <optional>
#include <string>
#include <vector>

// Reads .scl, .kbm and .tun files as the tuning community documents them, the way a receiving
// synthesizer would, and answers what each MIDI note sounds. Numbers are read with
// std::from_chars, which no locale changes. A malformed file fails the current test.
namespace tuningtest {

struct Scale {
    std::string description;
    std::vector<long double> cents;  // degrees 1 ... N, in cents above 1/1
    std::vector<bool> exact;         // whether each degree was written as a ratio
};

struct Mapping {
    int size = 0;
    int first = 0;
    int last = 0;
    int middle = 0;
    int referenceNote = 0;
    double referenceFreq = 0.0;
    int octaveDegree = 0;
    std::vector<int> degrees;  // -1 for x
};

Scale readScl(const std::string& text);
Mapping readKbm(const std::string& text);

enum class NoteKind { Tuned, Unmapped, NotRetuned };
struct NotePitch {
    NoteKind kind = NoteKind::NotRetuned;
    long double freq = 0.0L;
};
NotePitch scalaNotePitch(const Scale& scale, const Mapping& mapping, int note);

// The 128 frequencies of [Exact Tuning].
std::vector<long double> readTunFrequencies(const std::string& text);

}  // namespace tuningtest
