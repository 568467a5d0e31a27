// Tests of KFCurve span replacement: plain, with offsets and mirrors, scaled, and the removal of
// the keys inside a span.
#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Widens the tick count to a signed 64-bit value, so that Sec can multiply it as a double and cast
// back to the same type.
constexpr int64_t kSecond = KTime::kTicksPerSecond;

// Turns seconds into ticks, and the cast drops any fraction of a tick toward zero. Tests build
// both key times and query times through this function, so the same literal gives the same tick
// and times can be compared exactly.
KTime Sec(double seconds)
{
    return KTime(static_cast<int64_t>(seconds * static_cast<double>(kSecond)));
}

// Linear keys (seconds, value).
void Fill(KFCurve& curve, std::initializer_list<std::pair<double, float>> keys,
          unsigned int interpolation = KFCurveKey::kInterpolationLinear, unsigned int tangentMode = 0)
{
    // The same time goes into the key and into AddKey. Keys are added to what the curve already
    // holds; nothing is cleared first.
    for (const auto& key : keys) {
        KFCurveKey k;
        k.Set(Sec(key.first), key.second, interpolation, tangentMode);
        curve.AddKey(Sec(key.first), k);
    }
}

TEST(KFCurveReplaceTest, RemoveKeysInSpanKeepsTheKeysOnItsEnds)
{
    KFCurve curve;
    Fill(curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    EXPECT_TRUE(curve.RemoveKeysInSpan(Sec(1), Sec(2)));  // adjacent keys: nothing between
    EXPECT_EQ(5, curve.GetKeyCount());
    // Removes the keys at 2 and 3 and keeps those at 1 and 4, leaving 0, 1 and 4.
    EXPECT_TRUE(curve.RemoveKeysInSpan(Sec(1), Sec(4)));
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(Sec(4), curve.GetKey(2).GetTime());
    // No key lies on either end here, so nothing shields the key at 0 and it goes, leaving 1 and
    // 4.
    EXPECT_TRUE(curve.RemoveKeysInSpan(Sec(-5), Sec(0.5)));
    EXPECT_EQ(2, curve.GetKeyCount());
    EXPECT_TRUE(curve.RemoveKeysInSpan(Sec(-5), Sec(50)));
    EXPECT_EQ(0, curve.GetKeyCount());
    // By now the curve has no keys, and that is the case reported as false. The first call also
    // removed nothing, yet returned true because keys existed.
    EXPECT_FALSE(curve.RemoveKeysInSpan(Sec(0), Sec(1)));
}

TEST(KFCurveReplaceTest, ReplaceCopiesTheSourceKeysOfTheSpan)
{
    KFCurve curve;
    KFCurve source;
    Fill(curve, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    Fill(source, {{0, 9}, {1.5, 5}, {2.5, 6}, {4, 9}});
    // Unlike RemoveKeysInSpan, the replacement also drops the keys on the ends: 1, 2 and 3 go, 1.5
    // and 2.5 arrive, giving 0, 1.5, 2.5 and 4. The source's 9 at time 4 is outside the span, so
    // the curve keeps its own 0 there.
    curve.Replace(&source, Sec(1), Sec(3), true, false);
    // Keys from 1 to 3 went; the source's keys inside came.
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(Sec(1.5)));
    EXPECT_FLOAT_EQ(6.0f, curve.Evaluate(Sec(2.5)));
    EXPECT_FLOAT_EQ(0.0f, curve.Evaluate(Sec(4)));

    // Without an exact span, a span holding no source key shrinks to the keys the rounding
    // finds, which may lie outside it.
    KFCurve shrunk;
    Fill(shrunk, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // The span falls between the source keys at 1.5 and 2.5. Only the key count is checked, not
    // the values.
    shrunk.Replace(&source, Sec(1.6), Sec(2.4), false, false);
    EXPECT_EQ(5, shrunk.GetKeyCount());
    // A source or span that is itself changes nothing.
    shrunk.Replace(&shrunk, Sec(0), Sec(4), true, false);
    shrunk.Replace(nullptr, Sec(0), Sec(4), true, false);
    EXPECT_EQ(5, shrunk.GetKeyCount());
}

TEST(KFCurveReplaceTest, AnEmptySourceEmptiesOrFlattensTheSpan)
{
    KFCurve source;
    // The source has a value but no keys, so 7 is all it can supply.
    source.SetValue(7.0f);
    KFCurve emptied;
    Fill(emptied, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    emptied.Replace(&source, Sec(1), Sec(2), true, false);
    ASSERT_EQ(2, emptied.GetKeyCount());
    EXPECT_EQ(Sec(3), emptied.GetKey(1).GetTime());

    KFCurve flat;
    Fill(flat, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // Differs from the call above only in the last argument. With it set, the span holds the
    // source's 7 from end to end instead of just losing its keys.
    flat.Replace(&source, Sec(1), Sec(2), true, true);
    EXPECT_FLOAT_EQ(7.0f, flat.Evaluate(Sec(1)));
    EXPECT_FLOAT_EQ(7.0f, flat.Evaluate(Sec(1.5)));
    EXPECT_FLOAT_EQ(7.0f, flat.Evaluate(Sec(2)));
    // One tick outside the span the old ramp must still show, so the jump to 7 happens within a
    // tick. The tolerance covers the small step along the ramp.
    EXPECT_NEAR(1.0f, flat.Evaluate(Sec(1) - KTime(1)), 1e-4);
    EXPECT_NEAR(2.0f, flat.Evaluate(Sec(2) + KTime(1)), 1e-4);
    EXPECT_FLOAT_EQ(0.0f, flat.Evaluate(Sec(0)));
}

TEST(KFCurveReplaceTest, OffsetsMoveTheSpanAndWhatFollows)
{
    KFCurve curve;
    KFCurve source;
    Fill(curve, {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}});
    Fill(source, {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}});
    // Curve and source start out equal, so each difference comes from the offsets. The span's 10
    // and 20 become 370 and 380, the later 30 and 40 also rise by 360, and the key before the span
    // stays.
    curve.ReplaceWithOffset(&source, Sec(1), Sec(2), 360.0f, 360.0f, false, false, true, false);
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(0).GetValue());
    EXPECT_FLOAT_EQ(370.0f, curve.GetKey(1).GetValue());
    EXPECT_FLOAT_EQ(380.0f, curve.GetKey(2).GetValue());
    EXPECT_FLOAT_EQ(390.0f, curve.GetKey(3).GetValue());
    EXPECT_FLOAT_EQ(400.0f, curve.GetKey(4).GetValue());
}

TEST(KFCurveReplaceTest, MirrorsNegateUserTangents)
{
    KFCurve curve;
    KFCurve source;
    Fill(curve, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser);
    const unsigned int userBreak = KFCurveKey::kTangentUserBreak;
    KFCurveKey key;
    key.Set(Sec(1), 5.0f, KFCurveKey::kInterpolationCubic, userBreak, 0.0f, 0.0f);
    source.AddKey(Sec(1), key);
    // Only this key has nonzero slopes, and they differ, so a swapped pair or a lost sign would
    // show.
    key.Set(Sec(1.5), 6.0f, KFCurveKey::kInterpolationCubic, userBreak, 1.0f, 2.0f);
    source.AddKey(Sec(1.5), key);
    key.Set(Sec(2), 7.0f, KFCurveKey::kInterpolationCubic, userBreak, 0.0f, 0.0f);
    source.AddKey(Sec(2), key);
    // The mirror with a 180 offset gives 180 minus the value: 5, 6 and 7 become 175, 174 and 173.
    // Slopes change sign with the values. The curve's keys at 1 and 2 give way to three source
    // keys, making five, with 1.5 at index 2.
    curve.ReplaceWithOffset(&source, Sec(1), Sec(2), 180.0f, 0.0f, true, false, true, false);
    ASSERT_EQ(5, curve.GetKeyCount());
    const KFCurveKey& copied = curve.GetKey(2);
    EXPECT_FLOAT_EQ(174.0f, copied.GetValue());
    EXPECT_FLOAT_EQ(-1.0f, copied.GetDataFloat(KFCurveKey::kRightSlope));
    EXPECT_FLOAT_EQ(-2.0f, copied.GetDataFloat(KFCurveKey::kNextLeftSlope));
    EXPECT_FLOAT_EQ(175.0f, curve.GetKey(1).GetValue());
    EXPECT_FLOAT_EQ(173.0f, curve.GetKey(3).GetValue());
}

TEST(KFCurveReplaceTest, ScaleRampsFromStartToStop)
{
    KFCurve source;
    Fill(source, {{0, 10}, {2, 10}, {4, 10}});
    KFCurve same;
    Fill(same, {{0, 0}, {4, 0}});
    same.ReplaceWithScale(&source, Sec(0), Sec(4), 1.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(10.0f, same.Evaluate(Sec(2)));

    KFCurve ramp;
    Fill(ramp, {{0, 0}, {4, 0}});
    // The factor runs linearly from 1 at time 0 to 2 at time 4, so it is 1.5 at time 2 and the
    // source's constant 10 becomes 10, 15 and 20.
    ramp.ReplaceWithScale(&source, Sec(0), Sec(4), 1.0f, 2.0f, true, false);
    ASSERT_EQ(3, ramp.GetKeyCount());
    EXPECT_FLOAT_EQ(10.0f, ramp.GetKey(0).GetValue());
    EXPECT_FLOAT_EQ(15.0f, ramp.GetKey(1).GetValue());
    EXPECT_FLOAT_EQ(20.0f, ramp.GetKey(2).GetValue());

    // A span that does not move forward scales by the start factor alone.
    KFCurve point;
    Fill(point, {{0, 0}, {4, 0}});
    // Start and stop coincide, so the result is 10 times 3, and the stop factor 5 has no effect.
    point.ReplaceWithScale(&source, Sec(2), Sec(2), 3.0f, 5.0f, true, false);
    EXPECT_FLOAT_EQ(30.0f, point.Evaluate(Sec(2)));
}

TEST(KFCurveReplaceTest, UnboundedEndsReachTheSourcesKeys)
{
    KFCurve curve;
    KFCurve source;
    Fill(curve, {{0, 1}, {10, 1}});
    Fill(source, {{2, 5}, {3, 6}});
    // The curve's keys at 0 and 10 survive although the span is unbounded, because the ends are
    // pulled in to the source's first and last keys, 2 and 3.
    curve.Replace(&source, KTime::MinusInfinity(), KTime::PlusInfinity(), true, false);
    EXPECT_EQ(4, curve.GetKeyCount());
    EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(Sec(2)));
    EXPECT_FLOAT_EQ(1.0f, curve.Evaluate(Sec(10)));

    // A span wholly after the source's keys copies none of them.
    KFCurve after;
    Fill(after, {{0, 1}, {10, 1}, {20, 1}});
    // The source ends at 3, before the span begins. The curve's key at 10 is still removed,
    // leaving 0 and 20.
    after.Replace(&source, Sec(5), Sec(15), true, false);
    EXPECT_EQ(2, after.GetKeyCount());
}

TEST(KFCurveReplaceTest, TheCallbacksHearAReplacementOnce)
{
    KFCurve curve;
    KFCurve source;
    Fill(curve, {{0, 0}, {1, 0}, {2, 0}});
    Fill(source, {{0.5, 1}, {1.5, 2}});
    int calls = 0;
    // Registered after Fill, so the keys added during setup are not counted. The lambda captures
    // nothing and reaches the counter through the user pointer.
    curve.AddCallback([](KFCurve*, KFCurveChange*, void* count) { ++*static_cast<int*>(count); }, &calls);
    // This removes the key at 1 and brings in 0.5 and 1.5, yet listeners must get a single call
    // rather than one per key.
    curve.Replace(&source, Sec(0.5), Sec(1.5), true, false);
    EXPECT_EQ(1, calls);
}

}  // namespace
