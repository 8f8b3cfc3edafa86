/*
 * Checks which labels a keyboard layout gives the instrument's keys, each addressed by row and
 * tag. The US layout as compiled has to equal the usKeyCaps table, which is also the expected
 * result for a desktop without an X server. French and German are sampled at chosen places, and an
 * unknown layout has to give no labels and one log line.
 */
#include "app/KeyCaps.h"

#include <gtest/gtest.h>

#include "tests/app/OffscreenApp.h"
#include "tests/support/LogCapture.h"

namespace {

struct Cap {
    KeyPosition key;
    const char* label;
};

TEST(KeyCaps, UsLayoutPrintsTheUsLetters) {
    const std::optional<KeyCaps> caps = keyCapsForLayout("us");
    ASSERT_TRUE(caps.has_value()) << "xkbcommon cannot compile the US layout";
    EXPECT_EQ(*caps, usKeyCaps());
    // Rows count from 1 and tags from 0, so {1, 9} is the tenth key of row 1, labelled 0.
    const Cap cases[] = {{{1, 0}, "1"}, {{1, 9}, "0"}, {{2, 0}, "Q"},
                         {{3, 9}, ";"}, {{4, 0}, "Z"}, {{4, 9}, "/"}};
    for (const Cap& c : cases) {
        EXPECT_EQ(usKeyCaps()[keyCapIndex(c.key)], QString::fromUtf8(c.label)) << c.label;
    }
}

TEST(KeyCaps, OtherLayoutsPrintTheirOwnLettersAtTheSamePlaces) {
    const struct {
        const char* layout;
        std::vector<Cap> caps;
    } layouts[] = {
        {"fr",
         {{{2, 0}, "A"},
          {{2, 1}, "Z"},
          {{3, 0}, "Q"},
          {{3, 9}, "M"},
          {{4, 0}, "W"},
          {{4, 6}, ","},
          {{4, 7}, ";"},
          {{4, 8}, ":"},
          {{4, 9}, "!"},
          {{1, 0}, "&"},
          {{1, 1}, "\u00e9"},
          {{1, 9}, "\u00e0"}}},
        {"de", {{{2, 5}, "Z"}, {{4, 0}, "Y"}, {{3, 9}, "\u00d6"}, {{4, 9}, "-"}, {{1, 0}, "1"}}},
    };
    for (const auto& layout : layouts) {
        const std::optional<KeyCaps> caps = keyCapsForLayout(layout.layout);
        ASSERT_TRUE(caps.has_value()) << layout.layout;
        for (const Cap& c : layout.caps) {
            EXPECT_EQ((*caps)[keyCapIndex(c.key)], QString::fromUtf8(c.label))
                << layout.layout << " row " << c.key.row << " tag " << c.key.tag;
        }
    }
    // Created after the loop, so the comparison covers only what the unknown name logs, and needs
    // exactly that one line.
    LogCapture log;
    EXPECT_EQ(keyCapsForLayout("justkeys-no-such-layout"), std::nullopt);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "The keyboard layout \"justkeys-no-such-layout\" cannot be read: "
                               "keys are labelled as on a US keyboard."}));
}

TEST(KeyCaps, WithoutAnXServerTheLabelsAreUs) {
    offscreenApp();
    EXPECT_EQ(keyCapsOfThisDesktop(), usKeyCaps());
}

}  // namespace
