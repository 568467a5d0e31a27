// Tests of KFCurve key storage and editing: paged insertion and removal, search, held values,
// copies and the change callbacks.
#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Rounds to the nearest tick instead of truncating, so a decimal such as 0.1 that has no exact
// binary form still lands on the intended tick, and the same seconds give the same time wherever a
// test looks a key up again.
KTime Sec(double seconds) {
    return KTime(static_cast<int64_t>(std::llround(seconds * KTime::kTicksPerSecond)));
}

// The time 0 is only a placeholder: AddKey overwrites it with its own time argument, while SetKey
// takes the time from the key, so callers of SetKey must call SetTime first. The last argument is
// the left derivative of the key that follows, since a key stores both facing sides of the segment
// it starts.
KFCurveKey UserKey(float value, float right, float nextLeft) {
    KFCurveKey key;
    key.Set(KTime(0), value, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentUser, right, nextLeft);
    return key;
}

// Leaves both derivatives at their defaults, because a linear segment takes its slope from the two
// key values. Tests that care only about order, counts or storage use it.
KFCurveKey LinearKey(float value) {
    KFCurveKey key;
    key.Set(KTime(0), value, KFCurveKey::kInterpolationLinear, 0);
    return key;
}

// The comparison is strict, so two keys sharing a time fail as well as two in the wrong order. The
// ASSERT leaves only this helper; the calling test carries on after a failure. With no key or one
// key there is nothing to compare.
void ExpectSorted(const KFCurve& curve) {
    for (int i = 1; i < curve.GetKeyCount(); ++i) {
        ASSERT_LT(curve.GetKey(i - 1).GetTime(), curve.GetKey(i).GetTime()) << "at key " << i;
    }
}

TEST(KFCurveStorage, NewCurveDefaults) {
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_EQ(0.0f, curve->GetValue());
    EXPECT_EQ(1.0f, curve->GetColor()[0]);
    EXPECT_EQ(1.0f, curve->GetColor()[2]);
    EXPECT_EQ(1, curve->GetPreExtrapolation());
    EXPECT_EQ(1, curve->GetPostExtrapolation());
    EXPECT_EQ(0, curve->GetPreExtrapolationCount());
    EXPECT_FALSE(curve->HasHeldValue());
    EXPECT_TRUE(curve->GetCallbacksEnabled());
    // An empty curve answers exactly -1, which a caller can tell from the -0.5 given for a time
    // before the first of some keys.
    EXPECT_EQ(-1.0, curve->FindKeyIndex(KTime(0)));

    const float color[3] = {0.25f, 0.5f, 0.75f};
    curve->SetColor(color);
    // A null colour is ignored instead of dereferenced or treated as a reset: the middle component
    // stays at the 0.5 set just above.
    curve->SetColor(nullptr);
    EXPECT_EQ(0.5f, curve->GetColor()[1]);
}

TEST(KFCurveStorage, KeysInsertedInAnyOrderEndSorted) {
    // Memory is compared with a starting figure instead of zero, so whatever other curves hold at
    // this moment does not matter. The inner block ends the curve's life before the figure is read
    // again.
    const size_t baseline = detail::KFCurveKeyMemoryInUse();
    {
        KFCurve curve;
        // With 25 keys to a page, 80 keys spread over four pages, so insertions in shuffled order
        // have to push keys across several page boundaries.
        std::vector<int> order(80);
        for (int i = 0; i < 80; ++i) {
            order[i] = i;
        }
        // The fixed seed makes a failure repeatable with the same standard library.
        std::mt19937 random(7);
        std::shuffle(order.begin(), order.end(), random);
        for (int i : order) {
            // Starts at a value no insertion returns, so the comparison below also proves that
            // AddKey writes the index through the pointer.
            int index = -1;
            const int result = curve.AddKey(KTime(1000 * i), LinearKey(static_cast<float>(i)), &index);
            EXPECT_EQ(result, index);
            // The returned index is checked at once, because a later insertion of an earlier time
            // shifts this key to the right.
            EXPECT_EQ(1000 * i, curve.GetKey(result).GetTime().Get());
        }
        ASSERT_EQ(80, curve.GetKeyCount());
        ExpectSorted(curve);
        for (int i = 0; i < 80; ++i) {
            // Key i was given both time 1000 * i and value i, so this shows that values travelled
            // with their times while keys were shifted, which the order check alone would miss.
            EXPECT_EQ(static_cast<float>(i), curve.GetKey(i).GetValue());
        }
        EXPECT_GT(detail::KFCurveKeyMemoryInUse(), baseline);
    }
    EXPECT_EQ(baseline, detail::KFCurveKeyMemoryInUse());
}

TEST(KFCurveStorage, AddKeyAtExistingTimeReplacesAndTimeComesFromArgument) {
    KFCurve curve;
    curve.AddKey(KTime(10), LinearKey(1.0f));
    curve.AddKey(KTime(20), LinearKey(2.0f));
    KFCurveKey key = LinearKey(5.0f);
    key.SetTime(KTime(999));  // the time argument wins
    // The result is the index of the replaced key, and the count stays at 2: a time identifies at
    // most one key.
    EXPECT_EQ(1, curve.AddKey(KTime(20), key));
    EXPECT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(5.0f, curve.GetKey(1).GetValue());
    EXPECT_EQ(20, curve.GetKey(1).GetTime().Get());

    // The insertion in front makes three keys at 5, 10 and 20, which is why the next one, at 30,
    // gets index 3.
    EXPECT_EQ(0, curve.AddKey(KTime(5), LinearKey(0.5f)));   // before the first
    EXPECT_EQ(3, curve.AddKey(KTime(30), LinearKey(3.0f)));  // after the last
    ExpectSorted(curve);
}

