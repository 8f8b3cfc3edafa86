/*
 * Sorts the keyboard's keys by pitch and numbers the distinct pitches as scale degrees.
 * tuningTableOf collects the mapped keys with their factors, sorts them, then walks the sorted
 * list to fill degrees and keyDegree. Pitches are compared by their factors, not by their
 * frequencies, so rounding in a double neither splits nor merges degrees.
 */
#include "tuning/TuningTable.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

#include "model/KeyPitch.h"
#include "tuning/NumberText.h"

namespace tuning {

namespace {

using facts::kKeysPerRow;

// Rows count from 1 and tags from 0: with ten keys per row, key 23 is row 3, tag 3.
int32_t rowOfKey(int key) {
    return key / kKeysPerRow + 1;
}

int32_t tagOfKey(int key) {
    return key % kKeysPerRow;
}

std::string descriptionOf(const State& state) {
    std::string text =
        "justkeys keyboard, base " + shortestText(state.baseFreq()) + " Hz, cascade ";
    text += state.cascade() ? "on" : "off";
    for (int32_t row = 1; row <= 4; ++row) {
        text += "; row " + integerText(row) + " " + state.primePowersInRow(row) + " from partial " +
                integerText(state.firstPartialInRow(row));
    }
    return text;
}

}  // namespace

bool keyIsMapped(double freq) {
    return keySounds(freq) && freq > 0.0;
}

TuningTable tuningTableOf(const State& state) {
    TuningTable table;
    table.description = descriptionOf(state);
    struct Entry {
        int key;
        KeyFactors factors;
        long double log2;
    };
    std::vector<Entry> mapped;
    for (int key = 0; key < kKeyCount; ++key) {
        const std::size_t index = static_cast<std::size_t>(key);
        // Frequencies are stored for unmapped keys too, so readers of keyFreq must test
        // keyIsMapped first.
        table.keyFreq[index] = state.keyFreqInRow(rowOfKey(key), tagOfKey(key));
        table.keyDegree[index] = kUnmapped;
        if (keyIsMapped(table.keyFreq[index])) {
            const KeyFactors factors = keyFactors(state, rowOfKey(key), tagOfKey(key));
            mapped.push_back({key, factors, factors.log2()});
        }
    }
    if (mapped.empty()) {
        // No degrees and referenceKey still kUnmapped, which kbmText checks for.
        return table;
    }
    // Being stable, the sort leaves keys of equal pitch in key order, so the lowest-numbered of
    // them becomes referenceKey.
    std::stable_sort(mapped.begin(), mapped.end(), [](const Entry& a, const Entry& b) {
        // Equal pitches must end up side by side, even if two different ones
        // should share a logarithm.
        if (a.log2 != b.log2) {
            return a.log2 < b.log2;
        }
        return std::tie(a.factors.exponents, a.factors.rest) <
               std::tie(b.factors.exponents, b.factors.rest);
    });
    table.referenceKey = mapped.front().key;
    int degree = 0;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        // Only neighbours are compared, which relies on the sort. Sorted pitches A, A, B get
        // degrees 0, 0, 1 and add one interval, from A to B, so degree n is found at degrees[n -
        // 1].
        if (i > 0 && !(mapped[i].factors == mapped[i - 1].factors)) {
            ++degree;
            table.degrees.push_back(intervalBetween(mapped.front().factors, mapped[i].factors));
        }
        table.keyDegree[static_cast<std::size_t>(mapped[i].key)] = degree;
    }
    return table;
}

}  // namespace tuning
