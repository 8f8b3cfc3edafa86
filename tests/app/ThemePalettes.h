/*
 * Builds the named palettes that parameterised tests draw their widgets under. The caller passes
 * in the light one, since it comes from a style, and the other three are put together by
 * paletteOf() from five colours each. PrintTo() lets gtest name the theme in its messages.
 */
#pragma once

#include <QPalette>
#include <QString>

#include <ostream>
#include <vector>

// The palettes a desktop gives Qt: Fusion's own light one, a dark one as Adwaita-Dark and
// Breeze Dark give it, and high contrast both ways.
struct ThemePalette {
    QString name;
    QPalette palette;
};

inline void PrintTo(const ThemePalette& theme, std::ostream* out) {
    *out << theme.name.toStdString();
}

inline QPalette paletteOf(const QColor& window, const QColor& base, const QColor& text,
                          const QColor& button, const QColor& highlight) {
    // This constructor works out the remaining roles from the button and window colours; the calls
    // below then replace those that text and selections use.
    QPalette palette(button, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, base);
    QColor placeholder = text;
    // Half opaque, 128 of 255, so placeholder text takes on some of whatever background it is
    // drawn over.
    placeholder.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

inline std::vector<ThemePalette> themePalettes(const QPalette& light) {
    return {
        {QStringLiteral("light"), light},
        {QStringLiteral("dark"),
         paletteOf(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee),
                   QColor(0x3c, 0x3c, 0x3c), QColor(0x2a, 0x82, 0xda))},
        {QStringLiteral("high contrast dark"),
         paletteOf(Qt::black, Qt::black, Qt::white, Qt::black, QColor(0x1a, 0xeb, 0xff))},
        {QStringLiteral("high contrast light"),
         paletteOf(Qt::white, Qt::white, Qt::black, Qt::white, QColor(0x37, 0x00, 0x6e))},
    };
}