TEST(KFCurveStorage, PageBoundariesAndTableGrowth) {
    KFCurve curve;
    for (int i = 0; i < 25; ++i) {
        // Times start at 10 so that time 0 stays free for the insertion in front; these 25 keys
        // fill page 0 exactly.
        curve.AppendKeyFast(KTime(10 * (i + 1)), static_cast<float>(i));
    }
    // The 26th key inserted at the front moves the last key of page 0 into page 1.
    EXPECT_EQ(0, curve.AddKey(KTime(0), LinearKey(-1.0f)));
    ASSERT_EQ(26, curve.GetKeyCount());
    EXPECT_EQ(24.0f, curve.GetKey(25).GetValue());
    EXPECT_EQ(250, curve.GetKey(25).GetTime().Get());
    ExpectSorted(curve);

    // Capacity grows in steps of 1600 keys, which is 64 pages of 25. Asking for one key more than
    // the first step holds therefore doubles it to 3200, and the keys must survive the larger
    // table.
    EXPECT_EQ(1600, curve.GetCapacity());
    curve.ReserveKeys(1601);
    EXPECT_EQ(3200, curve.GetCapacity());
    ASSERT_EQ(26, curve.GetKeyCount());
    EXPECT_EQ(-1.0f, curve.GetKey(0).GetValue());
    EXPECT_EQ(24.0f, curve.GetKey(25).GetValue());
    ExpectSorted(curve);
}

// A curve of one page keeps no page table; growing out of it, by one page or straight past the
// table's first block, keeps every key and gives back every byte.
TEST(KFCurveStorage, OnePageGrowsIntoATable) {
    const size_t baseline = detail::KFCurveKeyMemoryInUse();
    // The first size needs only a second page, the second needs two steps of 1600 keys and the
    // third needs three, so the one existing page is carried into tables of different sizes.
    for (const int reserve : {26, 1601, 3201}) {
        {
            KFCurve curve;
            for (int i = 0; i < 3; ++i) {
                curve.AppendKeyFast(KTime(10 * (i + 1)), static_cast<float>(i));
            }
            // A curve holding a single page already reports the capacity of a first table block,
            // so this number does not tell whether a table exists.
            EXPECT_EQ(1600, curve.GetCapacity());
            curve.ReserveKeys(reserve);
            // Integer division rounds up to whole steps of 1600: 26 gives 1625 / 1600 = 1, so
            // 1600; 1601 gives 3200; 3201 gives 4800 / 1600 = 3, so 4800.
            EXPECT_EQ((reserve + 1599) / 1600 * 1600, curve.GetCapacity());
            // Continues the times of the first loop and passes index 25, so the keys written
            // before the growth and those on a newly used page are read back together.
            for (int i = 3; i < 40; ++i) {
                curve.AppendKeyFast(KTime(10 * (i + 1)), static_cast<float>(i));
            }
            ASSERT_EQ(40, curve.GetKeyCount());
            for (int i = 0; i < 40; ++i) {
                EXPECT_EQ(static_cast<float>(i), curve.GetKey(i).GetValue());
            }
            // Clearing gives up the table too, hence the capacity of 0. The append that follows
            // must then start again from no storage at all.
            curve.ClearKeys();
            EXPECT_EQ(0, curve.GetCapacity());
            curve.AppendKeyFast(KTime(5), 7.0f);
            EXPECT_EQ(7.0f, curve.Evaluate(KTime(5)));
        }
        EXPECT_EQ(baseline, detail::KFCurveKeyMemoryInUse());
    }
}

// Pages given back by a removal, in one page or in a table, come again as keys return; the
// table (and its capacity) stays until the keys are cleared.
TEST(KFCurveStorage, PagesGivenBackByRemovalsComeAgain) {
    const size_t baseline = detail::KFCurveKeyMemoryInUse();
    // The sizes stand for a partly filled page, one page filled exactly and three pages in a
    // table.
    for (const int start : {3, 25, 70}) {
        {
            KFCurve curve;
            for (int i = 0; i < start; ++i) {
                curve.AppendKeyFast(KTime(i + 1), static_cast<float>(i));
            }
            const size_t full = detail::KFCurveKeyMemoryInUse();
            // Both ends are included, so only key 0 is left whatever the start size.
            EXPECT_TRUE(curve.RemoveKeys(1, start - 1));
            ASSERT_EQ(1, curve.GetKeyCount());
            EXPECT_EQ(1600, curve.GetCapacity());
            EXPECT_EQ(0.0f, curve.GetKey(0).GetValue());
            // With 3 or 25 keys the one remaining key still needs the only page, so a drop in
            // memory can be demanded only from the start with 70 keys, where later pages fall
            // empty.
            if (start > KFCurve::kKeysPerPage) {
                EXPECT_LT(detail::KFCurveKeyMemoryInUse(), full) << start;
            }
            // RemoveKey answers 0 for success, unlike RemoveKeys, which answers true.
            EXPECT_EQ(0, curve.RemoveKey(0));
            EXPECT_EQ(0, curve.GetKeyCount());
            for (int i = 0; i < 60; ++i) {
                // Negated values differ from those stored before, apart from the 0 at index 0, so
                // a stale key left on a reused page would show. Sixty keys need three pages, more
                // than two of the three start sizes had used.
                curve.AppendKeyFast(KTime(100 + i), static_cast<float>(-i));
            }
            ASSERT_EQ(60, curve.GetKeyCount()) << start;
            EXPECT_EQ(1600, curve.GetCapacity());
            for (int i = 0; i < 60; ++i) {
                EXPECT_EQ(static_cast<float>(-i), curve.GetKey(i).GetValue()) << start;
            }
            curve.ClearKeys();
            EXPECT_EQ(0, curve.GetCapacity());
        }
        EXPECT_EQ(baseline, detail::KFCurveKeyMemoryInUse());
    }
}

