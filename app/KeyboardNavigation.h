#pragma once

#include <QObject>

#include <vector>

class InstrumentWindow;
class QWidget;

// The window for the keyboard alone. Tab walks it area by area: the keyboard, Start and Stop,
// the base frequency, the rows, the rest of the controls under the keys, then the settings tabs and
// the controls of each; Ctrl+Tab and Ctrl+Shift+Tab move to the next or the previous area. A button
// clicked with the mouse gives the keys back to the keyboard area, so that they play and
// Escape silences. Made once every panel is in the window. Main thread.
class KeyboardNavigation : public QObject {
    Q_OBJECT

  public:
    explicit KeyboardNavigation(InstrumentWindow& window);
    ~KeyboardNavigation() override;
    KeyboardNavigation(const KeyboardNavigation&) = delete;
    KeyboardNavigation& operator=(const KeyboardNavigation&) = delete;

    // The focus to the first control of the next (+1) or the previous (-1) area.
    void moveToArea(int step);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Area = std::vector<QWidget*>;  // its tab stops, in order

    void collectAreas();
    void orderTabs() const;
    void addAreaShortcuts();
    // The area holding the focus, -1 when none does.
    int focusedArea() const;

    InstrumentWindow& window_;
    QWidget& keyboardArea_;
    std::vector<Area> areas_;
};
