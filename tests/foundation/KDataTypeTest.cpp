// Tests of KDataType: the static types and their order, the registry, reset, print and parse.
#include "tests/support/TestPaths.h"
#include "foundation/KDataType.h"
#include "foundation/KSettingsFile.h"
#include "foundation/KTime.h"
#include "platform/KComputerName.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Static code of another file asks for a type before main runs: it must already be there.
struct EarlyUser {
    // Runs while globals are being initialised, when the order between source files is not fixed.
    // The look-up succeeds only if the registry builds its types on demand or earlier.
    EarlyUser() : m_translation(KDataType::FindByName("Lcl Translation")) {}
    KDataType* m_translation;
};
EarlyUser g_earlyUser;

TEST(KDataType, StaticTypesExistForStaticInitialisers) {
    ASSERT_NE(nullptr, g_earlyUser.m_translation);
    // The pointer saved before main must equal today's, which shows that the types were not built
    // a second time later on.
    EXPECT_EQ(KDataType::DTLclTranslation(), g_earlyUser.m_translation);
    EXPECT_STREQ("Lcl Translation", g_earlyUser.m_translation->GetName());
}

struct StaticRow {
    const char* name;
    // A function pointer rather than the type itself, so building the table calls nothing and the
    // accessor runs only inside the test.
    KDataType* (*accessor)();
    // In bytes. Types with components take 8 for each, so 3 components give 24 and 16 give 128.
    // Time takes 8 bytes but has no components.
    int size;
    int components;
    // A type that is derived from no other is its own base, so the Vector row names Vector again.
    const char* base;
    // Not fixed by the base type: Integer, Bool and Enum all rest on Number, yet have the codes 1,
    // 2 and 6 where Number has 4. The matrix types have 0.
    int propertyCode;
};