// Copies between curves of every storage form (no key, a short page, a whole page, pages in a
// table) carry every key, and every byte comes back.
TEST(KFCurveStorage, CopiesBetweenEveryStorageForm) {
    const size_t baseline = detail::KFCurveKeyMemoryInUse();
    const int counts[] = {0, 1, 3, 25, 30, 70};
    for (const int from : counts) {
        // Each size is copied onto each size, itself included, so the target has to grow, shrink
        // or keep its storage: 70 onto 1 needs new pages and a table, 1 onto 70 has to let keys
        // go.
        for (const int to : counts) {
            {
                KFCurve source;
                KFCurve target;
                for (int i = 0; i < from; ++i) {
                    source.AppendKeyFast(KTime(i + 1), static_cast<float>(i));
                }
                for (int i = 0; i < to; ++i) {
                    // No source key has the value -1, so any key the copy failed to overwrite is
                    // recognised.
                    target.AppendKeyFast(KTime(i + 1), -1.0f);
                }
                target.CopyFrom(source, true);
                ASSERT_EQ(from, target.GetKeyCount()) << from << " onto " << to;
                for (int i = 0; i < from; ++i) {
                    EXPECT_EQ(static_cast<float>(i), target.GetKey(i).GetValue()) << from << " onto " << to;
                }
                // The rest of the last page copied reads as cleared keys, whatever the target held.
                if (from % KFCurve::kKeysPerPage != 0) {
                    // Index from is one past the last key but still on its page: 30 keys end at
                    // index 29, on the page covering 25 to 49. For 0 and 25 that index would fall
                    // on no page that was copied, so those sizes are left out.
                    EXPECT_EQ(0.0f, target.GetKey(from).GetValue()) << from << " onto " << to;
                }
                // Time 1000 lies after every copied key, so the new key belongs at index from.
                // This shows that the copied storage, whatever its form, can still grow.
                target.AppendKeyFast(KTime(1000), 5.0f);
                EXPECT_EQ(5.0f, target.GetKey(from).GetValue());
            }
            EXPECT_EQ(baseline, detail::KFCurveKeyMemoryInUse());
        }
    }
}

TEST(KFCurveStorage, GetKeyOutsideTheStorageGivesAScratchKey) {
    KFCurve curve;
    curve.AddKey(KTime(10), LinearKey(1.0f));
    // The reference is to storage that the next out-of-range GetKey clears, so it must not be
    // kept, and a write through it never reaches the curve.
    KFCurveKey& outside = curve.GetKey(-1);
    outside.SetValue(42.0f);
    EXPECT_EQ(0.0f, curve.GetKey(1000).GetValue());  // cleared again, nothing written anywhere
    EXPECT_EQ(1.0f, curve.GetKey(0).GetValue());
    // The scratch key is shared by the curves: what one curve's caller wrote is cleared for the next.
    KFCurve other;
    other.GetKey(3).SetValue(7.0f);
    EXPECT_EQ(0.0f, curve.GetKey(-1).GetValue());
    EXPECT_EQ(0.0f, other.GetKey(3).GetValue());
    EXPECT_EQ(1.0f, curve.GetKey(0).GetValue());

    KFCurveKey copy;
    // Unlike GetKey, GetKeyCopy reports an index at the key count as a failure, so a caller can
    // tell a missing key from a cleared one.
    EXPECT_FALSE(curve.GetKeyCopy(copy, 1));
    EXPECT_TRUE(curve.GetKeyCopy(copy, 0));
    EXPECT_EQ(10, copy.GetTime().Get());
}

TEST(KFCurveEditing, SetKeyChecksOrderAndIndex) {
    KFCurve curve;
    for (int i = 0; i < 3; ++i) {
        curve.AddKey(KTime(10 * i), LinearKey(static_cast<float>(i)));
    }
    KFCurveKey key = LinearKey(9.0f);
    key.SetTime(KTime(20));  // the right neighbour's time
    // SetKey answers 1 for a refusal and 0 for success. A time equal to a neighbour's is refused
    // because times must rise strictly; key 1 may only move between 0 and 20, both excluded.
    EXPECT_EQ(1, curve.SetKey(1, key));
    key.SetTime(KTime(0));  // the left neighbour's time
    EXPECT_EQ(1, curve.SetKey(1, key));
    // The time 15 would fit at index 1, so the next two refusals come from the index alone: 3
    // equals the key count and -1 is below the first.
    key.SetTime(KTime(15));
    EXPECT_EQ(1, curve.SetKey(3, key));
    EXPECT_EQ(1, curve.SetKey(-1, key));
    EXPECT_EQ(1.0f, curve.GetKey(1).GetValue());
    EXPECT_EQ(0, curve.SetKey(1, key));
    EXPECT_EQ(9.0f, curve.GetKey(1).GetValue());
    EXPECT_EQ(15, curve.GetKey(1).GetTime().Get());
}

TEST(KFCurveEditing, RemoveKeyKeepsTheFollowingLeftTangent) {
    KFCurve curve;
    curve.AddKey(Sec(0), UserKey(0.0f, 1.0f, 2.0f));
    curve.AddKey(Sec(1), UserKey(1.0f, 3.0f, -4.0f));  // its next-left slot holds key 2's left
    curve.AddKey(Sec(2), UserKey(0.0f, 5.0f, 6.0f));
    curve.AddKey(Sec(3), UserKey(2.0f, 0.0f, 0.0f));
    // Read from the slot in key 1, the key about to go. After the removal key 0 is the left
    // neighbour, and its own slot holds 2, so RemoveKey has to write -4 there or the remaining
    // segment would change its end tangent.
    const float before = curve.GetLeftDerivative(2);
    EXPECT_FLOAT_EQ(-4.0f, before);

    EXPECT_EQ(0, curve.RemoveKey(1));
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_FLOAT_EQ(before, curve.GetLeftDerivative(1));
    EXPECT_EQ(Sec(2), curve.GetKey(1).GetTime());

    // Indexes at the count and below zero answer 1 and leave the keys alone.
    EXPECT_EQ(1, curve.RemoveKey(3));
    EXPECT_EQ(1, curve.RemoveKey(-1));
    EXPECT_EQ(3, curve.GetKeyCount());
}

