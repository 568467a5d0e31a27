// Tests of KTime: saturating arithmetic, timecode splitting, drop-frame numbering and the texts.
#include "foundation/KTime.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int64_t kFrame30 = 1539538600;       // ticks per frame at 30 fps (mode 6)
// The three frame lengths that have half frames tested are even numbers, so half a frame is an
// exact count of ticks.
constexpr int64_t kHalfFrame30 = kFrame30 / 2;
constexpr int64_t kFrameNtsc = 1541078334;     // 29.97 fps (modes 8, 9)
constexpr int64_t kFrame23976 = 1926349600;    // 23.976 fps (mode 13)

std::string Text(int64_t ticks, int level, int mode, int protocol) {
    char buffer[KTime::kTimeStringSize];
    // GetTimeString returns the caller's buffer. The std::string return type copies the text out
    // before the local array goes away.
    return KTime(ticks).GetTimeString(buffer, sizeof buffer, level, mode, protocol);
}

int64_t Parsed(const char* text, int mode, int protocol, int64_t start = 12345) {
    // The default start is neither zero nor a whole number of frames, so a rejected text, which
    // leaves the time unchanged, cannot be mistaken for one that parsed to zero.
    KTime time(start);
    time.SetTimeString(text, mode, protocol);
    return time.Get();
}

int64_t Built(int hours, int minutes, int seconds, int frames, int fields, int mode) {
    // The time starts at 0, so a SetTime that is ignored returns 0 here.
    KTime time;
    time.SetTime(hours, minutes, seconds, frames, fields, mode);
    return time.Get();
}

TEST(KTimeInfinity, ConstantsAndWhatReadsAsInfinite) {
    EXPECT_EQ(INT64_MAX, KTime::PlusInfinity().Get());
    // Minus infinity is one above the smallest integer, which makes it the exact negative of plus
    // infinity. INT64_MIN reads as minus infinity too, so the smallest finite time is INT64_MIN +
    // 2.
    EXPECT_EQ(static_cast<int64_t>(0x8000000000000001ULL), KTime::MinusInfinity().Get());
    EXPECT_TRUE(KTime::PlusInfinity().IsPlusInfinity());
    EXPECT_FALSE(KTime(INT64_MAX - 1).IsPlusInfinity());
    EXPECT_TRUE(KTime(INT64_MIN).IsMinusInfinity());
    EXPECT_TRUE(KTime(INT64_MIN + 1).IsMinusInfinity());
    EXPECT_FALSE(KTime(INT64_MIN + 2).IsMinusInfinity());
    EXPECT_EQ(0, KTime().Get());
}

TEST(KTimeArithmetic, SumsAndDifferencesSaturate) {
    const KTime one(1);
    // A span's end plus one tick must stay at plus infinity, not wrap to minus infinity.
    EXPECT_TRUE((KTime::PlusInfinity() + one).IsPlusInfinity());
    EXPECT_TRUE((KTime::MinusInfinity() - one).IsMinusInfinity());
    // This difference fits in 64 bits and is kept exactly. The next one overflows and saturates to
    // kMinusInfinityTicks, which is one tick higher than the value it started from.
    EXPECT_EQ(INT64_MIN, (KTime::MinusInfinity() - one).Get());
    EXPECT_EQ(KTime::kMinusInfinityTicks, (KTime(INT64_MIN) - one).Get());
    EXPECT_EQ(KTime::kMinusInfinityTicks, (KTime::MinusInfinity() - KTime::PlusInfinity()).Get());
    EXPECT_EQ(KTime::kPlusInfinityTicks, (KTime::PlusInfinity() - KTime::MinusInfinity()).Get());
    // The infinities are ordinary tick values in a sum: INT64_MAX + INT64_MIN is -1 and needs no
    // saturation.
    EXPECT_EQ(-1, (KTime::PlusInfinity() + KTime(INT64_MIN)).Get());
    EXPECT_EQ(7, (KTime(10) - KTime(3)).Get());
    KTime time(5);
    time += KTime(INT64_MAX);
    EXPECT_TRUE(time.IsPlusInfinity());
    // Saturation loses information: 5 was absorbed by the sum before, so taking the same amount
    // away gives 0 and not 5.
    time -= KTime(INT64_MAX);
    EXPECT_EQ(0, time.Get());
}