// Every static type in creation order, with its layout, base type and property type code.
const StaticRow kStatics[] = {
    {"Number", KDataType::DTNumber, 8, 1, "Number", 4},
    {"Time", KDataType::DTTime, 8, 0, "Time", 7},
    {"Vector", KDataType::DTVector, 24, 3, "Vector", 13},
    {"Vector4", KDataType::DTVector4, 32, 4, "Vector4", 12},
    {"Matrix", KDataType::DTMatrix, 128, 16, "Matrix", 0},
    {"Real", KDataType::DTReal, 8, 1, "Number", 4},
    {"Integer", KDataType::DTInteger, 8, 1, "Number", 1},
    {"Action", KDataType::DTAction, 8, 1, "Number", 16},
    {"Intensity", KDataType::DTIntensity, 8, 1, "Number", 4},
    {"Cone angle", KDataType::DTConeAngle, 8, 1, "Number", 4},
    {"Fog", KDataType::DTFog, 8, 1, "Number", 4},
    {"Shape", KDataType::DTShape, 8, 1, "Number", 4},
    {"FieldOfView", KDataType::DTFieldOfView, 8, 1, "Number", 4},
    {"FieldOfViewX", KDataType::DTFieldOfViewX, 8, 1, "Number", 4},
    {"FieldOfViewY", KDataType::DTFieldOfViewY, 8, 1, "Number", 4},
    {"OpticalCenterX", KDataType::DTOpticalCenterX, 8, 1, "Number", 4},
    {"OpticalCenterY", KDataType::DTOpticalCenterY, 8, 1, "Number", 4},
    {"Roll", KDataType::DTRoll, 8, 1, "Number", 4},
    {"Camera Index", KDataType::DTCameraIndex, 8, 1, "Number", 4},
    {"TimeWarp", KDataType::DTTimeWarp, 8, 1, "Number", 4},
    {"Visibility", KDataType::DTVisibility, 8, 1, "Number", 4},
    {"Bool", KDataType::DTBool, 8, 1, "Number", 2},
    {"Enum", KDataType::DTEnum, 8, 1, "Number", 6},
    {"Color", KDataType::DTColor, 24, 3, "Vector", 14},
    {"ColorAndAlpha", KDataType::DTColorAndAlpha, 32, 4, "Vector4", 15},
    {"Translation UV", KDataType::DTTranslationUV, 24, 3, "Vector", 13},
    {"Scaling UV", KDataType::DTScalingUV, 24, 3, "Vector", 13},
    {"HSB", KDataType::DTHSB, 24, 3, "Vector", 13},
    {"Translation", KDataType::DTTranslation, 24, 3, "Vector", 13},
    {"Scaling", KDataType::DTScaling, 24, 3, "Vector", 13},
    {"Rotation", KDataType::DTRotation, 24, 3, "Vector", 13},
    {"Lcl Translation", KDataType::DTLclTranslation, 24, 3, "Vector", 13},
    {"Lcl Scaling", KDataType::DTLclScaling, 24, 3, "Vector", 13},
    {"Lcl Rotation", KDataType::DTLclRotation, 24, 3, "Vector", 13},
    {"Matrix Translation", KDataType::DTMatrixTranslation, 128, 16, "Matrix", 0},
    {"Matrix Scaling", KDataType::DTMatrixScaling, 128, 16, "Matrix", 0},
    {"Matrix Rotation", KDataType::DTMatrixRotation, 128, 16, "Matrix", 0},
    {"Matrix Transformation", KDataType::DTMatrixTransformation, 128, 16, "Matrix", 0},
    {"Orientation", KDataType::DTOrientation, 24, 3, "Vector", 13},
    {"Look at", KDataType::DTLookAt, 24, 3, "Vector", 13},
    {"Quaternion", KDataType::DTQuaternion, 32, 4, "Vector4", 12},
    {"Lcl Quaternion", KDataType::DTLclQuaternion, 32, 4, "Vector4", 12},
    {"Occlusion", KDataType::DTOcclusion, 8, 1, "Number", 4},
    {"Weight", KDataType::DTWeight, 8, 1, "Number", 4},
    {"IK Reach Translation", KDataType::DTIKReachTranslation, 8, 1, "Number", 4},
    {"IK Reach Rotation", KDataType::DTIKReachRotation, 8, 1, "Number", 4},
};

TEST(KDataType, StaticTypesInCreationOrder) {
    constexpr int count = static_cast<int>(sizeof kStatics / sizeof kStatics[0]);
    // The literal count catches a row lost from the table, and the next check ties the table to
    // the library. Adding a static type means changing the table and this number together.
    ASSERT_EQ(46, count);
    ASSERT_EQ(count, KDataType::GetStaticCount());
    for (int i = 0; i < count; ++i) {
        const StaticRow& row = kStatics[i];
        KDataType* type = KDataType::GetStatic(i);
        ASSERT_NE(nullptr, type) << i;
        EXPECT_STREQ(row.name, type->GetName()) << i;
        EXPECT_EQ(row.accessor(), type) << row.name;
        EXPECT_EQ(type, KDataType::FindByName(row.name)) << row.name;
        EXPECT_EQ(row.size, type->GetSize()) << row.name;
        EXPECT_EQ(row.components, type->GetComponentCount()) << row.name;
        EXPECT_STREQ(row.base, type->GetBaseType()->GetName()) << row.name;
        // The base must be the registered object itself, not just another type of the same name.
        EXPECT_EQ(KDataType::FindByName(row.base), type->GetBaseType()) << row.name;
        EXPECT_EQ(row.propertyCode, KDataType::GetPropertyTypeCode(type)) << row.name;
    }
    EXPECT_EQ(nullptr, KDataType::GetStatic(-1));
    EXPECT_EQ(nullptr, KDataType::GetStatic(count));
    // Null shares the code 0 with the matrix types, so 0 alone does not tell a missing type from a
    // matrix.
    EXPECT_EQ(0, KDataType::GetPropertyTypeCode(nullptr));
}

