// Curve writers: what the channel walk writes under each channel line (keys or the default value).
#include "viewer/ViewerCurveWriter.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "platform/KCFormat.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* const kInterpolationNames[] = {"?", "constant", "linear", "cubic"};
const char* const kConstantModeNames[] = {"?", "Standard", "Next"};
const char* const kTangentModeNames[] = {"?", "Auto", "Auto break", "Tcb", "User", "Break", "User break"};
const char* const kWeightModeNames[] = {"?", "None", "Right", "Next left"};

// Weight and aux modes have the same layout: none, right, next left, each in its own bits.
int SideModeIndex(unsigned int mode, unsigned int right, unsigned int nextLeft) {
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
    if (interpolation & KFCurveKey::kInterpolationConstant) {
        return 1;
    }
    if (interpolation & KFCurveKey::kInterpolationLinear) {
        return 2;
    }
    return (interpolation & KFCurveKey::kInterpolationCubic) ? 3 : 0;
}

int ConstantModeIndex(unsigned int constantMode) {
    return (constantMode & KFCurveKey::kConstantNext) ? 2 : 1;
}

int TangentModeIndex(unsigned int tangentMode) {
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
    return SideModeIndex(weightMode & KFCurveKey::kWeightedMask, KFCurveKey::kWeightedRight,
                         KFCurveKey::kWeightedNextLeft);
}

int TangentVelocityIndex(unsigned int auxMode) {
    return SideModeIndex(auxMode & KFCurveKey::kAuxMask, KFCurveKey::kAuxRight, KFCurveKey::kAuxNextLeft);
}

std::string KeyLine(const KFCurveKey& key) {
    char value[400];  // "%f" of the largest float is under 50 characters
    platform::FormatC(value, sizeof value, "%f", static_cast<double>(key.GetValue()));
    std::string line = "Key Time: " + FormatTime(key.GetTime()) + ".... Key Value: " + value + " [ ";
    const int interpolation = InterpolationIndex(key.GetInterpolation());
    line += NameFromTable(kInterpolationNames, interpolation);
    if (interpolation == 1) {
        line += " | " + NameFromTable(kConstantModeNames, ConstantModeIndex(key.GetConstantMode()));
    } else if (interpolation == 3) {
        line += " | " + NameFromTable(kTangentModeNames, TangentModeIndex(key.GetTangentMode()));
        line += " | " + NameFromTable(kWeightModeNames, TangentWeightIndex(key.GetTangentWeightMode()));
        line += " | " + NameFromTable(kWeightModeNames, TangentVelocityIndex(key.GetTangentAuxMode()));
    }
    return line + " ]";
}

void CurveDefaultWriter::Write(const KFCurve& curve, LineId channel) {
    m_sink.AppendFormat(channel, "Default Value: %f", static_cast<double>(curve.GetValue()));
}

void CurveKeyWriter::Write(const KFCurve& curve, LineId channel) {
    for (int k = 0; k < curve.GetKeyCount(); ++k) {
        m_sink.AppendLine(channel, KeyLine(curve.GetKey(k)).c_str());
    }
}

}  // namespace viewer
