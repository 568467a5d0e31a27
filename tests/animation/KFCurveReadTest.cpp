// Tests of KFCurve reading from FBX fields: every key version, bad keys, counts, extrapolation,
// colour, legacy tangents, binary type checks, and every key list of the test data.
#include "animation/KFCurve.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFile.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/TestPaths.h"

namespace {

using testing_fbx::RecordBuilder;

constexpr int64_t kSecond = KTime::kTicksPerSecond;

// "@n" in a key list stands for n seconds in ticks.
std::string Ticks(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '@') {
            out += text[i];
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
            ++end;
        }
        out += std::to_string(std::stoll(text.substr(i + 1, end - i - 1)) * kSecond);
        i = end - 1;
    }
    return out;
}

const char* ModeName(const KFCurveKey& key) {
    switch (key.GetTangentMode()) {
    case KFCurveKey::kTangentAuto:
        return "auto";
    case KFCurveKey::kTangentAutoBreak:
        return "autobreak";
    case KFCurveKey::kTangentUser:
        return "user";
    case KFCurveKey::kTangentUserBreak:
        return "userbreak";
    case KFCurveKey::kTangentTcb:
        return "tcb";
    default:
        return "?";
    }
}

// One key as text: "seconds value letter[ details]".
std::string Describe(KFCurve& curve, int index) {
    const KFCurveKey& key = curve.GetKey(index);
    char text[200];
    const double seconds = static_cast<double>(key.GetTime().Get()) / static_cast<double>(kSecond);
    switch (key.GetInterpolation()) {
    case KFCurveKey::kInterpolationConstant:
        std::snprintf(text, sizeof text, "%g %g C%s", seconds, key.GetValue(),
                      key.GetConstantMode() == KFCurveKey::kConstantNext ? " next" : "");
        return text;
    case KFCurveKey::kInterpolationLinear:
        std::snprintf(text, sizeof text, "%g %g L", seconds, key.GetValue());
        return text;
    case KFCurveKey::kInterpolationCubic:
        break;
    default:
        return "?";
    }
    if (key.GetTangentMode() == KFCurveKey::kTangentTcb) {
        std::snprintf(text, sizeof text, "%g %g U tcb %g %g %g", seconds, key.GetValue(), key.GetTCBValue(0),
                      key.GetTCBValue(1), key.GetTCBValue(2));
        return text;
    }
    std::snprintf(text, sizeof text, "%g %g U %s %g %g", seconds, key.GetValue(), ModeName(key),
                  key.GetDataFloat(KFCurveKey::kRightSlope), key.GetDataFloat(KFCurveKey::kNextLeftSlope));
    std::string out = text;
    if ((key.GetTangentWeightMode() & KFCurveKey::kWeightedRight) != 0) {
        std::snprintf(text, sizeof text, " r%.2f", key.GetDataFloat(KFCurveKey::kRightWeight));
        out += text;
    }
    if ((key.GetTangentWeightMode() & KFCurveKey::kWeightedNextLeft) != 0) {
        std::snprintf(text, sizeof text, " l%.2f", key.GetDataFloat(KFCurveKey::kNextLeftWeight));
        out += text;
    }
    return out;
}

std::string DescribeAll(KFCurve& curve) {
    std::string out;
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
        out += (i > 0 ? " | " : "") + Describe(curve, i);
    }
    return out;
}

class KFCurveReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }
    void TearDown() override { m_file.Close(); }

    // Writes `bytes`, opens it and enters the block of its "Curve" field.
    void OpenCurveBlock(const std::string& bytes) {
        m_file.Close();
        const std::string path = m_folder.Path() + "/curve.fbx";
        std::ofstream(path, std::ios::binary) << bytes;
        ASSERT_TRUE(m_file.Open(path.c_str())) << m_file.GetLastErrorString();
        ASSERT_TRUE(m_file.SelectMainSection());
        ASSERT_TRUE(m_file.FieldReadBegin("Curve"));
        ASSERT_TRUE(m_file.FieldReadBlockBegin());
    }

    void OpenAscii(const std::string& body, const char* header = "; FBX 6.1.0 project file\n") {
        OpenCurveBlock(std::string(header) + "Curve: {\n" + body + "}\n");
    }

    std::unique_ptr<KFCurve> Read(bool defaultOnly = false, bool readColor = false) {
        return std::unique_ptr<KFCurve>(KFCurve::CreateFromFbx(m_file, defaultOnly, readColor));
    }

    testsupport::TempFolder m_folder{"velmora-curveread-"};
    KFbxFile m_file;
};

