// Tests of the character parameter table, a character's parameter values and the enumeration names.
#include "character/KFbxCharacterParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(KFbxCharacterParametersTest, EveryRowIsFoundByNameAtItsIndexAndStartsAtItsDefault) {
    const KFbxCharacterParameterTable& table = GetCharacterParameterTable();
    // The count is pinned because tests here name rows by number. Inserting a row shifts the later
    // indices and breaks those literals as well. The last valid index is 176, which is why 177 is
    // tried below.
    ASSERT_EQ(table.GetCount(), 177);
    // Nothing is written to this object, so the loop reads what a newly constructed set answers,
    // which has to be the defaults of the table.
    const KFbxCharacterParameters values;
    for (int i = 0; i < table.GetCount(); ++i) {
        const KFbxCharacterParameterInfo* row = table.GetRow(i);
        ASSERT_NE(row, nullptr);
        // Finding each name at its own index also proves the names unique: of two rows with the
        // same name, a search can return just one index, and the other row would fail.
        EXPECT_EQ(FindCharacterParameter(row->GetName()), i) << row->GetName();
        EXPECT_EQ(values.GetMode(i), row->GetDefaultMode()) << row->GetName();
        EXPECT_EQ(values.GetValue(i), row->GetDefaultValue()) << row->GetName();
    }
    EXPECT_EQ(table.GetRow(-1), nullptr);
    EXPECT_EQ(table.GetRow(177), nullptr);
    // Filled once: the same table, the same rows.
    EXPECT_EQ(&GetCharacterParameterTable(), &table);
    EXPECT_EQ(GetCharacterParameterTable().GetRow(5), table.GetRow(5));
}

