// KFbxCharacterParameters: the parameter table's rows, its look-ups and a character's values.
#include "character/KFbxCharacterParameters.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Keeps the fixed list of character solving parameters and lets a character override them
// sparsely. The constant rows are copied once into a shared table, where a row's position is its
// identity and names are found by a linear scan. A character holds entries just for rows that were
// written: reads try the held entry first and fall back on the table's defaults, while writes go
// through Change, which copies those defaults before one half of the entry is altered. Separate
// functions turn enumeration values into display names.
struct ParameterRow {
    // Index of the parent row in this same table, or -1 at the top level. Parents can nest: row 78
    // sits under 77, which sits under 75.
    int m_parent;
    const char* m_name;
    // One of the mode-kind constants of KFbxCharacterParameterInfo written as a number. SetMode
    // derives from it how many modes the row accepts.
    int m_modeKind;
    int m_unit;
    // The range is carried, not enforced: SetValue stores a number outside it unchanged, so a
    // caller that wants a limit must apply it first.
    double m_minimum;
    // For an enumerated parameter this is one past the last value. Posture carries 2.0 and
    // GetPostureName knows 0 and 1; HandContactType carries 4.0 and its names end at 3.
    double m_maximum;
    int m_flagA;
    int m_flagB;
    // Mode a character reports until the row is written. It can be non-zero on a row of kind 0:
    // row 38 reads mode 1, and SetMode leaves it so because that kind accepts no mode.
    int m_defaultMode;
    double m_defaultValue;
};