std::string CurveText(int version, int count, const std::string& keys, const char* defaultValue = "0") {
    return std::string("    Default: ") + defaultValue + "\n    KeyVer: " + std::to_string(version) + "\n    KeyCount: " + std::to_string(count) +
           "\n    Key: " + Ticks(keys) + "\n";
}

TEST_F(KFCurveReadTest, KeyVersionsReadTheirLettersAndValues) {
    struct Case {
        int m_version;
        int m_count;
        const char* m_keys;
        const char* m_expected;
    };
    const Case cases[] = {
        // From 4005 an Auto tangent carries a weight letter too; without reading it the list
        // falls out of step.
        {4005, 3, "@0,1,U,a,n,@1,2,U,s,0.5,0.25,n,@2,3,C,n",
         "0 1 U auto 0 0 | 1 2 U user 0.5 0.25 | 2 3 C next"},
        {4005, 3, "@0,0,U,s,1,2,a,0.2,0.4,@1,1,U,q,3,4,r,0.3,@2,2,U,b,5,6,l,0.5",
         "0 0 U user 1 2 r0.20 l0.40 | 1 1 U autobreak 3 4 r0.30 | 2 2 U userbreak 5 6 l0.50"},
        {4005, 2, "@0,1,U,a,a,0.2,0.3,@1,2,L", "0 1 U auto 0 0 r0.20 l0.30 | 1 2 L"},
        // Constant keys carry a mode letter from 4004 on.
        {4004, 2, "@0,1,C,s,@1,2,L", "0 1 C | 1 2 L"},
        {4003, 2, "@0,1,C,@1,2,L", "0 1 C | 1 2 L"},
        // 4000 alone reads the following key's left auto bias after 'a'.
        {4000, 2, "@0,1,U,a,0.5,@1,2,U,a", "0 1 U auto 0 0.5 | 1 2 U auto 0 0"},
        {4001, 2, "@0,1,U,a,@1,2,U,a", "0 1 U auto 0 0 | 1 2 U auto 0 0"},
        // Weight letters after 'd' and 's' from 4002 on; below 4004 a linear key after an Auto one
        // takes the incoming slope on its left (bias 100).
        {4002, 2, "@0,1,U,d,7,n,@1,2,L", "0 1 U auto 0 100 | 1 2 L"},
        {4001, 2, "@0,1,U,d,7,@1,2,L", "0 1 U auto 0 100 | 1 2 L"},
        {4001, 2, "@0,1,U,s,3,4,@1,2,L", "0 1 U user 3 4 | 1 2 L"},
        // 'p' stays Auto when its biases cancel, else becomes Auto break.
        {4005, 3, "@0,0,U,p,0,0,n,@1,1,U,p,0,0,n,@2,2,U,p,20,30,n",
         "0 0 U auto 0 0 | 1 1 U auto 0 0 | 2 2 U autobreak 20 30"},
        {4005, 2, "@0,0,U,t,0.1,0.2,0.3,@1,1,L", "0 0 U tcb 0.1 0.2 0.3 | 1 1 L"},
        // A further letter after a key's letters (a velocity mode after the weight letter) is
        // the key's own: it is stepped over, not read as the next key's time.
        {4005, 4, "@0,0,U,p,100,0,n,n,@1,1,U,p,100,0,n,n,@2,2,U,s,1,2,n,n,@3,3,L",
         "0 0 U auto 100 0 | 1 1 U autobreak 100 0 | 2 2 U user 1 2 | 3 3 L"},
        {4005, 3, "@0,0,L,x,y,@1,1,C,n,n,@2,2,U,a,n,n", "0 0 L | 1 1 C next | 2 2 U auto 0 0"},
        // A legacy user letter: the number is both sides' slope.
        {4005, 3, "@0,0,L,@1,1,H,x,2,@2,2,L", "0 0 L | 1 1 U user 2 0 | 2 2 L"},
        // Legacy tangents: an Auto key before a constant key gets its slope, the last key after
        // a constant key flat user tangents; Auto keys after a linear one stay Auto.
        {3000, 3, "@0,0,U,a,@1,1,C,@2,1,U,a", "0 0 U user 1 0 | 1 1 C | 2 1 U user 0 0"},
        {3000, 3, "@0,0,L,@1,1,U,a,@2,3,U,a", "0 0 L | 1 1 U auto -100 0 | 2 3 U auto 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_version) + ": " + c.m_keys);
        OpenAscii(CurveText(c.m_version, c.m_count, c.m_keys));
        std::unique_ptr<KFCurve> curve = Read();
        ASSERT_NE(nullptr, curve);
        EXPECT_EQ(c.m_expected, DescribeAll(*curve));
    }
}

TEST_F(KFCurveReadTest, UnusableKeysAreDroppedAgainstTheLastGoodKey) {
    struct Case {
        int m_count;
        const char* m_keys;
        const char* m_expected;
    };
    const Case cases[] = {
        // The same time twice: the second goes, the third stays.
        {3, "@0,0,L,@0,1,L,@1,2,L", "0 0 L | 1 2 L"},
        // An unknown letter, and an unknown tangent letter (how many values follow is unknown).
        {3, "@0,0,L,@1,1,X,@2,2,L", "0 0 L | 2 2 L"},
        {3, "@0,0,L,@1,1,U,z,@2,2,L", "0 0 L | 2 2 L"},
        // A key earlier than a good key stays out even after a dropped key.
        {4, "@0,0,L,@5,1,L,@1,2,L,@2,3,L", "0 0 L | 5 1 L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_keys);
        OpenAscii(CurveText(4005, c.m_count, c.m_keys));
        std::unique_ptr<KFCurve> curve = Read();
        ASSERT_NE(nullptr, curve);
        EXPECT_EQ(c.m_expected, DescribeAll(*curve));
    }
    // All unusable: no keys, the first key's value as the default.
    OpenAscii(CurveText(4005, 2, "@0,7,X,@0,8,X"));
    std::unique_ptr<KFCurve> curve = Read();
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_FLOAT_EQ(7.0f, curve->GetValue());
}

TEST_F(KFCurveReadTest, ADroppedKeyKeepsTheLeftSideOfTheKeyAfterIt) {
    // Key 1 repeats key 0's time; key 2's left slope, stored in key 1, moves to key 0.
    OpenAscii(CurveText(4005, 3, "@0,0,U,s,1,1,n,@0,5,U,s,2,3,n,@1,1,U,s,4,4,n"));
    std::unique_ptr<KFCurve> curve = Read();
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_FLOAT_EQ(3.0f, curve->GetLeftDerivative(1));
    EXPECT_FLOAT_EQ(1.0f, curve->GetRightDerivative(0));
}

TEST_F(KFCurveReadTest, CountsAreCheckedAgainstTheValuesPresent) {
    struct Case {
        const char* m_count;
        int m_expected;
    };
    const Case cases[] = {{"2147483647", 2}, {"1", 1}, {"-5", 0}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_count);
        const std::string body = std::string("    Default: 0\n    KeyVer: 4005\n    KeyCount: ") + c.m_count +
                                 "\n    Key: " + Ticks("@0,1,L,@1,2,L") + "\n";
        OpenAscii(body);
        std::unique_ptr<KFCurve> curve = Read();
        EXPECT_EQ(c.m_expected, curve->GetKeyCount());
        // Keys counted beyond what the list can hold are lost: damage, told at the list.
        const std::string text = "; FBX 6.1.0 project file\nCurve: {\n" + body;
        EXPECT_EQ(c.m_expected == 2 ? "byte " + std::to_string(text.find("Key: ") + 5) +
                                          ", record \"Key\": its values hold fewer than the 2147483647 keys \"KeyCount\" gives"
                                    : std::string(),
                  m_file.GetDamageDetail());
    }
    // A count without a key list reads nothing and allocates nothing; its keys are lost, told
    // at the count.
    const std::string body = "    Default: 0\n    KeyVer: 4005\n    KeyCount: 100000000\n";
    OpenAscii(body);
    EXPECT_EQ(0, Read()->GetKeyCount());
    const std::string text = "; FBX 6.1.0 project file\nCurve: {\n" + body;
    EXPECT_EQ("byte " + std::to_string(text.find("100000000")) + ", record \"KeyCount\": no \"Key\" list holds the keys it counts",
              m_file.GetDamageDetail());
}

TEST_F(KFCurveReadTest, DefaultExtrapolationAndColour) {
    const std::string extrapolation =
        "    Pre-Extrapolation:  {\n        Type: R\n        Repetition: 3\n    }\n"
        "    Post-Extrapolation:  {\n        Type: M\n        Repetition: -1\n    }\n"
        "    Color: 0.5,0.25,1\n";
    OpenAscii(CurveText(4005, 1, "@1,1,L", "2.5") + extrapolation);
    std::unique_ptr<KFCurve> curve = Read(false, true);
    EXPECT_FLOAT_EQ(2.5f, curve->GetValue());
    EXPECT_EQ(KFCurve::kExtrapolationRepetition, curve->GetPreExtrapolation());
    EXPECT_EQ(3, curve->GetPreExtrapolationCount());
    EXPECT_EQ(KFCurve::kExtrapolationMirror, curve->GetPostExtrapolation());
    EXPECT_EQ(-1, curve->GetPostExtrapolationCount());
    EXPECT_FLOAT_EQ(0.25f, curve->GetColor()[1]);

    // Without the colour flag the colour stays; default only reads no keys.
    OpenAscii(CurveText(4005, 1, "@1,1,L", "2.5") + extrapolation);
    curve = Read(true, false);
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_FLOAT_EQ(1.0f, curve->GetColor()[1]);
    EXPECT_EQ(KFCurve::kExtrapolationConstant, curve->GetPreExtrapolation());

    // A curve without keys does not read its extrapolation blocks.
    OpenAscii("    Default: 0\n    KeyCount: 0\n" + extrapolation);
    curve = Read();
    EXPECT_EQ(KFCurve::kExtrapolationConstant, curve->GetPreExtrapolation());
    EXPECT_EQ(0, curve->GetPreExtrapolationCount());
}

TEST_F(KFCurveReadTest, NoDefaultLeavesTheGivenCurveUntouched) {
    OpenAscii("    KeyCount: 1\n");
    KFCurve curve;
    curve.SetValue(4.0f);
    EXPECT_EQ(nullptr, KFCurve::ReadFbxDefault(m_file, &curve, false, false));
    EXPECT_FLOAT_EQ(4.0f, curve.GetValue());
    EXPECT_EQ(nullptr, Read());

    // With a "Default" the given curve is refilled.
    OpenAscii(CurveText(4005, 1, "@1,1,L"));
    curve.AppendKeyFast(KTime(0), 1.0f);
    curve.AppendKeyFast(KTime(kSecond * 5), 1.0f);
    EXPECT_EQ(&curve, KFCurve::ReadFbxDefault(m_file, &curve, false, false));
    EXPECT_EQ("1 1 L", DescribeAll(curve));
}

// Binary: a "Key" list of `keys` with the record builder's typed values, in either byte order.
std::string BinaryCurve(const std::function<void(RecordBuilder&)>& keys, int count, int keyVersion = 4005,
                        bool bigEndian = false) {
    RecordBuilder body(bigEndian, KFbxBinaryFormat::kHeaderSize);
    body.Begin("Curve").Begin("Default").D(0).End();
    body.Begin("KeyVer").I(keyVersion).End().Begin("KeyCount").I(count).End();
    body.Begin("Key");
    keys(body);
    body.End().End();
    std::string header(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature), KFbxBinaryFormat::kSignatureSize);
    header += std::string("\0\x1a", 2);
    header += bigEndian ? '\x01' : '\0';
    const uint32_t version = 6100;
    for (int k = 0; k < 4; ++k) {
        header += static_cast<char>(version >> (8 * (bigEndian ? 3 - k : k)));
    }
    body.Null();
    return header + body.Text();
}

