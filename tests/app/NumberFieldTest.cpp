/*
 * Checks that numbers are written and read by Qt's default locale, first as plain text through
 * numberText, then as typed into a number field and into spin boxes. A LocaleScope holds the
 * locale of a case, so whatever is to follow that locale runs while the scope lives. The field
 * tests type text, press Return or Escape and then look at two signal spies, one for accepted
 * values and one for refused text. Cases share one field and its spies, so each case empties the
 * spy it filled before the next one counts.
 */
#include "app/NumberField.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/NumberText.h"
#include "app/SignedSpinBox.h"
#include "platform/Log.h"
#include "tests/app/OffscreenApp.h"

namespace {

// Sets Qt's default locale for one test and puts the one before back.
class LocaleScope {
  public:
    explicit LocaleScope(const char* name) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~LocaleScope() { QLocale::setDefault(before_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

  private:
    // Default-constructed before the constructor's body runs, so it holds the default locale as it
    // was before setDefault().
    QLocale before_;
};

constexpr const char* kLocales[] = {"C", "de_DE"};

// Key by key, as the window system delivers them: a character beyond ASCII has its Unicode
// value for its key code.
void typeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        const auto key = c.unicode() < 128 ? QTest::asciiToKey(static_cast<char>(c.unicode()))
                                           : static_cast<Qt::Key>(c.unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

TEST(NumberText, WrittenByTheLocale) {
    const struct {
        double value;
        const char* c;
        const char* de;
    } cases[] = {
        {27.5, "27.5", "27,5"},          {22.0, "22", "22"},
        {-0.001, "-0.001", "-0,001"},    {1e20, "1e+20", "1E+20"},
        {12345.5, "12345.5", "12345,5"}, {1.79e308, "1.79e+308", "1,79E+308"},
    };
    for (const auto& c : cases) {
        {
            const LocaleScope scope("C");
            EXPECT_EQ(numberText::fromDouble(c.value), QString::fromLatin1(c.c));
        }
        const LocaleScope scope("de_DE");
        EXPECT_EQ(numberText::fromDouble(c.value), QString::fromLatin1(c.de));
    }
    const LocaleScope scope("de_DE");
    EXPECT_EQ(numberText::fixed(1.5), QStringLiteral("1,500000"));
    // No group separator is written: 1234.5 gives 1234,50 and not 1.234,50.
    EXPECT_EQ(numberText::fixed(1234.5, 2), QStringLiteral("1234,50"));
}

TEST(NumberText, ReadByTheLocaleAndRefusedOtherwise) {
    // An empty optional stands for refusal, so a single comparison serves both accepted and
    // refused texts.
    const std::optional<double> no;
    const struct {
        const char* locale;
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"C", "27.5", 27.5},        {"C", " 22 ", 22.0},       {"C", "1e3", 1000.0},
        {"C", "-3.5e-2", -0.035},   {"C", "0", 0.0},           {"C", "0e-400", 0.0},
        {"C", "27,5", no},          {"C", "1,000", no},        {"de_DE", "27,5", 27.5},
        {"de_DE", "1,5e3", 1500.0}, {"de_DE", "-0,25", -0.25}, {"de_DE", "27.5", no},
        {"de_DE", "27.500", no},
    };
    // 0e-400 is zero as written and is accepted, while 1e-400 further down is refused rather than
    // rounded to 0. Group separators are refused too: 27.500 under de_DE must not become 27500,
    // nor 1,000 under C become 1000.
    for (const auto& c : cases) {
        const LocaleScope scope(c.locale);
        EXPECT_EQ(numberText::parse(QString::fromLatin1(c.text)), c.value)
            << c.locale << " \"" << c.text << "\"";
    }
    // Never numbers, in any locale: empty, a sign alone, out of range either way, words.
    const char* refused[] = {"", "-", "+", "1e400", "-1e400", "1e-400", "abc", "inf", "nan", "1e"};
    for (const char* locale : kLocales) {
        const LocaleScope scope(locale);
        for (const char* text : refused) {
            EXPECT_EQ(numberText::parse(QString::fromLatin1(text)), no) << locale << " " << text;
            EXPECT_EQ(numberText::toDouble(QString::fromLatin1(text)), 0.0) << text;
        }
    }
}

// Run once as it is and once under LC_ALL=de_DE.UTF-8 (see NumberFields.cmake): the fields and
// the printf-written read-outs follow the same locale.
TEST(NumberTextSystem, FieldsAndReadOutsAgree) {
    offscreenApp();  // sets the C library's locale from the environment, as the program does
    const char* expected = std::getenv("JUSTKEYS_EXPECT_DECIMAL");
    const QString point = QLocale::system().decimalPoint();
    // Without the variable, just the agreement of the two ways of writing is checked, whatever
    // locale the environment gives.
    if (expected != nullptr) {
        EXPECT_EQ(point, QString::fromUtf8(expected));
    }
    // The left side is written by Qt's locale and the right by the C library's, both with six
    // decimals, so a locale set in only one of them shows as 1,500000 against 1.500000.
    EXPECT_EQ(numberText::fixed(1.5), QString::fromStdString(platform::formatText("%f", 1.5)));
    EXPECT_EQ(numberText::parse(QStringLiteral("27") + point + QStringLiteral("5")), 27.5);
}

// Each test starts with 22 in the field and both spies connected and empty. Members are built in
// declaration order, so the spies must stay below the field they watch.
class NumberFieldTest : public ::testing::Test {
  protected:
    void SetUp() override { field.setValue(22.0); }

    // Selecting everything first makes the typed text replace the old. Nothing is committed until
    // the caller sends Return.
    void type(const QString& text) {
        field.selectAll();
        QTest::keyClicks(&field, text);
    }

    QApplication& app = offscreenApp();  // before the widget
    NumberField field;
    QSignalSpy entered{&field, &NumberField::valueEntered};
    QSignalSpy refused{&field, &NumberField::refused};
};

TEST_F(NumberFieldTest, RefusedTextGivesTheFieldItsValueBack) {
    for (const char* locale : kLocales) {
        const LocaleScope scope(locale);
        field.setValue(27.5);
        const QString kept = numberText::fromDouble(27.5);
        for (const char* text : {"1e400", "-", "1e-400", "abc", "27;5"}) {
            type(QString::fromLatin1(text));
            QTest::keyClick(&field, Qt::Key_Return);
            // An ASSERT, because takeFirst() below needs an entry; taking it also brings the count
            // back to 0 for the next text.
            ASSERT_EQ(refused.count(), 1) << locale << " " << text;
            // The signal carries the refused text first, then the text put back in its place.
            EXPECT_EQ(refused.takeFirst(), (QVariantList{QString::fromLatin1(text), kept}));
            EXPECT_EQ(field.text(), kept);
            EXPECT_EQ(field.value(), 27.5);
        }
        field.clear();  // all text deleted
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(refused.count(), 1);
        refused.clear();
        EXPECT_EQ(field.text(), kept);
        // Also shows that setValue() from code does not report a value as entered.
        EXPECT_EQ(entered.count(), 0);
    }
}

TEST_F(NumberFieldTest, TakesTheLocalesDecimalSeparator) {
    const struct {
        const char* locale;
        const char* typed;
        double value;
    } cases[] = {{"C", "27.5", 27.5}, {"de_DE", "27,5", 27.5}, {"de_DE", "-1,5e2", -150.0}};
    for (const auto& c : cases) {
        const LocaleScope scope(c.locale);
        type(QString::fromLatin1(c.typed));
        QTest::keyClick(&field, Qt::Key_Return);
        ASSERT_EQ(entered.count(), 1) << c.typed;
        EXPECT_EQ(entered.takeFirst().at(0).toDouble(), c.value);
        EXPECT_EQ(field.value(), c.value);
    }
    EXPECT_EQ(refused.count(), 0);
    // A value set from code is shown by the locale as well, not only one that was typed.
    const LocaleScope scope("de_DE");
    field.setValue(330.5);
    EXPECT_EQ(field.text(), QStringLiteral("330,5"));
}

TEST_F(NumberFieldTest, EscapeCancelsTheEdit) {
    type(QStringLiteral("999"));
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.text(), QStringLiteral("22"));
    // Return reports 22 although the value did not change, and the abandoned 999 is never
    // reported.
    QTest::keyClick(&field, Qt::Key_Return);  // the value as it was is entered again
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.takeFirst().at(0).toDouble(), 22.0);
    EXPECT_EQ(refused.count(), 0);
}

// The true minus sign (U+2212), as the tooltips write bounds, reads as the locale's own, typed
// key by key through the field's typing validator as a user types it.
TEST_F(NumberFieldTest, TakesTheTrueMinusSignAsTyped) {
    const struct {
        const char* locale;
        const char* typed;  // UTF-8
        std::optional<double> value;
    } cases[] = {
        {"C",
         "−"
         "98",
         -98.0},
        {"C", "-98", -98.0},
        {"C",
         "1e−"
         "3",
         0.001},
        {"de_DE",
         "−"
         "1,5e2",
         -150.0},
        {"C",
         "−−"
         "3",
         std::nullopt},
        {"C", "−", std::nullopt},
    };
    for (const auto& c : cases) {
        const LocaleScope scope(c.locale);
        // Made inside the scope, so that it is built under the locale of the case.
        field.setValidator(numberText::makeTypingValidator(&field));  // as made at start-up
        const QString typed = QString::fromUtf8(c.typed);
        field.selectAll();
        typeKeys(&field, typed);
        EXPECT_EQ(field.text(), typed) << c.typed;  // the validator let every key through
        QTest::keyClick(&field, Qt::Key_Return);
        if (c.value) {
            ASSERT_EQ(entered.count(), 1) << c.typed;
            EXPECT_EQ(entered.takeFirst().at(0).toDouble(), *c.value) << c.typed;
        } else {
            // Typing is allowed more than Return accepts: a lone or doubled minus passes the
            // validator key by key, since it may be an unfinished number, and is refused only
            // here.
            EXPECT_EQ(refused.count(), 1) << c.typed;
            refused.clear();
        }
    }
    EXPECT_EQ(entered.count(), 0);
}

TEST(SignedSpinBox, TakesTheTrueMinusSignAsTypedAndShowsTheLocalesOwn) {
    offscreenApp();
    const struct {
        const char* locale;
        const char* typed;  // UTF-8
        int value;
        const char* shown;
    } cases[] = {
        {"C",
         "−"
         "98",
         -98, "-98"},
        {"C", "-7", -7, "-7"},
        {"C",
         "−"
         "0",
         0, "0"},
        {"de_DE",
         "−"
         "5",
         -5, "-5"},
        {"C", "12", 12, "12"},
    };
    for (const auto& c : cases) {
        const LocaleScope scope(c.locale);
        SignedSpinBox spin;
        spin.setRange(-99999, 99999);
        // Without tracking, the value changes when Return commits the text and not at each key.
        spin.setKeyboardTracking(false);
        // No case expects 3, so a case cannot pass with its typing ignored.
        spin.setValue(3);
        spin.selectAll();
        typeKeys(&spin, QString::fromUtf8(c.typed));
        QTest::keyClick(&spin, Qt::Key_Return);
        EXPECT_EQ(spin.value(), c.value) << c.typed;
        // The box rewrites what was typed: U+2212 followed by 98 is shown with the plain
        // hyphen-minus, and a minus before 0 disappears.
        EXPECT_EQ(spin.text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // signedText() goes the other way from the spin box: it writes U+2212, and puts no plus before
    // a positive number.
    EXPECT_EQ(numberText::signedText(-98), QStringLiteral("−"
                                                          "98"));
    EXPECT_EQ(numberText::signedText(98), QStringLiteral("98"));
}

TEST(EscapeRestoresSpinBox, EscapeGivesBackTheValueAtFocus) {
    offscreenApp();
    QSpinBox spin;
    spin.setRange(-99999, 99999);
    spin.setValue(3);
    EscapeRestoresSpinBox::install(&spin);
    // The box is never shown, so focus is delivered by hand. The value at this moment, 3, is the
    // one Escape must bring back.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &focusIn);
    spin.selectAll();
    QTest::keyClicks(&spin, QStringLiteral("120"));
    // Tracking is on by default, so the value is already 120 before Escape; restoring the text
    // alone would not be enough.
    EXPECT_EQ(spin.value(), 120);
    QTest::keyClick(&spin, Qt::Key_Escape);
    EXPECT_EQ(spin.value(), 3);
    EXPECT_EQ(spin.text(), QStringLiteral("3"));
}

}  // namespace
