// File rows: the entries a reader gives a set beyond its class's rows, kept as rows of a shared
// table until a property is asked for, against the same entries created as properties.
#include "foundation/KPropertyRowTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/KDataType.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"
#include "tests/support/PropertiesAlike.h"

namespace {

// One property to be made in both ways. A code of 0 marks a gap, empty values mean that no numbers
// are written, and a null text means that no text is written.
struct Entry {
    const char* m_name;
    int m_code;
    KDataType* m_dataType;
    bool m_animatable;
    std::vector<double> m_values;
    const char* m_text = nullptr;
};

// The order matters: CreateEntries and RowEntries both walk this list from the start, so an index
// means the same entry in either set, for example 0 for Weight and 7 for Gap.
std::vector<Entry> Entries() {
    return {
        {"Weight", KProperty::kTypeDouble, KDataType::DTNumber(), true, {2.5}},
        {"Count", KProperty::kTypeInt, nullptr, false, {7.9}},
        {"Flag", KProperty::kTypeBool, nullptr, false, {1}},
        {"Mode", KProperty::kTypeEnum, nullptr, false, {2}},
        {"Pos", KProperty::kTypeVector3D, KDataType::DTVector(), true, {1, 2, 3}},
        {"Tint", KProperty::kTypeColorRGB, nullptr, false, {0.25, 0.5, 0.75}},
        {"Glow", KProperty::kTypeColorRGBA, nullptr, false, {0.1, 0.2, 0.3, 0.4}},
        {"Gap", 0, nullptr, false, {}},  // a user property created between the rows
        {"Note", KProperty::kTypeString, nullptr, false, {}, "a text longer than any inline room of a string"},
        {"Start", KProperty::kTypeTime, nullptr, false, {}},
        {"Link", KProperty::kTypeReference, nullptr, false, {}},
        {"Things", KProperty::kTypeObject, nullptr, false, {}},
        {"Untouched", KProperty::kTypeColorRGB, nullptr, false, {}},
    };
}

// These must equal the flags a property from CreateEntries ends up with, kTemporary included,
// because ExpectAnswersAlike compares the definition flags of both sets.
constexpr uint32_t kReadFlags = KPropertyDef::kDynamic | KPropertyDef::kNameCopy | KPropertyDef::kTemporary;

// A set that journals the state events it hears about properties being named.
class JournalSet : public KObject {
public:
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1, const void* word2,
                     const void* word3) override {
        // The first word is read as a name for these two events alone; nothing is assumed about
        // what other events carry in it.
        if (event == KProperty::kEventRenaming || event == KProperty::kEventRenamed) {
            m_journal.push_back(std::to_string(event) + " " + static_cast<const char*>(word1));
        }
        // Events are passed on unchanged, so the set behaves as a plain KObject apart from the
        // journal.
        return KObject::NotifyState(chain, event, plug, word1, word2, word3);
    }
    std::vector<std::string> m_journal;
};

// Values are written by index through the set, so the same calls serve a created property and a
// row that has not been made into one. An entry with neither values nor text, such as Link, keeps
// its initial value.
void WriteValues(KObject& set, int index, const Entry& entry) {
    if (!entry.m_values.empty()) {
        ASSERT_TRUE(set.SetPropertyValues(index, entry.m_values.data(), static_cast<int>(entry.m_values.size())));
    }
    if (entry.m_text) {
        ASSERT_TRUE(set.SetPropertyText(index, entry.m_text));
    }
    // Start has no values and no text in the list; its time is written here instead.
    if (entry.m_code == KProperty::kTypeTime) {
        ASSERT_TRUE(set.SetPropertyTime(index, KTime(46186158000LL)));
    }
}

// The entries created as a reader created them before rows: CreateProperty, definition flag kTemporary.
void CreateEntries(KObject& set) {
    for (const Entry& entry : Entries()) {
        const bool gap = entry.m_code == 0;
        // A gap has no type code of its own, so it is created as a double and, through the last
        // argument, as a user property. RowEntries creates its gap with the same arguments.
        KProperty* property = set.CreateProperty(entry.m_name, gap ? KProperty::kTypeDouble : entry.m_code, entry.m_dataType,
                                                 entry.m_animatable, gap);
        ASSERT_NE(nullptr, property);
        // The flag is cleared for the gap, since in RowEntries the gap is a normal property that
        // does not receive kReadFlags.
        property->GetDef().SetFlag(KPropertyDef::kTemporary, !gap);
        // A new property goes to the end, so its index is the count less one.
        WriteValues(set, set.GetPropertyCount() - 1, entry);
    }
}

