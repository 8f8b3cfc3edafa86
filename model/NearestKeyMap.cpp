#include "model/NearestKeyMap.h"

#include <cmath>
#include <cstddef>

#include "model/EqualTemperament.h"
#include "model/KeyPitch.h"

namespace {

bool hasPitch(double freq) {
    return keySounds(freq) && freq > 0.0;
}

}  // namespace

NearestKeyMap::NearestKeyMap() noexcept {
    keyOfNote_.fill(kNoKey);
}

void NearestKeyMap::rebuild(const MapKeyFrequencies& keys, double referenceHz,
                            double toleranceCents) noexcept {
    keyOfNote_.fill(kNoKey);
    if (!std::isfinite(referenceHz) || referenceHz <= 0.0 || !(toleranceCents >= 0.0)) {
        return;
    }
    // Both sides are measured in cents from the reference, so a key that lies exactly between
    // two notes is the same distance from each, and a tie is a tie.
    std::array<double, facts::kKeyCount> keyCents{};
    std::array<bool, facts::kKeyCount> playable{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        playable[key] = hasPitch(keys[key]);
        keyCents[key] = playable[key] ? centsFromReference(keys[key], referenceHz) : 0.0;
    }
    for (int32_t note = 0; note < facts::kMidiNoteCount; ++note) {
        const double noteCents = 100.0 * (note - facts::kReferenceNote);
        int32_t nearest = kNoKey;
        double nearestDistance = toleranceCents + facts::kTieTolerance;
        // Keys in index order, so that only a strictly nearer key displaces the lower one.
        for (std::size_t key = 0; key < keys.size(); ++key) {
            if (!playable[key]) {
                continue;
            }
            const double distance = std::abs(keyCents[key] - noteCents);
            if (nearest == kNoKey ? distance <= nearestDistance
                                  : distance < nearestDistance - facts::kTieTolerance) {
                nearest = static_cast<int32_t>(key);
                nearestDistance = distance;
            }
        }
        keyOfNote_[static_cast<std::size_t>(note)] = static_cast<int8_t>(nearest);
    }
}