TEST(KTimeArithmetic, ProductsSaturateAndDivisionsNeverTrap) {
    // INT64_MAX * -1 fits and happens to equal minus infinity, whereas INT64_MIN * -1 is one too
    // large and has to saturate. In the last row, INT64_MAX / 3 rounds down by a third, so adding
    // 1 and multiplying by 3 lands two past the maximum.
    struct Case {
        int64_t ticks;
        int factor;
        int64_t product;
    } const products[] = {
        {kFrame30, 30, KTime::kTicksPerSecond},
        {-7, 3, -21},
        {INT64_MAX, 2, KTime::kPlusInfinityTicks},
        {INT64_MAX, -1, KTime::kMinusInfinityTicks},
        {INT64_MAX, -2, KTime::kMinusInfinityTicks},
        {KTime::kMinusInfinityTicks, -1, KTime::kPlusInfinityTicks},
        {INT64_MIN, -1, KTime::kPlusInfinityTicks},
        {INT64_MIN, 2, KTime::kMinusInfinityTicks},
        {INT64_MIN, 0, 0},
        {INT64_MAX / 3 + 1, 3, KTime::kPlusInfinityTicks},
    };
    for (const Case& c : products) {
        EXPECT_EQ(c.product, (KTime(c.ticks) * c.factor).Get()) << c.ticks << " * " << c.factor;
    }

    // Dividing by zero gives 0 whatever the sign or size of the time, for an int divisor and for a
    // KTime divisor alike.
    EXPECT_EQ(0, (KTime(100) / 0).Get());
    EXPECT_EQ(0, (KTime(INT64_MIN) / 0).Get());
    // The true quotient is 2^63, one more than fits, and the plain integer division is undefined
    // in C++ and traps on common processors. It has to be caught before dividing.
    EXPECT_EQ(KTime::kPlusInfinityTicks, (KTime(INT64_MIN) / -1).Get());
    EXPECT_EQ(-3, (KTime(-7) / 2).Get());
    EXPECT_EQ(0, (KTime(100) / KTime(0)).Get());
    EXPECT_EQ(KTime::kPlusInfinityTicks, (KTime(INT64_MIN) / KTime(-1)).Get());
    EXPECT_EQ(-3, (KTime(-7) / KTime(2)).Get());
    // Dividing one time by another gives their ratio, held as ticks: a second divided by a 30 fps
    // frame is 30.
    EXPECT_EQ(30, (KTime(KTime::kTicksPerSecond) / KTime(kFrame30)).Get());
}

TEST(KTimeArithmetic, ComparisonsFollowTicks) {
    EXPECT_TRUE(KTime(-1) < KTime(0));
    // The order is that of the raw ticks, so minus infinity sorts right below the smallest finite
    // value.
    EXPECT_TRUE(KTime::MinusInfinity() < KTime(INT64_MIN + 2));
    EXPECT_TRUE(KTime(3) <= KTime(3));
    EXPECT_TRUE(KTime::PlusInfinity() > KTime(0));
    EXPECT_TRUE(KTime(3) >= KTime(2));
    EXPECT_TRUE(KTime(3) == KTime(3));
    EXPECT_TRUE(KTime(3) != KTime(4));
}

TEST(KTimeSeconds, SetSecondDoubleTruncatesSaturatesAndIgnoresNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last row multiplies back to about 2^63, which a double can hold but int64_t cannot. The
    // range has to be checked before the conversion, and a comparison with INT64_MAX as a double
    // is really one with 2^63.
    struct Case {
        double seconds;
        int64_t ticks;
    } const cases[] = {
        {1.0, KTime::kTicksPerSecond},
        {-2.5, -115465395000},
        {1e-11, 0},   // 0.46 ticks
        {-1e-11, 0},  // toward zero, not down
        {nan, 0},
        {inf, KTime::kPlusInfinityTicks},
        {-inf, KTime::kMinusInfinityTicks},
        {1e300, KTime::kPlusInfinityTicks},
        {-1e300, KTime::kMinusInfinityTicks},
        {9223372036854775808.0 / 46186158000.0, KTime::kPlusInfinityTicks},
    };
    for (const Case& c : cases) {
        // The starting value of 777 shows that NaN sets the time to 0 rather than leaving it as it
        // was.
        KTime time(777);
        time.SetSecondDouble(c.seconds);
        EXPECT_EQ(c.ticks, time.Get()) << c.seconds;
    }
    // Seconds are read back as a fraction, so half a second in ticks must not be lost to integer
    // division.
    EXPECT_DOUBLE_EQ(1.5, KTime(KTime::kTicksPerSecond + KTime::kTicksPerSecond / 2).GetSecondDouble());
    EXPECT_DOUBLE_EQ(-0.5, KTime(-KTime::kTicksPerSecond / 2).GetSecondDouble());
}

