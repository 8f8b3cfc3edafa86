// Draws the window offscreen as a screen of the given size and the scale of QT_SCALE_FACTOR
// shows it maximized, with three keys of row 1 lit, and saves it as a PNG; "dark" draws it in
// a dark theme. scripts/screenshots.sh makes the pictures of docs/ with it.
#include <QApplication>
#include <QPixmap>
#include <QStyle>
#include <QTextStream>

#include <cstdlib>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "tests/app/ThemePalettes.h"

namespace {

// A title bar and a desktop panel, each 24 pixels at 100 % and scaled with the rest.
constexpr int kDecorations = 24 + 24;

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "null", 1);
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        QTextStream(stderr) << "usage: justkeys_screenshots OUT.png WIDTH HEIGHT [dark]\n";
        return 2;
    }
    if (arguments.size() > 4 && arguments.at(4) == QStringLiteral("dark")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(
            themePalettes(QApplication::style()->standardPalette()).at(1).palette);
    }
    InstrumentWindow window;
    InstrumentControllers controllers(window);
    controllers.startUp(GlueAll::OutputOpening::Later);
    const double scale = window.devicePixelRatioF();
    const QSize screen(arguments.at(2).toInt(), arguments.at(3).toInt());
    window.resize((QSizeF(screen) / scale).toSize() - QSize(0, kDecorations));
    window.show();
    QApplication::processEvents();
    for (int tag : {3, 4, 5}) {
        window.outlets().pitchView->setSounding(1, tag, true);
    }
    QApplication::processEvents();
    const bool saved = window.grab().save(arguments.at(1));
    controllers.glue().stopOutputBeforeExit();
    return saved ? 0 : 1;
}