TEST(KDataType, FindsByNameInAnyCase) {
    KDataType* action = KDataType::DTAction();
    // "Trigger" is a second name for the Action type, matched with its case, while real names
    // match in any case.
    EXPECT_EQ(action, KDataType::FindByName("Trigger"));
    EXPECT_EQ(action, KDataType::FindByName("action"));
    EXPECT_EQ(action, KDataType::FindByName("ACTION"));
    EXPECT_EQ(nullptr, KDataType::FindByName("trigger"));  // only the exact spelling is an alias
    EXPECT_EQ(KDataType::DTLclTranslation(), KDataType::FindByName("LCL TRANSLATION"));
    EXPECT_EQ(KDataType::DTConeAngle(), KDataType::FindByName("cone ANGLE"));
    // One letter too many finds nothing, so a name is compared whole and not by its beginning.
    EXPECT_EQ(nullptr, KDataType::FindByName("Lcl Translations"));
    EXPECT_EQ(nullptr, KDataType::FindByName(""));
    EXPECT_EQ(nullptr, KDataType::FindByName(nullptr));
}

// A type made at run time registers while it lives; destroying one that shares a static
// type's name must not take the static type out of the registry.
TEST(KDataType, RuntimeTypesComeAndGoWithoutDisturbingOthers) {
    // Asked before the type exists, then again while it lives and after: each answer follows
    // the registry as it is, for short names and for long ones alike.
    const char* const kLongName = "A Custom Type Whose Name Runs Past Thirty-Two Bytes";
    for (const char* name : {"Custom Depth", kLongName}) {
        EXPECT_EQ(nullptr, KDataType::FindByName(name));
        {
            // The constructor registers the type and the destructor at the end of this block
            // removes it. The miss before it and the hit after it would disagree with the registry
            // if an old answer were kept.
            KDataTypeNumber made(name, KDataType::DTNumber());
            EXPECT_EQ(&made, KDataType::FindByName(name));
            EXPECT_EQ(&made, KDataType::FindByName(name));
        }
        EXPECT_EQ(nullptr, KDataType::FindByName(name));
    }
    {
        KDataTypeNumber custom("Custom Depth", KDataType::DTNumber());
        EXPECT_EQ(&custom, KDataType::FindByName("custom depth"));
        // The code 4 comes from the base: the custom type was made on Number.
        EXPECT_EQ(4, KDataType::GetPropertyTypeCode(&custom));
        KDataTypeVector own("Own Vector");
        EXPECT_EQ(&own, own.GetBaseType());
        // A vector type made without a base is its own base, and so gets 0 rather than the 13 of
        // the static Vector.
        EXPECT_EQ(0, KDataType::GetPropertyTypeCode(&own));
    }
    EXPECT_EQ(nullptr, KDataType::FindByName("Custom Depth"));

    // Whichever entry a look-up lands on, it must be a type that still lives.
    for (int destroyFirst = 0; destroyFirst < 2; ++destroyFirst) {
        std::vector<std::unique_ptr<KDataTypeNumber>> twins;
        // All five names equal "Number" when case is ignored, so they compete with the static type
        // for the same look-up.
        for (const char* name : {"Number", "NUMBER", "number", "Number", "nUmBeR"}) {
            twins.push_back(std::make_unique<KDataTypeNumber>(name));
        }
        while (!twins.empty()) {
            // The first pass destroys the newest twin each time, the second the oldest, so entries
            // are taken out from both ends of the registration order.
            twins.erase(destroyFirst ? twins.begin() : twins.end() - 1);
            KDataType* found = KDataType::FindByName("Number");
            // Only the pointers are compared. The result is never followed, because a stale entry
            // would point at a destroyed twin.
            bool alive = found == KDataType::DTNumber();
            for (const auto& twin : twins) {
                alive = alive || found == twin.get();
            }
            EXPECT_TRUE(alive) << twins.size() << " twins left";
        }
    }
    EXPECT_EQ(KDataType::DTNumber(), KDataType::FindByName("Number"));

    // The plain base class has no size and no layout, so reset, parse and print must refuse and
    // leave both the value and the buffer as they were.
    KDataType plain("Plain");
    double value = 7.0;
    char buffer[8] = "x";
    EXPECT_FALSE(plain.Init(&value));
    EXPECT_FALSE(plain.FromString("1", &value));
    EXPECT_FALSE(plain.ToString(buffer, sizeof buffer, &value));
    EXPECT_EQ(7.0, value);
    EXPECT_STREQ("x", buffer);
    EXPECT_EQ(nullptr, plain.GetComponentName(0));
    EXPECT_EQ(0, plain.GetSize());
}