// The same entries as rows of `building`, settled into `shared` (null: a copy of it).
void RowEntries(KObject& set, KPropertyRowTable* building, KPropertyRowTable* shared = nullptr) {
    // The steps depend on each other: room is reserved, the set begins its rows, rows and gaps are
    // added in entry order, and the set is settled at the end. Values are written while the table
    // is still being built.
    ASSERT_TRUE(building->ReserveRows(static_cast<int>(Entries().size())));
    ASSERT_TRUE(set.BeginFileRows(building, static_cast<int>(Entries().size())));
    for (const Entry& entry : Entries()) {
        if (entry.m_code == 0) {
            // The property is created first and the gap is then noted in the table, which keeps
            // table positions in step with property indices. The rows after Gap, from Note at
            // index 8 on, are checked for this below.
            ASSERT_NE(nullptr, set.CreateProperty(entry.m_name, KProperty::kTypeDouble, nullptr, false, true));
            ASSERT_TRUE(set.AddFileGap());
            continue;
        }
        const int index = set.AddFileRow(entry.m_name, std::strlen(entry.m_name), KObject::HashName(entry.m_name),
                                         entry.m_code, entry.m_dataType,
                                         kReadFlags | (entry.m_animatable ? KPropertyDef::kAnimatable : 0));
        // AddFileRow returns the index of the new row, which already counts as a property although
        // no object has been made for it.
        ASSERT_EQ(set.GetPropertyCount() - 1, index) << entry.m_name;
        WriteValues(set, index, entry);
    }
    KPropertyRowTable* copy = shared ? nullptr : building->Copy();
    // After this the set uses the settled table and no longer the one being built. That is why the
    // test can give up its own reference to the copy and clear the building table straight after.
    ASSERT_TRUE(set.SettleFileRows(shared ? shared : copy));
    if (copy) {
        copy->Release();
    }
    building->Clear();
}

// The buffer holds four numbers because the widest entry, a KProperty::kTypeColorRGBA one, has
// four. The returned count sets the vector's length, so two results also differ when their counts
// differ.
std::vector<double> Values(const KObject& set, int index) {
    double values[4] = {};
    return std::vector<double>(values, values + set.GetPropertyValues(index, values, 4));
}

// What every interface of the two sets answers about property `index`, the rows not made.
void ExpectAnswersAlike(const KObject& made, const KObject& rows, int index) {
    // The checks go through the index and name calls and avoid GetProperty, which would make the
    // row and hide a difference between a row and a property.
    SCOPED_TRACE(made.GetPropertyName(index));
    int madeCode = -1;
    int rowCode = -1;
    ASSERT_STREQ(made.GetPropertyName(index, &madeCode), rows.GetPropertyName(index, &rowCode));
    EXPECT_EQ(madeCode, rowCode);
    EXPECT_EQ(made.GetPropertyDefFlags(index), rows.GetPropertyDefFlags(index));
    EXPECT_EQ(Values(made, index), Values(rows, index));
    // Each set looks up the name it reported itself, so this also checks that a name leads back to
    // the same index in both.
    EXPECT_EQ(made.FindPropertyIndex(made.GetPropertyName(index)), rows.FindPropertyIndex(rows.GetPropertyName(index)));
}

class KPropertyRowTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table comes from a member initializer, which cannot assert, so it is checked here
        // before use.
        ASSERT_NE(nullptr, m_building);
        CreateEntries(m_made);
        // No shared table is passed, so m_rows settles into a copy of its own and m_building is
        // left empty. Releasing m_building in TearDown therefore takes nothing away from m_rows.
        RowEntries(m_rows, m_building);
    }
    void TearDown() override { m_building->Release(); }

    KPropertyRowTable* m_building = KPropertyRowTable::New();
    JournalSet m_made;
    JournalSet m_rows;
};

