// Tests of the line text: its numbers and formats read exactly as the C library's printf writes
// them, in any locale, for lines of any length.
#include "viewer/ViewerLineText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/CommaLocale.h"
#include "viewer/ViewerLineSink.h"

namespace {

// What the C library writes (under the C locale).
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    va_end(args);
    return text;
}

// What the line text writes.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...) {
    viewer::LineText text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    return std::string(text.View());
}

// Doubles where fixed notation is hard: ties, the edges of the decimals shown, the largest and
// smallest values, both zeros, the values that are no numbers and whole numbers up to 1e15.
std::vector<double> HardDoubles() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,     -0.0,    0.5,       1.5,       2.5,        0.125,      0.375,
                                  1e-7,    5e-7,    4.9999995e-7, 0.0000005, 0.00000049999999999, 0.1,
                                  0.3,     2.675,   1.0000005, 999999.9999995, 123456789.987654321,
                                  1e15,    1e16,    1e17,      9007199254740993.0, 1e22, 1e23, 1e300,
                                  DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 0.05,  0.015,  0.0125, 0.00005,
                                  inf,     -inf,    std::nan(""), -std::nan(""), 46.0 / 3.0,
                                  1.0,     4000.0,  1e14,      999999999999999.0, 1e15 - 0.5};
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) {
        values.push_back(-values[i]);
    }
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> exponent(-12.0, 12.0);
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, exponent(random));
        values.push_back((random() % 2 ? -1.0 : 1.0) * magnitude * std::generate_canonical<double, 53>(random));
    }
    // Floats widened, as the curves' values are.
    for (int i = 0; i < 5000; ++i) {
        values.push_back(static_cast<double>(static_cast<float>(values[static_cast<size_t>(i) % values.size()])));
    }
    // Exact ties at four and six decimals.
    for (int i = 0; i < 2000; ++i) {
        values.push_back((2 * i + 1) / 2e4);
        values.push_back((2 * i + 1) / 2e6);
        values.push_back((2 * i + 1) / 64.0);
    }
    return values;
}

TEST(ViewerLineText, FixedNumbersAreWhatPrintfWrites) {
    for (const double value : HardDoubles()) {
        SCOPED_TRACE(Printf("%.17g", value));
        ASSERT_EQ(Printf("%f", value), Formatted("%f", value));
        ASSERT_EQ(Printf("%lf", value), Formatted("%lf", value));
        ASSERT_EQ(Printf("%9.4f", value), Formatted("%9.4f", value));
        ASSERT_EQ(Printf("%.0f|%.1f|%.2f|%.10f|%.20f", value, value, value, value, value),
                  Formatted("%.0f|%.1f|%.2f|%.10f|%.20f", value, value, value, value, value));
        ASSERT_EQ(Printf("%.5f|%.7f|%.8f|%.9f", value, value, value, value),
                  Formatted("%.5f|%.7f|%.8f|%.9f", value, value, value, value));
        ASSERT_EQ(Printf("%-12.3f|%012.3f|%+f|% f|%+08.2f", value, value, value, value, value),
                  Formatted("%-12.3f|%012.3f|%+f|% f|%+08.2f", value, value, value, value, value));
        viewer::LineText direct;
        direct.AppendFixed(value, 4, 9);
        ASSERT_EQ(Printf("%9.4f", value), std::string(direct.View()));
    }
}

