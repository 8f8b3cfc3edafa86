#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/MidiLearnControls.h"

class QMenu;
class QPoint;
class QWidget;
class SettingsStore;

// MIDI learn: a control's context menu (right click, the menu key or Shift+F10) offers "Learn
// MIDI controller", after which the next controller that moves is bound to that control, and
// "Forget MIDI controller …" while one is bound. Escape, or the same choice again, stops the
// learning. A bound controller then moves its control as the user would: a continuous control
// follows the value over its bounds, a button is clicked (note mode: the next mode chosen) when
// the value crosses 64 upward. One controller on one channel moves at most one control, and each
// control has at most one. Every step is told (`told`, and the log) in words such as "Volume:
// MIDI controller 7 on channel 1.". Main thread.
class MidiLearn : public QObject {
    Q_OBJECT

  public:
    using Control = midiLearn::Control;

    explicit MidiLearn(QObject* parent = nullptr);
    ~MidiLearn() override;
    MidiLearn(const MidiLearn&) = delete;
    MidiLearn& operator=(const MidiLearn&) = delete;

    // The control's context menu offers learning; its controller moves `widget`, which must
    // outlive the learn: a slider, a spin box or a number field for a continuous control, a
    // button, a check box (toggled) or a combo box (its next item) for a button.
    void offer(Control control, QWidget& widget);
    // Takes the stored bindings and stores every later change; `settings` must outlive this.
    void useSettings(SettingsStore& settings);

    const std::vector<midiLearn::Binding>& bindings() const { return bindings_; }
    std::optional<midiLearn::Binding> bindingOf(Control control) const;
    std::optional<Control> learning() const { return learning_; }

    void learn(Control control);
    void cancelLearning();
    void forget(Control control);
    // The control's context menu, as its right click shows it, owned by `parent`.
    QMenu* menuFor(Control control, QWidget& parent);

  public slots:
    // A control change of any controller, channel 1 ... 16, value 0 ... 127.
    void controllerMoved(int channel, int controller, int value);

  signals:
    // What learning did, in words for the status area.
    void told(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showMenu(Control control, QWidget& widget, const QPoint& at);
    void bind(const midiLearn::Binding& binding);
    void move(Control control, int before, int value);
    void tell(const QString& text);
    void store();
    void stopWatchingEscape();

    std::array<QWidget*, midiLearn::kControlCount> widgets_{};
    std::vector<midiLearn::Binding> bindings_;
    std::optional<Control> learning_;
    // Each controller's last value by channel, so that a button acts on the crossing alone.
    std::array<std::array<uint8_t, midiLearn::kHighestController + 1>, midiLearn::kHighestChannel>
        last_{};
    SettingsStore* settings_ = nullptr;
    bool watchingEscape_ = false;
};

// "MIDI controller 7 on channel 1".
QString controllerText(const midiLearn::Binding& binding);
