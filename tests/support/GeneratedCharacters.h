// Test helper: files of many characters (version 6.1 objects or version-5 blocks) and of many control-set plugs, each item carrying a few values of its own, built in memory as text.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

/// What a generated character file holds: `m_items` items of one kind. Item i is named "c" (a
/// character) or "p" (a plug) and i in six digits, and carries values that depend on i (see
/// the Generated*Value functions), so that a reader's mix-up of items shows.
struct GeneratedCharacterOptions {
    enum Kind {
        kCharacters6,  ///< version-6.1 "Constraint" objects of subtype "Character"
        kCharacters5,  ///< version-5 "CHARACTER" blocks with a filter set and a control set
        kPlugs,        ///< version-6.1 "ControlSetPlug" objects
    };
    Kind m_kind = kCharacters6;
    int m_items = 0;
};

/// The values item `i` carries. Characters: "Weight" (6.x only), the parameter and property
/// "PullIterationCount" (a whole number below 30), the translation offset y of link 0 ("Hips"),
/// and in 5.x the control set's type. Plugs: "UseAxis" and "ControlSetType".
inline double GeneratedCharacterWeight(int i) { return static_cast<double>(i % 97); }
inline double GeneratedCharacterPullIterations(int i) { return static_cast<double>(i % 29 + 1); }
inline double GeneratedCharacterHipsOffsetY(int i) { return static_cast<double>(i % 1000) + 0.5; }
inline int GeneratedControlSetType(int i) { return i % 3; }
inline bool GeneratedPlugUseAxis(int i) { return i % 2 != 0; }
inline int GeneratedPlugControlSetType(int i) { return i % 5; }

/// The name item `i` is written under ("Constraint::c000007", "ControlSetPlug::p000007"; in a
/// version-5 file the block's "CONSTRAINT" is "c000007" and the scene adds the prefix).
inline std::string GeneratedCharacterName(const GeneratedCharacterOptions& options, int i) {
    char name[48];
    if (options.m_kind == GeneratedCharacterOptions::kPlugs) {
        std::snprintf(name, sizeof name, "ControlSetPlug::p%06d", i);
    } else {
        std::snprintf(name, sizeof name, "Constraint::c%06d", i);
    }
    return name;
}

/// The whole text of a file generated with `options`.
inline std::string GeneratedCharacterText(const GeneratedCharacterOptions& options) {
    std::string text;
    text.reserve(static_cast<size_t>(options.m_items) * 300 + 512);
    char item[640];
    if (options.m_kind == GeneratedCharacterOptions::kCharacters5) {
        text += "; FBX 5.0.0 project file\n";
        for (int i = 0; i < options.m_items; ++i) {
            std::snprintf(item, sizeof item,
                          "CHARACTER: {\n"
                          "\tCONSTRAINT: \"c%06d\"\n"
                          "\tBASE: {\n\t\tLINK: \"Hips\" {\n\t\t\tTOFFSETY: %g\n\t\t}\n\t}\n"
                          "\tFILTERSET: {\n\t\tPARAM: {\n\t\t\tNAME: \"PullIterationCount\"\n\t\t\tVALUE: %g\n\t\t}\n\t}\n"
                          "\tCONTROLSET: {\n\t\tTYPE: %d\n\t}\n"
                          "}\n",
                          i, GeneratedCharacterHipsOffsetY(i), GeneratedCharacterPullIterations(i),
                          GeneratedControlSetType(i));
            text += item;
        }
        return text;
    }
    text += "; FBX 6.1.0 project file\n"
            "FBXHeaderExtension:  {\n"
            "\tFBXHeaderVersion: 1003\n"
            "\tFBXVersion: 6100\n"
            "}\n\n"
            "Objects:  {\n";
    for (int i = 0; i < options.m_items; ++i) {
        const std::string name = GeneratedCharacterName(options, i);
        if (options.m_kind == GeneratedCharacterOptions::kPlugs) {
            std::snprintf(item, sizeof item,
                          "\tControlSetPlug: \"%s\", \"ControlSetPlug\" {\n"
                          "\t\tType: \"ControlSetPlug\"\n"
                          "\t\tMultiLayer: 0\n"
                          "\t\tProperties60:  {\n"
                          "\t\t\tProperty: \"UseAxis\", \"bool\", \"\",%d\n"
                          "\t\t\tProperty: \"ControlSetType\", \"enum\", \"\",%d\n"
                          "\t\t}\n"
                          "\t}\n",
                          name.c_str(), GeneratedPlugUseAxis(i) ? 1 : 0, GeneratedPlugControlSetType(i));
        } else {
            std::snprintf(item, sizeof item,
                          "\tConstraint: \"%s\", \"Character\" {\n"
                          "\t\tType: \"Character\"\n"
                          "\t\tMultiLayer: 0\n"
                          "\t\tProperties60:  {\n"
                          "\t\t\tProperty: \"Weight\", \"Weight\", \"A\",%g\n"
                          "\t\t\tProperty: \"PullIterationCount\", \"int\", \"\",%g\n"
                          "\t\t}\n"
                          "\t\tBASE: {\n\t\t\tLINK: \"Hips\" {\n\t\t\t\tTOFFSETY: %g\n\t\t\t}\n\t\t}\n"
                          "\t}\n",
                          name.c_str(), GeneratedCharacterWeight(i), GeneratedCharacterPullIterations(i),
                          GeneratedCharacterHipsOffsetY(i));
        }
        text += item;
    }
    text += "}\n";
    return text;
}

}  // namespace testsupport
