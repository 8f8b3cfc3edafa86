#pragma once

#include <QSpinBox>

#include <algorithm>

// The slice length setting: its steps go by powers of two (64, 128, ... 1024), the lengths
// musicians count in; any length between can still be typed.
class SliceLengthBox : public QSpinBox {
    Q_OBJECT

  public:
    using QSpinBox::QSpinBox;

    void stepBy(int steps) override {
        int frames = value();
        for (; steps > 0 && frames < maximum(); --steps) {
            int power = 1;
            while (power <= frames) {
                power *= 2;
            }
            frames = power;
        }
        for (; steps < 0 && frames > minimum(); ++steps) {
            int power = 1;
            while (2 * power < frames) {
                power *= 2;
            }
            frames = power;
        }
        setValue(std::clamp(frames, minimum(), maximum()));
    }
};
