// KFbxCharacter: nodes mapped onto a fixed template of body links, with parameters, a control set and a property set.
#pragma once

#include <memory>

#include "character/KFbxCharacterParameters.h"
#include "character/KFbxControlSet.h"
#include "foundation/KError.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KSparseSlots.h"
#include "foundation/KString.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxCharacterProperties;
class KFbxNode;
class KPropertyObjectList;

/// The node that plays one link of a character (not owned) with the offsets the file gave. The
/// link's list property is found by id (KFbxCharacter::GetLinkProperty), not kept here.
struct KFbxCharacterLink {
    KFbxNode* m_node = nullptr;
    KString m_name;
    KFbxVector4 m_offsetT{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_offsetR{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_offsetS{1.0, 1.0, 1.0, 1.0};
};

/// A character, made by the scene ("Constraint::" names): 191 links (ids 0 to 190), an input,
/// a control set, the solving parameters and the property set that shows them. Nothing here
/// solves or animates: the rig is kept.
///
/// Nodes are not owned. Each node stored in a link carries a back-reference record {this
/// character, 0, id, 0}; a node destroyed first clears its link through it. Only the links that
/// differ from a new one are held: a file names a handful of the 191.
class KFbxCharacter : public KFbxTakeNodeContainer {
public:
    static constexpr int kLinkCount = 191;
    /// Input types.
    static constexpr int kInputActor = 0;
    static constexpr int kInputCharacter = 1;
    static constexpr int kInputNone = 4;
    /// Back-reference kinds of the node records.
    static constexpr int kRecordLink = 0;
    static constexpr int kRecordControlSetLink = 1;
    static constexpr int kRecordEffector = 2;
    static constexpr int kRecordEffectorAux = 3;

    /// Input none, default links, the control set, default parameters, the property set and the
    /// "Default" take; IsComplete tells whether memory sufficed.
    KFbxCharacter(KFbxManager* manager, const char* name);
    /// Destroys the property set, then Reset.
    ~KFbxCharacter() override;

    bool IsComplete() const;

    /// Cuts every connection of the property set and removes its properties.
    void Destroy() override;
    int GetType() const override { return kTypeCharacter; }
    KFbxPropertyHandler* GetPropertyHandler() override;
    KString GetTypeName() const override { return KString("Character"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Character"}); }
    /// The channels of every animatable property of the set, in property order.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override;

    /// Names empty, input none, every link node released and reset, the control set reset.
    void Reset();

    /// Keeps `source` only for an actor input whose source is of object type 6 (none in this
    /// library) or a character input from another character; otherwise the source is null.
    void SetInput(int type, KFbxObject* source);
    int GetInputType() const { return m_inputType; }
    KFbxObject* GetInputSource() const { return m_inputSource; }

    /// Stores node, name and offsets of `link` at `id`, moving the back-reference record from
    /// the old node to the new one. With `updateProperty`, the link property then lists the new
    /// node's property set (or nothing). False outside 0 to 190, and when memory for the link
    /// runs out (nothing changed).
    bool SetCharacterLink(int id, const KFbxCharacterLink& link, bool updateProperty);
    /// Copies the link out. False outside 0 to 190 or for a null output.
    bool GetCharacterLink(int id, KFbxCharacterLink* link) const;
    /// The link's node; null when unset or outside 0 to 190.
    KFbxNode* GetCharacterLinkNode(int id) const;
    /// The link's list in the property set, made when first asked for; null for ids without a
    /// name, outside 0 to 190, or when memory runs out.
    KPropertyObjectList* GetLinkProperty(int id) const;

    KFbxControlSet& GetControlSet() { return *m_controlSet; }
    KFbxCharacterParameters& GetParameters() { return *m_parameters; }
    KFbxCharacterProperties* GetProperties() const { return m_properties.get(); }
    KError& GetError() { return m_error; }

    /// Nulls the slot a node's back-reference names, leaving the node's records alone: used
    /// while the node is destroyed. Records that name no slot are ignored.
    void ClearSlot(int kind, int index, int subIndex);

private:
    friend class KFbxCharacterProperties;
    // Moves link `id` (a valid id) to `node` (may be null) with the nodes' records, the rest kept;
    // false, nothing changed, when memory for the link runs out.
    bool SetLinkNode(int id, KFbxNode* node);

    // Lets link `id` go when it is a new link's again.
    void DropLinkIfDefault(int id);

    KError m_error;
    int m_inputType = kInputNone;
    KFbxObject* m_inputSource = nullptr;
    // The links that differ from a new link.
    KSparseSlots<KFbxCharacterLink> m_heldLinks;
    std::unique_ptr<KFbxControlSet> m_controlSet;
    std::unique_ptr<KFbxCharacterParameters> m_parameters;
    std::unique_ptr<KFbxCharacterProperties, detail::PropertySetEnd> m_properties;
};

// ---- the link template ------------------------------------------------------------------------

/// Number of link groups (0 BASE to 11 RIGHTFOOT).
constexpr int kCharacterGroupCount = 12;
/// The group's number of links; 0 outside 0 to 11.
int GetCharacterGroupCount(int group);
/// The id of entry `entry` of `group`; -1 out of range.
int GetCharacterGroupLinkId(int group, int entry);
/// The name of entry `entry` of `group`; null out of range.
const char* GetCharacterGroupLinkName(int group, int entry);
/// Searches groups from 0 up (with `restrict`, only up to and including `group`), entries in
/// order, for the name exactly; on success writes the group and entry found and answers true,
/// otherwise leaves both untouched.
bool FindCharacterLinkByName(const char* name, bool restrict, int& group, int& entry);
/// The group and entry of `id`; false (both untouched) when it has none.
bool FindCharacterLinkById(int id, int& group, int& entry);
/// The link's name: its template name, "Reference" for 67; false (untouched) otherwise.
bool GetCharacterLinkName(int id, KString& name);
/// The same name as a text that lives as long as the program; null when `id` has none.
const char* CharacterLinkName(int id);
/// The name of the link's list in a character's properties (the link's name and "Link"); null
/// when `id` has no name.
const char* CharacterLinkListName(int id);
