// Curve writers: what the channel walk writes under each channel line (keys or the default value).
#include "viewer/ViewerCurveWriter.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Turns animation curves into listing lines, either one line per key or a single default value. A
// key's mode bits are first reduced to a small index, and that index picks a name from the tables
// below, whose order must therefore match the numbers the index functions return. Position 0 holds
// "?" for bits that fit no name. The key's interpolation decides which further modes are added to
// its line.
const char* const kInterpolationNames[] = {"?", "constant", "linear", "cubic"};
const char* const kConstantModeNames[] = {"?", "Standard", "Next"};
const char* const kTangentModeNames[] = {"?", "Auto", "Auto break", "Tcb", "User", "Break", "User break"};
const char* const kWeightModeNames[] = {"?", "None", "Right", "Next left"};

// Weight and aux modes have the same layout: none, right, next left, each in its own bits.
int SideModeIndex(unsigned int mode, unsigned int right, unsigned int nextLeft) {
    // The caller has already masked the mode, so whole values can be compared. Right and next left
    // set together equal neither one and give 0.
    if (mode == 0) {
        return 1;
    }
    if (mode == right) {
        return 2;
    }
    return mode == nextLeft ? 3 : 0;
}

}  // namespace

int InterpolationIndex(unsigned int interpolation) {
    // The bits are tested in turn, so constant wins over linear and linear over cubic if several
    // are set.
    if (interpolation & KFCurveKey::kInterpolationConstant) {
        return 1;
    }
    if (interpolation & KFCurveKey::kInterpolationLinear) {
        return 2;
    }
    return (interpolation & KFCurveKey::kInterpolationCubic) ? 3 : 0;
}

int ConstantModeIndex(unsigned int constantMode) {
    // A clear bit counts as Standard, so this gives 1 or 2 and never the "?" position.
    return (constantMode & KFCurveKey::kConstantNext) ? 2 : 1;
}

int TangentModeIndex(unsigned int tangentMode) {
    // The break variants must have all their bits set, hence the comparison with the full mask.
    // They are tested before the single modes, which would otherwise claim a key that shares a bit
    // with them.
    if ((tangentMode & KFCurveKey::kTangentAutoBreak) == KFCurveKey::kTangentAutoBreak) {
        return 2;
    }
    if ((tangentMode & KFCurveKey::kTangentUserBreak) == KFCurveKey::kTangentUserBreak) {
        return 6;
    }
    if (tangentMode & KFCurveKey::kTangentAuto) {
        return 1;
    }
    if (tangentMode & KFCurveKey::kTangentTcb) {
        return 3;
    }
    if (tangentMode & KFCurveKey::kTangentUser) {
        return 4;
    }
    return (tangentMode & KFCurveKey::kTangentBreak) ? 5 : 0;
}

int TangentWeightIndex(unsigned int weightMode) {
    // Masking drops unrelated bits that would make the equality tests fail.
    return SideModeIndex(weightMode & KFCurveKey::kWeightedMask, KFCurveKey::kWeightedRight,
                         KFCurveKey::kWeightedNextLeft);
}

int TangentVelocityIndex(unsigned int auxMode) {
    return SideModeIndex(auxMode & KFCurveKey::kAuxMask, KFCurveKey::kAuxRight, KFCurveKey::kAuxNextLeft);
}

void AppendKeyLine(LineText& line, const KFCurveKey& key) {
    line.Append("Key Time: ");
    AppendTime(line, key.GetTime());
    line.Append(".... Key Value: ").AppendFixed(static_cast<double>(key.GetValue())).Append(" [ ");
    // The index also selects the extra fields. A linear key ends in "[ linear ]", a constant one
    // in "[ constant | Standard ]", and a cubic one adds tangent, weight and velocity, as in "[
    // cubic | Auto | None | None ]".
    const int interpolation = InterpolationIndex(key.GetInterpolation());
    AppendNameFromTable(line, kInterpolationNames, interpolation);
    if (interpolation == 1) {
        AppendNameFromTable(line.Append(" | "), kConstantModeNames, ConstantModeIndex(key.GetConstantMode()));
    } else if (interpolation == 3) {
        AppendNameFromTable(line.Append(" | "), kTangentModeNames, TangentModeIndex(key.GetTangentMode()));
        AppendNameFromTable(line.Append(" | "), kWeightModeNames, TangentWeightIndex(key.GetTangentWeightMode()));
        AppendNameFromTable(line.Append(" | "), kWeightModeNames, TangentVelocityIndex(key.GetTangentAuxMode()));
    }
    line.Append(" ]");
}

void CurveDefaultWriter::Write(const KFCurve& curve, LineId channel) { WriteValue(curve.GetValue(), channel); }

void CurveDefaultWriter::WriteValue(float value, LineId channel) {
    LineText line;
    m_sink.AppendLine(channel, line.Append("Default Value: ").AppendFixed(static_cast<double>(value)));
}

void CurveKeyWriter::Write(const KFCurve& curve, LineId channel) {
    LineText line;
    for (int k = 0; k < curve.GetKeyCount(); ++k) {
        // One text buffer serves all keys; without clearing it, each line would still begin with
        // the keys before it.
        line.Clear();
        AppendKeyLine(line, curve.GetKey(k));
        m_sink.AppendLine(channel, line);
    }
}

}  // namespace viewer