TEST(KTimeParts, OneHourIsTheSameTicksInEveryModeWithSecondsOfWholeFrames) {
    const int64_t hour = 3600 * KTime::kTicksPerSecond;
    // In these modes a whole number of frames makes exactly one second, so an hour is 3600 times
    // kTicksPerSecond with no rounding. The 29.97 and drop-frame modes count differently and are
    // tested apart.
    for (int mode : {1, 2, 3, 4, 5, 6, 10, 11, 12}) {
        EXPECT_EQ(hour, Built(1, 0, 0, 0, 0, mode)) << "mode " << mode;
        EXPECT_EQ(KTime::kTicksPerSecond, Built(0, 0, 1, 0, 0, mode)) << "mode " << mode;
    }
    // 29.97 full: an hour of 108,000 slightly longer frames.
    EXPECT_EQ(108000 * kFrameNtsc, Built(1, 0, 0, 0, 0, 9));
    // Mode 0 gives the same result as mode 6 here, which fits the global mode of 6 checked near
    // the end.
    EXPECT_EQ(Built(1, 2, 3, 4, 1, 6), Built(1, 2, 3, 4, 1, 0));
    EXPECT_EQ(Built(0, 0, 0, 3, 0, 1), Built(0, 0, 0, 3, 1, 1)) << "fields count only in field modes";
    // In a field mode one field is half a frame, so 3 frames and 1 field make three and a half
    // frames.
    EXPECT_EQ(3 * kFrame30 + kHalfFrame30, Built(0, 0, 0, 3, 1, 6));
}

TEST(KTimeParts, UnknownModesChangeAndReportNothing) {
    // The values lie just past the last mode, just below the first, and far outside.
    for (int mode : {14, -1, 100}) {
        KTime time(42);
        time.SetTime(1, 0, 0, 0, 0, mode);
        time.SetTimeWithResidual(1, 0, 0, 0, 0, 50, mode);
        time.SetTimeString("10", mode, 1);
        EXPECT_EQ(42, time.Get());
        // The outputs are filled with -9 so that any write shows: a failed split must leave the
        // caller's variables alone, not just return false.
        int64_t parts[6] = {-9, -9, -9, -9, -9, -9};
        EXPECT_FALSE(time.GetTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], mode));
        for (int64_t part : parts) {
            EXPECT_EQ(-9, part);
        }
        EXPECT_EQ(0, KTime(10 * kFrame30).GetFrame(true, mode));
        EXPECT_EQ(0, KTime(10 * kFrame30).GetFrame(false, mode));
        EXPECT_EQ(0, KTime(kHalfFrame30).GetResidual(mode));
        EXPECT_EQ("", Text(kFrame30, 5, mode, 0));
        EXPECT_EQ("", Text(kFrame30, 5, mode, 1));
        // Callers that divide by this value need to handle the 0 reported for an unknown mode.
        EXPECT_EQ(0, KTime::GetTicksPerFrame(mode));
    }
}

TEST(KTimeParts, SetTimeSaturatesInsteadOfOverflowing) {
    // INT32_MAX hours come to about 3.6e23 ticks, far above the limit of about 9.2e18, so the
    // parts cannot simply be multiplied out in 64 bits.
    EXPECT_EQ(KTime::kPlusInfinityTicks, Built(INT32_MAX, 0, 0, 0, 0, 6));
    EXPECT_EQ(KTime::kMinusInfinityTicks, Built(INT32_MIN, 0, 0, 0, 0, 6));
    EXPECT_EQ(KTime::kPlusInfinityTicks, Built(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 7));
    EXPECT_EQ(KTime::kMinusInfinityTicks, Built(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 13));
    // About 3.3e18 ticks, so the largest frame count does not saturate by itself.
    EXPECT_EQ(int64_t{INT32_MAX} * kFrame30, Built(0, 0, 0, INT32_MAX, 0, 6)) << "frames alone still fit";
    KTime time;
    // The negative residual must not pull a total that is out of range back below plus infinity.
    time.SetTimeWithResidual(INT32_MAX, 0, 0, 0, 0, -99, 12);
    EXPECT_TRUE(time.IsPlusInfinity());
    // 55,000 hours still fit in the tick range.
    EXPECT_EQ(55000 * 3600 * KTime::kTicksPerSecond, Built(55000, 0, 0, 0, 0, 6));
}

TEST(KTimeParts, NegativeTimesHaveNegativeHoursAndPositiveParts) {
    int64_t h, m, s, f, fields, r;
    ASSERT_TRUE(KTime(-1).GetTime(h, m, s, f, fields, r, 6));
    // The split rounds down, so one tick before zero is the last tick of hour -1: -1 + 59:59.29,
    // second field, 99 hundredths.
    EXPECT_EQ(-1, h);
    EXPECT_EQ(59, m);
    EXPECT_EQ(59, s);
    EXPECT_EQ(29, f);
    EXPECT_EQ(1, fields);
    EXPECT_EQ(99, r);
    EXPECT_EQ(-1, KTime(-kFrame30 - kHalfFrame30).GetFrame(true, 6)) << "toward zero";
    // One and a half frames before zero lies in the second frame from the end of its second.
    // Counting within the second rounds down, so the frame is 28 with half a frame left over,
    // while the total above rounds toward zero to -1.
    EXPECT_EQ(28, KTime(-kFrame30 - kHalfFrame30).GetFrame(false, 6));
    EXPECT_EQ(50, KTime(-kFrame30 - kHalfFrame30).GetResidual(6));
    // The smallest value splits without trapping.
    ASSERT_TRUE(KTime(INT64_MIN).GetTime(h, m, s, f, fields, r, 6));
    // Negating INT64_MIN would overflow, so the split cannot work on the absolute value. Rounding
    // down gives hour -55473 with positive parts counted up from there.
    EXPECT_EQ(-55473, h);
    EXPECT_EQ(48, m);
    EXPECT_EQ(0, s);
    EXPECT_EQ(13, f);
}

