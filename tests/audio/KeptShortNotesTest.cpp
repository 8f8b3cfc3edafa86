// Which slot a short note finds in the callback's store: its kept samples once complete, else a
// slot to fill, free or used longest ago, never one that a sounding note fills or reads.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "audio/voices/KeptShortNotes.h"

namespace {

using audio::voices::KeptShortNotes;
constexpr uint32_t kKept = KeptShortNotes::kNotesKept;

// Every slot filled, note n at 100 + n Hz, and no note using one; the slot of each note.
std::array<int32_t, kKept> fillEverySlot(KeptShortNotes& store) {
    std::array<int32_t, kKept> slots{};
    for (uint32_t n = 0; n < kKept; ++n) {
        const KeptShortNotes::Use use = store.take(100.0 + n, 20.0);
        EXPECT_NE(use.slot, KeptShortNotes::kNoSlot) << n;
        EXPECT_FALSE(use.complete) << n;
        store.release(use.slot, true);
        slots[n] = use.slot;
    }
    return slots;
}

TEST(KeptShortNotes, ANoteIsReadOnceItWasFilledWholeAndOnlyAtItsVolume) {
    KeptShortNotes store;
    const KeptShortNotes::Use first = store.take(440.0, 20.0);
    ASSERT_NE(first.slot, KeptShortNotes::kNoSlot);
    EXPECT_FALSE(first.complete);
    // While it is filled the same note is made apart, and kept nowhere else.
    EXPECT_EQ(store.take(440.0, 20.0).slot, KeptShortNotes::kNoSlot);
    store.release(first.slot, true);
    const KeptShortNotes::Use again = store.take(440.0, 20.0);
    EXPECT_EQ(again.slot, first.slot);
    EXPECT_TRUE(again.complete);
    const KeptShortNotes::Use louder = store.take(440.0, 35.0);
    EXPECT_NE(louder.slot, first.slot);
    EXPECT_FALSE(louder.complete);
}

TEST(KeptShortNotes, ANoteCutShortIsForgotten) {
    for (const bool byForgetting : {false, true}) {
        KeptShortNotes store;
        const KeptShortNotes::Use cut = store.take(440.0, 20.0);
        if (byForgetting) {
            store.forgetUses();
        } else {
            store.release(cut.slot, false);
        }
        EXPECT_FALSE(store.take(440.0, 20.0).complete) << byForgetting;
    }
}

// Notes 0 ... 63 fill the store; note 0 is read again, so note 1 is the one used longest ago.
TEST(KeptShortNotes, AFullStoreReplacesTheNoteUsedLongestAgo) {
    KeptShortNotes store;
    const std::array<int32_t, kKept> slots = fillEverySlot(store);
    const KeptShortNotes::Use reread = store.take(100.0, 20.0);
    ASSERT_TRUE(reread.complete);
    store.release(reread.slot, false);
    const KeptShortNotes::Use newcomer = store.take(999.0, 20.0);
    EXPECT_EQ(newcomer.slot, slots[1]);
    EXPECT_FALSE(newcomer.complete);
    store.release(newcomer.slot, true);
    EXPECT_TRUE(store.take(999.0, 20.0).complete);
    EXPECT_TRUE(store.take(100.0, 20.0).complete);
    EXPECT_FALSE(store.take(101.0, 20.0).complete);
}

// A note that sounds from its slot keeps the slot: with every slot read, nothing is replaced.
TEST(KeptShortNotes, ASlotReadIsNotReplaced) {
    KeptShortNotes store;
    const std::array<int32_t, kKept> slots = fillEverySlot(store);
    for (uint32_t n = 0; n < kKept; ++n) {
        ASSERT_TRUE(store.take(100.0 + n, 20.0).complete) << n;
    }
    EXPECT_EQ(store.take(999.0, 20.0).slot, KeptShortNotes::kNoSlot);
    const KeptShortNotes::Use seven = store.take(107.0, 20.0);  // a second reader of note 7
    ASSERT_EQ(seven.slot, slots[7]);
    store.release(seven.slot, false);
    EXPECT_EQ(store.take(999.0, 20.0).slot, KeptShortNotes::kNoSlot);
    store.release(seven.slot, false);  // its first reader ends too
    const KeptShortNotes::Use newcomer = store.take(999.0, 20.0);
    EXPECT_EQ(newcomer.slot, slots[7]);
    EXPECT_FALSE(newcomer.complete);
}

}  // namespace