// Row names are what files carry: row 31's doubled word included.
constexpr ParameterRow kRows[] = {
    {-1, "PullIterationCount", 0, 1, 0.0, 30.0, 0, 0, 0, 10.0},  // 0
    {-1, "Posture", 0, 5, 0.0, 2.0, 1, 0, 0, 0.0},  // 1
    {-1, "ForceActorSpace", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 2
    {-1, "ScaleCompensation", 2, 1, 1.0, 1000.0, 0, 0, 1, 100.0},  // 3
    {-1, "HipsHeightCompensation", 2, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 4
    {-1, "AnkleHeightCompensation", 2, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 5
    {-1, "AnkleProximityCompensation", 2, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 6
    {-1, "MassCenterCompensation", 1, 1, 0.0, 120.0, 0, 0, 1, 80.0},  // 7
    {-1, "ApplyLimits", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 8
    {-1, "ChestReduction", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 9
    {-1, "CollarReduction", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 10
    {-1, "NeckReduction", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 11
    {-1, "HeadReduction", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 12
    {-1, "ReachActorLeftAnkle", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 13
    {-1, "ReachActorRightAnkle", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 14
    {-1, "ReachActorLeftKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 15
    {-1, "ReachActorRightKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 16
    {-1, "ReachActorChest", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 17
    {-1, "ReachActorHead", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 18
    {-1, "ReachActorLeftWrist", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 19
    {-1, "ReachActorRightWrist", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 20
    {-1, "ReachActorLeftElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 21
    {-1, "ReachActorRightElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 22
    {-1, "ReachActorLeftFingerBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 23
    {-1, "ReachActorRightFingerBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 24
    {-1, "ReachActorLeftToesBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 25
    {-1, "ReachActorRightToesBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 26
    {-1, "ReachActorLeftFingerBaseRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 27
    {-1, "ReachActorRightFingerBaseRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 28
    {-1, "ReachActorLeftToesBaseRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 29
    {-1, "ReachActorRightToesBaseRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 30
    {-1, "ReachActorLeftAnkleRotationRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 31
    {-1, "ReachActorRightAnkleRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 32
    {-1, "ReachActorHeadRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 33
    {-1, "ReachActorLeftWristRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 34
    {-1, "ReachActorRightWristRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 35
    {-1, "ReachActorChestRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 36
    {-1, "ReachActorLowerChestRotation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 37
    {-1, "HipsTOffsetX", 0, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 38
    {-1, "HipsTOffsetY", 0, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 39
    {-1, "HipsTOffsetZ", 0, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 40
    {-1, "ChestTOffsetX", 0, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 41
    {-1, "ChestTOffsetY", 0, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 42
    {-1, "ChestTOffsetZ", 0, 3, -1000.0, 1000.0, 0, 0, 1, 0.0},  // 43
    {-1, "FloorContact", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 44
    {44, "FootBottomToAnkle", 0, 3, 0.0, 10000.0, 1, 0, 1, 7.5},  // 45
    {44, "FootBackToAnkle", 0, 3, 0.0, 10000.0, 1, 0, 1, 4.5},  // 46
    {44, "FootMiddleToAnkle", 0, 3, 0.0, 10000.0, 1, 0, 1, 13.0},  // 47
    {44, "FootFrontToMiddle", 0, 3, 0.0, 10000.0, 1, 0, 1, 7.0},  // 48
    {44, "FootInToAnkle", 0, 3, 0.0, 10000.0, 1, 0, 1, 5.0},  // 49
    {44, "FootOutToAnkle", 0, 3, 0.0, 10000.0, 1, 0, 1, 5.0},  // 50
    {44, "ContactSize", 0, 1, 10.0, 1000.0, 1, 0, 1, 100.0},  // 51
    {-1, "AutomaticToes", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 52
    {-1, "FloorPivot", 0, 5, 0.0, 3.0, 0, 0, 0, 0.0},  // 53
    {-1, "ParamFootContactStiffness", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 54
    {-1, "HandFloorContact", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 55
    {55, "HandBottomToWrist", 0, 3, 0.0, 10000.0, 1, 0, 1, 7.5},  // 56
    {55, "HandBackToWrist", 0, 3, 0.0, 10000.0, 1, 0, 1, 4.5},  // 57
    {55, "HandMiddleToWrist", 0, 3, 0.0, 10000.0, 1, 0, 1, 13.0},  // 58
    {55, "HandFrontToMiddle", 0, 3, 0.0, 10000.0, 1, 0, 1, 7.0},  // 59
    {55, "HandInToWrist", 0, 3, 0.0, 10000.0, 1, 0, 1, 5.0},  // 60
    {55, "HandOutToWrist", 0, 3, 0.0, 10000.0, 1, 0, 1, 5.0},  // 61
    {55, "HandContactSize", 0, 1, 10.0, 1000.0, 1, 0, 1, 100.0},  // 62
    {-1, "AutomaticFingers", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 63
    {-1, "HandFloorPivot", 0, 5, 0.0, 3.0, 0, 0, 0, 0.0},  // 64
    {-1, "ParamHandContactStiffness", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 65
    {-1, "RollExtractionMode", 0, 5, 0.0, 2.0, 0, 0, 0, 0.0},  // 66
    {-1, "LeftUpLegRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 67
    {-1, "LeftLegRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 68
    {-1, "RightUpLegRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 69
    {-1, "RightLegRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 70
    {-1, "LeftArmRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 71
    {-1, "LeftForeArmRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 72
    {-1, "RightArmRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 73
    {-1, "RightForeArmRoll", 1, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 74
    {-1, "Damping", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 75
    {75, "Orientation", 2, 2, 0.0, 0.25, 0, 0, 1, 0.0},  // 76
    {75, "Displacement", 2, 1, 0.0, 100.0, 0, 0, 1, 0.0},  // 77
    {77, "DisplacementMemory", 3, 2, 0.0, 0.25, 0, 0, 0, 0.0},  // 78
    {77, "HipsDisplacementDamping", 3, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 79
    {77, "AnkleDisplacementDamping", 3, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 80
    {77, "WristDisplacementDamping", 3, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 81
    {-1, "Stabilization", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 82
    {82, "AnkleStabilizationTime", 3, 2, 0.0, 1.0, 0, 1, 0, 0.0},  // 83
    {82, "AnkleStabilizationPerimeter", 3, 3, 0.0, 15.0, 0, 0, 0, 0.0},  // 84
    {82, "AnkleStabilizationAngularPerimeter", 2, 4, 0.0, 60.0, 0, 0, 1, 0.0},  // 85
    {82, "AnkleStabilizationFloorProximity", 2, 3, 0.0, 10.0, 0, 0, 1, 0.0},  // 86
    {82, "AnkleStabilizationDamping", 2, 2, 0.0, 10.0, 0, 0, 0, 0.0},  // 87
    {82, "AnkleStabilizationRecoveryTime", 2, 2, 0.0, 1.0, 0, 0, 1, 0.0},  // 88
    {-1, "CtrlPullLeftToeBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 89
    {-1, "CtrlPullLeftFoot", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 90
    {-1, "CtrlPullLeftKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 91
    {-1, "CtrlPullRightToeBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 92
    {-1, "CtrlPullRightFoot", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 93
    {-1, "CtrlPullRightKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 94
    {-1, "CtrlPullLeftFingerBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 95
    {-1, "CtrlPullLeftHand", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 96
    {-1, "CtrlPullLeftElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 97
    {-1, "CtrlPullRightFingerBase", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 98
    {-1, "CtrlPullRightHand", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 99
    {-1, "CtrlPullRightElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 100
    {-1, "CtrlChestPullLeftHand", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 101
    {-1, "CtrlChestPullRightHand", 0, 1, 0.0, 100.0, 0, 0, 0, 100.0},  // 102
    {-1, "CtrlPullHead", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 103
    {-1, "CtrlResistHipsPosition", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 104
    {-1, "CtrlEnforceGravity", 0, 1, 0.0, 100.0, 0, 0, 0, 60.0},  // 105
    {-1, "CtrlResistHipsOrientation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 106
    {-1, "CtrlResistChestPosition", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 107
    {-1, "CtrlResistChestOrientation", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 108
    {-1, "CtrlResistLeftCollar", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 109
    {-1, "CtrlResistRightCollar", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 110
    {-1, "CtrlResistLeftKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 111
    {-1, "CtrlResistMaximumExtensionLeftKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 112
    {-1, "CtrlResistCompressionFactorLeftKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 113
    {-1, "CtrlResistRightKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 114
    {-1, "CtrlResistMaximumExtensionRightKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 115
    {-1, "CtrlResistCompressionFactorRightKnee", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 116
    {-1, "CtrlResistLeftElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 117
    {-1, "CtrlResistMaximumExtensionLeftElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 118
    {-1, "CtrlResistCompressionFactorLeftElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 119
    {-1, "CtrlResistRightElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 120
    {-1, "CtrlResistMaximumExtensionRightElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 121
    {-1, "CtrlResistCompressionFactorRightElbow", 0, 1, 0.0, 100.0, 0, 0, 0, 50.0},  // 122
    {-1, "ParamCtrlSpineStiffness", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 123
    {-1, "ParamCtrlNeckStiffness", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 124
    {-1, "Mirror", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 125
    {-1, "GameMode", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 126
    {-1, "ShoulderCorrection", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 127
    {-1, "LeftKneeKillPitch", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 128
    {-1, "RightKneeKillPitch", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 129
    {-1, "LeftElbowKillPitch", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 130
    {-1, "RightElbowKillPitch", 1, 0, 0.0, 100.0, 0, 0, 0, 0.0},  // 131
    {-1, "HipsTranslationMode", 0, 5, 0.0, 2.0, 1, 0, 0, 0.0},  // 132
    {-1, "LeftShoulderFrontAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 133
    {-1, "LeftShoulderBackAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 134
    {-1, "LeftShoulderUpAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 135
    {-1, "LeftShoulderDownAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 136
    {-1, "RightShoulderFrontAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 137
    {-1, "RightShoulderBackAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 138
    {-1, "RightShoulderUpAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 139
    {-1, "RightShoulderDownAngle", 0, 4, 0.0, 180.0, 1, 0, 0, 150.0},  // 140
    {-1, "LeftHandThumbTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 141
    {-1, "LeftHandIndexTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 142
    {-1, "LeftHandMiddleTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 143
    {-1, "LeftHandRingTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 144
    {-1, "LeftHandPinkyTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 145
    {-1, "LeftHandExtraFingerTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 146
    {-1, "RightHandThumbTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 147
    {-1, "RightHandIndexTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 148
    {-1, "RightHandMiddleTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 149
    {-1, "RightHandRingTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 150
    {-1, "RightHandPinkyTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 151
    {-1, "RightHandExtraFingerTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 152
    {-1, "LeftFootThumbTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 153
    {-1, "LeftFootIndexTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 154
    {-1, "LeftFootMiddleTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 155
    {-1, "LeftFootRingTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 156
    {-1, "LeftFootPinkyTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 157
    {-1, "LeftFootExtraFingerTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 158
    {-1, "RightFootThumbTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 159
    {-1, "RightFootIndexTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 160
    {-1, "RightFootMiddleTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 161
    {-1, "RightFootRingTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 162
    {-1, "RightFootPinkyTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 163
    {-1, "RightFootExtraFingerTip", 0, 3, 0.0, 1000.0, 1, 0, 0, 0.5},  // 164
    {-1, "FingerSolving", 1, 0, 0.0, 0.0, 0, 0, 1, 0.0},  // 165
    {-1, "HandContactType", 0, 5, 0.0, 4.0, 1, 0, 0, 0.0},  // 166
    {-1, "HandFingerContact", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 167
    {-1, "HandFingerContactMode", 0, 5, 0.0, 3.0, 0, 0, 0, 1.0},  // 168
    {-1, "ParamHandFingerContactRollStiffness", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 169
    {-1, "FootContactType", 0, 5, 0.0, 4.0, 1, 0, 0, 0.0},  // 170
    {-1, "FootFingerContact", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 171
    {-1, "FootFingerContactMode", 0, 5, 0.0, 3.0, 0, 0, 0, 1.0},  // 172
    {-1, "ParamFootFingerContactRollStiffness", 0, 1, 0.0, 100.0, 0, 0, 0, 0.0},  // 173
    {-1, "ContactBehaviour", 0, 5, 0.0, 3.0, 1, 0, 0, 0.0},  // 174
    {-1, "WriteReference", 1, 0, 0.0, 0.0, 0, 0, 0, 0.0},  // 175
    {-1, "SyncMode", 1, 0, 0.0, 0.0, 0, 0, 1, 0.0},  // 176
};
// The table's constructor copies exactly kRowCount rows, so a shorter array would be read past its
// end and a longer one cut off. The check covers the count alone: moving a row keeps it compiling
// but changes the index by which parents and callers know it.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == KFbxCharacterParameterTable::kRowCount, "one row per parameter");

// Guards the public accessors of a character, because Read and Change take a valid row for
// granted.
bool IsRow(int row) { return row >= 0 && row < KFbxCharacterParameterTable::kRowCount; }

// The array's length is deduced from the argument, so adding a name to a list needs no separate
// count to be kept in step.
template <int kCount>
const char* NameIn(const char* const (&names)[kCount], int value) {
    // Negative values and values from kCount up give null. With three names, 2 returns the last
    // one and 3 returns null.
    return value >= 0 && value < kCount ? names[value] : nullptr;
}

}  // namespace

// Sets the two identifying fields and replaces whatever name was there before.
void KFbxCharacterParameterInfo::SetName(int parent, const char* name) {
    m_parent = parent;
    // strncat appends at the existing terminator, so the buffer must be emptied first. This also
    // gives the empty name when the pointer is null.
    m_name[0] = '\0';
    if (name) {
        // strncat writes up to the given number of characters and then a terminator, hence the one
        // byte kept back. A name of 300 characters keeps its first 255 and still ends properly.
        std::strncat(m_name, name, sizeof(m_name) - 1);
    }
}

// Stores its arguments without checking them against each other, so the minimum may equal the
// maximum, as in the rows of switches such as FloorContact.
void KFbxCharacterParameterInfo::SetRange(int modeKind, int unit, double minimum, double maximum, bool flagA,
                                          bool flagB) {
    m_modeKind = modeKind;
    m_unit = unit;
    m_minimum = minimum;
    m_maximum = maximum;
    // The flags are kept as bytes holding 0 or 1, and the getters turn them back into bool.
    m_flagA = flagA ? 1 : 0;
    m_flagB = flagB ? 1 : 0;
}

// The mode is not compared with the mode kind, which is what lets a kind-0 row carry default mode
// 1.
void KFbxCharacterParameterInfo::SetDefault(int mode, double value) {
    m_defaultMode = mode;
    m_defaultValue = value;
}

// Private, with GetCharacterParameterTable as the friend that may call it, so the whole process
// shares one set of rows.
KFbxCharacterParameterTable::KFbxCharacterParameterTable() {
    // The position is kept while copying, so an index into kRows, a parent number and an index
    // given to GetRow all mean the same row.
    for (int i = 0; i < kRowCount; ++i) {
        const ParameterRow& row = kRows[i];
        m_rows[i].SetName(row.m_parent, row.m_name);
        m_rows[i].SetRange(row.m_modeKind, row.m_unit, row.m_minimum, row.m_maximum, row.m_flagA != 0,
                           row.m_flagB != 0);
        m_rows[i].SetDefault(row.m_defaultMode, row.m_defaultValue);
    }
}

// The pointer leads into the shared table, so the caller does not free it and may keep it for as
// long as the table lives.
const KFbxCharacterParameterInfo* KFbxCharacterParameterTable::GetRow(int index) const {
    return IsRow(index) ? &m_rows[index] : nullptr;
}

// Scans the rows from the start, so the cost grows with the row number. Code that uses a parameter
// repeatedly can keep the index, which does not change.
int KFbxCharacterParameterTable::Find(const char* name) const {
    // strcmp must not be given a null pointer, so null is answered before the search.
    if (!name) {
        return -1;
    }
    // The whole name has to match. "ReachActorRightAnkleRotation" gives 32, but
    // "ReachActorLeftAnkleRotation" gives -1, because row 31 is spelled with the doubled word.
    auto named = [name](const KFbxCharacterParameterInfo& info) { return std::strcmp(info.GetName(), name) == 0; };
    const auto* row = std::find_if(std::begin(m_rows), std::end(m_rows), named);
    // The distance from the first row is the row number; reaching the end means that no name
    // matched.
    return row == std::end(m_rows) ? -1 : static_cast<int>(row - m_rows);
}

// The language makes the initialisation of a local static run once even when several threads
// arrive together. The table is const afterwards, so reading it needs no lock.
const KFbxCharacterParameterTable& GetCharacterParameterTable() {
    // Filled once, on first use.
    static const KFbxCharacterParameterTable table;
    return table;
}

int FindCharacterParameter(const char* name) { return GetCharacterParameterTable().Find(name); }

// A row outside the table counts as having no modes, so a caller can switch on the result without
// checking the row first.
int GetCharacterParameterModeKind(int row) {
    const KFbxCharacterParameterInfo* info = GetCharacterParameterTable().GetRow(row);
    return info ? info->GetModeKind() : KFbxCharacterParameterInfo::kNoMode;
}

// Nothing is held at the start, so a new character reads the table's default for each row.
KFbxCharacterParameters::KFbxCharacterParameters() = default;

// Looks for a held entry and otherwise builds one from the table in the caller's variable. The
// result may therefore point at that variable and must not be used after it goes out of scope.
const KFbxCharacterParameters::Entry* KFbxCharacterParameters::Read(int row, Entry& defaults) const {
    if (const Entry* changed = m_changed.Find(row)) {
        return changed;
    }
    // The pointer is used without a null test, which is why callers must check the row with IsRow
    // beforehand.
    const KFbxCharacterParameterInfo* info = GetCharacterParameterTable().GetRow(row);
    defaults = {info->GetDefaultMode(), info->GetDefaultValue()};
    return &defaults;
}

// Makes a row writable. Mode and value live in one entry, so a new entry needs both defaults:
// otherwise setting the mode of row 3 would lose its value of 100.0.
KFbxCharacterParameters::Entry* KFbxCharacterParameters::Change(int row) {
    // An entry already held is returned as it is, so an earlier change to the other half survives.
    if (Entry* changed = m_changed.Find(row)) {
        return changed;
    }
    Entry defaults;
    // Read runs before Hold, while the row is still not held, so it takes the defaults from the
    // table and not from the new entry.
    Read(row, defaults);
    Entry* changed = m_changed.Hold(row);
    // Hold gives null when memory runs out. The null is passed on, and the setters then leave the
    // character as it was.
    if (changed) {
        *changed = defaults;
    }
    return changed;
}

// The local entry only has to last until the mode is copied out in the return statement.
int KFbxCharacterParameters::GetMode(int row) const {
    Entry defaults;
    return IsRow(row) ? Read(row, defaults)->m_mode : 0;
}

double KFbxCharacterParameters::GetValue(int row) const {
    Entry defaults;
    return IsRow(row) ? Read(row, defaults)->m_value : 0.0;
}

// Returning to the default does not release the entry. Row 0 set from 10 to 12 and back to 10
// stays held, with the value 10.
void KFbxCharacterParameters::SetValue(int row, double value) {
    // Outside the table this reads 0.0, which does no harm because the row is tested again before
    // the write.
    const double now = GetValue(row);
    // The same bits change nothing (a -0 is not a 0).
    if (Entry* entry = IsRow(row) && std::memcmp(&now, &value, sizeof value) != 0 ? Change(row) : nullptr) {
        entry->m_value = value;
    }
}

// Works out how many modes the row's kind has, then stores only an accepted mode that differs from
// the present one. For row 3, of kind 2 with default mode 1, mode 2 creates the entry {2, 100.0},
// mode 1 creates nothing, and mode 3 is refused.
void KFbxCharacterParameters::SetMode(int row, int mode) {
    if (!IsRow(row)) {
        return;
    }
    // Zero refuses every mode, so a kind without a case below accepts none.
    int modeCount = 0;
    switch (GetCharacterParameterModeKind(row)) {
        case KFbxCharacterParameterInfo::kTwoModes:
        case KFbxCharacterParameterInfo::kAutoUser:
            modeCount = 2;
            break;
        case KFbxCharacterParameterInfo::kOffAutoUser:
            modeCount = 3;
            break;
        default:
            break;
    }
    // The comparison with the current mode keeps a write of the default from taking memory for an
    // entry.
    Entry* entry = mode >= 0 && mode < modeCount && mode != GetMode(row) ? Change(row) : nullptr;
    // Null stands for a refused mode, an unchanged mode or a failed allocation alike; the caller
    // is not told which.
    if (entry) {
        entry->m_mode = mode;
    }
}

// ---- names of enumerated values -----------------------------------------------------------------

const char* GetPostureName(int value) {
    // The strings are literals that live as long as the program, so callers may keep the pointer
    // and must not free it.
    static const char* const names[] = {"Biped", "Quadruped"};
    return NameIn(names, value);
}

// Fits rows of kind 2, whose modes run from 0 to 2.
const char* GetParameterModeName(int value) {
    static const char* const names[] = {"Off", "Auto", "User"};
    return NameIn(names, value);
}

// Fits rows of kind 3. The numbers are shifted against the three-mode list: 1 is "User" here and
// "Auto" there, so the mode kind decides which function to ask.
const char* GetAutoUserName(int value) {
    static const char* const names[] = {"Auto", "User"};
    return NameIn(names, value);
}

const char* GetRelativeAbsoluteName(int value) {
    static const char* const names[] = {"Relative", "Absolute"};
    return NameIn(names, value);
}

const char* GetFootFloorPivotName(int value) {
    static const char* const names[] = {"Auto", "Ankle", "Toes"};
    return NameIn(names, value);
}

// Shares only value 0 with the foot list; 1 and 2 name parts of the hand, so the two functions are
// not interchangeable.
const char* GetHandFloorPivotName(int value) {
    static const char* const names[] = {"Auto", "Wrist", "Fingers"};
    return NameIn(names, value);
}

const char* GetHandContactTypeName(int value) {
    static const char* const names[] = {"Normal", "Wrist", "FingerBase", "Hoof"};
    return NameIn(names, value);
}

// Values 0 and 3 read the same as for hands, while 1 and 2 differ.
const char* GetFootContactTypeName(int value) {
    static const char* const names[] = {"Normal", "Ankle", "ToeBase", "Hoof"};
    return NameIn(names, value);
}

// Values are positions in the list and not bits to be combined: both behaviours together are 2,
// not 3. The default 1.0 of rows 168 and 172 reads "Spread".
const char* GetFingerContactModeName(int value) {
    static const char* const names[] = {"Sticky", "Spread", "Sticky & Spread"};
    return NameIn(names, value);
}

const char* GetHipsTranslationModeName(int value) {
    static const char* const names[] = {"World Rigid", "Body Rigid"};
    return NameIn(names, value);
}

// The order is part of the stored meaning, so a new name belongs at the end, where it leaves
// existing numbers alone.
const char* GetContactBehaviourName(int value) {
    static const char* const names[] = {"Never Sync", "Sync On Key", "Always Sync"};
    return NameIn(names, value);
}