TEST(KTimeParts, ResidualCountsHundredthsOfAFrame) {
    KTime time;
    time.SetTimeWithResidual(0, 0, 1, 2, 0, 25, 6);
    // One second and two frames are 32 frames, and a residual of 25 adds a quarter of a frame.
    EXPECT_EQ(32 * kFrame30 + kFrame30 / 4, time.Get());
    EXPECT_EQ(25, time.GetResidual(6));
    EXPECT_EQ(2, time.GetFrame(false, 6));
    EXPECT_EQ(32, time.GetFrame(true, 6));
    // A residual that is not a whole number of ticks rounds up, so it reads back unchanged.
    time.SetTimeWithResidual(0, 0, 0, 0, 0, 1, 5);
    // A hundredth of this frame is 9622116.25 ticks. Rounded down to 9622116 it would read back as
    // residual 0; rounded up to 9622117 it reads back as 1.
    EXPECT_EQ((962211625 + 99) / 100, time.Get());
    EXPECT_EQ(1, time.GetResidual(5));
    time.SetTimeWithResidual(0, 0, 0, 1, 0, 0, 6);
    EXPECT_EQ(kFrame30, time.Get());
}

TEST(KTimeDropFrame, SkippedNumbersLandOnTheFirstFrameOfTheirMinute) {
    // Minute 0 is a tenth minute and keeps all its numbers, so minute 1 begins after 1800 real
    // frames.
    const int64_t minuteOne = 1800 * kFrameNtsc;
    EXPECT_EQ(minuteOne, Built(0, 1, 0, 0, 0, 8));
    // Numbers 0 and 1 do not exist in this minute. Both give the frame that is properly called 2,
    // so building a time from them and splitting it again returns 2.
    EXPECT_EQ(minuteOne, Built(0, 1, 0, 1, 0, 8));
    EXPECT_EQ(minuteOne, Built(0, 1, 0, 2, 0, 8));
    int64_t h, m, s, f, fields, r;
    ASSERT_TRUE(KTime(minuteOne).GetTime(h, m, s, f, fields, r, 8));
    EXPECT_EQ(0, h);
    EXPECT_EQ(1, m);
    EXPECT_EQ(0, s);
    EXPECT_EQ(2, f);
    EXPECT_EQ(0, fields);
    EXPECT_EQ(0, r);
    // Every tenth minute keeps its first two numbers.
    EXPECT_EQ(17982 * kFrameNtsc, Built(0, 10, 0, 0, 0, 8));
    EXPECT_EQ(14382 * kFrame23976, Built(0, 10, 0, 0, 0, 13));
    // Mode 7 uses the drop-frame numbering with the plain 30 fps frame, so its hour is 107,892
    // frames long and shorter than a real hour.
    EXPECT_EQ(6 * 17982 * kFrame30, Built(1, 0, 0, 0, 0, 7));
}