TEST(KFCurveEditing, RemovingTheOnlyKeyLeavesItsValueAsDefault) {
    KFCurve curve;
    curve.AddKey(KTime(5), LinearKey(7.5f));
    EXPECT_EQ(0, curve.RemoveKey(0));
    EXPECT_EQ(0, curve.GetKeyCount());
    // The value passes to the curve's default, which an empty curve evaluates to at any time, so
    // an animated property does not jump when its last key goes.
    EXPECT_EQ(7.5f, curve.GetValue());
    EXPECT_EQ(7.5f, curve.Evaluate(KTime(100)));
}

TEST(KFCurveEditing, RemoveKeysAcrossPages) {
    const size_t baseline = detail::KFCurveKeyMemoryInUse();
    {
        KFCurve curve;
        for (int i = 0; i < 80; ++i) {
            // The third argument gives each key a different left tangent: key 61's is stored in
            // key 60 as 60 / 10 = 6. A wrong slot kept after the removal would therefore show as a
            // different number.
            curve.AddKey(Sec(i), UserKey(static_cast<float>(i), 0.5f, static_cast<float>(i) / 10.0f));
        }
        const float leftOf61 = curve.GetLeftDerivative(61);
        const size_t full = detail::KFCurveKeyMemoryInUse();

        EXPECT_FALSE(curve.RemoveKeys(10, 80));  // last outside the keys: nothing removed
        EXPECT_FALSE(curve.RemoveKeys(-1, 5));
        EXPECT_EQ(80, curve.GetKeyCount());
        // A reversed range counts as an empty one and succeeds, whereas an index outside the keys
        // fails.
        EXPECT_TRUE(curve.RemoveKeys(20, 10));  // first > last: nothing removed
        EXPECT_EQ(80, curve.GetKeyCount());

        // Keys 10 to 60 are 51 keys, so 29 stay and old key 61 moves to index 10, old key 79 to
        // index 28. Key 9's slot, which held 0.9, has to take over the 6 that key 60 held for key
        // 61.
        EXPECT_TRUE(curve.RemoveKeys(10, 60));
        ASSERT_EQ(29, curve.GetKeyCount());
        EXPECT_EQ(9.0f, curve.GetKey(9).GetValue());
        EXPECT_EQ(61.0f, curve.GetKey(10).GetValue());
        EXPECT_EQ(79.0f, curve.GetKey(28).GetValue());
        EXPECT_FLOAT_EQ(leftOf61, curve.GetLeftDerivative(10));
        ExpectSorted(curve);
        // Eighty keys needed four pages and 29 need two, so the emptied pages must have been given
        // back.
        EXPECT_LT(detail::KFCurveKeyMemoryInUse(), full);

        // Keys still insert correctly after pages were released.
        for (int i = 0; i < 40; ++i) {
            curve.AddKey(Sec(100 + i), LinearKey(1.0f));
        }
        EXPECT_EQ(69, curve.GetKeyCount());
        ExpectSorted(curve);

        EXPECT_TRUE(curve.RemoveKeys(0, curve.GetKeyCount() - 1));
        EXPECT_EQ(0, curve.GetKeyCount());
        EXPECT_EQ(0.0f, curve.GetValue());  // the former first key's value
        // With no key left even index 0 is out of range, so this fails where the same call on a
        // curve with a key would remove it.
        EXPECT_FALSE(curve.RemoveKeys(0, 0));
    }
    EXPECT_EQ(baseline, detail::KFCurveKeyMemoryInUse());
}

TEST(KFCurveSearch, FractionalIndexesAndHints) {
    KFCurve curve;
    for (int i = 0; i < 3; ++i) {
        curve.AddKey(KTime(10 * i), LinearKey(0.0f));
    }
    struct Case {
        int64_t time;
        int hintIn;
        double index;
        int hintOut;
    };
    // Inside a segment the fraction is the share of the time between the keys: 2 of 10 gives 0.2.
    // Outside the keys it is always a half: -0.5 before the first, 2.5 after the last of three.
    // The hint left behind depends on the side the search came from: time 5 from hint 0 ends on 1,
    // the key after, while time 15 from hint 3 ends on 1, the key before. Hints outside the keys,
    // such as -5 and 99, are accepted.
    const Case cases[] = {
        {5, 0, 0.5, 1},  {10, 0, 1.0, 1}, {10, 2, 1.0, 1}, {-1, 2, -0.5, 0}, {21, 0, 2.5, 3},
        {15, 3, 1.5, 1}, {20, -5, 2.0, 2}, {0, 99, 0.0, 0}, {2, 2, 0.2, 0},
    };
    for (const Case& c : cases) {
        int hint = c.hintIn;
        EXPECT_DOUBLE_EQ(c.index, curve.FindKeyIndex(KTime(c.time), &hint)) << c.time;
        EXPECT_EQ(c.hintOut, hint) << c.time;
    }
    // Without a hint the curve remembers where the last search ended.
    EXPECT_DOUBLE_EQ(2.5, curve.FindKeyIndex(KTime(21)));
    // The previous search ended past the last key, so this one must step back from the remembered
    // position.
    EXPECT_DOUBLE_EQ(1.5, curve.FindKeyIndex(KTime(15)));
}

