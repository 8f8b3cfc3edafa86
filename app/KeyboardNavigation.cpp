/*
 * Sorts the window's tab stops into a list of areas once, in the constructor, and works from that
 * list afterwards. orderTabs() chains the stops for Tab, and moveToArea() goes from the area that
 * focusedArea() finds to the nearest one that can take the focus. Positions matter: focusedArea()
 * relies on the keyboard area being first and the settings tabs last. The list holds plain
 * pointers, so the widgets in it must outlive its use. Apart from this, an event filter on the
 * application returns the focus to the keyboard area after a mouse click on a button.
 */
#include "app/KeyboardNavigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "app/InstrumentWindow.h"
#include "app/KeyButton.h"
#include "app/Shortcuts.h"

namespace {

// A widget that another one stands for, as a spin box for its line edit, is no stop itself.
bool isFocusProxyOfParent(const QWidget& widget) {
    const QWidget* const parent = widget.parentWidget();
    return parent != nullptr && parent->focusProxy() == &widget;
}

// The tab stops inside `page`, in the order of the focus chain.
void appendStopsOf(QWidget& page, std::vector<QWidget*>& stops) {
    // The focus chain is a ring through the whole window, so the walk starts at the page, passes
    // over widgets outside it and ends on coming back to the page.
    for (QWidget* w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain()) {
        // The policy is a set of bits: StrongFocus contains TabFocus, ClickFocus does not. Hidden
        // and disabled widgets are collected too, since that can change later.
        if (page.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0 &&
            !isFocusProxyOfParent(*w)) {
            stops.push_back(w);
        }
    }
}

// Asked at each move and not when collecting: the controls of a tab page are visible only while
// that page is the current one.
bool canTakeFocus(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

KeyboardNavigation::KeyboardNavigation(InstrumentWindow& window)
    : QObject(&window), window_(window), keyboardArea_(*window.outlets().keyboardGroup) {
    // A stop of its own, for Tab to come back to.
    keyboardArea_.setFocusPolicy(Qt::StrongFocus);
    // Must come first: it fills areas_, and it reads the pages' own focus order before orderTabs()
    // rewrites the chain.
    collectAreas();
    orderTabs();
    addAreaShortcuts();
    qApp->installEventFilter(this);
}

KeyboardNavigation::~KeyboardNavigation() {
    // The application object may already be gone when the window is destroyed.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

void KeyboardNavigation::collectAreas() {
    Ui::InstrumentWindow& ui = window_.outlets();
    areas_.push_back({&keyboardArea_});
    areas_.push_back({ui.startAll, ui.stopAll});
    areas_.push_back({ui.baseFreqTextField});
    Area rows;
    // All rows form a single area, so Ctrl+Tab passes them in one step. The read-outs are not
    // among the stops.
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        const KeyboardRow& keyboardRow = window_.keyboardRow(row);
        rows.insert(rows.end(), keyboardRow.steps().begin(), keyboardRow.steps().end());
        rows.push_back(keyboardRow.stepPartial());
        rows.insert(rows.end(), keyboardRow.keys().begin(), keyboardRow.keys().end());
    }
    areas_.push_back(rows);
    Area column{ui.replaceBaseFreq, ui.pushBaseOntoStack, ui.popTopOfStack, ui.cascadeCheckBox};
    for (auto* preset :
         {ui.preset00, ui.preset01, ui.preset02, ui.preset03, ui.preset04, ui.preset05, ui.preset06,
          ui.preset07, ui.preset08, ui.preset09, ui.preset10, ui.preset11}) {
        column.push_back(preset);
    }
    column.insert(column.end(), {ui.volumeDecrease, ui.volumeControl, ui.volumeIncrease, ui.reset});
    areas_.push_back(column);
    QTabWidget& tabs = window_.settingsTabs();
    // The tab widget itself comes first, then the stops of every page, shown or not.
    Area settings{&tabs};
    for (int i = 0; i < tabs.count(); ++i) {
        appendStopsOf(*tabs.widget(i), settings);
    }
    areas_.push_back(settings);
}

// `previous` lives across the areas, so the last stop of one area is linked to the first of the
// next.
void KeyboardNavigation::orderTabs() const {
    QWidget* previous = nullptr;
    for (const Area& area : areas_) {
        for (QWidget* stop : area) {
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, stop);
            }
            previous = stop;
        }
    }
}

void KeyboardNavigation::addAreaShortcuts() {
    auto* next = new QShortcut(&window_);
    next->setKey(shortcuts::keys(shortcuts::kNextArea));
    connect(next, &QShortcut::activated, this, [this] { moveToArea(1); });
    // X11 sends Shift+Tab as Backtab.
    auto* previous = new QShortcut(&window_);
    previous->setKeys({shortcuts::keys(shortcuts::kPreviousArea),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    connect(previous, &QShortcut::activated, this, [this] { moveToArea(-1); });
}

int KeyboardNavigation::focusedArea() const {
    const QWidget* const focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return -1;
    }
    // The focus may be on a child of a stop, such as the line edit inside a spin box.
    const auto holds = [focus](const QWidget* stop) {
        return stop == focus || stop->isAncestorOf(focus);
    };
    // The keyboard area holds the rows: the areas inside it are asked first.
    const auto last = static_cast<int>(areas_.size()) - 1;
    if (window_.settingsTabs().isAncestorOf(focus)) {
        return last;
    }
    // The first and the last area are left out here because each has its own test.
    for (int i = 1; i < last; ++i) {
        const Area& area = areas_[static_cast<std::size_t>(i)];
        if (std::any_of(area.begin(), area.end(), holds)) {
            return i;
        }
    }
    return holds(&keyboardArea_) ? 0 : -1;
}

void KeyboardNavigation::moveToArea(int step) {
    const auto count = static_cast<int>(areas_.size());
    const int from = focusedArea();
    // With no area focused, the start is chosen so that the first step lands on an end. With six
    // areas, +1 starts at 5 and reaches 0, and -1 starts at 0 and reaches 5.
    int area = from < 0 ? (step > 0 ? count - 1 : 0) : from;
    // The last try is the starting area itself; if nothing there can take the focus either, it
    // stays where it is.
    for (int tried = 0; tried < count; ++tried) {
        // Adding count keeps the remainder from going negative: from area 0 of six, (0 - 1 + 6) %
        // 6 is 5.
        area = (area + step + count) % count;
        for (QWidget* stop : areas_[static_cast<std::size_t>(area)]) {
            if (canTakeFocus(*stop)) {
                stop->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }
}

// After the click has landed, and only when the button kept the focus (a click may have opened
// a dialog or moved the focus on purpose).
bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of the whole application; the type is tested first because the
    // cast holds only for mouse events.
    if (event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return false;
    }
    auto* const button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || button->window() != &window_) {
        return false;
    }
    // The filter runs before the button handles the release, so the move is queued until after
    // that.
    QMetaObject::invokeMethod(
        this,
        [this, clicked = QPointer<QAbstractButton>(button)] {
            // The click may have deleted the button; the QPointer is then null.
            if (clicked != nullptr && QApplication::focusWidget() == clicked) {
                keyboardArea_.setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
    return false;
}