// The comma-separated values of an ASCII key list (as CurveText takes them) as typed binary
// values: "@n" a time in ticks, a letter a letter, any other a double.
void BinaryValues(RecordBuilder& b, const std::string& keys) {
    size_t start = 0;
    while (start <= keys.size()) {
        size_t end = keys.find(',', start);
        end = end == std::string::npos ? keys.size() : end;
        const std::string value = keys.substr(start, end - start);
        if (value[0] == '@') {
            b.L(std::stoll(value.substr(1)) * kSecond);
        } else if (std::isalpha(static_cast<unsigned char>(value[0])) != 0) {
            b.C(value[0]);
        } else {
            b.D(std::stod(value));
        }
        start = end + 1;
    }
}

TEST_F(KFCurveReadTest, BinaryValuesOfTheWrongTypeMakeKeysUnusable) {
    // Key 1's value is an integer: dropped.
    OpenCurveBlock(BinaryCurve(
        [](RecordBuilder& b) {
            b.L(0).D(1).C('L').L(kSecond).I(5).C('L').L(2 * kSecond).F(3).C('L');
        },
        3));
    EXPECT_EQ("0 1 L | 2 3 L", DescribeAll(*Read()));

    // A stray value before a time is stepped over; a letter typed as text makes the key
    // unusable; a tangent letter that is not a letter counts as Auto.
    OpenCurveBlock(BinaryCurve(
        [](RecordBuilder& b) {
            b.L(0).D(1).C('L').D(9).L(kSecond).D(2).S("L").L(2 * kSecond).D(3).C('U').I(0).C('n');
        },
        3));
    EXPECT_EQ("0 1 L | 2 3 U auto 0 0", DescribeAll(*Read()));
}