TEST(KFCurveEditing, InsertKeyKeepsTheShape) {
    // User keys are continuous; User break keys may have a corner.
    for (unsigned int mode : {KFCurveKey::kTangentUser, KFCurveKey::kTangentUserBreak}) {
        const bool breaks = mode == KFCurveKey::kTangentUserBreak;
        KFCurve curve;
        // Key 1's right side is 0.5, so a left side of 0.5 makes it smooth and one of -1 makes it
        // a corner. The corner is used only in break mode, because a plain User tangent is meant
        // to be continuous.
        KFCurveKey key = UserKey(0.0f, 2.0f, breaks ? -1.0f : 0.5f);
        key.SetTangentMode(mode);
        curve.AddKey(Sec(0), key);
        key = UserKey(1.0f, 0.5f, 0.0f);
        key.SetTangentMode(mode);
        curve.AddKey(Sec(1), key);
        key = UserKey(-1.0f, 0.0f, 0.0f);
        key.SetTangentMode(mode);
        curve.AddKey(Sec(3), key);
        std::vector<float> before;
        for (int i = 0; i <= 30; ++i) {
            // Samples taken before the insertions are the reference for the shape; at steps of 0.1
            // s they fall on both sides of each new key as well as on it.
            before.push_back(curve.Evaluate(Sec(i * 0.1)));
        }
        EXPECT_EQ(1, curve.InsertKey(Sec(0.4)));
        // The key at 0.4 already sits at index 1, so the keys are at 0, 0.4, 1, 2.2 and 3, and the
        // new one gets index 3.
        EXPECT_EQ(3, curve.InsertKey(Sec(2.2)));
        EXPECT_EQ(3, curve.InsertKey(Sec(2.2)));  // a key already has this time
        ASSERT_EQ(5, curve.GetKeyCount());
        // The new key takes the tangent mode of its surroundings instead of a fixed default, as it
        // must hold the same kind of tangent to keep the shape.
        EXPECT_EQ(mode, curve.GetKey(1).GetTangentMode());
        for (int i = 0; i <= 30; ++i) {
            EXPECT_NEAR(before[i], curve.Evaluate(Sec(i * 0.1)), 1e-4) << i << " mode " << mode;
        }
        // After the last key: the new last key's index.
        EXPECT_EQ(5, curve.InsertKey(Sec(4)));
        EXPECT_EQ(6, curve.GetKeyCount());
        // Past the last key there is no segment to split; the new key takes the value the curve
        // has there, the last key's -1.
        EXPECT_FLOAT_EQ(-1.0f, curve.GetKey(5).GetValue());
    }
}

TEST(KFCurveEditing, InsertAndAppendOnAnEmptyCurve) {
    KFCurve curve;
    curve.SetValue(3.0f);
    EXPECT_EQ(0, curve.InsertKey(Sec(1)));
    ASSERT_EQ(1, curve.GetKeyCount());
    // With no keys the curve evaluates to its default value, so that is what the inserted key
    // receives, in Auto mode since there is no neighbour to take a mode from.
    EXPECT_EQ(3.0f, curve.GetKey(0).GetValue());
    EXPECT_EQ(KFCurveKey::kTangentAuto, curve.GetKey(0).GetTangentMode());

    EXPECT_EQ(1, curve.AppendKeyFast(Sec(2), 4.0f));
    EXPECT_EQ(KFCurveKey::kInterpolationCubic, curve.GetKey(1).GetInterpolation());
    // In units of 1/9999 this is a third, the same figure an unweighted side reports as its
    // weight.
    EXPECT_EQ(3333, curve.GetKey(1).GetDataFixed(2));
    EXPECT_EQ(0u, curve.GetKey(1).GetTangentAuxMode());
}

TEST(KFCurveHeld, HeldValueAndKeying) {
    KFCurve curve;
    curve.AddKey(Sec(0), LinearKey(0.0f));
    curve.AddKey(Sec(2), LinearKey(2.0f));
    // Nothing is held yet, so the call answers 1 and adds no key. The index pointer may be null.
    EXPECT_EQ(1, curve.KeyHeldValue(nullptr, KFCurveKey::kInterpolationLinear, 0, false, true));

    // On the straight line from 0 at 0 s to 2 at 2 s the value at 0.5 s is 0.5, and the call also
    // stores it as the held value.
    EXPECT_FLOAT_EQ(0.5f, curve.EvaluateAndHold(Sec(0.5)));
    EXPECT_TRUE(curve.HasHeldValue());
    curve.SetHeldValue(Sec(0.5), 9.0);  // a held value is answered without evaluating
    EXPECT_EQ(9.0f, curve.EvaluateAndHold(Sec(0.5)));
    int index = -1;
    EXPECT_EQ(0, curve.KeyHeldValue(&index, KFCurveKey::kInterpolationLinear, 0, false, true));
    EXPECT_EQ(1, index);
    EXPECT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(9.0f, curve.GetKey(1).GetValue());
    EXPECT_FALSE(curve.HasHeldValue());  // adding a key empties it

    // Within the tolerance the nearby key is changed instead.
    curve.SetHeldValue(Sec(0.6), 4.0);
    // Key 1 at 0.5 s is close enough to the held time of 0.6 s, so it is moved there and given the
    // value 4; the count stays at 3. With the empty held time passed as the time argument, the key
    // lands at the held time itself.
    EXPECT_EQ(0, curve.KeyHeldValue(&index, KFCurveKey::kInterpolationLinear, 0, false, false,
                                     KTime(KFCurve::kEmptyHeldTime), 0.2));
    EXPECT_EQ(1, index);
    EXPECT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(Sec(0.6), curve.GetKey(1).GetTime());
    EXPECT_EQ(4.0f, curve.GetKey(1).GetValue());
    ExpectSorted(curve);

    curve.ClearHeldValue();
    EXPECT_FALSE(curve.HasHeldValue());
    EXPECT_EQ(0.0f, curve.GetHeldValue());
    // The empty held time is the largest time: evaluating there still evaluates.
    EXPECT_EQ(2.0f, curve.EvaluateAndHold(KTime::PlusInfinity()));
}

TEST(KFCurveHeld, CornerKeys) {
    KFCurve curve;
    curve.AddKey(Sec(0), UserKey(0.0f, 1.0f, 1.0f));
    curve.AddKey(Sec(2), UserKey(2.0f, 1.0f, 1.0f));
    curve.SetHeldValue(Sec(1), 5.0);
    int index = -1;
    // The corner flag turns the requested Auto mode into its break form with both biases at 100,
    // where the left side follows the previous slope and the right side the next one. Here that is
    // 5 on the way up from 0 and -3 on the way down to 2.
    curve.KeyHeldValue(&index, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentAuto, true, true);
    ASSERT_EQ(1, index);
    EXPECT_EQ(KFCurveKey::kTangentAutoBreak, curve.GetKey(1).GetTangentMode());
    EXPECT_FLOAT_EQ(100.0f, curve.GetRightAuto(1));
    EXPECT_FLOAT_EQ(100.0f, curve.GetLeftAuto(1));
    // The neighbours' facing sides are as they were.
    EXPECT_FLOAT_EQ(1.0f, curve.GetRightDerivative(0));
    // This tangent is now stored in the new key 1, not in key 0, so inserting the key had to carry
    // it over.
    EXPECT_FLOAT_EQ(1.0f, curve.GetLeftDerivative(2));

    curve.SetHeldValue(Sec(3), 1.0);
    curve.KeyHeldValue(&index, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentTcb, true, true);
    // A Tcb key keeps its mode when a corner is asked for; the corner shows in its stored values
    // instead, here as -1.
    EXPECT_EQ(KFCurveKey::kTangentTcb, curve.GetKey(3).GetTangentMode());
    EXPECT_EQ(-1.0f, curve.GetKey(3).GetTCBValue(1));
}

