// KFbxCharacterProperties: the table of the character's typed properties, their mirroring and the link lists.
#include "character/KFbxCharacterProperties.h"

#include <array>
#include <cstring>
#include <utility>

#include "character/KFbxCharacter.h"
#include "character/KFbxControlSetPlug.h"
#include "foundation/KClassId.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"

namespace detail {

enum class Kind { kByte, kEnum, kDouble, kVector };
// What a setter does after storing: nothing more, the value, the mode, the byte as mode 0 or
// 1, or the value limited first. Read-only properties have no setter.
enum class Push { kNone, kStore, kValue, kMode, kSwitch, kLimit };
// What the pull at construction copies in: into the member, or through the typed set
// (events, and the setter when there is one).
enum class Pull { kNone, kValue, kInteger, kMode, kSwitch, kValueTyped, kModeTyped, kVectorTyped };

constexpr int kReadOnly = 1;
constexpr int kAnimatable = 2;

struct CharacterPropertyRow {
    const char* m_name;
    Kind m_kind;
    int m_flags;
    // The mirrored parameter row (a vector: its x row); -1 for none.
    int m_row;
    Push m_push;
    Pull m_pull;
    double m_low;
    double m_high;
    KPropertyDef::EnumNameFunction m_names;
};

}  // namespace detail