// Every frame and half frame of two hours splits into a timecode that builds the same ticks, the
// numbering never skips anything but the two dropped numbers, and the text reads back.
TEST(KTimeDropFrame, EveryFrameOfTwoHoursRoundTrips) {
    // framesPerSecond is the base of the numbering and not the real rate, while framesPerHour
    // counts the frames that exist once the dropped numbers are taken out.
    struct Mode {
        int mode;
        int64_t ticksPerFrame;
        int64_t framesPerSecond;
        int64_t framesPerHour;
    } const modes[] = {
        {7, kFrame30, 30, 6 * 17982},
        {8, kFrameNtsc, 30, 6 * 17982},
        {13, kFrame23976, 24, 6 * 14382},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.mode);
        int64_t expectedNumber = 0;  // frame number counted through the whole timecode space
        int failures = 0;
        // The loop gives up after five failures, since one numbering error would otherwise repeat
        // for most of the two hours and flood the log.
        for (int64_t frame = 0; frame < 2 * mode.framesPerHour && failures < 5; ++frame) {
            const int64_t ticks = frame * mode.ticksPerFrame;
            int64_t h, m, s, f, fields, r;
            ASSERT_TRUE(KTime(ticks).GetTime(h, m, s, f, fields, r, mode.mode));
            // The timecode is turned into a number as if nothing were dropped. The dropped numbers
            // then appear as jumps of two against the real frame count.
            const int64_t number = ((h * 60 + m) * 60 + s) * mode.framesPerSecond + f;
            if (s == 0 && f == 0 && m % 10 != 0) {
                ++failures;
                ADD_FAILURE() << "frame number 0 shown in a dropped minute at frame " << frame;
            }
            // A jump is accepted in one place: at number 2 of a minute not divisible by ten, and
            // when it is exactly two. In mode 8, frame 1800 splits to 00:01:00.02, which is number
            // 1802 where 1800 was next, so the expected number moves up before the comparison.
            if (m % 10 != 0 && s == 0 && f == 2 && number == expectedNumber + 2) {
                expectedNumber += 2;
            }
            // The time is a whole number of frames, so any field or residual left over means the
            // split is off by some ticks.
            if (number != expectedNumber || fields != 0 || r != 0) {
                ++failures;
                ADD_FAILURE() << "frame " << frame << " splits to " << h << ":" << m << ":" << s << "." << f;
            }
            ++expectedNumber;
            const int hh = static_cast<int>(h), mm = static_cast<int>(m), ss = static_cast<int>(s);
            const int ff = static_cast<int>(f);
            KTime rebuilt;
            rebuilt.SetTime(hh, mm, ss, ff, 0, mode.mode);
            // Equality in ticks is required, so an error of a single tick in either direction is
            // caught here.
            if (rebuilt.Get() != ticks) {
                ++failures;
                ADD_FAILURE() << "frame " << frame << " rebuilds to " << rebuilt.Get();
            }
            KTime half;
            half.SetTime(hh, mm, ss, ff, 1, mode.mode);
            // A single field must add exactly half a frame in all three modes, and that half must
            // read back as 50 hundredths and not 49.
            if (half.Get() != ticks + mode.ticksPerFrame / 2 || half.GetResidual(mode.mode) != 50) {
                ++failures;
                ADD_FAILURE() << "half frame after frame " << frame << " rebuilds to " << half.Get();
            }
            // The text is sampled at every 97th frame. As 97 shares no factor with 30 or 24, the
            // samples drift through the different frame numbers.
            if (frame % 97 == 0) {
                char buffer[KTime::kTimeStringSize];
                KTime(ticks).GetTimeString(buffer, sizeof buffer, 4, mode.mode, 0);
                // No time in this loop is negative, so a text that was rejected and left -1 in
                // place cannot pass.
                KTime parsed(-1);
                parsed.SetTimeString(buffer, mode.mode, 0);
                if (parsed.Get() != ticks) {
                    ++failures;
                    ADD_FAILURE() << "text " << buffer << " reads back as " << parsed.Get();
                }
            }
        }
    }
}

TEST(KTimeText, TimecodeLevels) {
    // The extra half frame becomes the "*" at level 5 and the "(50)" at level 6. Below that it is
    // dropped without rounding the frame up.
    const int64_t time = Built(1, 2, 3, 4, 0, 6) + kHalfFrame30;
    struct Case {
        int level;
        const char* text;
    } const cases[] = {
        {1, "001"},           {2, "001:02"},           {3, "001:02:03"},   {4, "001:02:03.04"},
        {5, "001:02:03.04*"}, {6, "001:02:03.04 (50)"}, {0, ""},           {7, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, Text(time, c.level, 6, 0)) << "level " << c.level;
    }
    // With nothing left over there is no "*", so the mark tells a reader that the time is not on a
    // frame.
    EXPECT_EQ("001:02:03.04", Text(Built(1, 2, 3, 4, 0, 6), 5, 0, 0));
    EXPECT_EQ("-01:59:59.29*", Text(-1, 5, 6, 0));
    EXPECT_EQ("-01:59:59.29", Text(-kFrame30, 5, 6, 0));
    EXPECT_EQ("-01:59:59.29 (99)", Text(-1, 6, 6, 0));
    // The hour is rounded down before the other parts are cut off, so one frame beyond an hour
    // before zero prints as "-02" at level 1.
    EXPECT_EQ("-02", Text(-Built(1, 0, 0, 1, 0, 6), 1, 6, 0));
    // Drop-frame numbering shows in the text.
    EXPECT_EQ("000:01:00.02", Text(1800 * kFrameNtsc, 4, 8, 0));
}