TEST(KFCurveCopy, CopyFromAndCopy) {
    KFCurve source;
    // Thirty keys take two pages, and the squares make each value distinct; 29 * 29 = 841 is read
    // back from the second page.
    for (int i = 0; i < 30; ++i) {
        source.AddKey(Sec(i), UserKey(static_cast<float>(i * i), 1.0f, 2.0f));
    }
    source.SetValue(4.0f);
    const float color[3] = {0.1f, 0.2f, 0.3f};
    source.SetColor(color);
    source.SetPostExtrapolation(KFCurve::kExtrapolationMirror);
    source.SetPostExtrapolationCount(-1);

    std::unique_ptr<KFCurve> copy(source.Copy());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(30, copy->GetKeyCount());
    EXPECT_EQ(841.0f, copy->GetKey(29).GetValue());
    EXPECT_EQ(4.0f, copy->GetValue());
    EXPECT_EQ(0.2f, copy->GetColor()[1]);
    EXPECT_EQ(KFCurve::kExtrapolationMirror, copy->GetPostExtrapolation());
    EXPECT_EQ(-1, copy->GetPostExtrapolationCount());
    // The last key is at 29 s, so this compares the extrapolated part, which depends on the copied
    // mode and count as well as on the keys.
    EXPECT_FLOAT_EQ(source.Evaluate(Sec(40.5)), copy->Evaluate(Sec(40.5)));
    copy->RemoveKey(0);
    EXPECT_EQ(30, source.GetKeyCount());  // independent storage

    KFCurve target;
    target.AddKey(Sec(0), LinearKey(1.0f));
    target.CopyFrom(source, false);
    // Leaving out the keys does not mean keeping the target's own: they are dropped, and only the
    // settings come from the source.
    EXPECT_EQ(0, target.GetKeyCount());
    EXPECT_EQ(4.0f, target.GetValue());

    std::unique_ptr<KFCurve> partial(source.Copy(Sec(1), Sec(2)));
    // The form that takes two times brings over the settings but no key, although the source has
    // keys at both times.
    EXPECT_EQ(0, partial->GetKeyCount());
    EXPECT_EQ(4.0f, partial->GetValue());

    source.CopyFrom(source, true);  // onto itself: keys stay
    EXPECT_EQ(30, source.GetKeyCount());
}

// ---- callbacks -----------------------------------------------------------------------------------

struct Recorder {
    // The curve that must be the caller; it has to be set before the callback is registered, as
    // Record checks it on each call.
    KFCurve* expected = nullptr;
    std::vector<unsigned int> masks;
    std::vector<int> firsts;
    int tag = 0;
    // Null unless a test needs the sequence across several recorders. They then point to one
    // shared vector, which the test owns and which must outlive the curve's last call.
    std::vector<int>* order = nullptr;
};

void Record(KFCurve* curve, KFCurveChange* change, void* object) {
    auto* recorder = static_cast<Recorder*>(object);
    EXPECT_EQ(recorder->expected, curve);
    // The mask and index are copied out during the call, because the curve resets its change
    // record after delivering it.
    recorder->masks.push_back(change->m_eventMask);
    recorder->firsts.push_back(change->m_firstIndex);
    if (recorder->order) {
        recorder->order->push_back(recorder->tag);
    }
}

TEST(KFCurveCallbacks, EventsAndCounter) {
    Recorder recorder;
    KFCurve curve;
    recorder.expected = &curve;
    curve.AddCallback(Record, &recorder);
    EXPECT_EQ(1, curve.GetCallbackCount());

    // SetValue returns the update counter as it stands after the change, so a caller can remember
    // it and later see whether anything has changed since.
    const int counter = curve.SetValue(2.0f);
    EXPECT_EQ(curve.GetUpdateCounter(), counter);
    ASSERT_EQ(1u, recorder.masks.size());
    EXPECT_EQ(KFCurve::kEventValue, recorder.masks[0]);

    curve.AddKey(KTime(10), LinearKey(1.0f));
    ASSERT_EQ(2u, recorder.masks.size());
    EXPECT_EQ(KFCurve::kEventKey, recorder.masks[1]);
    EXPECT_EQ(0, recorder.firsts[1]);

    curve.SetPreExtrapolation(2);
    // An index of -1 means the change concerns the whole curve and not a key, as with the
    // extrapolation mode.
    EXPECT_EQ(-1, recorder.firsts.back());

    curve.SetColor(curve.GetColor());  // colour changes notify nothing
    EXPECT_EQ(3u, recorder.masks.size());
    curve.RemoveCallback(Record, &recorder);
    curve.SetValue(1.0f);
    EXPECT_EQ(3u, recorder.masks.size());
}

