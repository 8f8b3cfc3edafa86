/*
 * Formats a solved chord for display. Kinds without harmonic numbers return a fixed text at once;
 * the others join their harmonics with colons and add the fundamental.
 */
#include "model/ChordText.h"

#include <array>
#include <charconv>

namespace {

// The format pack is passed on to to_chars, so one helper serves both plain integers and fixed
// decimals.
template <typename Number, typename... Format>
void appendNumber(std::string& text, Number value, Format... format) {
    // Room for the largest frequency a double holds, 309 digits before the point.
    std::array<char, 330> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    text.append(buffer.data(), result.ptr);
}

}  // namespace

std::string chordText(const Chord& chord) {
    switch (chord.kind) {
        case Chord::Kind::None:
            return {};
        case Chord::Kind::EqualTempered:
            return "equal temperament";
        // A single note shares this path: note 69 at a 440 Hz reference reads "1 on 440.000 Hz".
        case Chord::Kind::SingleNote:
        case Chord::Kind::Harmonic:
            break;
    }
    std::string text;
    for (int32_t i = 0; i < chord.noteCount; ++i) {
        if (i > 0) {
            text.push_back(':');
        }
        appendNumber(text, chord.harmonics[static_cast<std::size_t>(i)]);
    }
    text.append(" on ");
    appendNumber(text, chord.fundamentalHz, std::chars_format::fixed, 3);
    text.append(" Hz");
    return text;
}
