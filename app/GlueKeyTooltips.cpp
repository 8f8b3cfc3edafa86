#include <QPalette>
#include <QPushButton>
#include <QString>

#include "app/GlueAll.h"
#include "app/KeyButton.h"
#include "app/KeyboardRow.h"
#include "model/KeyPitch.h"

// What each key tells before it is played: its pitch in its tooltip, and whether it will sound.

using namespace glue;

void GlueAll::updateKeyTooltips() {
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        for (int32_t tag = 0; tag < facts::kKeysPerRow; ++tag) {
            QPushButton* const key = rowOf(row).key(tag);
            if (!db) {
                key->setToolTip(QString());
                continue;
            }
            const double freq = db->keyFreqInRow(row, tag);
            const int64_t partial = int64_t{db->firstPartialInRow(row)} + int64_t{tag};
            key->setToolTip(QString::fromStdString(keyPitchText(freq, partial)));
            const bool sounds = keySounds(freq);
            // Dimmed, not disabled: a press still says why it plays nothing.
            key->setProperty("sounds", sounds);
            QPalette palette;  // the window's own, for a key that sounds
            if (!sounds) {
                palette = key->palette();
                palette.setColor(QPalette::ButtonText,
                                 palette.color(QPalette::Disabled, QPalette::ButtonText));
            }
            key->setPalette(palette);
        }
    }
    emit keyboardChanged();
}
