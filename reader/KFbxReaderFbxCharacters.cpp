// KFbxReaderFbx, characters: character blocks of both layouts into characters, their links, parameters and control sets.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterParameters.h"
#include "character/KFbxControlSet.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFbxVector4.h"
#include "scene/KFbxScene.h"

namespace {

struct LinkField {
    const char* m_keyword;
    int m_link;  // a link id for single links, a group number for groups
};

// The single links of a character block, each a field of its own.
const LinkField kSingleLinks[] = {
    {"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 88}, {"RIGHT_HANDFLOOR", 89}};

// The link groups of a character block in reading order; a control set has all but the last.
const LinkField kLinkGroups[] = {{"BASE", 0},      {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},
                                 {"ROLL", 3},      {"SPECIAL", 4},   {"LEFTHAND", 5},  {"RIGHTHAND", 6},
                                 {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7}};
constexpr int kControlSetGroups = 10;
constexpr int kGameModeParentGroup = 8;
constexpr int kReferenceLink = 67;

// Runs `read` inside the block of the first `name` field of the current block: a block names
// each of these fields once, and a repeated one is not read. False without field or block.
template <typename Read>
bool InFirstBlock(KFbxFile& file, const char* name, Read read) {
    if (!file.FieldReadBeginInstance(name, 0)) {
        return false;
    }
    const bool entered = file.FieldReadBlockBegin();
    if (entered) {
        read();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return entered;
}

// Runs `read` inside the block of every `name` field of the current block that has one.
template <typename Read>
void InEveryBlock(KFbxFile& file, const char* name, Read read) {
    const int count = file.FieldGetInstanceCount(name);
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBeginInstance(name, i)) {
            continue;
        }
        if (file.FieldReadBlockBegin()) {
            read();
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

// The X, Y and Z of an offset, read for every link: made once, not hashed at each call.
using OffsetNames = KFbxFieldName[3];
constexpr OffsetNames kTOffset = {KFbxFieldName{"TOFFSETX"}, KFbxFieldName{"TOFFSETY"}, KFbxFieldName{"TOFFSETZ"}};
constexpr OffsetNames kROffset = {KFbxFieldName{"ROFFSETX"}, KFbxFieldName{"ROFFSETY"}, KFbxFieldName{"ROFFSETZ"}};
constexpr OffsetNames kSOffset = {KFbxFieldName{"SOFFSETX"}, KFbxFieldName{"SOFFSETY"}, KFbxFieldName{"SOFFSETZ"}};

// The doubles of `names` into the first three components of `offset`.
void ReadOffset(KFbxFile& file, const OffsetNames& names, double defaultValue, KFbxVector4& offset) {
    for (int i = 0; i < 3; ++i) {
        offset[i] = file.FieldReadDByName(names[i], defaultValue);
    }
}

// The node "MODEL" names (with `readModel`; none when it names no node) and the text "NAME",
// when not empty, into a character or control-set link.
template <typename Link>
void ReadLinkNodeAndName(const KFbxReaderFbx& reader, KFbxFile& file, bool readModel, Link& link) {
    if (readModel) {
        const std::string model = file.FieldReadSByName("MODEL");
        if (!model.empty()) {
            link.m_node = reader.FindReadNode(model.c_str());
        }
    }
    const char* name = file.FieldReadSByName("NAME");
    if (*name != '\0') {
        link.m_name = name;
    }
}

// Mode and value of the parameter row `name`; names of no row are skipped.
void SetParameter(KFbxCharacterParameters& parameters, const std::string& name, int mode, double value) {
    const int row = FindCharacterParameter(name.c_str());
    if (row >= 0) {
        parameters.SetMode(row, mode);
        parameters.SetValue(row, value);
    }
}

// The character at `index` of the scene's list; null out of range or for another kind.
KFbxCharacter* SceneCharacter(const KFbxScene& scene, int index) {
    KFbxTakeNodeContainer* object = index >= 0 ? scene.GetCharacter(index) : nullptr;
    return object && object->GetType() == KFbxObject::kTypeCharacter ? static_cast<KFbxCharacter*>(object) : nullptr;
}

}  // namespace

void KFbxReaderFbx::ReadCharacters(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    if (!file.IsLayout5()) {
        return;
    }
    std::vector<std::pair<KFbxCharacter*, int>> read;
    int unnamed = 0;
    InEveryBlock(file, "CHARACTER", [&] {
        std::string name;
        if (file.FieldGetInstanceCount("CONSTRAINT") > 0) {
            name = file.FieldReadSByName("CONSTRAINT");
        } else {
            // "Character", then "Character1", "Character2": only unnamed ones are numbered.
            name = "Character";
            if (unnamed > 0) {
                name += std::to_string(unnamed);
            }
            ++unnamed;
        }
        if (KFbxCharacter* character = SceneCharacter(scene, scene.CreateCharacter(name.c_str()))) {
            int inputIndex = -1;
            ReadCharacter(*character, inputIndex);
            read.emplace_back(character, inputIndex);
        }
    });
    // A character input names a character of the file by its position; one that names none
    // keeps no source, and an actor input is never resolved.
    for (const auto& entry : read) {
        if (entry.first->GetInputType() != KFbxCharacter::kInputCharacter || entry.second < 0 ||
            entry.second >= scene.GetCharacterCount()) {
            continue;
        }
        entry.first->SetInput(KFbxCharacter::kInputCharacter, SceneCharacter(scene, entry.second));
    }
}

void KFbxReaderFbx::ReadCharacterObject(KFbxScene& scene, const char* name) {
    KFbxCharacter* character = SceneCharacter(scene, scene.CreateCharacter(name));
    if (!character) {
        return;
    }
    int inputIndex = -1;
    ReadCharacter(*character, inputIndex);
    // Connections reach the links and settings through the property set.
    RegisterReadObject(name, *character);
}

void KFbxReaderFbx::ReadCharacter(KFbxCharacter& character, int& inputIndex) {
    KFbxSceneFile& file = *File();
    const bool layout5 = file.IsLayout5();
    if (!layout5) {
        // Entries the set lacks are made on it, so no value of the block is lost.
        KFbxPropertyHandler* properties = character.GetPropertyHandler();
        file.ReadProperties(properties, properties);
    }
    ConnectObjectReferences(character);
    if (layout5) {
        const int type = file.FieldReadIByName("INPUTOUTPUTTYPE", character.GetInputType());
        if (type == KFbxCharacter::kInputActor) {
            inputIndex = file.FieldReadIByName("ACTORINDEX", -1);
        } else if (type == KFbxCharacter::kInputCharacter) {
            inputIndex = file.FieldReadIByName("CHARACTERINDEX", -1);
        }
        character.SetInput(type, nullptr);
    }
    for (const LinkField& single : kSingleLinks) {
        InFirstBlock(file, single.m_keyword, [&] { ReadCharacterLink(character, single.m_link); });
    }
    for (const LinkField& group : kLinkGroups) {
        InFirstBlock(file, group.m_keyword, [&] { ReadCharacterLinkGroup(character, group.m_link); });
    }
    if (!layout5) {
        // Version 6 keeps the rest in properties and connections.
        return;
    }
    InFirstBlock(file, "GAMEMODEPARENT", [&] { ReadCharacterLinkGroup(character, kGameModeParentGroup); });
    InFirstBlock(file, "FILTERSET", [&] { ReadCharacterFilterSet(character.GetParameters()); });
    const char* controlSet = file.FieldGetInstanceCount("CONTROLSET") > 0 ? "CONTROLSET" : "MB_CONTROLSET";
    InFirstBlock(file, controlSet, [&] { ReadControlSet(character.GetControlSet()); });
}

template <typename ReadLink>
void KFbxReaderFbx::ReadLinkGroup(int group, ReadLink readLink) {
    KFbxSceneFile& file = *File();
    const int count = file.FieldGetInstanceCount("LINK");
    if (count == 0) {
        return;
    }
    // The first "LINK" chooses the form: named links when it carries a name, else by position.
    bool named = false;
    if (file.FieldReadBeginInstance("LINK", 0)) {
        named = *file.FieldReadS() != '\0';
        file.FieldReadEnd();
    }
    file.FieldReadResetPosition();
    // Named form: each name found narrows the search of the following ones to its group. Files
    // list links in template order, so the entry after the last found is tried first: a name is
    // in the template once, so a match there is what the search would find.
    int searched = group;
    int last = -1;
    const int entries = GetCharacterGroupCount(group);
    for (int i = 0; i < count; ++i) {
        if (!named && i >= entries) {
            break;
        }
        if (!file.FieldReadBeginInstance("LINK", i)) {
            continue;
        }
        int entryGroup = group;
        int entry = i;
        bool found = !named;
        if (named) {
            const char* name = file.FieldReadS();
            const char* next = GetCharacterGroupLinkName(searched, last + 1);
            if (next && name && std::strcmp(next, name) == 0) {
                entry = last + 1;
                found = true;
            } else {
                found = FindCharacterLinkByName(name, true, searched, entry);
            }
            if (found) {
                last = entry;
            }
            entryGroup = searched;
        }
        if (found && file.FieldReadBlockBegin()) {
            readLink(GetCharacterGroupLinkId(entryGroup, entry));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

void KFbxReaderFbx::ReadCharacterLinkGroup(KFbxCharacter& character, int group) {
    ReadLinkGroup(group, [&](int id) { ReadCharacterLink(character, id); });
}

void KFbxReaderFbx::ReadControlSetLinkGroup(KFbxControlSet& controlSet, int group) {
    ReadLinkGroup(group, [&](int id) { ReadControlSetLink(controlSet, id); });
}

void KFbxReaderFbx::ReadCharacterLink(KFbxCharacter& character, int id) {
    KFbxSceneFile& file = *File();
    KFbxCharacterLink link;
    // A node name no node carries leaves the link without node; its offsets still count.
    ReadLinkNodeAndName(*this, file, file.IsLayout5(), link);
    ReadOffset(file, kTOffset, 0.0, link.m_offsetT);
    ReadOffset(file, kROffset, 0.0, link.m_offsetR);
    ReadOffset(file, kSOffset, 1.0, link.m_offsetS);
    character.SetCharacterLink(id, link, true);
}

void KFbxReaderFbx::ReadCharacterFilterSet(KFbxCharacterParameters& parameters) {
    KFbxSceneFile& file = *File();
    InEveryBlock(file, "PARAM", [&] {
        const std::string name = file.FieldReadSByName("NAME", "PARAM");
        const int mode = file.FieldReadIByName("MODE", 0);
        const double value = file.FieldReadDByName("VALUE", 0.0);
        const double value0 = file.FieldReadDByName("VALUE0", value);
        if (name != "ChestTOffset" && name != "HipsTOffset") {
            SetParameter(parameters, name, mode, value0);
            return;
        }
        // A translation offset is three rows, one per axis.
        const double value1 = file.FieldReadDByName("VALUE1", value0);
        const double value2 = file.FieldReadDByName("VALUE2", value0);
        SetParameter(parameters, name + "X", mode, value0);
        SetParameter(parameters, name + "Y", mode, value1);
        SetParameter(parameters, name + "Z", mode, value2);
    });
}

void KFbxReaderFbx::ReadControlSet(KFbxControlSet& controlSet) {
    KFbxSceneFile& file = *File();
    controlSet.SetType(file.FieldReadIByName("TYPE", controlSet.GetType()));
    controlSet.SetLockTransform(file.FieldReadIByName("LOCK_XFORM", controlSet.GetLockTransform() ? 1 : 0) != 0);
    controlSet.SetLockPick(file.FieldReadIByName("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0) != 0);
    InFirstBlock(file, "REFERENCE", [&] { ReadControlSetLink(controlSet, kReferenceLink); });
    for (int i = 0; i < kControlSetGroups; ++i) {
        const LinkField& group = kLinkGroups[i];
        InFirstBlock(file, group.m_keyword, [&] { ReadControlSetLinkGroup(controlSet, group.m_link); });
    }
    InFirstBlock(file, "EFFECTOR", [&] { InEveryBlock(file, "LINK", [&] { ReadEffector(controlSet); }); });
    InFirstBlock(file, "EFFECTOR_AUX1", [&] { InEveryBlock(file, "LINK", [&] { ReadEffectorAux(controlSet); }); });
}

void KFbxReaderFbx::ReadControlSetLink(KFbxControlSet& controlSet, int id) {
    KFbxSceneFile& file = *File();
    KFbxControlSetLink link;
    ReadLinkNodeAndName(*this, file, true, link);
    // A link with neither leaves the slot as it was.
    if (link.m_node || !link.m_name.IsEmpty()) {
        controlSet.SetControlSetLink(id, link);
    }
}

void KFbxReaderFbx::ReadEffector(KFbxControlSet& controlSet) {
    KFbxSceneFile& file = *File();
    int number = -1;
    KFbxNode* node = ReadEffectorNode(number);
    if (!node) {
        return;
    }
    // An effector that has a node already starts from its flags, any other from the defaults.
    KFbxControlSetEffector effector;
    controlSet.GetEffector(number, &effector);
    auto flag = [&file](const char* name, unsigned char current) {
        return static_cast<unsigned char>(file.FieldReadIByName(name, current) != 0 ? 1 : 0);
    };
    effector.m_show = flag("SHOW", effector.m_show);
    effector.m_translationActive = flag("TACTIVE", effector.m_translationActive);
    effector.m_rotationActive = flag("RACTIVE", effector.m_rotationActive);
    effector.m_candidateTranslationActive = flag("CANDIDATE_TACTIVE", effector.m_candidateTranslationActive);
    effector.m_candidateRotationActive = flag("CANDIDATE_RACTIVE", effector.m_candidateRotationActive);
    effector.m_node = node;
    controlSet.SetEffector(number, effector);
}

void KFbxReaderFbx::ReadEffectorAux(KFbxControlSet& controlSet) {
    int number = -1;
    if (KFbxNode* node = ReadEffectorNode(number)) {
        // Every auxiliary effector of a file goes to the first slot: a later one replaces it.
        controlSet.SetEffectorAux(number, node, 1);
    }
}

KFbxNode* KFbxReaderFbx::ReadEffectorNode(int& number) {
    KFbxSceneFile& file = *File();
    number = FindEffectorByName(file.FieldReadSByName("NAME", "Unknown"));
    if (number < 0) {
        return nullptr;
    }
    const std::string model = file.FieldReadSByName("MODEL");
    return model.empty() ? nullptr : FindReadNode(model.c_str());
}
