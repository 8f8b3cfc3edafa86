/*
 * Binds MIDI controllers to the window's widgets and turns their values into changes of those
 * widgets. learn() marks one control as waiting; the next valid value to reach controllerMoved()
 * then goes to bind(), while with none waiting it goes through move() to the control bound to that
 * source. offer() must have registered a widget before its control can move, and useSettings()
 * must have been called for changes to be saved. The same event filter sits on the offered widgets
 * and, during learning, on the whole application.
 */
#include "app/MidiLearn.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/NumberField.h"
#include "app/Settings.h"
#include "app/Shortcuts.h"
#include "platform/Log.h"

using midiLearn::Binding;
using midiLearn::Response;

namespace {

QString titleOf(midiLearn::Control control) {
    return QString::fromLatin1(midiLearn::infoOf(control).title);
}

// A number field's line edit, or the one inside a spin box, whose own menu (copy, paste, ...)
// the learning's choices join.
QLineEdit* lineEditOf(QWidget& widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        return edit;
    }
    if (qobject_cast<QAbstractSpinBox*>(&widget) != nullptr) {
        return widget.findChild<QLineEdit*>();
    }
    return nullptr;
}

// A base frequency to the hundredth of a hertz, so that the field shows a number one can read.
double tidyFrequency(double freq) {
    // For example, 261.6256 becomes 261.63.
    return std::round(freq * 100.0) / 100.0;
}

}  // namespace

QString controllerText(const Binding& binding) {
    return QStringLiteral("MIDI controller %1 on channel %2")
        .arg(binding.controller)
        .arg(binding.channel);
}

MidiLearn::MidiLearn(QObject* parent) : QObject(parent) {}

MidiLearn::~MidiLearn() {
    stopWatchingEscape();
}

void MidiLearn::offer(Control control, QWidget& widget) {
    // The control's number is the index: move() finds the widget by it, and eventFilter() gets
    // from the widget back to the control.
    widgets_[static_cast<std::size_t>(control)] = &widget;
    // With this policy Qt emits customContextMenuRequested instead of opening the widget's own
    // menu, which menuFor() therefore builds in again.
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    widget.installEventFilter(this);  // Shift+F10 on it
    connect(&widget, &QWidget::customContextMenuRequested, this,
            [this, control, &widget](const QPoint& at) {
                showMenu(control, widget, widget.mapToGlobal(at));
            });
}

void MidiLearn::useSettings(SettingsStore& settings) {
    settings_ = &settings;
    // The stored list replaces the bindings held so far; the two are not merged.
    bindings_ = settings.values().midiLearn;
}

std::optional<Binding> MidiLearn::bindingOf(Control control) const {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [control](const Binding& b) { return b.control == control; });
    if (found == bindings_.end()) {
        return std::nullopt;
    }
    return *found;
}

QMenu* MidiLearn::menuFor(Control control, QWidget& parent) {
    QLineEdit* const edit = lineEditOf(parent);
    QMenu* const menu = edit != nullptr ? edit->createStandardContextMenu() : new QMenu(&parent);
    // Setting a parent without passing the flags would clear them, and the menu would become a
    // plain child inside the widget instead of a popup.
    menu->setParent(&parent, menu->windowFlags());
    if (!menu->isEmpty()) {
        menu->addSeparator();
    }
    QAction* const learnAction = menu->addAction(tr("&Learn MIDI controller"));
    learnAction->setObjectName(QStringLiteral("learnMidiController"));
    learnAction->setCheckable(true);
    learnAction->setChecked(learning_ == control);
    connect(learnAction, &QAction::triggered, this, [this, control] {
        // Compared when the item is chosen, not when the menu was built, as a controller may have
        // ended the learning in between.
        if (learning_ == control) {
            cancelLearning();  // a second choice of it
        } else {
            learn(control);
        }
    });
    if (const std::optional<Binding> bound = bindingOf(control)) {
        QAction* const forgetAction = menu->addAction(tr("&Forget %1").arg(controllerText(*bound)));
        forgetAction->setObjectName(QStringLiteral("forgetMidiController"));
        connect(forgetAction, &QAction::triggered, this, [this, control] { forget(control); });
    }
    return menu;
}

void MidiLearn::showMenu(Control control, QWidget& widget, const QPoint& at) {
    QMenu* const menu = menuFor(control, widget);
    // A new menu is built for each opening, so without this they would pile up until the widget
    // goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void MidiLearn::learn(Control control) {
    // A control still waiting is told as ended without a binding before the new one takes its
    // place.
    if (learning_) {
        tell(tr("%1: no MIDI controller learnt.").arg(titleOf(*learning_)));
    }
    learning_ = control;
    // Learning may pass from one control to another while the filter is in place, so it is
    // installed only for the first.
    if (!watchingEscape_) {
        qApp->installEventFilter(this);
        watchingEscape_ = true;
    }
    tell(tr("%1: move a MIDI controller to bind it (Escape cancels).").arg(titleOf(control)));
}

void MidiLearn::cancelLearning() {
    if (!learning_) {
        return;
    }
    // Copied before the reset, because the message still needs the control's title.
    const Control control = *learning_;
    learning_.reset();
    stopWatchingEscape();
    tell(tr("%1: no MIDI controller learnt.").arg(titleOf(control)));
}