TEST_F(KPropertyRowTableTest, RowsAnswerAsTheCreatedPropertiesMadeOrNot) {
    ASSERT_EQ(m_made.GetPropertyCount(), m_rows.GetPropertyCount());
    for (int i = 0; i < m_rows.GetPropertyCount(); ++i) {
        // Gap was created through CreateProperty and so exists already at index 7; the other
        // twelve entries are still rows and give null.
        EXPECT_EQ(std::string(m_rows.GetPropertyName(i)) == "Gap", m_rows.GetPropertyIfMade(i) != nullptr);
        ExpectAnswersAlike(m_made, m_rows, i);
    }
    // Made when asked for, in any order, and the same object every time after.
    for (int i = m_rows.GetPropertyCount() - 1; i >= 0; --i) {
        KProperty* row = m_rows.GetProperty(i);
        testsupport::ExpectPropertiesAlike(m_made.GetProperty(i), row);
        EXPECT_EQ(row, m_rows.GetProperty(i));
        EXPECT_EQ(row, m_rows.FindPropertyByName(row->GetName()));
        EXPECT_EQ(i, m_rows.GetPropertyIndex(row));
        // The same questions are asked again now that the row has become a property, so the
        // answers must not change when it is made.
        ExpectAnswersAlike(m_made, m_rows, i);
    }
    EXPECT_EQ(m_made.GetUserPropertyCount(), m_rows.GetUserPropertyCount());
    // The set heard each row named as it heard each property created.
    EXPECT_EQ(m_made.m_journal, m_rows.m_journal);
}

TEST_F(KPropertyRowTableTest, RemovalRenameCopyAndCloneAroundRows) {
    // A row leaving from the middle: the others move up, made as they must be first.
    for (KObject* set : {static_cast<KObject*>(&m_made), static_cast<KObject*>(&m_rows)}) {
        // Count leaves from index 1, so Glow moves from 6 to 5 before it is removed in turn, and
        // 13 properties become 11. One goes by index and the other by pointer, which covers both
        // ways of removal.
        ASSERT_EQ(0, set->DestroyPropertyAt(set->FindPropertyIndex("Count")));
        ASSERT_EQ(0, set->RemoveProperty(set->FindPropertyByName("Glow")));
    }
    ASSERT_EQ(m_made.GetPropertyCount(), m_rows.GetPropertyCount());
    for (int i = 0; i < m_rows.GetPropertyCount(); ++i) {
        ExpectAnswersAlike(m_made, m_rows, i);
        testsupport::ExpectPropertiesAlike(m_made.GetProperty(i), m_rows.GetProperty(i));
    }
    // A rename frees the row's name and holds the new one.
    KProperty* weight = m_rows.FindPropertyByName("Weight");
    ASSERT_NE(nullptr, weight);
    // The name is changed on the definition without a call to the set, yet the set's lookup by
    // name has to follow.
    weight->GetDef().SetName("Heavy");
    EXPECT_EQ(-1, m_rows.FindPropertyIndex("Weight"));
    EXPECT_EQ(weight, m_rows.FindPropertyByName("Heavy"));

    // Values copy between sets of rows, and clones are like the made property.
    JournalSet other;
    KPropertyRowTable* building = KPropertyRowTable::New();
    ASSERT_NE(nullptr, building);
    // The table still describes all the entries, although m_rows has since lost two and renamed
    // one, so a set's own changes must not reach the shared table. The cast is needed because
    // GetFileRows returns it as const.
    RowEntries(other, building, const_cast<KPropertyRowTable*>(m_rows.GetFileRows()));  // the table shared
    EXPECT_EQ(m_rows.GetFileRows(), other.GetFileRows());
    const double tint[3] = {0.9, 0.8, 0.7};
    ASSERT_TRUE(other.SetPropertyValues(other.FindPropertyIndex("Tint"), tint, 3));
    // Sharing covers the rows and not the values: the write to other must leave Tint in m_rows at
    // 0.25, 0.5, 0.75.
    EXPECT_NE(Values(other, other.FindPropertyIndex("Tint")), Values(m_rows, m_rows.FindPropertyIndex("Tint")));
    JournalSet copy;
    KPropertyRowTable* copyBuilding = KPropertyRowTable::New();
    // This set settles into its own table, so CopyValues below works between sets whose tables are
    // separate objects.
    RowEntries(copy, copyBuilding);
    copy.CopyValues(&other);
    for (int i = 0; i < copy.GetPropertyCount(); ++i) {
        EXPECT_EQ(Values(other, i), Values(copy, i)) << copy.GetPropertyName(i);
    }
    KProperty* clone = copy.CloneProperty(other.FindPropertyByName("Pos"));
    ASSERT_NE(nullptr, clone);
    // The name Pos is already taken in the receiving set, so the clone is given a number after it.
    EXPECT_STREQ("Pos 0", clone->GetName());
    EXPECT_EQ(other.FindPropertyByName("Pos")->GetDataType(), clone->GetDataType());
    building->Release();
    copyBuilding->Release();
}

