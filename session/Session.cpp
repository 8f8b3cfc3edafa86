/*
 * Gives a preset's title, with a fixed one while its name is empty.
 */
#include "session/Session.h"

namespace session {

QString presetTitle(const Preset& preset) {
    return preset.name.isEmpty() ? QString::fromLatin1(kUnnamedPresetTitle) : preset.name;
}

}  // namespace session