TEST(KFCurveCallbacks, BulkEditGathersEvents) {
    Recorder recorder;  // outlives the curve, whose destruction calls it
    KFCurve curve;
    recorder.expected = &curve;
    curve.AddCallback(Record, &recorder);

    curve.BeginKeyEdit();
    curve.EndKeyEdit();
    EXPECT_TRUE(recorder.masks.empty());  // nothing gathered, nothing called

    curve.BeginKeyEdit();
    curve.AddKey(KTime(30), LinearKey(1.0f));
    curve.AddKey(KTime(10), LinearKey(1.0f));
    curve.SetValue(5.0f);
    EXPECT_TRUE(recorder.masks.empty());
    // Between begin and end the events only gather: two keys and one value make three. The single
    // call at the end carries their masks joined by OR, and the record is then reset to 0.
    EXPECT_EQ(3, curve.GetChange().m_eventCount);
    curve.EndKeyEdit();
    ASSERT_EQ(1u, recorder.masks.size());
    EXPECT_EQ(KFCurve::kEventKey | KFCurve::kEventValue, recorder.masks[0]);
    EXPECT_EQ(-1, recorder.firsts[0]);  // the whole curve, once given, sticks
    EXPECT_EQ(0, curve.GetChange().m_eventCount);

    // Events cleared while off are never delivered.
    curve.EnableCallbacks(false);
    curve.SetValue(6.0f);
    // Turning callbacks back on delivers what has gathered meanwhile, so the record must be
    // cleared before that for the value change to go unheard.
    curve.ClearChange();
    curve.EnableCallbacks(true);
    EXPECT_EQ(1u, recorder.masks.size());

    // The bulk key protocol: keys written in place, counted at the end.
    curve.BeginKeySet(30);
    for (int i = 0; i < 30; ++i) {
        curve.GetKey(i).Set(KTime(i), static_cast<float>(i));
    }
    curve.EndKeySet(30);
    EXPECT_EQ(30, curve.GetKeyCount());
    EXPECT_EQ(29.0f, curve.GetKey(29).GetValue());
}

TEST(KFCurveCallbacks, RemovalMatchesTheLatestRegistration) {
    std::vector<int> order;
    Recorder a;
    KFCurve curve;
    a.expected = &curve;
    a.tag = 1;
    a.order = &order;
    // The copy shares the pointer to the order vector, so both recorders write into one sequence;
    // the tag tells them apart.
    Recorder b = a;
    b.tag = 2;
    a.expected = &curve;
    b.expected = &curve;
    curve.AddCallback(Record, &a);
    curve.AddCallback(Record, &b);
    // The same function and object may be registered twice and are then called twice, in the order
    // of registration.
    curve.AddCallback(Record, &a);
    curve.SetValue(1.0f);
    EXPECT_EQ((std::vector<int>{1, 2, 1}), order);

    // One removal takes away one registration, not all equal ones, so a is still called once after
    // this.
    curve.RemoveCallback(Record, &a);
    curve.RemoveCallback(Record, &b);
    curve.RemoveCallback(Record, &b);  // none left: nothing happens
    order.clear();
    curve.SetValue(2.0f);
    EXPECT_EQ((std::vector<int>{1}), order);
}

struct Binding {
    KFCurve* curve = nullptr;
    int calls = 0;
    unsigned int lastMask = 0;
    Binding* other = nullptr;
};

// Like the scene model's channel bindings: unbinds itself, and is then gone, on the destroy event.
void Unbinding(KFCurve* curve, KFCurveChange* change, void* object) {
    auto* binding = static_cast<Binding*>(object);
    ++binding->calls;
    binding->lastMask = change->m_eventMask;
    if (change->m_eventMask & KFCurve::kEventDestroy) {
        // The registration must go before the object is deleted, or the curve would be left with a
        // pointer to freed memory while it is still walking its callbacks.
        curve->RemoveCallback(Unbinding, binding);
        if (binding->other) {
            curve->RemoveCallback(Unbinding, binding->other);
        }
        // Bindings must come from the heap, since the callback itself frees them.
        delete binding;
    }
}

TEST(KFCurveCallbacks, CallbackRemovesItselfDuringDestroy) {
    auto* curve = new KFCurve();
    auto* first = new Binding();
    auto* second = new Binding();
    first->other = second;  // the first also unbinds (and so frees) the second
    curve->AddCallback(Unbinding, first);
    curve->AddCallback(Unbinding, second);
    curve->AddKey(KTime(1), LinearKey(1.0f));
    EXPECT_EQ(1, first->calls);
    EXPECT_EQ(1, second->calls);
    second->other = nullptr;
    delete curve;  // ASan reports it when a freed binding is called
    // The test frees the second binding itself. Had it still been called for the destroy event, it
    // would have deleted itself and this would be a second delete, so the line relies on removals
    // taking effect during the running dispatch.
    delete second;  // the first removed it before it was called
}

TEST(KFCurveCallbacks, DestroyAndPendingChangeArriveTogether) {
    auto* curve = new KFCurve();
    Recorder recorder;
    recorder.expected = curve;
    curve->AddCallback(Record, &recorder);
    curve->AddKey(KTime(1), LinearKey(1.0f));
    recorder.masks.clear();
    // The pending value change must not be lost although callbacks are off when the curve ends: it
    // arrives joined with the destroy event in a single call, not in two.
    curve->EnableCallbacks(false);
    curve->SetValue(3.0f);
    delete curve;
    ASSERT_EQ(1u, recorder.masks.size());
    EXPECT_EQ(KFCurve::kEventValue | KFCurve::kEventDestroy, recorder.masks[0]);
}

TEST(KFCurveCallbacks, ACompoundOperationIsHeardOnceAtItsEnd) {
    Recorder recorder;  // outlives the curve, which calls it once more as it ends
    KFCurve curve;
    for (int i = 0; i < 5; ++i) {
        // The keys are added before the callback is registered, so that only the operations below
        // are counted.
        curve.AddKey(KTime(10 * (i + 1)), LinearKey(static_cast<float>(i)));
    }
    recorder.expected = &curve;
    curve.AddCallback(Record, &recorder);
    curve.RemoveKey(1);  // restores the next key's left tangent on the way
    // Holding a value notifies nothing. The four calls come from RemoveKey, KeyHeldValue,
    // RemoveKeys and CopyFrom, although each of these does several smaller edits inside.
    curve.SetHeldValue(KTime(25), 3.0);
    curve.KeyHeldValue(nullptr, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentAuto, true, true);
    curve.RemoveKeys(1, 2);
    KFCurve other;
    curve.CopyFrom(other, false);
    ASSERT_EQ(4u, recorder.masks.size());
    for (unsigned int mask : recorder.masks) {
        EXPECT_NE(0u, mask & KFCurve::kEventKey);
    }
    EXPECT_EQ(0, recorder.firsts[0]) << "the removal (index 0) and the restored tangent (index 1)";
}