// Keys strictly in time order: what every read must leave, whatever the list held.
bool StrictlyIncreasing(KFCurve& curve) {
    for (int i = 1; i < curve.GetKeyCount(); ++i) {
        if (!(curve.GetKey(i).GetTime() > curve.GetKey(i - 1).GetTime())) {
            return false;
        }
    }
    return true;
}

TEST_F(KFCurveReadTest, DamagedListsReadToOrderedKeysWithoutFaults) {
    // One value of a list of every key kind replaced by a value of each other type, and the list
    // cut after every value: the read never faults and leaves ordered keys.
    using Put = std::function<void(RecordBuilder&)>;
    const std::vector<Put> values = {
        [](RecordBuilder& b) { b.L(0); }, [](RecordBuilder& b) { b.D(1); }, [](RecordBuilder& b) { b.C('U'); },
        [](RecordBuilder& b) { b.C('p'); }, [](RecordBuilder& b) { b.D(20); }, [](RecordBuilder& b) { b.D(30); },
        [](RecordBuilder& b) { b.C('a'); }, [](RecordBuilder& b) { b.D(0.2); }, [](RecordBuilder& b) { b.D(0.3); },
        [](RecordBuilder& b) { b.L(kSecond); }, [](RecordBuilder& b) { b.D(2); }, [](RecordBuilder& b) { b.C('B'); },
        [](RecordBuilder& b) { b.C('b'); }, [](RecordBuilder& b) { b.D(1); }, [](RecordBuilder& b) { b.D(2); },
        [](RecordBuilder& b) { b.L(2 * kSecond); }, [](RecordBuilder& b) { b.D(3); }, [](RecordBuilder& b) { b.C('T'); },
        [](RecordBuilder& b) { b.D(0.1); }, [](RecordBuilder& b) { b.D(0.2); }, [](RecordBuilder& b) { b.D(0.3); },
        [](RecordBuilder& b) { b.L(3 * kSecond); }, [](RecordBuilder& b) { b.D(4); }, [](RecordBuilder& b) { b.C('C'); },
        [](RecordBuilder& b) { b.C('n'); },
    };
    const std::vector<Put> others = {[](RecordBuilder& b) { b.I(7); }, [](RecordBuilder& b) { b.S("Z"); },
                                     [](RecordBuilder& b) { b.C('?'); }, [](RecordBuilder& b) { b.L(INT64_MIN); },
                                     [](RecordBuilder& b) { b.D(std::nan("")); }};
    int reads = 0;
    for (size_t position = 0; position <= values.size(); ++position) {
        for (size_t other = 0; other <= others.size(); ++other) {
            // other == others.size(): the list cut before `position`.
            OpenCurveBlock(BinaryCurve(
                [&](RecordBuilder& b) {
                    for (size_t v = 0; v < values.size(); ++v) {
                        if (v == position && other == others.size()) {
                            return;
                        }
                        (v == position ? others[other] : values[v])(b);
                    }
                },
                4));
            std::unique_ptr<KFCurve> curve = Read();
            ASSERT_NE(nullptr, curve);
            EXPECT_LE(curve->GetKeyCount(), 4);
            EXPECT_TRUE(StrictlyIncreasing(*curve)) << position << " " << other;
            ++reads;
        }
    }
    EXPECT_EQ(static_cast<int>((values.size() + 1) * (others.size() + 1)), reads);
}