// There are two kinds of missing name. Number and Matrix give null, while the other types give "?"
// for an index outside their names. Translation UV has three components but names only U and V, so
// index 2 gives "?".
TEST(KDataType, ComponentNames) {
    struct Row {
        KDataType* type;
        int index;
        const char* expected;  // null: no name
    };
    const Row rows[] = {
        {KDataType::DTNumber(), 0, nullptr},       {KDataType::DTNumber(), 5, nullptr},
        {KDataType::DTMatrix(), 0, nullptr},       {KDataType::DTTime(), 0, "?"},
        {KDataType::DTTime(), -1, "?"},            {KDataType::DTVector(), 0, "x"},
        {KDataType::DTLclRotation(), 2, "z"},      {KDataType::DTVector(), 3, "?"},
        {KDataType::DTVector(), -1, "?"},          {KDataType::DTVector4(), 3, "w"},
        {KDataType::DTQuaternion(), 4, "?"},       {KDataType::DTColor(), 0, "r"},
        {KDataType::DTColor(), 2, "b"},            {KDataType::DTColorAndAlpha(), 3, "a"},
        {KDataType::DTTranslationUV(), 0, "U"},    {KDataType::DTScalingUV(), 1, "V"},
        {KDataType::DTTranslationUV(), 2, "?"},    {KDataType::DTHSB(), 0, "H"},
        {KDataType::DTHSB(), 2, "B"},              {KDataType::DTHSB(), 3, "?"},
    };
    for (const Row& row : rows) {
        const char* name = row.type->GetComponentName(row.index);
        if (row.expected) {
            EXPECT_STREQ(row.expected, name) << row.type->GetName() << " " << row.index;
        } else {
            EXPECT_EQ(nullptr, name) << row.type->GetName() << " " << row.index;
        }
    }
}

TEST(KDataType, InitResetsToZero) {
    double matrix[16];
    // Filled with a value other than zero, so that each element must really be written to pass.
    for (double& v : matrix) {
        v = 9.0;
    }
    EXPECT_TRUE(KDataType::DTMatrixTransformation()->Init(matrix));
    for (double v : matrix) {
        EXPECT_EQ(0.0, v);  // not the identity
    }
    // One element more than the type's four: the fifth is a guard that shows whether the reset
    // stays within 32 bytes.
    double four[5] = {9, 9, 9, 9, 9};
    EXPECT_TRUE(KDataType::DTColorAndAlpha()->Init(four));
    EXPECT_EQ(0.0, four[3]);
    EXPECT_EQ(9.0, four[4]);  // nothing beyond the value's size
    KTime time(12345);
    EXPECT_TRUE(KDataType::DTTime()->Init(&time));
    EXPECT_EQ(0, time.Get());
    EXPECT_FALSE(KDataType::DTNumber()->Init(nullptr));
}

struct BraceCase {
    const char* text;
    bool ok;
    double x, y, z;  // the value afterwards; it starts as (9, 9, 9)
};

