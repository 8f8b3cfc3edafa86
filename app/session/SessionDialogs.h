#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The questions the session asks the user, each replaceable, so that tests can answer them
// without a modal dialog. An empty path or no name means the user cancelled. Main thread.
struct SessionDialogs {
    enum class Unsaved { Save, Discard, Cancel };

    std::function<QString()> openPath;
    std::function<QString(const QString& suggested)> savePath;
    // The tuning files' path without extension.
    std::function<QString(const QString& suggested)> exportPath;
    std::function<std::optional<QString>(const QString& current)> presetName;
    // At close, with changes not saved to the user's own file.
    std::function<Unsaved(const QString& fileName)> unsavedChanges;
    std::function<void(const QString& message)> refusal;
};

// The desktop's own dialogs, over `parent`, which must outlive them.
SessionDialogs desktopDialogs(QWidget& parent);