// The keys from index `first` on, as DescribeAll gives them; "-" for none.
std::string DescribeFrom(KFCurve& curve, int first) {
    std::string out;
    for (int i = first; i < curve.GetKeyCount(); ++i) {
        out += (i > first ? " | " : "") + Describe(curve, i);
    }
    return out.empty() ? "-" : out;
}

TEST_F(KFCurveReadTest, ListsCutInsideAKeyOfEachKindReadAlikeInEveryForm) {
    // Two whole keys (ten values), then a key of each kind cut after each of its values but the
    // last, under a count far larger than the list: the count stops at what the list can hold
    // (one key more than it holds whole from two values of the cut key on), the cut key reads
    // what the values there give (binary: a key without its time or letter is unusable), and
    // the keys after it, with nothing left to read, are unusable. Keys from index 1 on, one cut
    // after another (" / "); both byte orders read alike.
    struct Case {
        int m_version;
        const char* m_key;
        const char* m_ascii;
        const char* m_binary;
    };
    const Case cases[] = {
        {4005, "@2,2,C,n",
         "1 1 L / 1 1 L / 1 1 L | 2 2 C",
         "1 1 L / 1 1 L / 1 1 L | 2 2 C"},
        {4005, "@2,2,U,a,a,0.2,0.3",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U auto 0 0 r0.00 l0.00 / "
         "1 1 L | 2 2 U auto 0 0 r0.20 l0.00",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U auto 0 0 / "
         "1 1 L | 2 2 U auto 0 0 r0.00 l0.00 / 1 1 L | 2 2 U auto 0 0 r0.20 l0.00"},
        {4000, "@2,2,U,a,0.5",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U auto -100 0",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto -100 0 / 1 1 L | 2 2 U auto -100 0"},
        {4005, "@2,2,U,d,7,l,0.4",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U auto 0 7 / "
         "1 1 L | 2 2 U auto 0 7 l0.00",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U auto 0 7 / "
         "1 1 L | 2 2 U auto 0 7 l0.00"},
        {4005, "@2,2,U,s,2,3,r,0.3",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U user 0 0 / 1 1 L | 2 2 U user 2 0 / 1 1 L | 2 2 U user 2 3 / "
         "1 1 L | 2 2 U user 2 3 r0.00",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U user 0 0 / 1 1 L | 2 2 U user 2 0 / "
         "1 1 L | 2 2 U user 2 3 / 1 1 L | 2 2 U user 2 3 r0.00"},
        {4005, "@2,2,U,q,2,3,n",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U autobreak 0 0 / 1 1 L | 2 2 U autobreak 2 0 / "
         "1 1 L | 2 2 U autobreak 2 3",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U autobreak 0 0 / "
         "1 1 L | 2 2 U autobreak 2 0 / 1 1 L | 2 2 U autobreak 2 3"},
        {4005, "@2,2,U,p,20,30,n",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U autobreak 0 0 / 1 1 L | 2 2 U autobreak 20 0 / "
         "1 1 L | 2 2 U autobreak 20 30",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U autobreak 0 0 / "
         "1 1 L | 2 2 U autobreak 20 0 / 1 1 L | 2 2 U autobreak 20 30"},
        {4005, "@2,2,U,t,0.1,0.2,0.3",
         "1 1 L / 1 1 L / 1 1 L / 1 1 L | 2 2 U tcb 0 0 0 / 1 1 L | 2 2 U tcb 0.1 0 0 / "
         "1 1 L | 2 2 U tcb 0.1 0.2 0",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U auto 0 0 / 1 1 L | 2 2 U tcb 0 0 0 / 1 1 L | 2 2 U tcb 0.1 0 0 / "
         "1 1 L | 2 2 U tcb 0.1 0.2 0"},
        {4005, "@2,2,T,0.1,0.2,0.3",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U tcb 0 0 0 / 1 1 L | 2 2 U tcb 0.1 0 0 / 1 1 L | 2 2 U tcb 0.1 0.2 0",
         "1 1 L / 1 1 L / 1 1 L | 2 2 U tcb 0 0 0 / 1 1 L | 2 2 U tcb 0.1 0 0 / 1 1 L | 2 2 U tcb 0.1 0.2 0"},
        {3000, "@2,2,B,b,2,3",
         "1 1 U tcb 0.1 0.2 0.3 / 1 1 U tcb 0.1 0.2 0.3 / 1 1 U userbreak 1 1 | 2 2 U auto 0 0 / "
         "1 1 U userbreak 1 1 | 2 2 U auto 0 0 / 1 1 U userbreak 1 1 | 2 2 U auto 0 0",
         "1 1 U tcb 0.1 0.2 0.3 / 1 1 U tcb 0.1 0.2 0.3 / 1 1 U userbreak 1 1 | 2 2 U auto 0 0 / "
         "1 1 U userbreak 1 1 | 2 2 U auto 0 0 / 1 1 U userbreak 1 1 | 2 2 U auto 0 0"},
        {3000, "@2,2,H,x,2",
         "1 1 U tcb 0.1 0.2 0.3 / 1 1 U tcb 0.1 0.2 0.3 / 1 1 U userbreak 1 1 | 2 2 U auto 0 0 / "
         "1 1 U userbreak 1 1 | 2 2 U auto 0 0",
         "1 1 U tcb 0.1 0.2 0.3 / 1 1 U tcb 0.1 0.2 0.3 / 1 1 U userbreak 1 1 | 2 2 U auto 0 0 / "
         "1 1 U userbreak 1 1 | 2 2 U auto 0 0"},
    };
    const std::string whole = "@0,0,U,t,0.1,0.2,0.3,@1,1,L,";
    for (const Case& c : cases) {
        const std::string key = c.m_key;
        std::vector<std::string> cuts;  // the cut key's first values, one cut after another
        for (size_t comma = key.find(','); comma != std::string::npos; comma = key.find(',', comma + 1)) {
            cuts.push_back(key.substr(0, comma));
        }
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(std::string(c.m_key) + (form == 0 ? " ascii" : form == 1 ? " binary" : " big-endian"));
            std::string read;
            for (const std::string& cut : cuts) {
                const std::string keys = whole + cut;
                if (form == 0) {
                    OpenAscii(CurveText(c.m_version, 1000, keys));
                } else {
                    OpenCurveBlock(BinaryCurve([&](RecordBuilder& b) { BinaryValues(b, keys); }, 1000, c.m_version,
                                               form == 2));
                }
                std::unique_ptr<KFCurve> curve = Read();
                ASSERT_NE(nullptr, curve);
                read += (read.empty() ? "" : " / ") + DescribeFrom(*curve, 1);
            }
            EXPECT_EQ(form == 0 ? c.m_ascii : c.m_binary, read);
        }
    }
}