namespace {

using detail::CharacterPropertyRow;
using detail::Kind;
using detail::kAnimatable;
using detail::kReadOnly;
using detail::Pull;
using detail::Push;

// Registration order is the order files list the properties in.
constexpr CharacterPropertyRow kRows[] = {
    {"Active", Kind::kByte, 0, -1, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 0
    {"Lock", Kind::kByte, 0, -1, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 1
    {"Weight", Kind::kDouble, kAnimatable, -1, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 2
    {"PullIterationCount", Kind::kDouble, 0, 0, Push::kLimit, Pull::kValue, 0, 30, nullptr},  // 3
    {"Posture", Kind::kEnum, 0, 1, Push::kValue, Pull::kInteger, 0, 0, GetPostureName},  // 4
    {"ForceActorSpace", Kind::kByte, 0, 2, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 5
    {"ScaleCompensation", Kind::kDouble, kAnimatable, 3, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 6
    {"ScaleCompensationMode", Kind::kEnum, 0, 3, Push::kMode, Pull::kMode, 0, 0, GetParameterModeName},  // 7
    {"HipsHeightCompensation", Kind::kDouble, kAnimatable, 4, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 8
    {"HipsHeightCompensationMode", Kind::kEnum, 0, 4, Push::kMode, Pull::kMode, 0, 0, GetParameterModeName},  // 9
    {"AnkleHeightCompensation", Kind::kDouble, kAnimatable, 5, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 10
    {"AnkleHeightCompensationMode", Kind::kEnum, 0, 5, Push::kMode, Pull::kMode, 0, 0, GetParameterModeName},  // 11
    {"AnkleProximityCompensation", Kind::kDouble, kAnimatable, 6, Push::kStore, Pull::kNone, 0, 0, nullptr},  // 12
    {"AnkleProximityCompensationMode", Kind::kEnum, 0, 6, Push::kMode, Pull::kMode, 0, 0, GetParameterModeName},  // 13
    {"MassCenterCompensation", Kind::kDouble, kReadOnly | kAnimatable, 7, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 14
    {"ApplyLimits", Kind::kByte, 0, 8, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 15
    {"ChestReduction", Kind::kDouble, kReadOnly | kAnimatable, 9, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 16
    {"CollarReduction", Kind::kDouble, kReadOnly | kAnimatable, 10, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 17
    {"NeckReduction", Kind::kDouble, kReadOnly | kAnimatable, 11, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 18
    {"HeadReduction", Kind::kDouble, kReadOnly | kAnimatable, 12, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 19
    {"ReachActorLeftAnkle", Kind::kDouble, kReadOnly | kAnimatable, 13, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 20
    {"ReachActorRightAnkle", Kind::kDouble, kReadOnly | kAnimatable, 14, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 21
    {"ReachActorLeftKnee", Kind::kDouble, kReadOnly | kAnimatable, 15, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 22
    {"ReachActorRightKnee", Kind::kDouble, kReadOnly | kAnimatable, 16, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 23
    {"ReachActorChest", Kind::kDouble, kReadOnly | kAnimatable, 17, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 24
    {"ReachActorHead", Kind::kDouble, kReadOnly | kAnimatable, 18, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 25
    {"ReachActorLeftWrist", Kind::kDouble, kReadOnly | kAnimatable, 19, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 26
    {"ReachActorRightWrist", Kind::kDouble, kReadOnly | kAnimatable, 20, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 27
    {"ReachActorLeftElbow", Kind::kDouble, kReadOnly | kAnimatable, 21, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 28
    {"ReachActorRightElbow", Kind::kDouble, kReadOnly | kAnimatable, 22, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 29
    {"ReachActorLeftFingerBase", Kind::kDouble, kReadOnly | kAnimatable, 23, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 30
    {"ReachActorRightFingerBase", Kind::kDouble, kReadOnly | kAnimatable, 24, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 31
    {"ReachActorLeftToesBase", Kind::kDouble, kReadOnly | kAnimatable, 25, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 32
    {"ReachActorRightToesBase", Kind::kDouble, kReadOnly | kAnimatable, 26, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 33
    {"ReachActorLeftFingerBaseRotation", Kind::kDouble, kReadOnly | kAnimatable, 27, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 34
    {"ReachActorRightFingerBaseRotation", Kind::kDouble, kReadOnly | kAnimatable, 28, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 35
    {"ReachActorLeftToesBaseRotation", Kind::kDouble, kReadOnly | kAnimatable, 29, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 36
    {"ReachActorRightToesBaseRotation", Kind::kDouble, kReadOnly | kAnimatable, 30, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 37
    {"ReachActorLeftAnkleRotation", Kind::kDouble, kReadOnly | kAnimatable, 31, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 38
    {"ReachActorRightAnkleRotation", Kind::kDouble, kReadOnly | kAnimatable, 32, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 39
    {"ReachActorHeadRotation", Kind::kDouble, kReadOnly | kAnimatable, 33, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 40
    {"ReachActorLeftWristRotation", Kind::kDouble, kReadOnly | kAnimatable, 34, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 41
    {"ReachActorRightWristRotation", Kind::kDouble, kReadOnly | kAnimatable, 35, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 42
    {"ReachActorChestRotation", Kind::kDouble, kReadOnly | kAnimatable, 36, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 43
    {"ReachActorLowerChestRotation", Kind::kDouble, kReadOnly | kAnimatable, 37, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 44
    {"HipsTOffset", Kind::kVector, kReadOnly | kAnimatable, 38, Push::kNone, Pull::kVectorTyped, 0, 0, nullptr},  // 45
    {"ChestTOffset", Kind::kVector, kReadOnly | kAnimatable, 41, Push::kNone, Pull::kVectorTyped, 0, 0, nullptr},  // 46
    {"LeftUpLegRoll", Kind::kDouble, kAnimatable, 67, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 47
    {"LeftUpLegRollMode", Kind::kByte, 0, 67, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 48
    {"LeftLegRoll", Kind::kDouble, kAnimatable, 68, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 49
    {"LeftLegRollMode", Kind::kByte, 0, 68, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 50
    {"RightUpLegRoll", Kind::kDouble, kAnimatable, 69, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 51
    {"RightUpLegRollMode", Kind::kByte, 0, 69, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 52
    {"RightLegRoll", Kind::kDouble, kAnimatable, 70, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 53
    {"RightLegRollMode", Kind::kByte, 0, 70, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 54
    {"LeftArmRoll", Kind::kDouble, kAnimatable, 71, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 55
    {"LeftArmRollMode", Kind::kByte, 0, 71, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 56
    {"LeftForeArmRoll", Kind::kDouble, kAnimatable, 72, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 57
    {"LeftForeArmRollMode", Kind::kByte, 0, 72, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 58
    {"RightArmRoll", Kind::kDouble, kAnimatable, 73, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 59
    {"RightArmRollMode", Kind::kByte, 0, 73, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 60
    {"RightForeArmRoll", Kind::kDouble, kAnimatable, 74, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 61
    {"RightForeArmRollMode", Kind::kByte, 0, 74, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 62
    {"RollExtractionMode", Kind::kEnum, 0, 66, Push::kValue, Pull::kInteger, 0, 0, GetRelativeAbsoluteName},  // 63
    {"FootFloorContact", Kind::kByte, 0, 44, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 64
    {"FootAutomaticToes", Kind::kByte, 0, 52, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 65
    {"FootFloorPivot", Kind::kEnum, 0, 53, Push::kValue, Pull::kInteger, 0, 0, GetFootFloorPivotName},  // 66
    {"FootBottomToAnkle", Kind::kDouble, 0, 45, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 67
    {"FootBackToAnkle", Kind::kDouble, 0, 46, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 68
    {"FootMiddleToAnkle", Kind::kDouble, 0, 47, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 69
    {"FootFrontToMiddle", Kind::kDouble, 0, 48, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 70
    {"FootInToAnkle", Kind::kDouble, 0, 49, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 71
    {"FootOutToAnkle", Kind::kDouble, 0, 50, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 72
    {"FootContactSize", Kind::kDouble, 0, 51, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 73
    {"FootContactStiffness", Kind::kDouble, kReadOnly | kAnimatable, 54, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 74
    {"FootFingerContactRollStiffness", Kind::kDouble, kReadOnly | kAnimatable, 173, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 75
    {"HandFloorContact", Kind::kByte, 0, 55, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 76
    {"HandAutomaticFingers", Kind::kByte, 0, 63, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 77
    {"HandFloorPivot", Kind::kEnum, 0, 64, Push::kValue, Pull::kInteger, 0, 0, GetHandFloorPivotName},  // 78
    {"HandBottomToWrist", Kind::kDouble, 0, 56, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 79
    {"HandBackToWrist", Kind::kDouble, 0, 57, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 80
    {"HandMiddleToWrist", Kind::kDouble, 0, 58, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 81
    {"HandFrontToMiddle", Kind::kDouble, 0, 59, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 82
    {"HandInToWrist", Kind::kDouble, 0, 60, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 83
    {"HandOutToWrist", Kind::kDouble, 0, 61, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 84
    {"HandContactSize", Kind::kDouble, 0, 62, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 85
    {"HandContactStiffness", Kind::kDouble, kReadOnly | kAnimatable, 65, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 86
    {"HandFingerContactRollStiffness", Kind::kDouble, kReadOnly | kAnimatable, 169, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 87
    {"CtrlPullLeftToeBase", Kind::kDouble, kReadOnly | kAnimatable, 89, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 88
    {"CtrlPullLeftFoot", Kind::kDouble, kReadOnly | kAnimatable, 90, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 89
    {"CtrlPullLeftKnee", Kind::kDouble, kReadOnly | kAnimatable, 91, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 90
    {"CtrlPullRightToeBase", Kind::kDouble, kReadOnly | kAnimatable, 92, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 91
    {"CtrlPullRightFoot", Kind::kDouble, kReadOnly | kAnimatable, 93, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 92
    {"CtrlPullRightKnee", Kind::kDouble, kReadOnly | kAnimatable, 94, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 93
    {"CtrlPullLeftFingerBase", Kind::kDouble, kReadOnly | kAnimatable, 95, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 94
    {"CtrlPullLeftHand", Kind::kDouble, kReadOnly | kAnimatable, 96, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 95
    {"CtrlPullLeftElbow", Kind::kDouble, kReadOnly | kAnimatable, 97, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 96
    {"CtrlPullRightFingerBase", Kind::kDouble, kReadOnly | kAnimatable, 98, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 97
    {"CtrlPullRightHand", Kind::kDouble, kReadOnly | kAnimatable, 99, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 98
    {"CtrlPullRightElbow", Kind::kDouble, kReadOnly | kAnimatable, 100, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 99
    {"CtrlChestPullLeftHand", Kind::kDouble, kReadOnly | kAnimatable, 101, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 100
    {"CtrlChestPullRightHand", Kind::kDouble, kReadOnly | kAnimatable, 102, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 101
    {"CtrlPullHead", Kind::kDouble, kReadOnly | kAnimatable, 103, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 102
    {"CtrlResistHipsPosition", Kind::kDouble, kReadOnly | kAnimatable, 104, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 103
    {"CtrlEnforceGravity", Kind::kDouble, kReadOnly | kAnimatable, 105, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 104
    {"CtrlResistHipsOrientation", Kind::kDouble, kReadOnly | kAnimatable, 106, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 105
    {"CtrlResistChestPosition", Kind::kDouble, kReadOnly | kAnimatable, 107, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 106
    {"CtrlResistChestOrientation", Kind::kDouble, kReadOnly | kAnimatable, 108, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 107
    {"CtrlResistLeftCollar", Kind::kDouble, kReadOnly | kAnimatable, 109, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 108
    {"CtrlResistRightCollar", Kind::kDouble, kReadOnly | kAnimatable, 110, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 109
    {"CtrlResistLeftKnee", Kind::kDouble, kReadOnly | kAnimatable, 111, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 110
    {"CtrlResistMaximumExtensionLeftKnee", Kind::kDouble, kReadOnly | kAnimatable, 112, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 111
    {"CtrlResistCompressionFactorLeftKnee", Kind::kDouble, kReadOnly | kAnimatable, 113, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 112
    {"CtrlResistRightKnee", Kind::kDouble, kReadOnly | kAnimatable, 114, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 113
    {"CtrlResistMaximumExtensionRightKnee", Kind::kDouble, kReadOnly | kAnimatable, 115, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 114
    {"CtrlResistCompressionFactorRightKnee", Kind::kDouble, kReadOnly | kAnimatable, 116, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 115
    {"CtrlResistLeftElbow", Kind::kDouble, kReadOnly | kAnimatable, 117, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 116
    {"CtrlResistMaximumExtensionLeftElbow", Kind::kDouble, kReadOnly | kAnimatable, 118, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 117
    {"CtrlResistCompressionFactorLeftElbow", Kind::kDouble, kReadOnly | kAnimatable, 119, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 118
    {"CtrlResistRightElbow", Kind::kDouble, kReadOnly | kAnimatable, 120, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 119
    {"CtrlResistMaximumExtensionRightElbow", Kind::kDouble, kReadOnly | kAnimatable, 121, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 120
    {"CtrlResistCompressionFactorRightElbow", Kind::kDouble, kReadOnly | kAnimatable, 122, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 121
    {"CtrlSpineStiffness", Kind::kDouble, kReadOnly | kAnimatable, 123, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 122
    {"CtrlNeckStiffness", Kind::kDouble, kReadOnly | kAnimatable, 124, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 123
    {"MirrorMode", Kind::kByte, 0, 125, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 124
    {"ShoulderCorrection", Kind::kDouble, kReadOnly | kAnimatable, 127, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 125
    {"LeftKneeKillPitch", Kind::kByte, 0, 128, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 126
    {"RightKneeKillPitch", Kind::kByte, 0, 129, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 127
    {"LeftElbowKillPitch", Kind::kByte, 0, 130, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 128
    {"RightElbowKillPitch", Kind::kByte, 0, 131, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 129
    {"HipsTranslationMode", Kind::kEnum, 0, 132, Push::kValue, Pull::kInteger, 0, 0, GetHipsTranslationModeName},  // 130
    {"WriteReference", Kind::kByte, 0, 175, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 131
    {"SyncMode", Kind::kByte, 0, 176, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 132
    {"Damping", Kind::kDouble, kReadOnly | kAnimatable, 75, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 133
    {"OrientationDamping", Kind::kDouble, kAnimatable, 76, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 134
    {"OrientationDampingMode", Kind::kEnum, 0, 76, Push::kMode, Pull::kModeTyped, 0, 0, GetParameterModeName},  // 135
    {"DisplacementDamping", Kind::kDouble, kAnimatable, 77, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 136
    {"DisplacementDampingMode", Kind::kEnum, 0, 77, Push::kMode, Pull::kModeTyped, 0, 0, GetParameterModeName},  // 137
    {"DisplacementMemory", Kind::kDouble, kAnimatable, 78, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 138
    {"DisplacementMemoryMode", Kind::kEnum, 0, 78, Push::kMode, Pull::kModeTyped, 0, 0, GetAutoUserName},  // 139
    {"HipsDisplacementDamping", Kind::kDouble, kAnimatable, 79, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 140
    {"HipsDisplacementDampingMode", Kind::kEnum, 0, 79, Push::kMode, Pull::kModeTyped, 0, 0, GetAutoUserName},  // 141
    {"AnkleDisplacementDamping", Kind::kDouble, kAnimatable, 80, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 142
    {"AnkleDisplacementDampingMode", Kind::kEnum, 0, 80, Push::kMode, Pull::kModeTyped, 0, 0, GetAutoUserName},  // 143
    {"WristDisplacementDamping", Kind::kDouble, kAnimatable, 81, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 144
    {"WristDisplacementDampingMode", Kind::kEnum, 0, 81, Push::kMode, Pull::kModeTyped, 0, 0, GetAutoUserName},  // 145
    {"Stabilization", Kind::kDouble, kReadOnly | kAnimatable, 82, Push::kNone, Pull::kValueTyped, 0, 0, nullptr},  // 146
    {"AnkleStabilizationTime", Kind::kDouble, kAnimatable, 83, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 147
    {"AnkleStabilizationTimeMode", Kind::kEnum, 0, 83, Push::kMode, Pull::kModeTyped, 0, 0, GetAutoUserName},  // 148
    {"AnkleStabilizationPerimeter", Kind::kDouble, kAnimatable, 84, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 149
    {"AnkleStabilizationPerimeterMode", Kind::kEnum, 0, 84, Push::kMode, Pull::kModeTyped, 0, 0, GetAutoUserName},  // 150
    {"AnkleStabilizationAngularPerimeter", Kind::kDouble, kAnimatable, 85, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 151
    {"AnkleStabilizationAngularPerimeterMode", Kind::kEnum, 0, 85, Push::kMode, Pull::kModeTyped, 0, 0, GetParameterModeName},  // 152
    {"AnkleStabilizationFloorProximity", Kind::kDouble, kAnimatable, 86, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 153
    {"AnkleStabilizationFloorProximityMode", Kind::kEnum, 0, 86, Push::kMode, Pull::kModeTyped, 0, 0, GetParameterModeName},  // 154
    {"AnkleStabilizationDamping", Kind::kDouble, kAnimatable, 87, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 155
    {"AnkleStabilizationDampingMode", Kind::kEnum, 0, 87, Push::kMode, Pull::kModeTyped, 0, 0, GetParameterModeName},  // 156
    {"AnkleStabilizationRecoveryTime", Kind::kDouble, kAnimatable, 88, Push::kStore, Pull::kValueTyped, 0, 0, nullptr},  // 157
    {"AnkleStabilizationRecoveryTimeMode", Kind::kEnum, 0, 88, Push::kMode, Pull::kModeTyped, 0, 0, GetParameterModeName},  // 158
    {"LeftHandThumbTip", Kind::kDouble, 0, 141, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 159
    {"LeftHandIndexTip", Kind::kDouble, 0, 142, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 160
    {"LeftHandMiddleTip", Kind::kDouble, 0, 143, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 161
    {"LeftHandRingTip", Kind::kDouble, 0, 144, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 162
    {"LeftHandPinkyTip", Kind::kDouble, 0, 145, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 163
    {"LeftHandExtraFingerTip", Kind::kDouble, 0, 146, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 164
    {"RightHandThumbTip", Kind::kDouble, 0, 147, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 165
    {"RightHandIndexTip", Kind::kDouble, 0, 148, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 166
    {"RightHandMiddleTip", Kind::kDouble, 0, 149, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 167
    {"RightHandRingTip", Kind::kDouble, 0, 150, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 168
    {"RightHandPinkyTip", Kind::kDouble, 0, 151, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 169
    {"RightHandExtraFingerTip", Kind::kDouble, 0, 152, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 170
    {"LeftFootThumbTip", Kind::kDouble, 0, 153, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 171
    {"LeftFootIndexTip", Kind::kDouble, 0, 154, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 172
    {"LeftFootMiddleTip", Kind::kDouble, 0, 155, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 173
    {"LeftFootRingTip", Kind::kDouble, 0, 156, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 174
    {"LeftFootPinkyTip", Kind::kDouble, 0, 157, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 175
    {"LeftFootExtraFingerTip", Kind::kDouble, 0, 158, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 176
    {"RightFootThumbTip", Kind::kDouble, 0, 159, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 177
    {"RightFootIndexTip", Kind::kDouble, 0, 160, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 178
    {"RightFootMiddleTip", Kind::kDouble, 0, 161, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 179
    {"RightFootRingTip", Kind::kDouble, 0, 162, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 180
    {"RightFootPinkyTip", Kind::kDouble, 0, 163, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 181
    {"RightFootExtraFingerTip", Kind::kDouble, 0, 164, Push::kLimit, Pull::kValue, 0.01, 1000, nullptr},  // 182
    {"FingerSolving", Kind::kByte, 0, 165, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 183
    {"FootFingerContact", Kind::kByte, 0, 171, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 184
    {"FootContactType", Kind::kEnum, 0, 170, Push::kValue, Pull::kInteger, 0, 0, GetFootContactTypeName},  // 185
    {"FootFingerContactMode", Kind::kEnum, 0, 172, Push::kValue, Pull::kInteger, 0, 0, GetFingerContactModeName},  // 186
    {"HandFingerContact", Kind::kByte, 0, 167, Push::kSwitch, Pull::kSwitch, 0, 0, nullptr},  // 187
    {"HandContactType", Kind::kEnum, 0, 166, Push::kValue, Pull::kInteger, 0, 0, GetHandContactTypeName},  // 188
    {"HandFingerContactMode", Kind::kEnum, 0, 168, Push::kValue, Pull::kInteger, 0, 0, GetFingerContactModeName},  // 189
    {"ContactBehaviour", Kind::kEnum, 0, 174, Push::kValue, Pull::kInteger, 0, 0, GetContactBehaviourName},  // 190
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == KFbxCharacterProperties::kTypedCount, "one row per property");

// The object lists: name, sub-plug bit, directions.
struct ListRow {
    const char* m_name;
    uint32_t m_subPlug;
    uint32_t m_directions;
};
constexpr ListRow kListRows[KFbxCharacterProperties::kListCount] = {
    {"SourceObject", KPlug::kSubPlug, KPlug::kTakesSources},
    {"DestinationObject", KPlug::kSubPlug, KPlug::kTakesDestinations},
    {"Actor", 0, KPlug::kTakesSources},
    {"Character", 0, KPlug::kTakesSources},
    {"ControlSet", 0, KPlug::kTakesSources},
};

constexpr int kListSetting = 1;
constexpr uint32_t kSyncModeFlag = 1;

// Setter thunks: the property system calls them with the owning set; the index says which
// property it is.
void Apply(KFbxCharacterProperties* set, int index, const unsigned char& value) { set->SetByte(index, value); }
void Apply(KFbxCharacterProperties* set, int index, const int& value) { set->SetEnum(index, value); }
void Apply(KFbxCharacterProperties* set, int index, const double& value) { set->SetDouble(index, value); }

template <typename T, std::size_t kIndex>
void SetterAt(KPlug* owner, const T& value) {
    Apply(static_cast<KFbxCharacterProperties*>(owner), static_cast<int>(kIndex), value);
}

template <typename T, std::size_t... kIndices>
constexpr std::array<void (*)(KPlug*, const T&), sizeof...(kIndices)> MakeSetters(std::index_sequence<kIndices...>) {
    return {{&SetterAt<T, kIndices>...}};
}

template <typename T>
void (*SetterOf(int index))(KPlug*, const T&) {
    static constexpr auto setters = MakeSetters<T>(std::make_index_sequence<KFbxCharacterProperties::kTypedCount>());
    return setters[static_cast<std::size_t>(index)];
}

// The object lists' forwarding accessors.
template <int kList>
KObject* ListGetter(KPlug* owner, int index) {
    KPropertyObjectList* list = static_cast<KFbxCharacterProperties*>(owner)->GetObjectList(kList);
    return list ? list->GetObjectAt(index) : nullptr;
}

template <int kList>
void ListSetter(KPlug* owner, int index, KObject* object) {
    if (KPropertyObjectList* list = static_cast<KFbxCharacterProperties*>(owner)->GetObjectList(kList)) {
        list->SetObjectAt(index, object);
    }
}

template <std::size_t... kLists>
constexpr std::array<std::pair<KPropertyObjectList::ObjectGetter, KPropertyObjectList::ObjectSetter>, sizeof...(kLists)>
MakeListAccessors(std::index_sequence<kLists...>) {
    return {{{&ListGetter<static_cast<int>(kLists)>, &ListSetter<static_cast<int>(kLists)>}...}};
}

constexpr auto kListAccessors = MakeListAccessors(std::make_index_sequence<KFbxCharacterProperties::kListCount>());

double Limit(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// The node whose property set is `plug`; null for anything else.
KFbxNode* NodeOfPlug(const KPlug* plug) {
    KFbxObject* owner = detail::OwnerOfPlug(plug);
    return owner && owner->GetType() == KFbxObject::kTypeNode ? static_cast<KFbxNode*>(owner) : nullptr;
}

}  // namespace

// ---- byte property ------------------------------------------------------------------------------

namespace detail {

bool KPropertyByte::ReadValue(void* out) {
    *static_cast<bool*>(out) = m_value != 0;
    return true;
}

bool KPropertyByte::WriteValue(const void* in) {
    const unsigned char sent = *static_cast<const bool*>(in) ? 1 : 0;
    return NotifyWrite(&sent, &m_value, [this, &sent](KPlug* owner) {
        if (m_setter && owner) {
            m_setter(owner, sent);
        } else {
            m_value = sent;
        }
    });
}

}  // namespace detail

// ---- construction -------------------------------------------------------------------------------

KFbxCharacterProperties::KFbxCharacterProperties(KFbxCharacter* owner)
    : ContainerPropertyHandler(owner), m_character(owner) {
    m_complete = m_character && Build();
    // All or nothing: an incomplete set counts as none, and no link keeps a list that goes.
    if (!m_complete) {
        for (int id = 0; m_character && id < KFbxCharacter::kLinkCount; ++id) {
            m_character->SetLinkProperty(id, nullptr);
        }
        RemoveAllProperties();
    }
}

KFbxCharacterProperties::~KFbxCharacterProperties() = default;

const KClassInfo* KFbxCharacterProperties::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KFbxCharacterProperties);
}

bool KFbxCharacterProperties::IsComplete() const { return m_complete && GetPropertyCount() == kPropertyCount; }

bool KFbxCharacterProperties::Build() {
    if (!AddTyped()) {
        return false;
    }
    m_bytes[m_slot[FindTypedProperty("Active")]].Set(true);
    m_bytes[m_slot[FindTypedProperty("Lock")]].Set(false);
    m_doubles[m_slot[FindTypedProperty("Weight")]].Set(100.0);
    for (int i = 0; i < kTypedCount; ++i) {
        if (kRows[i].m_flags & kAnimatable) {
            m_typed[i]->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        }
    }
    UpdateFromCharacter();
    return AddLinkLists() && AddObjectLists();
}

bool KFbxCharacterProperties::AddTyped() {
    int counts[4] = {};
    for (int i = 0; i < kTypedCount; ++i) {
        const CharacterPropertyRow& row = kRows[i];
        const bool settable = !(row.m_flags & kReadOnly);
        const int slot = counts[static_cast<int>(row.m_kind)]++;
        m_slot[i] = slot;
        switch (row.m_kind) {
            case Kind::kByte:
                m_typed[i] = &m_bytes[slot];
                break;
            case Kind::kEnum:
                m_typed[i] = &m_enums[slot];
                break;
            case Kind::kDouble:
                m_typed[i] = &m_doubles[slot];
                break;
            case Kind::kVector:
                m_typed[i] = &m_vectors[slot];
                break;
        }
        KProperty* property = m_typed[i];
        if (AddProperty(property) < 0) {
            return false;
        }
        switch (row.m_kind) {
            case Kind::kByte:
                m_bytes[slot].PropertyInit(row.m_name, this, settable ? SetterOf<unsigned char>(i) : nullptr);
                break;
            case Kind::kEnum:
                m_enums[slot].SetDataTypeCode(KProperty::kTypeEnum);
                m_enums[slot].PropertyInit(row.m_name, this, nullptr, settable ? SetterOf<int>(i) : nullptr);
                m_enums[slot].GetDef().SetEnumNameFunction(row.m_names);
                break;
            case Kind::kDouble:
                m_doubles[slot].PropertyInit(row.m_name, this, nullptr, settable ? SetterOf<double>(i) : nullptr);
                break;
            case Kind::kVector:
                m_vectors[slot].PropertyInit(row.m_name, this, nullptr, nullptr);
                break;
        }
        if (!settable) {
            property->SetReadOnly(true);
        }
    }
    // Files mark "SyncMode"; nothing here reads the mark.
    m_typed[FindTypedProperty("SyncMode")]->SetFlag(kSyncModeFlag, true);
    return true;
}

bool KFbxCharacterProperties::AddLinkLists() {
    KString name;
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        m_character->SetLinkProperty(id, nullptr);
        if (!GetCharacterLinkName(id, name)) {
            continue;
        }
        name += "Link";
        KPropertyObjectList* list =
            KPropertyObjectList::Create(this, name.Buffer(), 0, KClassId(-1), kListSetting,
                                        KPlug::kTakesSources | KPlug::kTakesDestinations, 0);
        if (!list) {
            return false;
        }
        list->SetTag(static_cast<uint32_t>(id));
        m_character->SetLinkProperty(id, list);
    }
    return true;
}

bool KFbxCharacterProperties::AddObjectLists() {
    for (int k = 0; k < kListCount; ++k) {
        KPropertyObjectList& list = m_lists[k];
        if (AddProperty(&list) < 0) {
            return false;
        }
        list.InitFlags();
        list.PropertyInit(kListRows[k].m_name, this, kListAccessors[static_cast<std::size_t>(k)].first,
                          kListAccessors[static_cast<std::size_t>(k)].second);
        list.SetTypeById(KClassId(-1), kListRows[k].m_subPlug);
        list.SetDataTypeCode(KProperty::kTypeObject);
        list.SetFilter(kListSetting, KClassId(-1));
        list.SetDirectionFlags(kListRows[k].m_directions);
    }
    return true;
}

// ---- accessors ----------------------------------------------------------------------------------

int KFbxCharacterProperties::FindTypedProperty(const char* name) {
    for (int i = 0; name && i < kTypedCount; ++i) {
        if (std::strcmp(kRows[i].m_name, name) == 0) {
            return i;
        }
    }
    return -1;
}

const char* KFbxCharacterProperties::GetTypedPropertyName(int index) {
    return index >= 0 && index < kTypedCount ? kRows[index].m_name : nullptr;
}

const CharacterPropertyRow* KFbxCharacterProperties::RowOf(int index, int kind, bool settable) const {
    if (index < 0 || index >= kTypedCount || static_cast<int>(kRows[index].m_kind) != kind || !m_typed[index]) {
        return nullptr;
    }
    if (settable && (kRows[index].m_flags & kReadOnly)) {
        return nullptr;
    }
    return &kRows[index];
}

unsigned char KFbxCharacterProperties::GetByte(int index) const {
    return RowOf(index, static_cast<int>(Kind::kByte), false) ? m_bytes[m_slot[index]].GetCachedValue() : 0;
}

int KFbxCharacterProperties::GetEnum(int index) const {
    return RowOf(index, static_cast<int>(Kind::kEnum), false) ? m_enums[m_slot[index]].GetCachedValue() : 0;
}

double KFbxCharacterProperties::GetDouble(int index) const {
    return RowOf(index, static_cast<int>(Kind::kDouble), false) ? m_doubles[m_slot[index]].GetCachedValue() : 0.0;
}

KFbxVector4 KFbxCharacterProperties::GetVector(int index) const {
    if (!RowOf(index, static_cast<int>(Kind::kVector), false)) {
        return KFbxVector4(0.0, 0.0, 0.0, 1.0);
    }
    const KFbxVector4& value = m_vectors[m_slot[index]].GetCachedValue();
    return KFbxVector4(value[0], value[1], value[2], 1.0);
}

bool KFbxCharacterProperties::SetByte(int index, unsigned char value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kByte), true);
    if (!row) {
        return false;
    }
    m_bytes[m_slot[index]].SetCachedValue(value);
    if (row->m_push == Push::kSwitch) {
        m_character->GetParameters().SetMode(row->m_row, value != 0 ? 1 : 0);
    }
    return true;
}

bool KFbxCharacterProperties::SetEnum(int index, int value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kEnum), true);
    if (!row) {
        return false;
    }
    m_enums[m_slot[index]].SetCachedValue(value);
    if (row->m_push == Push::kValue) {
        m_character->GetParameters().SetValue(row->m_row, static_cast<double>(value));
    } else if (row->m_push == Push::kMode) {
        m_character->GetParameters().SetMode(row->m_row, value);
    }
    return true;
}

bool KFbxCharacterProperties::SetDouble(int index, double value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kDouble), true);
    if (!row) {
        return false;
    }
    if (row->m_push == Push::kLimit) {
        value = Limit(value, row->m_low, row->m_high);
    }
    m_doubles[m_slot[index]].SetCachedValue(value);
    if (row->m_push == Push::kLimit || row->m_push == Push::kValue) {
        m_character->GetParameters().SetValue(row->m_row, value);
    }
    return true;
}

KPropertyObjectList* KFbxCharacterProperties::GetObjectList(int list) {
    return list >= 0 && list < kListCount ? &m_lists[list] : nullptr;
}

void KFbxCharacterProperties::UpdateFromCharacter() {
    const KFbxCharacterParameters& parameters = m_character->GetParameters();
    for (int i = 0; i < kTypedCount; ++i) {
        const CharacterPropertyRow& row = kRows[i];
        const int slot = m_slot[i];
        const double value = parameters.GetValue(row.m_row);
        const int mode = parameters.GetMode(row.m_row);
        switch (row.m_pull) {
            case Pull::kNone:
                break;
            case Pull::kValue:
                m_doubles[slot].SetCachedValue(value);
                break;
            case Pull::kInteger:
                m_enums[slot].SetCachedValue(static_cast<int>(value));
                break;
            case Pull::kMode:
                m_enums[slot].SetCachedValue(mode);
                break;
            case Pull::kSwitch:
                m_bytes[slot].SetCachedValue(mode != 0 ? 1 : 0);
                break;
            case Pull::kValueTyped:
                m_doubles[slot].Set(value);
                break;
            case Pull::kModeTyped:
                m_enums[slot].Set(mode);
                break;
            case Pull::kVectorTyped:
                m_vectors[slot].Set(KFbxVector4(value, parameters.GetValue(row.m_row + 1),
                                                parameters.GetValue(row.m_row + 2), 1.0));
                break;
        }
    }
}

// ---- connections --------------------------------------------------------------------------------

int KFbxCharacterProperties::LinkIdOf(const KPlug* plug) const {
    const int id = plug ? static_cast<int>(plug->GetTag()) : -1;
    return id >= 0 && id < KFbxCharacter::kLinkCount && m_character->GetLinkProperty(id) == plug ? id : -1;
}

bool KFbxCharacterProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                               KPlug* other, uint32_t flags, KPlug* extra) {
    if (m_character && plug && plug != this) {
        if (plug == &m_lists[kControlSet]) {
            if (event == kEventSourceAdded && other && other->IsA(KClassIds::KFbxControlSetPlugProperties)) {
                KFbxObject* owner = static_cast<KFbxControlSetPlugProperties*>(other)->GetOwner();
                if (owner && owner->GetType() == KFbxObject::kTypeControlSetPlug) {
                    m_character->GetControlSet().SetFromPlug(static_cast<KFbxControlSetPlug*>(owner));
                    return false;
                }
            }
        } else if (const int id = LinkIdOf(plug); id >= 0) {
            switch (event) {
                case kEventRequestSource:
                    // A link is played by a node: only a node's property set may connect.
                    if (!NodeOfPlug(other)) {
                        return false;
                    }
                    break;
                case kEventSourceAdded:
                case kEventRemovingSource: {
                    KFbxCharacterLink link;
                    m_character->GetCharacterLink(id, &link);
                    link.m_node = event == kEventSourceAdded ? NodeOfPlug(other) : nullptr;
                    m_character->SetCharacterLink(id, link, false);
                    return false;
                }
                default:
                    break;
            }
        }
    }
    return ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags, extra);
}
