#pragma once

#include <QObject>

#include <functional>

#include "audio/voices/CallbackWake.h"

class QSocketNotifier;
class QTimer;

// Takes what the output's callback told the main thread as soon as the callback wakes it, and
// only then: nothing polls while the output runs with nothing played, so the main thread
// sleeps. `take` runs once for each wake, and again at the next pass of the event loop while
// it says more waits (a flood, taken in batches). Without an eventfd (the system gave none and
// the log said so) it looks every kFallbackMilliseconds instead. Main thread.
class CallbackWatch : public QObject {
    Q_OBJECT

  public:
    static constexpr int kFallbackMilliseconds = 2;

    // Watches from now on, a wake given before included; `wake` must outlive the watch.
    CallbackWatch(audio::voices::CallbackWake& wake, std::function<bool()> take,
                  QObject* parent = nullptr);
    ~CallbackWatch() override;
    CallbackWatch(const CallbackWatch&) = delete;
    CallbackWatch& operator=(const CallbackWatch&) = delete;

  private:
    void woken();

    audio::voices::CallbackWake& wake_;
    std::function<bool()> take_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
    bool againPosted_ = false;
};