TEST(KTimeText, FrameCountLevels) {
    const int64_t oneAndHalf = kFrame30 + kHalfFrame30;
    // Frames are counted toward zero, so half a frame before zero counts as 0 and the sign has to
    // be written separately: "- 0*". At level 5 a negative whole count prints as "-1", whereas
    // level 3 separates the sign from the same value.
    struct Case {
        int64_t ticks;
        int level;
        const char* text;
    } const cases[] = {
        {oneAndHalf, 5, "1*"},
        {oneAndHalf, 6, "1 (50)"},
        {oneAndHalf, 1, "1"},
        {oneAndHalf, 4, "1"},
        {-kHalfFrame30, 5, "- 0*"},
        {-kFrame30, 5, "-1"},
        {-kFrame30, 3, "- 1"},
        {-oneAndHalf, 6, "- 1 (50)"},
        {-oneAndHalf, 5, "- 1*"},
        {30 * kFrame30, 5, "30"},
        {0, 5, "0"},
        {0, 6, "0 (00)"},
        {oneAndHalf, 0, ""},
        {oneAndHalf, 7, ""},
    };
    for (const Case& c : cases) {
        // The table is run with the default mode and with mode 6, and with protocols 2, 1 and 5,
        // which must give identical texts.
        EXPECT_EQ(c.text, Text(c.ticks, c.level, 0, 2)) << c.ticks << " at level " << c.level;
        EXPECT_EQ(c.text, Text(c.ticks, c.level, 6, 1));
        EXPECT_EQ(c.text, Text(c.ticks, c.level, 6, 5)) << "any other protocol counts frames";
    }
    EXPECT_EQ("1000", Text(KTime::kTicksPerSecond, 5, 12, 1));
}

TEST(KTimeText, InfinitiesPrintAsDashes) {
    // Both values read as minus infinity, so both must print alike although they differ by a tick.
    const int64_t minusInfinities[] = {INT64_MIN, INT64_MIN + 1};
    // For a frame count, levels 1 and 4 print the same dashes for both infinities, so the sign
    // cannot be told from the text. Levels 5 and 6 mark the negative one with a leading "-".
    struct Case {
        int level;
        int protocol;
        const char* plus;
        const char* minus;
    } const cases[] = {
        {5, 0, "---:--:--.--", "- ---:--:--.--"},
        {6, 0, "---:--:--.-- (--)", "- ---:--:--.-- (--)"},
        {5, 1, "  ---", "- ---"},
        {6, 1, "  --- (--)", "- --- (--)"},
        {1, 1, "---", "---"},
        {4, 1, "---", "---"},
        // Below level 5 a timecode shows the number the ticks split into.
        {4, 0, "55472:11:59.16", "-55473:48:00.13"},
        {1, 0, "55472", "-55473"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " protocol " << c.protocol);
        EXPECT_EQ(c.plus, Text(INT64_MAX, c.level, 6, c.protocol));
        for (int64_t minus : minusInfinities) {
            EXPECT_EQ(c.minus, Text(minus, c.level, 6, c.protocol));
        }
    }
    EXPECT_EQ("  ---", Text(INT64_MAX, 5, 0, 2));
    // The dashes stop exactly at the two infinite values. The next tick up prints as a real count,
    // the longest one in this group.
    EXPECT_EQ("- 23963990345*", Text(INT64_MIN + 2, 5, 1, 1)) << "the third value is finite";
}

TEST(KTimeText, CallersBufferIsRespected) {
    const KTime time(Built(1, 2, 3, 4, 0, 6) + kHalfFrame30);
    char small[6];
    std::memset(small, 'x', sizeof small);
    // A size of 5 leaves room for four characters and the terminator, so the text is cut to
    // "001:". The sixth byte lies outside the stated size and shows a write past it.
    EXPECT_EQ(small, time.GetTimeString(small, 5, 6, 6, 0));
    EXPECT_STREQ("001:", small);
    EXPECT_EQ('x', small[5]);
    char untouched = 'x';
    // With size 0 there is no room even for a terminator, so nothing may be written, but the
    // pointer still comes back.
    EXPECT_EQ(&untouched, time.GetTimeString(&untouched, 0, 5, 6, 0));
    EXPECT_EQ('x', untouched);
    EXPECT_EQ(nullptr, time.GetTimeString(nullptr, 32, 5, 6, 0));
    char stale[KTime::kTimeStringSize] = "stale";
    // Level 9 has no text, yet the buffer must be made empty, or the caller would go on to show
    // the old content.
    time.GetTimeString(stale, sizeof stale, 9, 6, 0);
    EXPECT_STREQ("", stale);

    // The longest texts of every mode, level and protocol fit the documented size.
    const int64_t extremes[] = {INT64_MAX, INT64_MAX - 1, INT64_MIN, INT64_MIN + 2, -1};
    for (int64_t ticks : extremes) {
        for (int mode = 0; mode <= 13; ++mode) {
            for (int level = 1; level <= 6; ++level) {
                for (int protocol = 0; protocol <= 2; ++protocol) {
                    // The array is larger than the documented size, so a text that is too long
                    // comes out whole and its length can be measured instead of being cut to fit.
                    char big[128];
                    KTime(ticks).GetTimeString(big, sizeof big, level, mode, protocol);
                    // The length must be strictly smaller than the size, which leaves one byte for
                    // the terminator.
                    EXPECT_LT(std::strlen(big), KTime::kTimeStringSize) << big;
                }
            }
        }
    }
}

