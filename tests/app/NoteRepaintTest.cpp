#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPaintEvent>
#include <QTest>

#include <map>
#include <set>
#include <string>

#include "app/pitch/PitchView.h"
#include "tests/app/InstrumentFixture.h"

namespace {

// Every widget's paint events and the layouts it was asked to redo, wherever they come from.
class PaintLog : public QObject {
  public:
    PaintLog() { QApplication::instance()->installEventFilter(this); }
    ~PaintLog() override { QApplication::instance()->removeEventFilter(this); }
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            ++paints[static_cast<QWidget*>(watched)];
            const auto* button = qobject_cast<const QAbstractButton*>(watched);
            if (button != nullptr && !button->isDown()) {
                paintedUp.insert(button);
            }
        }
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            ++layouts[static_cast<QWidget*>(watched)];
        }
        return false;
    }
    void clear() {
        paints.clear();
        layouts.clear();
        paintedUp.clear();
    }
    std::map<QWidget*, int> paints;
    std::map<QWidget*, int> layouts;
    std::set<const QAbstractButton*> paintedUp;  // buttons painted while not held down
};

std::string nameOf(const QWidget* widget) {
    return std::string(widget->metaObject()->className()) + " " +
           widget->objectName().toStdString();
}

class NoteRepaintTest : public InstrumentTest {};

// A note repaints its key (pressed, then released), the last note and the pitch view's marks;
// nothing around them, not the group boxes they sit in, and lays nothing out anew.
TEST_F(NoteRepaintTest, ANoteRepaintsOnlyWhatItChanges) {
    GlueAll& glue = Instrument::glue();
    click(Instrument::ui().startAll);
    ASSERT_TRUE(glue::running);
    auto* pitch = Instrument::window().findChild<PitchView*>(QStringLiteral("pitchView"));
    ASSERT_NE(pitch, nullptr);
    // The first note of all shows the last note's field its first text.
    PaintLog paintLog;
    glue.playKey(1, 0);
    // Its key is down from here on until released, and the release is painted at the end of a
    // frame, which a busy machine can put well after the key is up: what the notes below paint
    // is counted from that paint on.
    QTRY_VERIFY(paintLog.paintedUp.contains(Instrument::row(1).key(0)));
    QApplication::processEvents();
    paintLog.clear();

    const struct {
        int row;
        int tag;
    } notes[] = {{1, 4}, {2, 0}, {3, 9}, {4, 6}, {1, 4}};
    std::set<const QWidget*> changed = {Instrument::ui().lastNoteTextField, pitch};
    for (const auto& note : notes) {
        glue.playKey(note.row, note.tag);
        changed.insert(Instrument::row(note.row).key(note.tag));
        QApplication::processEvents();
        QTRY_VERIFY(!Instrument::row(note.row).key(note.tag)->isDown());
        QApplication::processEvents();
    }
    for (const auto& [widget, paints] : paintLog.paints) {
        EXPECT_TRUE(changed.contains(widget))
            << nameOf(widget) << " painted " << paints << " times";
    }
    for (const auto& [widget, layouts] : paintLog.layouts) {
        ADD_FAILURE() << nameOf(widget) << " laid out " << layouts << " times";
    }
    EXPECT_GE(paintLog.paints[pitch], 1);
    EXPECT_GE(paintLog.paints[Instrument::row(1).key(4)], 2) << "pressed and released, twice";
}

}  // namespace