void MidiLearn::forget(Control control) {
    const std::optional<Binding> bound = bindingOf(control);
    if (!bound) {
        return;
    }
    std::erase(bindings_, *bound);
    tell(tr("%1: %2 forgotten.").arg(titleOf(control), controllerText(*bound)));
    store();
}

void MidiLearn::controllerMoved(int channel, int controller, int value) {
    // These bounds also keep the indexes into last_ within the array, where channel 1 is at index
    // 0.
    if (!midiLearn::holdsChannel(channel) || !midiLearn::holdsController(controller) || value < 0 ||
        value > midiLearn::kHighestValue) {
        return;
    }
    uint8_t& last =
        last_[static_cast<std::size_t>(channel - 1)][static_cast<std::size_t>(controller)];
    // The last value is noted even while learning or for an unbound controller, so that a later
    // press is judged from where the controller really stood. A button learnt by a press to 127
    // leaves 127 here; its release to 0 does nothing, and the next 127 is a press.
    const int before = last;
    last = static_cast<uint8_t>(value);
    if (learning_) {
        // The move that binds only binds: a button pressed to learn it acts from its next press.
        const Binding binding{*learning_, controller, channel};
        learning_.reset();
        stopWatchingEscape();
        bind(binding);
        return;
    }
    // The control named here does not matter, since sameSource() compares only controller and
    // channel.
    const Binding source{Control::Volume, controller, channel};
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [&source](const Binding& b) { return b.sameSource(source); });
    if (found != bindings_.end()) {
        move(found->control, before, value);
    }
}

void MidiLearn::bind(const Binding& binding) {
    std::optional<Control> takenFrom;
    // Up to two bindings go: the control's former one, and the one that held this controller. With
    // Volume on controller 7 and Attack on controller 1, both on channel 1, learning controller 1
    // for Volume removes both and names Attack as the loser. The control is tested first, so
    // learning the same controller again does not report it as taken from itself.
    std::erase_if(bindings_, [&](const Binding& b) {
        if (b.control == binding.control) {
            return true;
        }
        if (b.sameSource(binding)) {
            takenFrom = b.control;
            return true;
        }
        return false;
    });
    bindings_.insert(
        std::upper_bound(bindings_.begin(), bindings_.end(), binding, midiLearn::inControlOrder),
        binding);
    const QString bound = tr("%1: %2").arg(titleOf(binding.control), controllerText(binding));
    if (takenFrom) {
        tell(tr("%1, no longer %2's.").arg(bound, titleOf(*takenFrom)));
    } else {
        tell(bound + QLatin1Char('.'));
    }
    store();
}

// As the user's own change of the control: its signals carry the change to its action.
void MidiLearn::move(Control control, int before, int value) {
    QWidget* const widget = widgets_[static_cast<std::size_t>(control)];
    // A control never offered has no widget, and a disabled one stays put, as it would under the
    // user's hand.
    if (widget == nullptr || !widget->isEnabled()) {
        return;
    }
    if (midiLearn::infoOf(control).response != Response::Button) {
        const double wanted = midiLearn::valueFor(control, value);
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
            slider->setValue(static_cast<int>(std::lround(wanted)));
        } else if (auto* spinBox = qobject_cast<QSpinBox*>(widget)) {
            spinBox->setValue(static_cast<int>(std::lround(wanted)));
        } else if (auto* field = qobject_cast<NumberField*>(widget)) {
            const double freq = tidyFrequency(wanted);
            // Unlike the slider and the spin box, the field has its entry announced here, and only
            // if the rounded number differs from the one it holds.
            if (freq != field->value()) {
                field->setValue(freq);
                emit field->valueEntered(freq);
            }
        }
        return;
    }
    if (!midiLearn::presses(before, value)) {
        return;
    }
    if (auto* chooser = qobject_cast<QComboBox*>(widget)) {
        // After the last item comes the first: with three items, index 2 goes to 0.
        chooser->setCurrentIndex((chooser->currentIndex() + 1) % chooser->count());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
    }
}

// Escape while learning, wherever the focus is; Shift+F10 on a control, whose menu Qt opens for
// the menu key but not for it.
bool MidiLearn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Tested before the menu key, and only while a control waits; otherwise Escape passes on to
    // whatever has the focus.
    if (learning_ && key.key() == Qt::Key_Escape) {
        cancelLearning();
        return true;  // the Escape was for the learning alone
    }
    if (QKeySequence(key.keyCombination()) == shortcuts::keys(shortcuts::kControlMenu)) {
        // During learning, key presses for any object arrive here, so one that is not an offered
        // widget falls through to the default handling.
        const auto found = std::find(widgets_.begin(), widgets_.end(), watched);
        if (found != widgets_.end()) {
            QWidget& widget = **found;
            // A key press carries no pointer position, so the menu opens at the widget's centre.
            showMenu(static_cast<Control>(found - widgets_.begin()), widget,
                     widget.mapToGlobal(widget.rect().center()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MidiLearn::tell(const QString& text) {
    platform::logLine(text.toStdString());
    emit told(text);
}

void MidiLearn::store() {
    // Without settings the bindings still work, but last only as long as this object.
    if (settings_ != nullptr) {
        settings_->values().midiLearn = bindings_;
        settings_->save();
    }
}

void MidiLearn::stopWatchingEscape() {
    // qApp is null once the application object is gone, and the destructor may run after that.
    if (watchingEscape_ && qApp != nullptr) {
        qApp->removeEventFilter(this);
        watchingEscape_ = false;
    }
}