TEST_F(KPropertyRowTableTest, ASetThatCannotSettleKeepsTheTableBuilt) {
    JournalSet set;
    KPropertyRowTable* building = KPropertyRowTable::New();
    ASSERT_TRUE(building->ReserveRows(2));
    ASSERT_TRUE(set.BeginFileRows(building, 2));
    ASSERT_EQ(0, set.AddFileRow("Note", 4, KObject::HashName("Note"), KProperty::kTypeString, nullptr, kReadFlags));
    ASSERT_TRUE(set.SetPropertyText(0, "kept"));
    // With no table to settle into, the call fails, but the set keeps the row and the text already
    // written to it.
    EXPECT_FALSE(set.SettleFileRows(nullptr));
    building->Release();  // the set holds it now, its cells in its room
    EXPECT_EQ(building, set.GetFileRows());
    KString text;
    ASSERT_NE(nullptr, set.GetProperty(0));
    EXPECT_TRUE(set.GetProperty(0)->Get(text));
    EXPECT_STREQ("kept", text.Buffer());
    // Rows are taken once: a second table is refused, as is a set that a peer hears.
    KPropertyRowTable* more = KPropertyRowTable::New();
    EXPECT_FALSE(set.BeginFileRows(more, 1));
    JournalSet heard;
    // A peer is set before any rows are begun, so the refusal below comes from the peer and not
    // from rows taken earlier.
    heard.SetPeer(set.GetHandle());
    EXPECT_FALSE(heard.BeginFileRows(more, 1));
    more->Release();
}

TEST(KPropertyRowTable, TablesOfTheSameRowsAreAlikeAndCodesWithoutAClassAreRefused) {
    KPropertyRowTable* first = KPropertyRowTable::New();
    KPropertyRowTable* second = KPropertyRowTable::New();
    ASSERT_TRUE(first->ReserveRows(4));
    ASSERT_TRUE(second->ReserveRows(4));
    for (KPropertyRowTable* table : {first, second}) {
        ASSERT_TRUE(table->AddRow("A", 1, KObject::HashName("A"), KProperty::kTypeDouble, nullptr, kReadFlags));
        ASSERT_TRUE(table->AddGap());
    }
    // The tables are separate objects built by the same calls, so SameRows must compare contents
    // and not addresses.
    EXPECT_TRUE(first->SameRows(*second));
    ASSERT_TRUE(second->AddRow("B", 1, KObject::HashName("B"), KProperty::kTypeBool, nullptr, kReadFlags));
    // One further row is enough to make them differ, even though the first two places still agree.
    EXPECT_FALSE(first->SameRows(*second));
    // The refusal is reported by the return value, so a caller has to check it before counting on
    // the row.
    EXPECT_FALSE(first->AddRow("C", 1, KObject::HashName("C"), KProperty::kTypeCharPtr, nullptr, kReadFlags));
    EXPECT_FALSE(KPropertyRowTable::HoldsCode(KProperty::kTypeUnknown));
    KPropertyRowTable* copy = second->Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->SameRows(*second));
    // The cells of a copy take the same room as those of its source; RowEntries writes values
    // before the copy is made and reads them through it afterwards.
    EXPECT_EQ(second->GetCellBytes(), copy->GetCellBytes());
    for (KPropertyRowTable* table : {first, second, copy}) {
        // New and Copy each hand the caller one reference, so one release per table balances them.
        table->Release();
    }
}

}  // namespace