TEST(ViewerLineText, IntegersTextsAndOtherFormsAreWhatPrintfWrites) {
    for (const long long value : {0LL, 1LL, -1LL, 7LL, -7LL, 42LL, 100LL, 2147483647LL, -2147483647LL - 1,
                                  9223372036854775807LL, -9223372036854775807LL - 1}) {
        const int narrow = static_cast<int>(value);
        SCOPED_TRACE(value);
        EXPECT_EQ(Printf("%d|%i|%02d|%5d|%-5d|%+d|% d|%05d", narrow, narrow, narrow, narrow, narrow, narrow, narrow,
                         narrow),
                  Formatted("%d|%i|%02d|%5d|%-5d|%+d|% d|%05d", narrow, narrow, narrow, narrow, narrow, narrow, narrow,
                            narrow));
        EXPECT_EQ(Printf("%ld|%lld|%u|%lu|%zu", static_cast<long>(value), value, static_cast<unsigned>(value),
                         static_cast<unsigned long>(value), static_cast<size_t>(value)),
                  Formatted("%ld|%lld|%u|%lu|%zu", static_cast<long>(value), value, static_cast<unsigned>(value),
                            static_cast<unsigned long>(value), static_cast<size_t>(value)));
        viewer::LineText direct;
        direct.AppendInteger(value, 3, true);
        EXPECT_EQ(Printf("%03lld", value), std::string(direct.View()));
    }
    const char* volatile nothing = nullptr;  // unknown to the format check
    EXPECT_EQ(Printf("Name: %s, %-6s|%6s|%.2s|%c|100%%", "abc", "ab", "ab", "abc", 'x'),
              Formatted("Name: %s, %-6s|%6s|%.2s|%c|100%%", "abc", "ab", "ab", "abc", 'x'));
    // Forms the listing does not use are the C library's, arguments after them included.
    EXPECT_EQ(Printf("%s %x %g %e %hd %.3d %*d %s %f", "a", 255u, 0.1, 1e10, 70000, 5, 4, 7, "b", 1.5),
              Formatted("%s %x %g %e %hd %.3d %*d %s %f", "a", 255u, 0.1, 1e10, 70000, 5, 4, 7, "b", 1.5));
    EXPECT_EQ(Printf("[%s] %d", nothing, 3), Formatted("[%s] %d", nothing, 3));
    EXPECT_EQ("no conversion", Formatted("no conversion"));
    EXPECT_EQ("", Formatted("%s", ""));
}

TEST(ViewerLineText, NumbersHaveAPointInAnyLocaleAndLinesOfAnyLength) {
    {
        testsupport::CommaLocale comma;
        ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
        EXPECT_EQ("Roll: 1.500000 (0.2500)", Formatted("Roll: %lf (%.4f)", 1.5, 0.25));
        // A form handed to the C library keeps the point too.
        EXPECT_EQ("0.1 1.500000", Formatted("%g %f", 0.1, 1.5));
    }

    // Lines far beyond the room kept inside the object: a long name, very large numbers.
    const std::string name(5000, 'n');
    EXPECT_EQ("Name: " + name + " 1.000000", Formatted("Name: %s %f", name.c_str(), 1.0));
    EXPECT_TRUE(Printf("%s %f %f", name.c_str(), DBL_MAX, -DBL_MAX) == Formatted("%s %f %f", name.c_str(), DBL_MAX, -DBL_MAX));

    viewer::LineText text;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        text.Append("Key ").AppendInteger(i).Append(' ').AppendFixed(i / 8.0).Append(';');
        expected += Printf("Key %d %f;", i, i / 8.0);
    }
    EXPECT_TRUE(expected == text.View());
    text.Clear();
    EXPECT_EQ("", std::string(text.View()));
    EXPECT_EQ("again", std::string(text.Append("again").View()));
}

// The escape a line shows for the ASCII control character `c` (below the blank, or DEL).
std::string EscapeOf(char c) {
    switch (c) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
            return escape;
        }
    }
}

// Every control character of ASCII: 0x00 to 0x1F and DEL.
std::vector<char> ControlCharacters() {
    std::vector<char> controls;
    for (int c = 0; c < 0x20; ++c) {
        controls.push_back(static_cast<char>(c));
    }
    controls.push_back('\x7F');
    return controls;
}

