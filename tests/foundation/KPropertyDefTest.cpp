// Tests of KPropertyDef: owned names and labels, flags, enumeration names, entity indices.
#include "foundation/KPropertyDef.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/KStringList.h"

namespace {

const char* RotationName(int value) { return value == 0 ? "Euler XYZ" : nullptr; }

TEST(KPropertyDefTest, StartsEmptyWithTheDefaultRange) {
    KPropertyDef def;
    EXPECT_EQ(def.GetFlags(), 0u);
    EXPECT_STREQ(def.GetName(), "");
    EXPECT_STREQ(def.GetLabel(), "");
    EXPECT_EQ(def.GetDataType(), nullptr);
    EXPECT_EQ(def.GetMinimum(), 0.0);
    EXPECT_EQ(def.GetMaximum(), 100.0);
    EXPECT_EQ(def.GetDataTypeCode(), 0);
    EXPECT_EQ(def.GetEntityIndex(), -1);
    EXPECT_EQ(def.GetEnumList(false), nullptr);
    EXPECT_EQ(def.GetEnumName(0), nullptr);
}

TEST(KPropertyDefTest, NamesAndLabelsAreOwnedCopies) {
    KPropertyDef def;
    std::string source = "Intensity";
    def.SetName(source.c_str());
    def.SetLabel(source.c_str());
    source.assign(2000, 'x');  // reallocates: a kept pointer would dangle
    EXPECT_STREQ(def.GetName(), "Intensity");
    EXPECT_STREQ(def.GetLabel(), "Intensity");
    EXPECT_FALSE(def.GetFlag(KPropertyDef::kNameCopy));

    def.SetName(source.c_str());
    EXPECT_EQ(std::string(def.GetName()), source);

    def.SetLabel("");
    EXPECT_STREQ(def.GetLabel(), "");
    def.SetLabel("Cone");
    def.SetLabel("Cone angle");
    EXPECT_STREQ(def.GetLabel(), "Cone angle");
    def.SetLabel(nullptr);
    EXPECT_STREQ(def.GetLabel(), "");
    def.SetName(nullptr);
    EXPECT_STREQ(def.GetName(), "");
}

TEST(KPropertyDefTest, NameCopyDropsDoubleQuotesAndSetsItsFlag) {
    KPropertyDef def;
    def.SetNameCopy("\"Lcl \"Translation\"");
    EXPECT_STREQ(def.GetName(), "Lcl Translation");
    EXPECT_TRUE(def.GetFlag(KPropertyDef::kNameCopy));
    def.SetNameCopy("\"\"");
    EXPECT_STREQ(def.GetName(), "");
}

TEST(KPropertyDefTest, StaticNameIsKeptUntilANameReplacesIt) {
    static const char kLiteral[] = "Lcl Translation";
    KPropertyDef def;
    def.SetStaticName(kLiteral);
    EXPECT_EQ(def.GetName(), kLiteral);  // the text itself, not a copy
    EXPECT_FALSE(def.GetFlag(KPropertyDef::kNameCopy));

    // A name copied from the current one, then a static name again after owned copies.
    def.SetNameCopy(def.GetName());
    EXPECT_NE(def.GetName(), kLiteral);
    EXPECT_STREQ(def.GetName(), "Lcl Translation");
    def.SetName(def.GetName());
    EXPECT_STREQ(def.GetName(), "Lcl Translation");
    def.SetStaticName(nullptr);
    EXPECT_STREQ(def.GetName(), "");
}

TEST(KPropertyDefTest, WithoutQuotesKeepsEveryOtherByte) {
    const struct {
        const char* m_text;
        const char* m_expected;
    } cases[] = {
        {nullptr, ""}, {"", ""}, {"Plain name", "Plain name"}, {"\"", ""},
        {"a\"b\"\"c", "abc"}, {"\"Lcl Rotation\"", "Lcl Rotation"}, {"tail\"", "tail"},
    };
    for (const auto& c : cases) {
        const KString result = KPropertyDef::WithoutQuotes(c.m_text);
        EXPECT_TRUE(result.IsOK());
        EXPECT_STREQ(c.m_expected, result.Buffer()) << (c.m_text ? c.m_text : "(null)");
    }
}

TEST(KPropertyDefTest, FlagsSetAndClearBitsOfTheMask) {
    KPropertyDef def;
    def.SetFlag(KPropertyDef::kDynamic | KPropertyDef::kUser, true);
    EXPECT_TRUE(def.GetFlag(KPropertyDef::kUser));
    EXPECT_TRUE(def.GetFlag(KPropertyDef::kAnimatable | KPropertyDef::kDynamic));
    def.SetFlag(KPropertyDef::kDynamic, false);
    EXPECT_EQ(def.GetFlags(), KPropertyDef::kUser);
}

TEST(KPropertyDefTest, EnumNamesComeFromTheFunctionOrFromTheList) {
    KPropertyDef def;
    def.SetEnumNameFunction(&RotationName);
    EXPECT_TRUE(def.GetFlag(KPropertyDef::kEnumFunction));
    EXPECT_STREQ(def.GetEnumName(0), "Euler XYZ");
    EXPECT_EQ(def.GetEnumName(1), nullptr);

    // The list is a field of its own: asking for it never reinterprets the function.
    KStringList* list = def.GetEnumList(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(def.GetEnumList(false), list);

    def.SetEnumNameFunction(nullptr);
    EXPECT_FALSE(def.GetFlag(KPropertyDef::kEnumFunction));
    list->SetText("Off~On~Auto");
    EXPECT_STREQ(def.GetEnumName(2), "Auto");
    EXPECT_EQ(def.GetEnumName(3), nullptr);
    EXPECT_EQ(def.GetEnumName(-1), nullptr);
}

TEST(KPropertyDefTest, EntityIndexFitsSixteenBits) {
    KPropertyDef def;
    for (int index : {0, 7, 0x7FFF}) {
        def.SetEntityIndex(index);
        EXPECT_EQ(def.GetEntityIndex(), index);
    }
    for (int index : {0x8000, 70000, -5}) {
        def.SetEntityIndex(index);
        EXPECT_EQ(def.GetEntityIndex(), -1) << index;
    }
}

}  // namespace