TEST(KTimeText, TimecodeParsing) {
    const int64_t start = 12345;
    // Parts before the point are matched from the right, so "12" is seconds and "02:03.04" has no
    // hours. A third number after the frames is a decimal fraction cut to two digits: ".5" is 50
    // hundredths, ".05" is 5 and ".345" is 34.
    struct Case {
        const char* text;
        int64_t ticks;
    } const cases[] = {
        {"001:02:03.04", Built(1, 2, 3, 4, 0, 6)},
        {"02:03.04", Built(0, 2, 3, 4, 0, 6)},
        {"3.04", Built(0, 0, 3, 4, 0, 6)},
        {"12", Built(0, 0, 12, 0, 0, 6)},
        {".5", 5 * kFrame30},
        {"001:02:03.04 (50)", Built(1, 2, 3, 4, 0, 6) + kHalfFrame30},
        {"001:02:03.04.5", Built(1, 2, 3, 4, 0, 6) + kHalfFrame30},
        {"001:02:03.04.05", Built(1, 2, 3, 4, 0, 6) + (5 * kFrame30 + 99) / 100},
        {"1.2.345", Built(0, 0, 1, 2, 0, 6) + (34 * kFrame30 + 99) / 100},
        {"001;02;03.04", Built(1, 2, 3, 4, 0, 6)},
        {"-01:59:59.29", -kFrame30},
        {"1234567890123456789", start},  // 19 characters
        {"", start},
        {"123456789012345678", KTime::kPlusInfinityTicks},  // 18 characters, seconds beyond range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ticks, Parsed(c.text, 6, 0, start)) << '"' << c.text << '"';
        // Mode 0 must parse these texts just as mode 6 does.
        EXPECT_EQ(c.ticks, Parsed(c.text, 0, 0, start)) << '"' << c.text << '"';
    }
    EXPECT_EQ(start, Parsed(nullptr, 6, 0, start));
    // The text names a dropped number, and parsing resolves it as SetTime does, to the first frame
    // of minute one.
    EXPECT_EQ(1800 * kFrameNtsc, Parsed("000:01:00.00", 8, 0));

    // The caller's text stays as it was.
    char text[] = "001:02:03.04 (50)";
    KTime time;
    time.SetTimeString(text, 6, 0);
    EXPECT_STREQ("001:02:03.04 (50)", text);
}

TEST(KTimeText, FrameCountParsing) {
    const int64_t start = 12345;
    // "(50)" and ".5" have no frame number and count as frame 0 plus a residual. A space after the
    // minus sign is rejected and leaves the start value, and so is a text of 19 characters, while
    // 18 characters are still read and saturate.
    struct Case {
        const char* text;
        int64_t ticks;
    } const cases[] = {
        {"10", 10 * kFrame30},
        {"-3", -3 * kFrame30},
        {"1.5", kFrame30 + kHalfFrame30},
        {"1.25", kFrame30 + kFrame30 / 4},
        {"1 (25)", kFrame30 + kFrame30 / 4},
        {"(50)", kHalfFrame30},
        {".5", kHalfFrame30},
        {"0", 0},
        {"-0", 0},  // no residual: nothing to count down from
        {"abc", start},
        {"- 3", start},
        {"", start},
        {"123456789012345678", KTime::kPlusInfinityTicks},
        {"-12345678901234567", KTime::kMinusInfinityTicks},
        {"1234567890123456789", start},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ticks, Parsed(c.text, 6, 1, start)) << '"' << c.text << '"';
        EXPECT_EQ(c.ticks, Parsed(c.text, 0, 2, start)) << '"' << c.text << '"';
    }
    // A minus sign before frame 0 puts the residual before zero.
    EXPECT_EQ("- 0*", Text(Parsed("-0.5", 6, 1), 5, 6, 1));
    EXPECT_EQ("- 0 (50)", Text(Parsed("-0.5", 6, 1), 6, 6, 1));
    // In mode 12 a frame is a thousandth of a second, so 1000 frames make one second.
    EXPECT_EQ(KTime::kTicksPerSecond, Parsed("1000", 12, 1));
}

TEST(KTimeText, PrintedTimesReadBack) {
    // These are whole frames, because the "*" of level 5 says that something is left over but not
    // how much, so such a time could not be restored.
    const int64_t times[] = {0, kFrame30, -kFrame30, 37 * kFrame30, -Built(2, 3, 4, 5, 0, 6),
                             Built(99, 59, 59, 29, 0, 6)};
    for (int64_t ticks : times) {
        for (int protocol : {0, 1}) {
            const std::string text = Text(ticks, 5, 6, protocol);
            if (protocol == 1 && ticks < 0) {
                continue;  // "-n" reads back; negative frame counts are covered above
            }
            EXPECT_EQ(ticks, Parsed(text.c_str(), 6, protocol)) << text;
        }
    }
    EXPECT_EQ(-37 * kFrame30, Parsed(Text(-37 * kFrame30, 5, 6, 1).c_str(), 6, 1));
    // Level 6 writes the residual as a number, so a time between frames survives the round trip.
    // The same holds for timecode below.
    EXPECT_EQ(kFrame30 + kHalfFrame30, Parsed(Text(kFrame30 + kHalfFrame30, 6, 6, 1).c_str(), 6, 1));
    EXPECT_EQ(Built(1, 2, 3, 4, 0, 6) + kHalfFrame30,
              Parsed(Text(Built(1, 2, 3, 4, 0, 6) + kHalfFrame30, 6, 6, 0).c_str(), 6, 0));
}

