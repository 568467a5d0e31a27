// KFbxCharacter: the character, its links and the link template; installs the character layer into the scene.
#include "character/KFbxCharacter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>

#include "character/KFbxCharacterPose.h"
#include "character/KFbxCharacterProperties.h"
#include "character/KFbxControlSetPlug.h"
#include "foundation/KPropertyObjectList.h"
#include "scene/KFbxCharacterFactory.h"
#include "scene/KFbxNode.h"

namespace {

// The constructor hands this table to m_error with a count of 1, so a message added here needs
// that count raised too.
const char* const kCharacterMessages[] = {"internal error"};
// Actors are a kind of object this library does not make; an actor input keeps no source.
constexpr int kTypeActor = 6;
// Id 67 has no row in the groups below, so both template searches answer false for it, while
// CharacterLinkName still gives "Reference".
constexpr int kReferenceLinkId = 67;

// One link of the template. A row's place in its array is its entry number, which is not its id:
// in group 0, entry 4 is id 5, "RightUpLeg", because id 4 sits in group 1.
struct LinkRow {
    int m_id;
    const char* m_name;
};

// 0 BASE
constexpr LinkRow kGroup0[] = {
    {0, "Hips"}, {1, "LeftUpLeg"}, {2, "LeftLeg"}, {3, "LeftFoot"}, {5, "RightUpLeg"},
    {6, "RightLeg"}, {7, "RightFoot"}, {9, "Spine"}, {12, "LeftArm"}, {13, "LeftForeArm"},
    {14, "LeftHand"}, {16, "RightArm"}, {17, "RightForeArm"}, {18, "RightHand"}, {20, "Head"},
};
// 1 AUXILIARY
constexpr LinkRow kGroup1[] = {
    {4, "LeftToeBase"}, {8, "RightToeBase"}, {11, "LeftShoulder"}, {15, "RightShoulder"},
    {19, "Neck"}, {90, "LeftFingerBase"}, {91, "RightFingerBase"},
};
// 2 SPINE
constexpr LinkRow kGroup2[] = {
    {10, "Spine1"}, {29, "Spine2"}, {30, "Spine3"}, {31, "Spine4"}, {32, "Spine5"}, {33, "Spine6"},
    {34, "Spine7"}, {35, "Spine8"}, {36, "Spine9"},
};
// 3 ROLL
constexpr LinkRow kGroup3[] = {
    {21, "LeftUpLegRoll"}, {22, "LeftLegRoll"}, {23, "RightUpLegRoll"}, {24, "RightLegRoll"},
    {25, "LeftArmRoll"}, {26, "LeftForeArmRoll"}, {27, "RightArmRoll"}, {28, "RightForeArmRoll"},
};
// 4 SPECIAL
constexpr LinkRow kGroup4[] = {
    {70, "HipsTranslation"},
};
// 5 LEFTHAND
constexpr LinkRow kGroup5[] = {
    {37, "LeftHandThumb1"}, {38, "LeftHandThumb2"}, {39, "LeftHandThumb3"}, {40, "LeftHandIndex1"},
    {41, "LeftHandIndex2"}, {42, "LeftHandIndex3"}, {43, "LeftHandMiddle1"},
    {44, "LeftHandMiddle2"}, {45, "LeftHandMiddle3"}, {46, "LeftHandRing1"}, {47, "LeftHandRing2"},
    {48, "LeftHandRing3"}, {49, "LeftHandPinky1"}, {50, "LeftHandPinky2"}, {51, "LeftHandPinky3"},
    {101, "LeftInHandThumb"}, {102, "LeftHandThumb4"}, {103, "LeftInHandIndex"},
    {104, "LeftHandIndex4"}, {105, "LeftInHandMiddle"}, {106, "LeftHandMiddle4"},
    {107, "LeftInHandRing"}, {108, "LeftHandRing4"}, {109, "LeftInHandPinky"},
    {110, "LeftHandPinky4"}, {111, "LeftInHandExtraFinger"}, {112, "LeftHandExtraFinger1"},
    {113, "LeftHandExtraFinger2"}, {114, "LeftHandExtraFinger3"}, {115, "LeftHandExtraFinger4"},
};
// 6 RIGHTHAND
constexpr LinkRow kGroup6[] = {
    {52, "RightHandThumb1"}, {53, "RightHandThumb2"}, {54, "RightHandThumb3"},
    {55, "RightHandIndex1"}, {56, "RightHandIndex2"}, {57, "RightHandIndex3"},
    {58, "RightHandMiddle1"}, {59, "RightHandMiddle2"}, {60, "RightHandMiddle3"},
    {61, "RightHandRing1"}, {62, "RightHandRing2"}, {63, "RightHandRing3"}, {64, "RightHandPinky1"},
    {65, "RightHandPinky2"}, {66, "RightHandPinky3"}, {116, "RightInHandThumb"},
    {117, "RightHandThumb4"}, {118, "RightInHandIndex"}, {119, "RightHandIndex4"},
    {120, "RightInHandMiddle"}, {121, "RightHandMiddle4"}, {122, "RightInHandRing"},
    {123, "RightHandRing4"}, {124, "RightInHandPinky"}, {125, "RightHandPinky4"},
    {126, "RightInHandExtraFinger"}, {127, "RightHandExtraFinger1"}, {128, "RightHandExtraFinger2"},
    {129, "RightHandExtraFinger3"}, {130, "RightHandExtraFinger4"},
};
// 7 PROPS
constexpr LinkRow kGroup7[] = {
    {71, "Props0"}, {72, "Props1"}, {73, "Props2"}, {74, "Props3"}, {75, "Props4"},
};
// 8 GAMEMODEPARENT
constexpr LinkRow kGroup8[] = {
    {76, "GameModeParentLeftHipRoll"}, {77, "GameModeParentLeftKnee"},
    {78, "GameModeParentLeftKneeRoll"}, {79, "GameModeParentRightHipRoll"},
    {80, "GameModeParentRightKnee"}, {81, "GameModeParentRightKneeRoll"},
    {82, "GameModeParentLeftShoulderRoll"}, {83, "GameModeParentLeftElbow"},
    {84, "GameModeParentLeftElbowRoll"}, {85, "GameModeParentRightShoulderRoll"},
    {86, "GameModeParentRightElbow"}, {87, "GameModeParentRightElbowRoll"},
};
// 9 NECK
constexpr LinkRow kGroup9[] = {
    {92, "Neck1"}, {93, "Neck2"}, {94, "Neck3"}, {95, "Neck4"}, {96, "Neck5"}, {97, "Neck6"},
    {98, "Neck7"}, {99, "Neck8"}, {100, "Neck9"},
};
// 10 LEFTFOOT
constexpr LinkRow kGroup10[] = {
    {131, "LeftInFootThumb"}, {132, "LeftFootThumb1"}, {133, "LeftFootThumb2"},
    {134, "LeftFootThumb3"}, {135, "LeftFootThumb4"}, {136, "LeftInFootIndex"},
    {137, "LeftFootIndex1"}, {138, "LeftFootIndex2"}, {139, "LeftFootIndex3"},
    {140, "LeftFootIndex4"}, {141, "LeftInFootMiddle"}, {142, "LeftFootMiddle1"},
    {143, "LeftFootMiddle2"}, {144, "LeftFootMiddle3"}, {145, "LeftFootMiddle4"},
    {146, "LeftInFootRing"}, {147, "LeftFootRing1"}, {148, "LeftFootRing2"}, {149, "LeftFootRing3"},
    {150, "LeftFootRing4"}, {151, "LeftInFootPinky"}, {152, "LeftFootPinky1"},
    {153, "LeftFootPinky2"}, {154, "LeftFootPinky3"}, {155, "LeftFootPinky4"},
    {156, "LeftInFootExtraFinger"}, {157, "LeftFootExtraFinger1"}, {158, "LeftFootExtraFinger2"},
    {159, "LeftFootExtraFinger3"}, {160, "LeftFootExtraFinger4"},
};
// 11 RIGHTFOOT
constexpr LinkRow kGroup11[] = {
    {161, "RightInFootThumb"}, {162, "RightFootThumb1"}, {163, "RightFootThumb2"},
    {164, "RightFootThumb3"}, {165, "RightFootThumb4"}, {166, "RightInFootIndex"},
    {167, "RightFootIndex1"}, {168, "RightFootIndex2"}, {169, "RightFootIndex3"},
    {170, "RightFootIndex4"}, {171, "RightInFootMiddle"}, {172, "RightFootMiddle1"},
    {173, "RightFootMiddle2"}, {174, "RightFootMiddle3"}, {175, "RightFootMiddle4"},
    {176, "RightInFootRing"}, {177, "RightFootRing1"}, {178, "RightFootRing2"},
    {179, "RightFootRing3"}, {180, "RightFootRing4"}, {181, "RightInFootPinky"},
    {182, "RightFootPinky1"}, {183, "RightFootPinky2"}, {184, "RightFootPinky3"},
    {185, "RightFootPinky4"}, {186, "RightInFootExtraFinger"}, {187, "RightFootExtraFinger1"},
    {188, "RightFootExtraFinger2"}, {189, "RightFootExtraFinger3"}, {190, "RightFootExtraFinger4"},
};

// A view of one group's rows. It owns nothing; the arrays it points to are constants that last as
// long as the program.
struct LinkGroup {
    const LinkRow* m_rows;
    int m_count;
};

// Taking the array by reference lets the compiler deduce the row count, so a row added to or
// removed from a group needs no count changed by hand.
template <int kCount>
constexpr LinkGroup Group(const LinkRow (&rows)[kCount]) {
    return {rows, kCount};
}

// The position here is the group number callers pass and get back, and FindCharacterLinkByName
// searches in this order. With fewer initialisers than kCharacterGroupCount the remaining groups
// would silently be empty; with more, the code would not compile.
constexpr LinkGroup kGroups[kCharacterGroupCount] = {
    Group(kGroup0), Group(kGroup1), Group(kGroup2), Group(kGroup3), Group(kGroup4),  Group(kGroup5),
    Group(kGroup6), Group(kGroup7), Group(kGroup8), Group(kGroup9), Group(kGroup10), Group(kGroup11),
};

// The names by link id, gathered at compile time: every character and control set makes a list
// per link name, and a search of the groups for each cost more than making the list.
constexpr std::array<const char*, KFbxCharacter::kLinkCount> NamesById() {
    // Starts as all null, so an id that no row uses, such as 68, 69, 88 or 89, ends up without a
    // name.
    std::array<const char*, KFbxCharacter::kLinkCount> names{};
    names[kReferenceLinkId] = "Reference";
    for (const LinkGroup& group : kGroups) {
        for (int e = 0; e < group.m_count; ++e) {
            const char*& name = names[static_cast<std::size_t>(group.m_rows[e].m_id)];
            // The first name stored for an id stays, so a later row with the same id would not
            // replace it. An id past the end of the array would stop the build, since this runs in
            // a constant expression.
            name = name ? name : group.m_rows[e].m_name;
        }
    }
    return names;
}
constexpr std::array<const char*, KFbxCharacter::kLinkCount> kNamesById = NamesById();

// The characters' link-list names, each link's name and "Link", made at compile time too.
struct LinkListNames {
    // The size must cover the longest link name, "Link" and the closing zero:
    // "GameModeParentRightShoulderRoll" has 31 characters, so it takes 31 + 4 + 1 = 36 of the 40.
    // Check this when adding a longer name.
    char m_text[KFbxCharacter::kLinkCount][40];
};
constexpr LinkListNames MakeLinkListNames() {
    // Zero-filling all the texts supplies the closing zeros, which is why the loops below copy
    // characters alone.
    LinkListNames names{};
    for (std::size_t id = 0; id < kNamesById.size(); ++id) {
        std::size_t n = 0;
        // A null name copies nothing here. For id 0 this loop writes "Hips" and leaves n at 4,
        // where the next loop goes on to make "HipsLink".
        for (const char* from = kNamesById[id]; from && *from; ++from) {
            names.m_text[id][n++] = *from;
        }
        // An id without a name gets an empty text rather than a bare "Link"; CharacterLinkListName
        // answers null for such ids instead of handing that text out.
        for (const char* from = kNamesById[id] ? "Link" : ""; *from; ++from) {
            names.m_text[id][n++] = *from;
        }
    }
    return names;
}
constexpr LinkListNames kLinkListNames = MakeLinkListNames();

// The group is tested before kGroups[group] is read for the entry test, so the order of these
// conditions matters. The pointer returned is into constant data and needs no release.
const LinkRow* RowOf(int group, int entry) {
    if (group < 0 || group >= kCharacterGroupCount || entry < 0 || entry >= kGroups[group].m_count) {
        return nullptr;
    }
    return &kGroups[group].m_rows[entry];
}

// Tests the range alone, not whether the id has a name: 68 passes, and a link can be held there
// although the template does not name it.
bool IsLinkId(int id) { return id >= 0 && id < KFbxCharacter::kLinkCount; }

// Whether the vectors hold the same doubles, bit for bit: -0 is kept apart from 0.
bool SameBits(const KFbxVector4& a, const KFbxVector4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether `link` is a new link: no node, no name, the default offsets.
bool IsNewLink(const KFbxCharacterLink& link) {
    // Built once and kept, as the comparison runs on each link change.
    static const KFbxCharacterLink fresh;
    // The bitwise comparison means that a link with an offset of -0 counts as changed and stays
    // held, so the exact value can be read back.
    return !link.m_node && link.m_name.IsEmpty() && SameBits(link.m_offsetT, fresh.m_offsetT) &&
           SameBits(link.m_offsetR, fresh.m_offsetR) && SameBits(link.m_offsetS, fresh.m_offsetS);
}

// ---- the character layer in the scene ---------------------------------------------------------

template <typename T, typename Base>
Base* Make(KFbxManager* manager, const char* fullName) {
    // T needs a constructor from manager and name, plus IsComplete and Destroy. The caller gets
    // either a complete object or null, whether the allocation itself failed or something inside
    // the object did.
    T* object = new (std::nothrow) T(manager, fullName);
    if (object && !object->IsComplete()) {
        // Destroy comes before delete so that the object takes its connections apart while it is
        // still whole.
        object->Destroy();
        delete object;
        return nullptr;
    }
    return object;
}

void ClearRecord(const KFbxCharacterLinkRecord& record) {
    // The cast below is unchecked, so an owner stored in a record must be a KFbxCharacter. A
    // record without an owner is skipped.
    if (record.m_owner) {
        static_cast<KFbxCharacter*>(record.m_owner)->ClearSlot(record.m_kind, record.m_index, record.m_subIndex);
    }
}

const detail::CharacterFactory kFactory = {
    &Make<KFbxCharacter, KFbxTakeNodeContainer>,
    &Make<KFbxControlSetPlug, KFbxTakeNodeContainer>,
    &Make<KFbxCharacterPose, KFbxObject>,
};

// Linking the character links the layer into every scene.
struct Installer {
    // Runs while the program's static objects are set up. Both things registered, the factory
    // table and the clearing function, last as long as the program.
    Installer() {
        detail::SetCharacterFactory(&kFactory);
        SetCharacterLinkClearer(&ClearRecord);
    }
} s_installer;

}  // namespace

// ---- character ------------------------------------------------------------------------------

KFbxCharacter::KFbxCharacter(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_error(kCharacterMessages, 1),
      m_controlSet(new (std::nothrow) KFbxControlSet),
      m_parameters(new (std::nothrow) KFbxCharacterParameters) {
    // The constructor cannot report failure, so it stops half-built with m_properties null.
    // IsComplete then answers false, and Make discards the object.
    if (!m_controlSet || !m_parameters) {
        return;
    }
    m_controlSet->SetOwner(this);
    // While the property set is being constructed m_properties is still null, so GetProperties
    // answers null to code called from that constructor, and SetCharacterLink skips its property
    // step.
    m_properties.reset(new (std::nothrow) KFbxCharacterProperties(this));
    if (m_properties && m_properties->IsComplete()) {
        // Past the typed properties come the link and object lists, which hold no value to animate.
        CreateLateAnimatableTakeNode(KFbxCharacterProperties::kTypedCount);
    }
}

KFbxCharacter::~KFbxCharacter() {
    // The property set goes first, while the links and the control set still exist, because its
    // connection events can call back into this character. Reset then takes the back-reference
    // records off the nodes; without it they would keep records naming a destroyed character.
    m_properties.reset();
    Reset();
}

// The default take is part of the test because the constructor creates it last, and does so when
// the property set is complete.
bool KFbxCharacter::IsComplete() const {
    return m_controlSet && m_parameters && m_properties && m_properties->IsComplete() && GetDefaultTakeNode();
}

void KFbxCharacter::Destroy() {
    detail::PrepareSetDestroy(m_properties.get());
}

KFbxPropertyHandler* KFbxCharacter::GetPropertyHandler() { return m_properties.get(); }

void KFbxCharacter::CreateTakeNodeChannels(KFbxTakeNode* takeNode) { CreateAnimatableChannels(takeNode); }

void KFbxCharacter::Reset() {
    SetNames("");
    m_inputType = kInputNone;
    m_inputSource = nullptr;
    // Records are removed while the held entries still tell node and id. SetLinkNode is not used
    // here, since it may drop the very entry being walked; the entries go together in the Clear
    // below.
    for (const auto& held : m_heldLinks) {
        if (held.m_value.m_node) {
            held.m_value.m_node->RemoveCharacterLink(this, kRecordLink, held.m_index, 0);
        }
    }
    m_heldLinks.Clear();
    // The control set is null when its allocation failed, and the destructor comes through here
    // for such a character too.
    if (m_controlSet) {
        m_controlSet->Reset();
    }
}

void KFbxCharacter::SetInput(int type, KFbxObject* source) {
    // The type is stored even when the source is refused: SetInput(kInputCharacter, this) leaves
    // type 1 with a null source, so readers must test the source separately.
    m_inputType = type;
    const bool actor = type == kInputActor && source && source->GetType() == kTypeActor;
    const bool character = type == kInputCharacter && source && source != this && source->GetType() == kTypeCharacter;
    m_inputSource = actor || character ? source : nullptr;
}

void KFbxCharacter::DropLinkIfDefault(int id) {
    // Called after a link's node was changed or nulled. A link that still has a name or a changed
    // offset stays held without a node.
    const KFbxCharacterLink* held = m_heldLinks.Find(id);
    if (held && IsNewLink(*held)) {
        m_heldLinks.Drop(id);
    }
}

// Works in three steps: name and offsets are stored with the old node, SetLinkNode then swaps the
// node and its records, and the property list follows if asked for.
bool KFbxCharacter::SetCharacterLink(int id, const KFbxCharacterLink& link, bool updateProperty) {
    if (!IsLinkId(id)) {
        return false;
    }
    KFbxCharacterLink values(link);  // name and offsets; the node changes below, with its records
    // The old node stays in place for now because SetLinkNode reads it from the slot to remove its
    // record. Storing the new node here would leave the old one with a stale record.
    values.m_node = GetCharacterLinkNode(id);
    // A new link's values need a slot only when one is held already; the node makes its own.
    KFbxCharacterLink* slot = IsNewLink(values) ? m_heldLinks.Find(id) : m_heldLinks.Hold(id);
    // Default values may overwrite a held slot here; SetLinkNode drops that slot afterwards if no
    // node is set either.
    if (slot) {
        *slot = values;
    } else if (!IsNewLink(values)) {
        // A null slot with values worth keeping means that Hold ran out of memory. A null slot
        // with default values is fine, as there is nothing to store yet.
        return false;
    }
    // This fails when a node is given and no slot can be made for it. No slot was held before in
    // that case, so nothing was stored above.
    if (!SetLinkNode(id, link.m_node)) {
        return false;
    }
    if (updateProperty && m_properties) {
        // The property's connection events store the link again, without the flag: no loop. A
        // list not made has no connection to cut.
        KFbxNode* node = GetCharacterLinkNode(id);
        KFbxPropertyHandler* handler = node ? node->GetPropertyHandler() : nullptr;
        // GetLinkList makes a missing list, so it is asked when there is a property set to put in
        // it. Clearing a link goes through GetMadeLinkList, which avoids making a list just to
        // empty it.
        KPropertyObjectList* property = handler ? m_properties->GetLinkList(id) : m_properties->GetMadeLinkList(id);
        if (property && handler) {
            property->SetObjectAt(0, handler);
        } else if (property) {
            property->DisconnectAll();
        }
    }
    // The answer speaks for the link itself: it is true even when no property list was available
    // to update.
    return true;
}

bool KFbxCharacter::SetLinkNode(int id, KFbxNode* node) {
    // A node needs a slot, made if missing; a null node merely looks for one, so clearing an unset
    // link allocates nothing.
    KFbxCharacterLink* slot = node ? m_heldLinks.Hold(id) : m_heldLinks.Find(id);
    if (!slot) {
        // Without a slot, clearing is already done and succeeds, while setting a node has failed
        // for lack of memory.
        return !node;
    }
    // The old record goes before the new one is added, so setting the same node again ends with
    // one record, not two.
    if (slot->m_node) {
        slot->m_node->RemoveCharacterLink(this, kRecordLink, id, 0);
    }
    slot->m_node = node;
    if (node) {
        // The arguments must match those of RemoveCharacterLink above and in Reset; ClearSlot gets
        // the same kind and id back when the node is destroyed.
        node->AddCharacterLink(this, kRecordLink, id, 0);
    }
    // This may remove the entry that slot points to, so slot must not be used after it.
    DropLinkIfDefault(id);
    return true;
}

bool KFbxCharacter::GetCharacterLink(int id, KFbxCharacterLink* link) const {
    if (!IsLinkId(id) || !link) {
        return false;
    }
    // A link that is not held is written out as a default one and still answers true, so success
    // does not mean that a node is set.
    const KFbxCharacterLink* held = m_heldLinks.Find(id);
    *link = held ? *held : KFbxCharacterLink();
    return true;
}

KFbxNode* KFbxCharacter::GetCharacterLinkNode(int id) const {
    const KFbxCharacterLink* held = IsLinkId(id) ? m_heldLinks.Find(id) : nullptr;
    return held ? held->m_node : nullptr;
}

KPropertyObjectList* KFbxCharacter::GetLinkProperty(int id) const {
    return m_properties ? m_properties->GetLinkList(id) : nullptr;
}

void KFbxCharacter::ClearSlot(int kind, int index, int subIndex) {
    if (kind == kRecordLink) {
        // The index comes from a record, so it is checked before the lookup; a link no longer held
        // is passed over.
        if (KFbxCharacterLink* held = IsLinkId(index) ? m_heldLinks.Find(index) : nullptr) {
            held->m_node = nullptr;
            DropLinkIfDefault(index);
        }
    } else if (m_controlSet) {
        // Kinds other than kRecordLink belong to the control set, whose index has its own meaning
        // and is therefore not tested with IsLinkId.
        m_controlSet->ClearSlot(kind, index, subIndex);
    }
}

// ---- the link template ------------------------------------------------------------------------

int GetCharacterGroupCount(int group) {
    // Zero for an unknown group lets a loop over its entries simply not run.
    return group >= 0 && group < kCharacterGroupCount ? kGroups[group].m_count : 0;
}

int GetCharacterGroupLinkId(int group, int entry) {
    const LinkRow* row = RowOf(group, entry);
    return row ? row->m_id : -1;
}

const char* GetCharacterGroupLinkName(int group, int entry) {
    const LinkRow* row = RowOf(group, entry);
    return row ? row->m_name : nullptr;
}

bool FindCharacterLinkByName(const char* name, bool restrict, int& group, int& entry) {
    if (!name) {
        return false;
    }
    // The incoming value of group matters when restrict is set. With group 1, "Spine1" is not
    // found because it is in group 2; a negative group finds nothing, and one past the end
    // searches all groups.
    const int last = restrict ? group : kCharacterGroupCount - 1;
    for (int g = 0; g <= last && g < kCharacterGroupCount; ++g) {
        for (int e = 0; e < kGroups[g].m_count; ++e) {
            // The first letters tell most names apart without a call.
            const char* row = kGroups[g].m_rows[e].m_name;
            // The full comparison is still needed, as "Neck" and "Neck1" share their beginning. An
            // empty name matches no row, since every row name has a first letter.
            if (row[0] == name[0] && std::strcmp(row, name) == 0) {
                group = g;
                entry = e;
                return true;
            }
        }
    }
    return false;
}

bool FindCharacterLinkById(int id, int& group, int& entry) {
    // A linear search through the rows; id 90, for example, gives group 1, entry 5.
    for (int g = 0; g < kCharacterGroupCount; ++g) {
        for (int e = 0; e < kGroups[g].m_count; ++e) {
            if (kGroups[g].m_rows[e].m_id == id) {
                group = g;
                entry = e;
                return true;
            }
        }
    }
    return false;
}

const char* CharacterLinkName(int id) {
    // Reads the table made at compile time instead of searching the groups, so it is cheap enough
    // to call for each link.
    return id >= 0 && id < KFbxCharacter::kLinkCount ? kNamesById[static_cast<std::size_t>(id)] : nullptr;
}

const char* CharacterLinkListName(int id) {
    // Asking for the link's name first covers both the range check and the ids without a name.
    return CharacterLinkName(id) ? kLinkListNames.m_text[static_cast<std::size_t>(id)] : nullptr;
}

bool GetCharacterLinkName(int id, KString& name) {
    const char* text = CharacterLinkName(id);
    if (text) {
        name = text;
    }
    return text != nullptr;
}
