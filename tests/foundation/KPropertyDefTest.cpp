// Tests of KPropertyDef: owned names and labels, flags, name hashes, enumeration names, entity indices.
#include "foundation/KPropertyDef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KDataType.h"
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

// A name's hash depends on its bytes alone, wherever they lie and whatever follows them (each
// text below is a block of exactly its length), and on every one of them, the last few of a
// name that is not a whole number of words included; folding makes capitals count as small.
TEST(KPropertyDefTest, HashNameDependsOnEveryByteOfTheNameAndNothingElse) {
    for (size_t length = 1; length <= 20; ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            text += static_cast<char>('a' + i % 26);
        }
        auto block = [length](const std::string& from) {
            std::unique_ptr<char[]> bytes(new char[length]);
            std::memcpy(bytes.get(), from.data(), length);
            return bytes;
        };
        const std::unique_ptr<char[]> name = block(text);
        const std::string elsewhere = "xy" + text + "zw";
        for (bool fold : {false, true}) {
            const uint64_t hash = KPropertyDef::HashName(name.get(), length, fold);
            EXPECT_EQ(hash, KPropertyDef::HashName(elsewhere.data() + 2, length, fold)) << length;
            for (size_t at = 0; at < length; ++at) {
                std::string changed = text;
                changed[at] = '#';
                EXPECT_NE(hash, KPropertyDef::HashName(block(changed).get(), length, fold)) << length << " " << at;
                changed[at] = static_cast<char>(text[at] - 'a' + 'A');
                EXPECT_EQ(fold, hash == KPropertyDef::HashName(block(changed).get(), length, fold)) << length;
            }
        }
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

// A naming function set before or after the other extras (label, range, a type of the program's
// own, list) names the values either way, and the extras keep theirs.
TEST(KPropertyDefTest, NamingFunctionLivesBesideTheOtherExtras) {
    KDataType own("PropertyDefTestFunctionType");
    for (const bool functionFirst : {true, false}) {
        KPropertyDef def;
        if (functionFirst) {
            def.SetEnumNameFunction(&RotationName);
        }
        def.SetLabel("Rotation");
        def.SetRange(-1.0, 1.0);
        def.SetDataType(&own);
        ASSERT_NE(def.GetEnumList(true), nullptr);
        if (!functionFirst) {
            def.SetEnumNameFunction(&RotationName);
        }
        EXPECT_EQ(def.GetEnumNameFunction(), &RotationName) << functionFirst;
        EXPECT_STREQ(def.GetEnumName(0), "Euler XYZ");
        EXPECT_STREQ(def.GetLabel(), "Rotation");
        EXPECT_EQ(def.GetMinimum(), -1.0);
        EXPECT_EQ(def.GetDataType(), &own);
        def.SetEnumNameFunction(nullptr);
        EXPECT_EQ(def.GetEnumName(0), nullptr);
        EXPECT_STREQ(def.GetLabel(), "Rotation");
    }
}

// Every static type, a type of the program's own and none are given back as set, in any order,
// and the extras a range made keep theirs.
TEST(KPropertyDefTest, DataTypesAreGivenBackAsSet) {
    KDataType own("PropertyDefTestType");
    std::vector<KDataType*> types = {&own, nullptr};
    for (int i = 0; i < KDataType::GetStaticCount(); ++i) {
        types.push_back(KDataType::GetStatic(i));
    }
    types.push_back(&own);
    KPropertyDef def;
    for (KDataType* type : types) {
        def.SetDataType(type);
        EXPECT_EQ(def.GetDataType(), type) << (type ? type->GetName() : "none");
        def.SetRange(1.0, 2.0);
        EXPECT_EQ(def.GetDataType(), type);
        EXPECT_EQ(def.GetMaximum(), 2.0);
    }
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