TEST_F(KFCurveReadTest, UnusableKeysAcrossKeyPagesGoInOnePass) {
    // Sixty user break keys (key k: time k, value k, slopes k and 100 + k) over three key pages of 25,
    // of which four are unusable: the first (an unknown letter), the last of the first page and
    // the first of the second (times before key 23's) and one that repeats its predecessor's
    // time. Each key after removed ones keeps its left slope, the next-left slope of the last
    // key removed before it.
    std::string keys;
    for (int k = 0; k < 60; ++k) {
        const int64_t ticks = k == 24 || k == 25 ? kSecond / 2 : (k == 49 ? 48 : k) * kSecond;
        keys += (k > 0 ? "," : "") + std::to_string(ticks) + "," + std::to_string(k) +
                (k == 0 ? ",X" : ",U,b," + std::to_string(k) + "," + std::to_string(100 + k) + ",n");
    }
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "ascii" : "binary");
        if (form == 0) {
            OpenAscii("    Default: 0\n    KeyVer: 4005\n    KeyCount: 60\n    Key: " + keys + "\n");
        } else {
            OpenCurveBlock(BinaryCurve(
                [&](RecordBuilder& b) {
                    for (int k = 0; k < 60; ++k) {
                        const int64_t ticks = k == 24 || k == 25 ? kSecond / 2 : (k == 49 ? 48 : k) * kSecond;
                        b.L(ticks).D(k);
                        if (k == 0) {
                            b.C('X');
                        } else {
                            b.C('U').C('b').D(k).D(100 + k).C('n');
                        }
                    }
                },
                60));
        }
        std::unique_ptr<KFCurve> curve = Read();
        ASSERT_NE(nullptr, curve);
        std::vector<int> kept;
        for (int k = 1; k < 60; ++k) {
            if (k != 24 && k != 25 && k != 49) {
                kept.push_back(k);
            }
        }
        ASSERT_EQ(static_cast<int>(kept.size()), curve->GetKeyCount());
        for (int i = 0; i < curve->GetKeyCount(); ++i) {
            const int k = kept[static_cast<size_t>(i)];
            SCOPED_TRACE(k);
            EXPECT_EQ(k * kSecond, curve->GetKey(i).GetTime().Get());
            EXPECT_FLOAT_EQ(static_cast<float>(k), curve->GetKey(i).GetDataFloat(KFCurveKey::kRightSlope));
            if (i > 0) {
                const int leftFrom = k == 26 ? 25 : k == 50 ? 49 : k - 1;
                EXPECT_FLOAT_EQ(static_cast<float>(100 + leftFrom), curve->GetLeftDerivative(i));
            }
        }
    }
}