TEST(EscapeLineControls, ShowsEveryControlCharacterAsAnEscapeAndNothingElse) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"two\nlines", "two\\nlines"},
        {"\r\n", "\\r\\n"},
        {"a\tb\tc", "a\\tb\\tc"},
        {"   1.0000    0.0000    0.0000    0.0000\n", "   1.0000    0.0000    0.0000    0.0000\\n"},
        // The other control characters as "\x" and two hex digits.
        {"Model::a\x01" "b", "Model::a\\x01b"},
        {"bell\a form\f vt\v esc\x1B", "bell\\x07 form\\x0c vt\\x0b esc\\x1b"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x0E\x1F\x7F", "\\x0e\\x1f\\x7f"},
        {"\x01\x01\n\x01", "\\x01\\x01\\n\\x01"},
        // Long texts, an escape near either end.
        {std::string(15, 'x') + "\n" + std::string(40, 'y'), std::string(15, 'x') + "\\n" + std::string(40, 'y')},
        {std::string(16, 'x') + "\t", std::string(16, 'x') + "\\t"},
        {std::string(100, 'x') + "\x02", std::string(100, 'x') + "\\x02"},
        {"\x03" + std::string(100, 'x'), "\\x03" + std::string(100, 'x')},
        // The blank, '~', a backslash and text beyond ASCII are shown as they are.
        {" ~ \\x01 \\n", " ~ \\x01 \\n"},
        {"日本語\nテキスト\x01", "日本語\\nテキスト\\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string scratch;
        const std::string_view shown = viewer::EscapeLineControls(c.text, scratch);
        EXPECT_EQ(c.shown, std::string(shown));
        // A text with nothing to escape is its own view: nothing copied.
        EXPECT_EQ(c.shown == c.text, shown.data() == c.text.data());
        // The text already in the scratch room (a decoded one) is written there in place.
        std::string own = c.text;
        EXPECT_EQ(c.shown, std::string(viewer::EscapeLineControls(own, own)));
    }
    // Each control character at every place of texts of every length, among bytes at either end
    // of what is shown as it is (the blank, '~' and a byte past ASCII); and the same
    // texts without it, shown as they are.
    for (const char control : ControlCharacters()) {
        for (size_t length = 1; length <= 24; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                for (size_t i = 0; i < length; i += 4) {
                    text[i] = i % 3 == 0 ? ' ' : i % 3 == 1 ? '~' : '\xE9';
                }
                std::string scratch;
                ASSERT_EQ(text, std::string(viewer::EscapeLineControls(text, scratch))) << length;
                text[at] = control;
                std::string shown = text;
                shown.replace(at, 1, EscapeOf(control));
                ASSERT_EQ(shown, std::string(viewer::EscapeLineControls(text, scratch)))
                    << int(control) << " " << length << " " << at;
            }
        }
    }
}

// The shown text of a line (`viewer::ToDisplayUtf8`, which every sink uses, looking at sixteen
// and eight bytes a step) finds each control character wherever it lies: in plain ASCII, before
// a UTF-8 character and in bytes that are decoded.
TEST(EscapeLineControls, ShownTextsEscapeEveryControlCharacterWhereverItLies) {
    for (const char control : ControlCharacters()) {
        for (size_t length = 1; length <= 40; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                std::string scratch;
                ASSERT_EQ(text, std::string(viewer::ToDisplayUtf8(text, scratch)));
                text[at] = control;
                std::string shown = text;
                shown.replace(at, 1, EscapeOf(control));
                const auto trace = testing::Message() << int(control) << " " << length << " " << at;
                ASSERT_EQ(shown, std::string(viewer::ToDisplayUtf8(text, scratch))) << trace;
                // "é" in UTF-8, then as a Latin-1 byte (decoded to the same), after the control.
                ASSERT_EQ(shown + "\xC3\xA9", std::string(viewer::ToDisplayUtf8(text + "\xC3\xA9", scratch))) << trace;
                ASSERT_EQ(shown + "\xC3\xA9", std::string(viewer::ToDisplayUtf8(text + "\xE9", scratch))) << trace;
            }
        }
    }
    // Code page 932 bytes are decoded first, then their control characters escaped.
    std::string scratch;
    EXPECT_EQ("日本\\x1b\\t", std::string(viewer::ToDisplayUtf8("\x93\xFA\x96\x7B\x1B\t", scratch)));
}

}  // namespace