TEST(KTimeText, NoLocaleChangesTheTexts) {
    testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    const int64_t time = Built(1, 2, 3, 4, 0, 6) + kHalfFrame30;
    EXPECT_EQ("001:02:03.04 (50)", Text(time, 6, 6, 0));
    // 1:02:03 is 3723 seconds, so the count is 3723 * 30 + 4 = 111694, with the half frame shown
    // by "*".
    EXPECT_EQ("111694*", Text(time, 5, 6, 1));
    EXPECT_EQ("- 1 (50)", Text(-kFrame30 - kHalfFrame30, 6, 6, 1));
    // The point in the text must go on separating the residual even though the locale writes
    // decimals with a comma.
    EXPECT_EQ(kFrame30 + kHalfFrame30, Parsed("1.5", 6, 1));
    EXPECT_EQ(time, Parsed("001:02:03.04.5", 6, 0));
    KTime seconds;
    seconds.SetSecondDouble(1.5);
    EXPECT_DOUBLE_EQ(1.5, seconds.GetSecondDouble());
}

TEST(KTimeModes, LookUpsByFileCodeAndName) {
    // The file's codes are numbered differently from the modes. Codes without an entry, such as 0,
    // 11 and values outside the range, fall back to mode 6.
    struct CodeCase {
        int code;
        int mode;
    } const codes[] = {
        {8, 1}, {7, 2}, {6, 3}, {5, 4}, {3, 6}, {4, 8}, {9, 9}, {2, 10}, {1, 11}, {10, 7},
        {0, 6}, {11, 6}, {-1, 6}, {12, 6},
    };
    for (const CodeCase& c : codes) {
        EXPECT_EQ(c.mode, KTime::GetTimeModeFromFileCode(c.code)) << "code " << c.code;
    }
    // Names must match exactly, in upper and lower case and without extra spaces, in either the
    // short form ("48") or the long form ("48 fps"). A failed lookup gives 6, so the result alone
    // does not tell an unknown name from one that means 30 fps.
    struct NameCase {
        const char* name;
        int mode;
    } const names[] = {
        {"PAL", 10},        {"pal", 6},        {"25", 10},       {"48", 5},          {"48 fps", 5},
        {"29.97 drop", 8},  {"NTSC Drop", 8},  {"NTSC Full", 9}, {"30 Drop", 7},     {"23.976", 13},
        {"23.976 fps", 13}, {"120", 1},        {"1000", 6},      {"", 6},            {"30 fps ", 6},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(c.mode, KTime::GetTimeModeFromName(c.name)) << '"' << c.name << '"';
    }
    EXPECT_EQ(6, KTime::GetTimeModeFromName(nullptr));
    EXPECT_EQ(6, KTime::GetGlobalTimeMode());
    EXPECT_EQ(1, KTime::GetGlobalTimeProtocol());
}

TEST(KTimeModes, TableAndTicksPerFrame) {
    // The count is asserted first because the index checks below depend on it: 0 to 11 are valid,
    // and -1 and 12 give null.
    ASSERT_EQ(12, KTime::GetTimeModeInfoCount());
    EXPECT_EQ(nullptr, KTime::GetTimeModeInfo(-1));
    EXPECT_EQ(nullptr, KTime::GetTimeModeInfo(12));
    const KTimeModeInfo* first = KTime::GetTimeModeInfo(0);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("120 fps", first->m_longName);
    for (int i = 0; i < KTime::GetTimeModeInfoCount(); ++i) {
        const KTimeModeInfo* info = KTime::GetTimeModeInfo(i);
        ASSERT_NE(nullptr, info);
        EXPECT_NE(12, info->m_mode) << "1000 fps cannot be named in a file";
        // The nominal rate agrees with the exact ticks per frame to better than a millionth.
        const double rate = static_cast<double>(KTime::kTicksPerSecond) /
                            static_cast<double>(KTime::GetTicksPerFrame(info->m_mode));
        // The tolerance is scaled by the rate, so it is a relative one: about 0.00003 at 29.97 fps
        // and 0.00012 at 120.
        EXPECT_NEAR(info->m_frameRate, rate, 1e-6 * rate) << info->m_shortName;
    }
    EXPECT_EQ(kFrame30, KTime::GetTicksPerFrame(0));
    // Mode 12 is missing from the table but still has a frame length, so code that walks the table
    // does not meet every mode that works.
    EXPECT_EQ(46186158, KTime::GetTicksPerFrame(12));
}

}  // namespace
