#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <QString>

#include <vector>

#include "app/Backdrop.h"

// The last note's read-out. It keeps the looks it took for the notes shown last, each drawn by
// the field itself over its parents' painting, so that showing a note again draws one image:
// no frame, and no text shaped or measured, in the paint of a note. A look is kept just after
// the field first painted it. With the focus, where a selection may show, it paints as any
// field does. Main thread.
class LastNoteField : public QLineEdit {
    Q_OBJECT

  public:
    explicit LastNoteField(QWidget* parent = nullptr);

    // Off, every paint draws the field anew, as its kept looks must look; for the tests.
    void setLooksKept(bool kept);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // What a look was drawn for.
    struct LookKey {
        QString text;
        QSize size;
        qreal ratio = 1.0;
        qint64 palette = 0;
        bool enabled = true;
        int backdrop = 0;

        bool operator==(const LookKey&) const = default;
    };
    struct Look {
        LookKey key;
        QPixmap image;
    };

    LookKey lookKey(qreal ratio) const;
    const QPixmap* keptLook(const LookKey& key) const;
    void keepLook(qreal ratio);

    Backdrop backdrop_{*this, Backdrop::Painting::ByTheWidget};
    bool looksKept_ = true;
    bool drawingLook_ = false;
    bool lookAsked_ = false;
    std::vector<Look> looks_;
};