// Components are stored as they are read, so a text that fails late has already changed the first
// ones: "{1,2}" leaves (1, 2, 9). Blanks may stand before a number but not after it, so "{1 ,2,3}"
// stops after the 1. "{1,2,3,4}" stores three values and then fails for want of the closing brace.
TEST(KDataType, ParsesTheBraceForm) {
    const BraceCase cases[] = {
        {"{1,2,3}", true, 1, 2, 3},
        {"{1, 2, 3}", true, 1, 2, 3},
        {"{ 1.5,\t-2e1,3}", true, 1.5, -20, 3},
        {"{1 ,2,3}", false, 1, 9, 9},
        {"{1,2,3 }", false, 1, 2, 3},
        {"{1,2}", false, 1, 2, 9},
        {"{1,2,3,4}", false, 1, 2, 3},
        {"1,2,3}", false, 9, 9, 9},
        {"{a,2,3}", false, 9, 9, 9},
        {"{1,,3}", false, 1, 9, 9},
        {"", false, 9, 9, 9},
    };
    for (const BraceCase& c : cases) {
        // Reset for each text, so a 9 that remains shows exactly which components were never
        // stored.
        double value[3] = {9, 9, 9};
        EXPECT_EQ(c.ok, KDataType::DTVector()->FromString(c.text, value)) << c.text;
        EXPECT_EQ(c.x, value[0]) << c.text;
        EXPECT_EQ(c.y, value[1]) << c.text;
        EXPECT_EQ(c.z, value[2]) << c.text;
    }
    double value[3] = {9, 9, 9};
    EXPECT_FALSE(KDataType::DTVector()->FromString(nullptr, value));

    double four[4] = {};
    EXPECT_TRUE(KDataType::DTQuaternion()->FromString("{0,0,0,1}", four));
    EXPECT_EQ(1.0, four[3]);
    // The number of values must match the type: three are too few for a quaternion.
    EXPECT_FALSE(KDataType::DTQuaternion()->FromString("{0,0,0}", four));
}

// Printing and parsing keep the '.' under a comma locale; the default is 2 decimals.
TEST(KDataType, PrintsAndParsesUnderACommaLocale) {
    // Under such a locale the C library's own number formatting writes 0,50, and that comma could
    // not be told from the one between two components.
    testsupport::CommaLocale comma;
    // Without the locale the rest would pass while proving nothing, so the test fails instead.
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    char buffer[512];

    const double vector[3] = {1, 0.5, -3};
    EXPECT_TRUE(KDataType::DTLclTranslation()->ToString(buffer, sizeof buffer, vector));
    EXPECT_STREQ("{1.00,0.50,-3.00}", buffer);

    const double color[4] = {0.25, 1, 0, 0.75};
    EXPECT_TRUE(KDataType::DTColorAndAlpha()->ToString(buffer, sizeof buffer, color));
    EXPECT_STREQ("{0.25,1.00,0.00,0.75}", buffer);

    const double number = 12.5;
    EXPECT_TRUE(KDataType::DTIntensity()->ToString(buffer, sizeof buffer, &number));
    EXPECT_STREQ("12.50", buffer);

    double parsed = 0;
    EXPECT_TRUE(KDataType::DTReal()->FromString("2.75", &parsed));
    EXPECT_EQ(2.75, parsed);
    // The value still holds 2.75 from the line before, so the 0.0 below shows that unreadable text
    // overwrites it. The brace form, in contrast, reports failure.
    EXPECT_TRUE(KDataType::DTReal()->FromString("abc", &parsed));  // never fails: 0.0
    EXPECT_EQ(0.0, parsed);

    double read[3] = {};
    EXPECT_TRUE(KDataType::DTColor()->FromString("{0.5,1.25,-2.5}", read));
    EXPECT_EQ(0.5, read[0]);
    EXPECT_EQ(1.25, read[1]);
    EXPECT_EQ(-2.5, read[2]);

    double matrix[16];
    for (int i = 0; i < 16; ++i) {
        // Runs from -2.00 to 1.75 in quarters. Quarters are exact in binary too, so the values
        // read back can be compared for equality.
        matrix[i] = i * 0.25 - 2.0;  // exact at two decimals
    }
    EXPECT_TRUE(KDataType::DTMatrix()->ToString(buffer, sizeof buffer, matrix));
    EXPECT_STREQ(
        "{-2.00,-1.75,-1.50,-1.25,-1.00,-0.75,-0.50,-0.25,0.00,0.25,0.50,0.75,1.00,1.25,1.50,1.75}",
        buffer);
    double again[16] = {};
    EXPECT_TRUE(KDataType::DTMatrix()->FromString(buffer, again));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrix[i], again[i]) << i;
    }
}

