// Test helper: files whose animation is wide rather than deep: a version-5 model of many user properties with a channel each, and a version-6.1 file of many takes.
#pragma once

#include <cstdio>
#include <string>

#include "tests/support/GeneratedFbx.h"

namespace testsupport {

/// The name of user property `index` of a generated version-5 model: "p" and six digits, or "v"
/// and six digits for a vector (every fourth property, from the fourth).
inline std::string GeneratedUserPropertyName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%06d", index % 4 == 3 ? 'v' : 'p', index);
    return name;
}

/// Whether user property `index` is a vector (its channel has "X", "Y", "Z" children).
inline bool GeneratedUserPropertyIsVector(int index) { return index % 4 == 3; }

/// A version-5 file of one mesh model "Model::m000000" with `properties` "UserProperty" fields,
/// each with a channel of its own holding a default: property i holds the value i, or, for a
/// vector, (i, i + 0.5, i + 0.25). The channels follow the properties in the same order.
inline std::string GeneratedUserPropertyModelText(int properties) {
    std::string text;
    text.reserve(static_cast<size_t>(properties) * 200 + 256);
    text += "; FBX 5.0.0 project file\nModel: \"Model::m000000\" {\n\tVertices: 0,0,0,1,0,0,0,1,0\n"
            "\tPolygonVertexIndex: 0,1,-3\n";
    for (int i = 0; i < properties; ++i) {
        const std::string value = std::to_string(i);
        const bool vector = GeneratedUserPropertyIsVector(i);
        text += "\tUserProperty:  {\n\t\tName: \"" + GeneratedUserPropertyName(i) + "\"\n\t\tType: \"" +
                (vector ? "Vector" : "Real") + "\"\n\t\tLabel: \"\"\n\t\tValue: " +
                (vector ? value + ",0,0" : std::string("0")) + "\n\t}\n";
    }
    for (int i = 0; i < properties; ++i) {
        const std::string value = std::to_string(i);
        if (GeneratedUserPropertyIsVector(i)) {
            text += "\tChannel: \"" + GeneratedUserPropertyName(i) + " (Vector)\" {\n\t\tChannel: \"X\" {\n\t\t\tDefault: " +
                    value + "\n\t\t}\n\t\tChannel: \"Y\" {\n\t\t\tDefault: " + value +
                    ".5\n\t\t}\n\t\tChannel: \"Z\" {\n\t\t\tDefault: " + value + ".25\n\t\t}\n\t}\n";
        } else {
            text += "\tChannel: \"" + GeneratedUserPropertyName(i) + " (Real)\" {\n\t\tDefault: " + value + "\n\t}\n";
        }
    }
    text += "}\n";
    return text;
}

/// The name of take `index` of a generated file of takes: "Take " and six digits.
inline std::string GeneratedTakeName(int index) {
    char name[24];
    std::snprintf(name, sizeof name, "Take %06d", index);
    return name;
}

/// The model that take `index` animates among `models`: "Model::n" and six digits.
inline std::string GeneratedTakeModelName(int index, int models) {
    char name[24];
    std::snprintf(name, sizeof name, "Model::n%06d", models > 0 ? index % models : 0);
    return name;
}

/// A version-6.1 file of `models` null models under the root and `takes` takes; take i animates
/// model i % models alone: its "Transform" "T" "X" channel holds the default i and two keys, at
/// frame 0 (value i) and frame i + 1 (value i + 1). The current take is the last one.
inline std::string GeneratedTakesText(int takes, int models) {
    std::string text;
    text.reserve(static_cast<size_t>(takes) * 520 + static_cast<size_t>(models) * 120 + 512);
    text += kGeneratedHeader;
    text += "Objects:  {\n";
    for (int m = 0; m < models; ++m) {
        text += "\tModel: \"" + GeneratedTakeModelName(m, models) +
                "\", \"Null\" {\n\t\tVersion: 232\n\t\tTypeFlags: \"Null\"\n\t}\n";
    }
    text += "}\n\nConnections:  {\n";
    for (int m = 0; m < models; ++m) {
        text += "\tConnect: \"OO\", \"" + GeneratedTakeModelName(m, models) + "\", \"Model::Scene\"\n";
    }
    text += "}\n\nTakes:  {\n\tCurrent: \"" + GeneratedTakeName(takes > 0 ? takes - 1 : 0) + "\"\n";
    const long long frame = 1539538600LL;
    for (int t = 0; t < takes; ++t) {
        const std::string value = std::to_string(t);
        const std::string next = std::to_string(t + 1);
        const std::string stop = std::to_string(frame * (t + 1));
        text += "\tTake: \"" + GeneratedTakeName(t) + "\" {\n\t\tLocalTime: 0," + stop + "\n\t\tReferenceTime: 0," +
                stop + "\n\t\tModel: \"" + GeneratedTakeModelName(t, models) +
                "\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n\t\t\t\tChannel: \"T\" {\n"
                "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: " +
                value + "\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\tKey: 0," + value + ",L," +
                stop + "," + next + ",L\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n";
    }
    text += "}\n";
    return text;
}

}  // namespace testsupport
