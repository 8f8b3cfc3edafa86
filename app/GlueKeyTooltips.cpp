#include <QPalette>
#include <QPushButton>
#include <QString>

#include "app/GlueAll.h"
#include "model/KeyPitch.h"

// What each key tells before it is played: its pitch in its tooltip, and whether it will sound.

using namespace glue;

void GlueAll::updateKeyTooltips() {
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        RowOutlets& outlets = outletsOf(row);
        for (std::size_t i = 0; i < outlets.keys.size(); ++i) {
            QPushButton* const key = outlets.keys[i];
            const auto tag = static_cast<int32_t>(i);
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
