#pragma once

#include <functional>

class QWidget;

// Runs `then` once, right after `window` was first painted, so that the user sees the whole
// window before the slower steps of the start; or after `fallbackMilliseconds`, for a window
// the platform never paints. Main thread.
void afterFirstPaint(QWidget& window, std::function<void()> then, int fallbackMilliseconds = 500);