// Every print is cut to the buffer it is given and stays terminated.
TEST(KDataType, PrintingIsCutToTheBuffer) {
    struct Row {
        KDataType* type;
        // The size passed to ToString, with the terminator included. The full vector text has 17
        // characters, so 18 holds it all and 17 loses the closing brace.
        size_t length;
        const char* expected;
    };
    // Sixteen values serve the matrix, and the smaller vector types read only the first three or
    // four.
    const double values[16] = {1, 0.5, -3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const double number = 12.5;
    const Row rows[] = {
        {KDataType::DTNumber(), 4, "12."},   {KDataType::DTNumber(), 1, ""},
        {KDataType::DTVector(), 6, "{1.00"}, {KDataType::DTVector(), 7, "{1.00,"},
        {KDataType::DTVector(), 17, "{1.00,0.50,-3.00"}, {KDataType::DTVector(), 18, "{1.00,0.50,-3.00}"},
        {KDataType::DTVector4(), 2, "{"},    {KDataType::DTMatrix(), 12, "{1.00,0.50,"},
    };
    for (const Row& row : rows) {
        char buffer[64];
        // Marks every byte, so a write past the given length shows up. The longest length is 18,
        // which keeps the byte checked below inside the 64.
        std::fill(buffer, buffer + sizeof buffer, '#');
        const void* value = row.type == KDataType::DTNumber() ? static_cast<const void*>(&number)
                                                               : static_cast<const void*>(values);
        // A cut print still counts as success, so a caller cannot tell from the result that text
        // is missing.
        EXPECT_TRUE(row.type->ToString(buffer, row.length, value)) << row.type->GetName();
        EXPECT_STREQ(row.expected, buffer) << row.type->GetName() << " " << row.length;
        EXPECT_EQ('#', buffer[row.length]) << "wrote past the buffer";
    }
    char untouched = '#';
    // With no room even for the terminator, the print is refused and nothing is written.
    EXPECT_FALSE(KDataType::DTVector()->ToString(&untouched, 0, values));
    EXPECT_EQ('#', untouched);
    EXPECT_FALSE(KDataType::DTVector()->ToString(nullptr, 8, values));

    // The largest doubles need far more room than any inline buffer; they are cut, not overrun.
    const double huge[3] = {-1.7976931348623157e308, 1.7976931348623157e308, 0};
    char wide[2048];
    // Each of the two large numbers has 309 digits before the point, so the whole text takes 633
    // characters and fits here. The closing brace at the end shows that nothing was cut.
    EXPECT_TRUE(KDataType::DTVector()->ToString(wide, sizeof wide, huge));
    EXPECT_EQ('{', wide[0]);
    EXPECT_EQ('}', wide[std::string(wide).size() - 1]);
    char narrow[100];
    EXPECT_TRUE(KDataType::DTVector()->ToString(narrow, sizeof narrow, huge));
    // 100 bytes leave room for 99 characters and the terminator, so the text fills the buffer
    // completely.
    EXPECT_EQ(99u, std::string(narrow).size());
}

TEST(KDataType, TimeAsFrameCounts) {
    const int64_t frame = KTime::GetTicksPerFrame(0);
    // The half frame is left over after whole frames are counted, so the text is the count 1
    // followed by a star.
    KTime time(frame + frame / 2);  // one and a half frames at 30 frames per second
    char buffer[KTime::kTimeStringSize];
    EXPECT_TRUE(KDataType::DTTime()->ToString(buffer, sizeof buffer, &time));
    EXPECT_STREQ("1*", buffer);

    KTime read;
    EXPECT_TRUE(KDataType::DTTime()->FromString("10", &read));
    // A plain number is read as a count of frames, not as ticks.
    EXPECT_EQ(10 * frame, read.Get());
    // The call reports success even here, so the result does not tell whether a time was read.
    EXPECT_TRUE(KDataType::DTTime()->FromString("", &read));  // unreadable: unchanged
    EXPECT_EQ(10 * frame, read.Get());
}

// The decimals are read once per process, so each case runs in a process of its own with a
// per-computer settings file in a private folder.
struct DecimalsCase {
    const char* fileText;  // null: no file
    // A regular expression matched against the child's error output, so the brackets, the dot and
    // the bar are escaped. The second number is what GetDecimals returned.
    const char* expected;  // 1.25 printed
};

// Runs only in the child process of a death test and never returns. It ends with code 0 after
// printing its result, or with 2 when there is no folder, which makes the expected exit code fail.
void PrintWithSettings(const char* fileText) {
    std::string folder = testsupport::MakeTempFolder("velmora-decimals-");
    if (folder.empty()) {
        _exit(2);
    }
    char host[300];
    if (!platform::GetComputerName(host, sizeof host)) {
        std::snprintf(host, sizeof host, "?");
    }
    // The file name begins with the computer's name, so the test has to build it at run time on
    // each machine.
    const std::string file = folder + "/" + host + ".Application.txt";
    if (fileText) {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before anything reads it.
        std::ofstream(file) << fileText;
    }
    // Must come before the first print, since the decimals are read once and then kept for the
    // life of the process.
    KSettingsFile::SetSettingsDirectory(folder.c_str());
    const double value = 1.25;
    char buffer[64];
    KDataType::DTNumber()->ToString(buffer, sizeof buffer, &value);
    const int decimals = KDataType::GetDecimals();
    // Cleaned up by hand and in this order: the folder can only be removed once it is empty, and
    // _exit runs no destructors.
    std::remove(file.c_str());
    rmdir(folder.c_str());
    std::fprintf(stderr, "[%s|%d]", buffer, decimals);
    _exit(0);
}

TEST(KDataTypeDecimals, ReadOnceFromTheSettingsFileAndClamped) {
    // This style starts the test program afresh for each case. A child that was merely forked
    // would inherit decimals already read by an earlier test in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Values are held between 0 and 15: 20 and a number too long for an integer both give 15, and
    // -4 gives 0. A missing file, or the key under another section, leaves the default of 2.
    const DecimalsCase cases[] = {
        {nullptr, "\\[1\\.25\\|2\\]"},
        {"[NumericField]\nDecimal = 3\n", "\\[1\\.250\\|3\\]"},
        {"[NumericField]\nDecimal = 0\n", "\\[1\\|0\\]"},
        {"[NumericField]\nDecimal = 20\n", "\\[1\\.250000000000000\\|15\\]"},
        {"[NumericField]\nDecimal = 99999999999999999999\n", "\\[1\\.250000000000000\\|15\\]"},
        {"[NumericField]\nDecimal = -4\n", "\\[1\\|0\\]"},
        {"[Other]\nDecimal = 5\n", "\\[1\\.25\\|2\\]"},
    };
    for (const DecimalsCase& c : cases) {
        EXPECT_EXIT(PrintWithSettings(c.fileText), ::testing::ExitedWithCode(0), c.expected)
            << (c.fileText ? c.fileText : "<no file>");
    }
}

}  // namespace
