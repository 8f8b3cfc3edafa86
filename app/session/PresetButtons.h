#pragma once

#include <QObject>
#include <QString>

#include <array>

#include "app/session/KeyboardSnapshot.h"

class QMenu;
class QPushButton;
class QWidget;

// The twelve preset buttons as the session shows them: a stored preset is titled by its name
// ("PRE" until it has one) and its tooltip sums up its rows; an empty one keeps the form's
// title and tooltip. Its context menu (right click or the menu key) offers to store the
// current keyboard there, rename it and clear it; the session makes those changes. The
// presets' keyboards stay in glue::preset; their names are kept here. Main thread.
class PresetButtons : public QObject {
    Q_OBJECT

  public:
    // Finds preset00 ... preset11 in the window, which must outlive this.
    explicit PresetButtons(QWidget& window, QObject* parent = nullptr);
    // Gives the buttons the form's tooltips back.
    ~PresetButtons() override;
    PresetButtons(const PresetButtons&) = delete;
    PresetButtons& operator=(const PresetButtons&) = delete;

    QPushButton* button(int tag) const { return buttons_[static_cast<std::size_t>(tag)]; }
    const QString& name(int tag) const { return names_[static_cast<std::size_t>(tag)]; }
    void setName(int tag, const QString& name);

    // From glue::preset and the names.
    PresetSlots presetSlots() const;
    // Into glue::preset and the names, then shown.
    void setPresetSlots(const PresetSlots& stored);
    // Titles and tooltips from glue::preset and the names.
    void refresh();

    // The context menu of preset `tag`, for the caller to show and delete.
    QMenu* contextMenu(int tag);

  signals:
    void overwriteWanted(int tag);
    void renameWanted(int tag);
    void clearWanted(int tag);

  private:
    std::array<QPushButton*, session::kPresetCount> buttons_{};
    std::array<QString, session::kPresetCount> names_;
    std::array<QString, session::kPresetCount> emptyTitles_;
    std::array<QString, session::kPresetCount> emptyTips_;
};