// What a callback saw of the curve when it heard of it.
struct Witness {
    std::vector<unsigned int> masks;
    std::vector<int> keyCounts;
};

void Witnessing(KFCurve* curve, KFCurveChange* change, void* object) {
    auto* witness = static_cast<Witness*>(object);
    witness->masks.push_back(change->m_eventMask);
    // The key count is read during the call, as this is the only way to see whether the curve
    // still had its keys when the event arrived.
    witness->keyCounts.push_back(curve->GetKeyCount());
}

TEST(KFCurveCallbacks, TheDestroyEventIsTheFirstThingCallbacksHearOfTheEnd) {
    auto* curve = new KFCurve();
    curve->AddKey(KTime(1), LinearKey(1.0f));
    curve->AddKey(KTime(2), LinearKey(2.0f));
    Witness witness;
    curve->AddCallback(Witnessing, &witness);
    delete curve;
    // One call, the destroy event alone, with the curve still whole.
    ASSERT_EQ(1u, witness.masks.size());
    EXPECT_EQ(KFCurve::kEventDestroy, witness.masks[0]);
    EXPECT_EQ(2, witness.keyCounts[0]);
}

// Deletes the curve it hears from (as an owner that drops a channel on its first change would).
struct Deleter {
    bool deleted = false;
    int calls = 0;
};

void DeleteTheCurve(KFCurve* curve, KFCurveChange* change, void* object) {
    auto* deleter = static_cast<Deleter*>(object);
    ++deleter->calls;
    // Deleting the curve calls this function again with the destroy event, so the flag is set
    // before the delete and the event is excluded as well; otherwise the nested call would delete
    // the curve a second time.
    if (!deleter->deleted && !(change->m_eventMask & KFCurve::kEventDestroy)) {
        deleter->deleted = true;
        delete curve;
    }
}

void CountCall(KFCurve*, KFCurveChange*, void* object) {
    ++*static_cast<int*>(object);
}

// Every operation that notifies, with a curve holding four keys; ASan reports any touch of the
// deleted curve.
TEST(KFCurveCallbacks, ACallbackMayDeleteItsCurveInsideAnyOperation) {
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas capture nothing; each gets its
        // curve as an argument and must not use it after the call that deletes it.
        void (*operation)(KFCurve& curve);
    };
    // Each operation has to notice after its dispatch that the curve is gone and return without
    // reading a member. SetValue therefore answers 0 here instead of the counter. The held times
    // pick the path: 15 falls between the keys at 10 and 20 and adds a key, while 20 is a key's
    // own time and changes it.
    const Case cases[] = {
        {"SetValue", [](KFCurve& c) { EXPECT_EQ(0, c.SetValue(9.0f)); }},
        {"AddKey", [](KFCurve& c) { c.AddKey(KTime(25), LinearKey(1.0f)); }},
        {"AddKey on a key's time", [](KFCurve& c) { c.AddKey(KTime(20), LinearKey(1.0f)); }},
        {"InsertKey", [](KFCurve& c) { c.InsertKey(KTime(15)); }},
        {"SetKey", [](KFCurve& c) { KFCurveKey key = LinearKey(7.0f); key.SetTime(KTime(20)); c.SetKey(1, key); }},
        {"RemoveKey", [](KFCurve& c) { c.RemoveKey(1); }},
        {"RemoveKeys of a range", [](KFCurve& c) { c.RemoveKeys(1, 2); }},
        {"RemoveKeys of all", [](KFCurve& c) { c.RemoveKeys(0, 3); }},
        {"ClearKeys", [](KFCurve& c) { c.ClearKeys(); }},
        {"EndKeyEdit", [](KFCurve& c) { c.BeginKeyEdit(); c.SetValue(1.0f); c.EndKeyEdit(); }},
        {"EndKeySet", [](KFCurve& c) { c.EnableCallbacks(false); c.SetValue(1.0f); c.BeginKeySet(4); c.EndKeySet(4); }},
        {"KeyHeldValue, new key", [](KFCurve& c) { c.SetHeldValue(KTime(15), 3.0); c.KeyHeldValue(nullptr, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentAuto, true, true); }},
        {"KeyHeldValue, changed key", [](KFCurve& c) { c.SetHeldValue(KTime(20), 3.0); c.KeyHeldValue(nullptr, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentAuto, true, true); }},
        {"CopyFrom with keys", [](KFCurve& c) { KFCurve other; c.CopyFrom(other, true); }},
        {"CopyFrom without keys", [](KFCurve& c) { KFCurve other; c.CopyFrom(other, false); }},
        {"SetPostExtrapolation", [](KFCurve& c) { c.SetPostExtrapolation(2); }},
        {"SetLeftDerivative", [](KFCurve& c) { c.SetLeftDerivative(1, 0.5f); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto* curve = new KFCurve();
        for (int i = 0; i < 4; ++i) {
            curve->AddKey(KTime(10 * (i + 1)), LinearKey(static_cast<float>(i)));
        }
        Deleter deleter;
        int laterCalls = 0;
        // The deleting callback is registered first, so the counting one is still waiting in the
        // same dispatch when the curve goes.
        curve->AddCallback(DeleteTheCurve, &deleter);
        curve->AddCallback(CountCall, &laterCalls);
        // The pointer dangles from here on, so the checks below use only the deleter and the
        // counter, which live on the stack of this loop pass.
        test.operation(*curve);
        ASSERT_TRUE(deleter.deleted);
        // The later callback heard only the destroy event of the deletion, not the change
        // whose dispatch had been cut short.
        EXPECT_EQ(1, laterCalls);
    }
}

}  // namespace
