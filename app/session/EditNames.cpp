/*
 * Turns each kind of keyboard edit, and the preset and session actions that have no edit kind
 * here, into a short phrase. The texts are built from the edit's own fields, with no look at the
 * keyboard.
 */
#include "app/session/EditNames.h"

#include <QFileInfo>

namespace editNames {

namespace {

QString preset(const char* what, int tag) {
    // Tags count from 0: tag 0 with "store" gives "store preset 1".
    return QStringLiteral("%1 preset %2").arg(QLatin1String(what)).arg(tag + 1);
}

}  // namespace

QString of(const KeyboardEdit& edit) {
    using Kind = KeyboardEdit::Kind;
    // There is no default label, so a compiler that checks enum switches can point out a Kind
    // added without a name.
    switch (edit.kind) {
        case Kind::Exponent:
            return QStringLiteral("row %1 exponent of %2").arg(edit.row).arg(edit.index);
        case Kind::FirstPartial:
            return QStringLiteral("row %1 first partial").arg(edit.row);
        case Kind::BaseFrequency:
            return QStringLiteral("base frequency");
        case Kind::BaseFrequencyFromLastNote:
            return QStringLiteral("base frequency from the last note");
        case Kind::Cascade:
            return QStringLiteral("cascade");
        case Kind::Push:
            return QStringLiteral("push onto the stack");
        case Kind::Pop:
            return QStringLiteral("pop off the stack");
        case Kind::PresetStore:
            return preset("store", edit.index);
        case Kind::PresetRecall:
            return preset("recall", edit.index);
        case Kind::Reset:
            return QStringLiteral("reset");
        case Kind::Volume:
            return QStringLiteral("volume");
    }
    // Reached only by a value that matches no case; the name is then empty.
    return QString();
}

QString presetOverwrite(int tag) {
    return preset("overwrite", tag);
}

QString presetRename(int tag) {
    return preset("rename", tag);
}

QString presetClear(int tag) {
    return preset("clear", tag);
}

QString newSession() {
    return QStringLiteral("new session");
}

QString openSession(const QString& path) {
    // Folders are left out: "songs/just.session" gives "open just.session".
    return QStringLiteral("open %1").arg(QFileInfo(path).fileName());
}

}  // namespace editNames
