/*
 * Ties the preset buttons to the stored keyboards. The states live in glue::preset and only the
 * names live here, under the same index, so code that changes either must call refresh() to bring
 * titles and tips up to date. The context menu changes nothing itself: it emits signals and leaves
 * the work to whoever is connected.
 */
#include "app/session/PresetButtons.h"

#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include "app/GlueAll.h"
#include "app/NumberText.h"
#include "session/SessionState.h"

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString summaryOf(const State& state, const QString& title, int tag) {
    QStringList lines;
    // The title goes in last, so that a "%1" within a preset's name is not taken for a
    // placeholder.
    lines << QStringLiteral("Preset %1: %2").arg(tag + 1).arg(title);
    for (int32_t row = 1; row <= session::kRowCount; ++row) {
        lines << QStringLiteral("Row %1: %2 (%3) from partial %4")
                     .arg(row)
                     .arg(text(state.simpRatioInRow(row)), text(state.primePowersInRow(row)))
                     .arg(state.firstPartialInRow(row));
    }
    lines << QStringLiteral("Base %1 Hz, cascade %2, stack depth %3")
                 .arg(numberText::fromDouble(state.baseFreq()),
                      state.cascade() ? QStringLiteral("on") : QStringLiteral("off"))
                 .arg(state.depth());
    lines << QStringLiteral("Click to recall; right-click to store, rename or clear");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

PresetButtons::PresetButtons(QWidget& window, QObject* parent) : QObject(parent) {
    for (int tag = 0; tag < session::kPresetCount; ++tag) {
        const auto i = static_cast<std::size_t>(tag);
        // The number is padded to two digits: tag 0 looks for "preset00", tag 11 for "preset11".
        // The buttons must exist before this object is made.
        QPushButton* const found = window.findChild<QPushButton*>(
            QStringLiteral("preset%1").arg(tag, 2, 10, QLatin1Char('0')));
        Q_ASSERT(found != nullptr);
        buttons_[i] = found;
        // The button of a slot already filled may show a title, so its number stands in as the
        // empty text.
        emptyTitles_[i] = glue::preset[i] ? QString::number(tag + 1) : found->text();
        emptyTips_[i] = found->toolTip();
        found->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(found, &QWidget::customContextMenuRequested, this, [this, tag](QPoint at) {
            // exec() returns once the menu has closed, and the menu is then deleted instead of
            // piling up under its button.
            const std::unique_ptr<QMenu> menu(contextMenu(tag));
            menu->exec(button(tag)->mapToGlobal(at));
        });
    }
}

// Gives the buttons back their first tips and menu policy, so they must still exist at this point.
PresetButtons::~PresetButtons() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setToolTip(emptyTips_[i]);
        buttons_[i]->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
}

void PresetButtons::setName(int tag, const QString& name) {
    names_[static_cast<std::size_t>(tag)] = name;
}

PresetSlots PresetButtons::presetSlots() const {
    PresetSlots result;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (glue::preset[i]) {
            // A name is handed out only together with a filled slot.
            result[i] = session::Preset{session::keyboardOf(*glue::preset[i]), names_[i]};
        }
    }
    return result;
}

void PresetButtons::setPresetSlots(const PresetSlots& stored) {
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Writes through to glue::preset, replacing all slots. The name below follows the
        // resulting state, so an empty slot ends up unnamed and stored[i] is not read when it is
        // empty.
        glue::preset[i] = stored[i] ? session::stateOf(stored[i]->keyboard) : nullptr;
        names_[i] = glue::preset[i] ? stored[i]->name : QString();
    }
    refresh();
}

void PresetButtons::refresh() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QPushButton* const preset = buttons_[i];
        if (!glue::preset[i]) {
            names_[i].clear();  // an empty slot has no name to come back with
            preset->setText(emptyTitles_[i]);
            preset->setToolTip(emptyTips_[i]);
            continue;
        }
        // The title is made from the name alone; the keyboard passed along is a default one.
        const QString title = session::presetTitle({{}, names_[i]});
        preset->setText(title);
        preset->setToolTip(summaryOf(*glue::preset[i], title, static_cast<int>(i)));
    }
}

QMenu* PresetButtons::contextMenu(int tag) {
    // The button owns the menu as its parent until the caller deletes it.
    auto* menu = new QMenu(button(tag));
    menu->setObjectName(QStringLiteral("presetMenu"));
    const bool stored = glue::preset[static_cast<std::size_t>(tag)] != nullptr;
    menu->addAction(QStringLiteral("Store the current keyboard here"), this,
                    [this, tag] { emit overwriteWanted(tag); });
    QAction* rename =
        menu->addAction(QStringLiteral("Rename…"), this, [this, tag] { emit renameWanted(tag); });
    QAction* clear =
        menu->addAction(QStringLiteral("Clear"), this, [this, tag] { emit clearWanted(tag); });
    // Storing works on any slot, but an empty one has nothing to rename or clear.
    rename->setEnabled(stored);
    clear->setEnabled(stored);
    return menu;
}
