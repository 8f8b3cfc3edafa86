#pragma once

#include <QLabel>

// Whether the sound output runs, at a glance. Its width holds either text, so that turning the
// sound on or off never moves the rest of the status bar.
class SoundIndicator : public QLabel {
    Q_OBJECT

  public:
    explicit SoundIndicator(QWidget* parent = nullptr);

    void setRunning(bool running);
    bool running() const { return running_; }

    static QString textFor(bool running);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    bool running_ = false;
};
