// The curve writers: key lines by interpolation and tangent modes, default values.
#include "viewer/ViewerCurveWriter.h"

#include <gtest/gtest.h>

#include <memory>

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "foundation/KTime.h"

namespace {

// Checks the text that key and curve writers produce, using keys and curves built in memory rather
// than read from a file. KeyLine runs one key through AppendKeyLine, and the first test compares
// that line for a table of mode combinations. The second test sends a whole curve through both
// writers into one sink and compares the complete listing. Times are multiples of kTicksPerFrame,
// one frame at 30 per second, so the frame numbers in the expected texts can be read straight from
// the code.
constexpr int64_t kTicksPerFrame = KTime::kTicksPerSecond / 30;

std::string KeyLine(const KFCurveKey& key) {
    viewer::LineText line;
    viewer::AppendKeyLine(line, key);
    return line.ToString();
}

TEST(ViewerCurveWriterTest, KeyLinesNameInterpolationAndModes) {
    using K = KFCurveKey;
    // One row is one key and the bracketed part of its line. How many names appear depends on the
    // interpolation: cubic shows mode, weight and aux, constant shows just its mode, linear shows
    // nothing more.
    struct Case {
        unsigned int interpolation;
        unsigned int mode;  // constant or tangent mode
        unsigned int weight;
        unsigned int aux;
        const char* names;
    };
    // An unnamed value becomes "?" in its own place, so a cubic key with mode 0 still lists its
    // weight and aux. An unnamed interpolation gives "[ ? ]" alone.
    const Case cases[] = {
        {K::kInterpolationCubic, K::kTangentAuto, K::kWeightedNone, K::kAuxNone, "[ cubic | Auto | None | None ]"},
        {K::kInterpolationCubic, K::kTangentAutoBreak, K::kWeightedNone, K::kAuxNone,
         "[ cubic | Auto break | None | None ]"},
        {K::kInterpolationCubic, K::kTangentUserBreak, K::kWeightedRight, K::kAuxNextLeft,
         "[ cubic | User break | Right | Next left ]"},
        {K::kInterpolationCubic, K::kTangentTcb, K::kWeightedNextLeft, K::kAuxRight,
         "[ cubic | Tcb | Next left | Right ]"},
        {K::kInterpolationCubic, K::kTangentUser, K::kWeightedNone, K::kAuxNone, "[ cubic | User | None | None ]"},
        {K::kInterpolationCubic, K::kTangentBreak, K::kWeightedNone, K::kAuxNone, "[ cubic | Break | None | None ]"},
        {K::kInterpolationCubic, 0, K::kWeightedNone, K::kAuxNone, "[ cubic | ? | None | None ]"},
        // Both sides weighted (or with velocity) has no name of its own.
        {K::kInterpolationCubic, K::kTangentUser, K::kWeightedMask, K::kAuxMask, "[ cubic | User | ? | ? ]"},
        {K::kInterpolationLinear, 0, 0, 0, "[ linear ]"},
        {K::kInterpolationConstant, K::kConstantNext, 0, 0, "[ constant | Next ]"},
        {K::kInterpolationConstant, K::kConstantStandard, 0, 0, "[ constant | Standard ]"},
        {0, 0, 0, 0, "[ ? ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        KFCurveKey key;
        // Twelve and a half frames: the line shows the whole frame, 12, and a star for the part
        // beyond it.
        key.SetTime(KTime(12 * kTicksPerFrame + kTicksPerFrame / 2));
        key.SetValue(-1.25f);
        key.SetInterpolation(c.interpolation);
        // Constant rows use this same setter: kConstantNext goes in as a tangent mode and must
        // come out as "Next".
        key.SetTangentMode(c.mode);
        key.SetTangentWeightMode(c.weight);
        key.SetTangentAuxMode(c.aux);
        EXPECT_EQ(std::string("Key Time: 12*.... Key Value: -1.250000 ") + c.names, KeyLine(key));
    }
}

TEST(ViewerCurveWriterTest, WritersListKeysOrTheDefaultValueUnderTheChannel) {
    std::unique_ptr<KFCurve> curve(KFCurve::Create());
    ASSERT_NE(nullptr, curve);
    // Differs from both key values, so the "Default Value" line can only pass if it shows the
    // curve's own value.
    curve->SetValue(4.5f);
    curve->AppendKeyFast(KTime(0), 1.0f);
    curve->AppendKeyFast(KTime(30 * kTicksPerFrame), 2.0f);

    viewer::TextLineSink sink;
    const viewer::LineId channel = sink.AddRoot("Channel");
    // Both writers get the same parent line, so the listing follows the order of these two calls:
    // keys first, then the default, which is written although the curve has keys.
    viewer::CurveKeyWriter(sink).Write(*curve, channel);
    viewer::CurveDefaultWriter(sink).Write(*curve, channel);
    EXPECT_EQ("Channel\n  Key Time: 0.... Key Value: 1.000000 [ cubic | Auto | None | None ]\n"
              "  Key Time: 30.... Key Value: 2.000000 [ cubic | Auto | None | None ]\n  Default Value: 4.500000\n",
              sink.Text());
}

}  // namespace
