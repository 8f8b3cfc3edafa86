#include "app/Backdrop.h"

#include "app/KeyButton.h"
#include "app/LastNoteField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "tests/app/OffscreenApp.h"
#include "tests/app/ThemePalettes.h"

namespace {

// A window with keys and a read-out in a group box, as the instrument's window has them: with
// backdrops and kept looks, or drawn anew each time.
struct Panel {
    explicit Panel(bool backdrops) {
        window.resize(300, 160);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(group);
        auto* inside = new QVBoxLayout(group);
        inside->addWidget(key);
        inside->addWidget(readOut);
        inside->addWidget(instrumentKey);
        inside->addWidget(lastNote);
        readOut->setReadOnly(true);
        lastNote->setReadOnly(true);
        lastNote->setText(QStringLiteral("22.000000"));
        instrumentKey->setText(QStringLiteral("27"));
        instrumentKey->setKeyCap(QStringLiteral("Q"));
        if (backdrops) {
            Backdrop::keepUnder(*key);
            Backdrop::keepUnder(*readOut);
        } else {
            instrumentKey->setLooksKept(false);
            lastNote->setLooksKept(false);
        }
        window.show();
    }

    QWidget window;
    QGroupBox* group = new QGroupBox(QStringLiteral("Last note (Hz)"));
    QPushButton* key = new QPushButton(QStringLiteral("5"));
    QLineEdit* readOut = new QLineEdit;
    KeyButton* instrumentKey = new KeyButton;
    LastNoteField* lastNote = new LastNoteField;
};

// A grab, and the looks the last note's field keeps just after it.
void grabAndKeep(Panel& panel) {
    (void)panel.window.grab();
    QApplication::processEvents();
}

struct BackdropCase {
    const char* name;
    std::function<void(Panel&)> change;  // after the first paint
};

void PrintTo(const BackdropCase& c, std::ostream* out) {
    *out << c.name;
}

class BackdropTest : public ::testing::TestWithParam<BackdropCase> {};

// With its backdrop a widget is opaque, and looks as it looked over its parents; the kept looks
// of a key and of the last note are as they would draw them.
TEST_P(BackdropTest, LooksAsOverItsParents) {
    offscreenApp();
    Panel kept(true);
    Panel plain(false);
    ASSERT_TRUE(kept.key->testAttribute(Qt::WA_OpaquePaintEvent));
    ASSERT_TRUE(kept.instrumentKey->testAttribute(Qt::WA_OpaquePaintEvent));
    ASSERT_TRUE(kept.lastNote->testAttribute(Qt::WA_OpaquePaintEvent));
    // The backdrops and the first looks are made here, before the change.
    for (Panel* panel : {&kept, &plain}) {
        grabAndKeep(*panel);
    }
    for (Panel* panel : {&kept, &plain}) {
        GetParam().change(*panel);
    }
    EXPECT_EQ(kept.window.grab().toImage(), plain.window.grab().toImage());
    EXPECT_EQ(kept.lastNote->font().pointSizeF(), kept.readOut->font().pointSizeF())
        << "the last note's field follows the window's font";
}

const BackdropCase kBackdropCases[] = {
    {"AsShown", [](Panel&) {}},
    {"KeyDownAndText",
     [](Panel& panel) {
         panel.key->setDown(true);
         panel.readOut->setText(QStringLiteral("440.000"));
         panel.instrumentKey->setDown(true);
         panel.lastNote->setText(QStringLiteral("440.000000"));
     }},
    {"LastNoteAgain",
     [](Panel& panel) {
         panel.lastNote->setText(QStringLiteral("440.000000"));
         grabAndKeep(panel);
         panel.lastNote->setText(QStringLiteral("22.000000"));
     }},
    {"KeyDownAndUpAgain",
     [](Panel& panel) {
         panel.instrumentKey->setDown(true);
         (void)panel.window.grab();
         panel.instrumentKey->setDown(false);
     }},
    {"OtherTitleAndKeyCap",
     [](Panel& panel) {
         panel.instrumentKey->setText(QStringLiteral("128"));
         panel.instrumentKey->setKeyCap(QStringLiteral("W"));
     }},
    {"LargerFont",
     [](Panel& panel) {
         QFont font = panel.window.font();
         font.setPointSizeF(font.pointSizeF() * 1.5);
         panel.window.setFont(font);
     }},
    {"Resized", [](Panel& panel) { panel.window.resize(420, 260); }},
    {"DarkPalette",
     [](Panel& panel) {
         panel.window.setPalette(themePalettes(panel.window.palette())[1].palette);
     }},
    {"GroupDisabled", [](Panel& panel) { panel.group->setEnabled(false); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, BackdropTest, ::testing::ValuesIn(kBackdropCases),
                         [](const ::testing::TestParamInfo<BackdropCase>& c) {
                             return std::string(c.param.name);
                         });

}  // namespace