// Every key list in the takes of every test file gives exactly its "KeyCount" keys.
struct KeyListTally {
    int m_lists = 0;
    int m_curvesWithKeys = 0;
    int64_t m_keys = 0;
};

void CheckKeyLists(KFbxFile& file, const std::string& where, KeyListTally& tally) {
    if (file.FieldGetInstanceCount("KeyCount") > 0 && file.FieldGetInstanceCount("Default") > 0) {
        std::unique_ptr<KFCurve> curve(KFCurve::CreateFromFbx(file, false, false));
        int expected = -1;
        if (file.FieldReadBeginInstance("KeyCount", 0)) {
            expected = file.FieldReadI();
            file.FieldReadEnd();
        }
        ASSERT_NE(nullptr, curve) << where;
        EXPECT_EQ(expected, curve->GetKeyCount()) << where;
        ++tally.m_lists;
        tally.m_curvesWithKeys += curve->GetKeyCount() > 0 ? 1 : 0;
        tally.m_keys += curve->GetKeyCount();
    }
    const int fields = file.FieldGetCount();
    for (int f = 0; f < fields; ++f) {
        const std::string name = file.FieldGetName(f);
        const int instances = file.FieldGetInstanceCount(name.c_str());
        for (int n = 0; n < instances; ++n) {
            if (!file.FieldReadBeginByIndex(f, n)) {
                continue;
            }
            const std::string label = name == "Channel" || name == "Model" ? file.FieldReadS() : "";
            if (file.FieldReadBlockBegin()) {
                CheckKeyLists(file, where + "/" + name + (label.empty() ? "" : ":" + label), tally);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }
}

// ... and the curves with keys of each file are as many as the reference reader counts.
TEST(KFCurveReadData, EveryKeyListOfTheTestDataGivesItsKeyCount) {
    const std::map<std::string, int> reference = testsupport::ReferenceColumn("anim_curves");
    KeyListTally tally;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::TestDataDir())) {
        if (entry.path().extension() != ".fbx") {
            continue;
        }
        KFbxFile file;
        if (!file.Open(entry.path().c_str()) || !file.SelectMainSection()) {
            // Other versions and broken files are the file object's tests. Three ASCII files
            // that the reference reads (synthetic_missing_version, synthetic_missing_exporter and
            // synthetic_blender_old_exporter, 6100) lack the "; FBX" first line that the file
            // object requires, so they are not compared here.
            continue;
        }
        if (!file.FieldReadBegin("Takes") || !file.FieldReadBlockBegin()) {
            continue;
        }
        ++files;
        const std::string name = entry.path().filename().string();
        KeyListTally fileTally;
        CheckKeyLists(file, name, fileTally);
        const auto expected = reference.find(name);
        if (expected != reference.end()) {
            EXPECT_EQ(expected->second, fileTally.m_curvesWithKeys) << name;
        }
        tally.m_lists += fileTally.m_lists;
        tally.m_curvesWithKeys += fileTally.m_curvesWithKeys;
        tally.m_keys += fileTally.m_keys;
        file.Close();
    }
    EXPECT_GT(files, 50);
    EXPECT_GT(tally.m_lists, 1000);
    std::printf("%d files, %d key lists, %lld keys\n", files, tally.m_lists, static_cast<long long>(tally.m_keys));
}

}  // namespace