TEST(KFbxCharacterParametersTest, RowsCarryTheirColumns) {
    // A parent of -1 means the row has none; otherwise it is the index of another row, as
    // FootBottomToAnkle at 45 belongs to row 44. The mode kind decides which modes SetMode accepts
    // for the row.
    struct Case {
        const char* name;
        int index, parent, modeKind, unit;
        double minimum, maximum;
        bool flagA, flagB;
        int defaultMode;
        double defaultValue;
    };
    // The left ankle row really ends in "RotationRotation" while the right one does not. The
    // spelling is part of the look-up key, so evening it out here would make the search return -1.
    const Case cases[] = {
        {"PullIterationCount", 0, -1, 0, 1, 0, 30, false, false, 0, 10},
        {"ScaleCompensation", 3, -1, 2, 1, 1, 1000, false, false, 1, 100},
        {"MassCenterCompensation", 7, -1, 1, 1, 0, 120, false, false, 1, 80},
        {"ChestReduction", 9, -1, 0, 1, 0, 100, false, false, 0, 0},
        {"ReachActorLeftAnkleRotationRotation", 31, -1, 0, 1, 0, 100, false, false, 0, 100},
        {"ReachActorRightAnkleRotation", 32, -1, 0, 1, 0, 100, false, false, 0, 100},
        {"FootBottomToAnkle", 45, 44, 0, 3, 0, 10000, true, false, 1, 7.5},
        {"DisplacementMemory", 78, 77, 3, 2, 0, 0.25, false, false, 0, 0},
        {"AnkleStabilizationTime", 83, 82, 3, 2, 0, 1, false, true, 0, 0},
        {"CtrlEnforceGravity", 105, -1, 0, 1, 0, 100, false, false, 0, 60},
        {"LeftHandThumbTip", 141, -1, 0, 3, 0, 1000, true, false, 0, 0.5},
        {"RightFootExtraFingerTip", 164, -1, 0, 3, 0, 1000, true, false, 0, 0.5},
        {"HandFingerContactMode", 168, -1, 0, 5, 0, 3, false, false, 0, 1},
        {"SyncMode", 176, -1, 1, 0, 0, 0, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(FindCharacterParameter(c.name), c.index);
        // The row is used without a null check because the assertion just above ends the test
        // unless the name was found at the expected index. SCOPED_TRACE adds the row's name to
        // failures of the checks below.
        const KFbxCharacterParameterInfo* row = GetCharacterParameterTable().GetRow(c.index);
        EXPECT_EQ(row->GetParent(), c.parent);
        EXPECT_EQ(row->GetModeKind(), c.modeKind);
        EXPECT_EQ(GetCharacterParameterModeKind(c.index), c.modeKind);
        EXPECT_EQ(row->GetUnit(), c.unit);
        EXPECT_EQ(row->GetMinimum(), c.minimum);
        EXPECT_EQ(row->GetMaximum(), c.maximum);
        EXPECT_EQ(row->GetFlagA(), c.flagA);
        EXPECT_EQ(row->GetFlagB(), c.flagB);
        EXPECT_EQ(row->GetDefaultMode(), c.defaultMode);
        EXPECT_EQ(row->GetDefaultValue(), c.defaultValue);
    }
}

TEST(KFbxCharacterParametersTest, EveryTipRowDefaultsToHalf) {
    const KFbxCharacterParameterTable& table = GetCharacterParameterTable();
    int tips = 0;
    for (int i = 0; i < table.GetCount(); ++i) {
        const char* name = table.GetRow(i)->GetName();
        const size_t length = std::strlen(name);
        // The length test keeps `name + length - 3` from pointing before the start of a short
        // name. It also leaves out a row called just "Tip".
        if (length > 3 && std::strcmp(name + length - 3, "Tip") == 0) {
            ++tips;
            EXPECT_EQ(table.GetRow(i)->GetDefaultMode(), 0) << name;
            EXPECT_EQ(table.GetRow(i)->GetDefaultValue(), 0.5) << name;
        }
    }
    // Without the count the test would pass if no name matched at all, for instance after a change
    // of the suffix.
    EXPECT_EQ(tips, 24);
}

TEST(KFbxCharacterParametersTest, LookUpsAreExact) {
    struct Case {
        const char* name;
        int index;
    };
    // The misses cover a name that is a mere beginning of longer ones (the table has HipsTOffsetY
    // at 39, not the bare HipsTOffset), wrong letter case at the start, the empty string and a
    // null pointer. The left ankle name with a single "Rotation" is a property name, not a row.
    const Case cases[] = {
        {"HipsTOffset", -1},  {"HipsTOffsetY", 39}, {"hips", -1}, {"ReachActorLeftAnkleRotation", -1},
        {"pullIterationCount", -1}, {"", -1}, {nullptr, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindCharacterParameter(c.name), c.index) << (c.name ? c.name : "(null)");
    }
}

TEST(KFbxCharacterParametersTest, SetModeTakesOnlyTheModesOfTheRowsKind) {
    struct Case {
        const char* row;
        int mode;
        int expected;
    };
    // `expected` is what the row reads afterwards. Where the mode is refused, that is the row's
    // default: Orientation starts at 1, so sending 3 or -1 leaves 1, while sending 2 is kept.
    const Case cases[] = {
        {"Posture", 1, 0},             // kind 0: no mode
        {"ForceActorSpace", 1, 1},     // kind 1: 0 and 1
        {"ForceActorSpace", 2, 0},
        {"Orientation", 2, 2},         // kind 2: 0 to 2
        {"Orientation", 3, 1},
        {"Orientation", -1, 1},
        {"DisplacementMemory", 2, 0},  // kind 3: 0 and 1
        {"DisplacementMemory", 1, 1},
    };
    for (const Case& c : cases) {
        // A fresh set for each case keeps a mode accepted earlier from being mistaken for the
        // default: Orientation is sent 2 and then 3, and the second must read 1.
        KFbxCharacterParameters values;
        const int row = FindCharacterParameter(c.row);
        values.SetMode(row, c.mode);
        EXPECT_EQ(values.GetMode(row), c.expected) << c.row << " " << c.mode;
    }
}

// A write changes its half of its row alone: the other half, and every other row, still read the
// table's defaults, and a copy keeps what was written before it.
TEST(KFbxCharacterParametersTest, AWriteChangesItsHalfOfItsRowAlone) {
    const KFbxCharacterParameterTable& table = GetCharacterParameterTable();
    const int mode = FindCharacterParameter("Orientation");
    // The row next to the written mode is used on purpose, so a write that spilled into its
    // neighbour would show up in the loop.
    const int value = mode + 1;
    KFbxCharacterParameters values;
    values.SetMode(mode, 2);
    // Negative zero compares equal to 0.0, so the comparison in the loop cannot tell whether the
    // sign was kept. The separate signbit check does that.
    values.SetValue(value, -0.0);
    // The copy is taken between the writes. It must hold the mode and the negative zero but not
    // the 7.0 set next, which would appear in it if the two objects shared their storage.
    KFbxCharacterParameters copy(values);
    values.SetValue(mode, 7.0);
    for (int row = 0; row < table.GetCount(); ++row) {
        const KFbxCharacterParameterInfo& info = *table.GetRow(row);
        EXPECT_EQ(row == mode ? 2 : info.GetDefaultMode(), copy.GetMode(row)) << info.GetName();
        EXPECT_EQ(row == value ? 0.0 : info.GetDefaultValue(), copy.GetValue(row)) << info.GetName();
    }
    EXPECT_TRUE(std::signbit(copy.GetValue(value)));
    EXPECT_EQ(7.0, values.GetValue(mode));
    EXPECT_EQ(2, values.GetMode(mode));
}

TEST(KFbxCharacterParametersTest, RowsOutsideTheTableAreNeitherReadNorWritten) {
    KFbxCharacterParameters values;
    values.SetValue(177, 5.0);
    values.SetValue(-1, 5.0);
    values.SetMode(177, 1);
    EXPECT_EQ(values.GetValue(177), 0.0);
    EXPECT_EQ(values.GetMode(-1), 0);
    EXPECT_EQ(GetCharacterParameterModeKind(500), 0);
    // Index 176 is the last row and still writable. Its minimum and maximum in the table are both
    // 0, yet 3.5 is kept: SetValue stores what it is given and does not apply the row's limits.
    values.SetValue(176, 3.5);
    EXPECT_EQ(values.GetValue(176), 3.5);
}

TEST(KFbxCharacterParametersTest, EnumerationNames) {
    // The name functions share one signature, which lets a table of function pointers drive them.
    // A null `expected` marks a value outside the enumeration, for which the function must return
    // null and not a neighbouring name.
    struct Case {
        const char* (*function)(int);
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {&GetPostureName, 1, "Quadruped"},
        {&GetPostureName, -1, nullptr},
        {&GetPostureName, 2, nullptr},
        {&GetParameterModeName, 2, "User"},
        {&GetAutoUserName, 0, "Auto"},
        {&GetAutoUserName, 2, nullptr},
        {&GetRelativeAbsoluteName, 1, "Absolute"},
        {&GetFootFloorPivotName, 2, "Toes"},
        {&GetHandFloorPivotName, 2, "Fingers"},
        {&GetHandContactTypeName, 2, "FingerBase"},
        {&GetFootContactTypeName, 3, "Hoof"},
        {&GetFingerContactModeName, 2, "Sticky & Spread"},
        {&GetHipsTranslationModeName, 0, "World Rigid"},
        {&GetContactBehaviourName, 0, "Never Sync"},
        {&GetContactBehaviourName, 3, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = c.function(c.value);
        if (c.expected) {
            EXPECT_STREQ(name, c.expected);
        } else {
            EXPECT_EQ(name, nullptr) << c.value;
        }
    }
}

}  // namespace
