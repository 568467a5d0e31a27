// KFbxNode: an element of the scene hierarchy with its properties, pivots, limits and attribute.
#include "scene/KFbxNode.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxSceneWalker.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"

namespace {

// A source of a node's set that is a child: a node set, or an entry whose set has gone.
bool IsChildEntry(KPlug* source) {
    return !source || KFbxNodeProperties::NodeOfPlug(source);
}

// Every code has a text of its own.
const char* const kNodeMessages[] = {
    "Take node error",
    "Node name clash",
    "Material name clash",
    "Texture name clash",
    "Video name clash",
    "Index out of range",
    // One literal: split in two, it reads to some compilers like a missing comma.
    "Node refused as a child: it is the parent or one of its ancestors, has another parent, or is already in the parent's scene",
    "Target node is not a child of this object",
};
constexpr int kNodeMessageCount = 8;

constexpr double kTolerance = 1e-6;

// What the limits of a node read as before they are made: the defaults.
const KFbxNodeLimits kUnmadeLimits(nullptr);

KFbxCharacterLinkClearer s_characterLinkClearer = nullptr;

// One level of an iterative walk: a node and the index of its next child to visit.
struct WalkFrame {
    KFbxNode* m_node;
    int m_next;
};

// Calls `visit` for every descendant of `top` (not `top` itself), depth-first, a node before
// its children, children in order; `visit` answering true stops the walk and gives that node.
// `descend` says whether to go below a visited node. No recursion: any depth fits.
template <typename Visit>
KFbxNode* WalkDescendants(const KFbxNode* top, bool descend, Visit visit) {
    KArray<WalkFrame> stack;
    if (detail::AppendGrowing(stack, WalkFrame{const_cast<KFbxNode*>(top), 0}) < 0) {
        return nullptr;
    }
    while (stack.GetCount() > 0) {
        WalkFrame& frame = stack[stack.GetCount() - 1];
        // The sources straight: materials, textures and other objects a node uses are sources
        // of its set too, and are stepped over.
        const KPlug* set = frame.m_node->GetPropertyHandler();
        if (!set || frame.m_next >= set->GetSrcCount()) {
            stack.RemoveAt(stack.GetCount() - 1);
            continue;
        }
        KPlug* source = set->GetSrc(frame.m_next++);
        KFbxNode* child = KFbxNodeProperties::NodeOfPlug(source);
        if (source && !child) {
            continue;
        }
        if (!child) {
            // A connection whose node has gone ends the search there.
            return nullptr;
        }
        if (visit(child)) {
            return child;
        }
        if (descend && detail::AppendGrowing(stack, WalkFrame{child, 0}) < 0) {
            return nullptr;
        }
    }
    return nullptr;
}

bool Differs(const KFbxVector4& a, const KFbxVector4& b) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i] - b[i]) > kTolerance) {
            return true;
        }
    }
    return false;
}

KFbxVector4 WithUnitW(const KFbxVector4& value) { return KFbxVector4(value[0], value[1], value[2], 1.0); }

// The attribute as the class of its type; null when it is of another type.
template <typename T>
T* AttributeOfType(KFbxNodeAttribute* attribute, int type) {
    return attribute && attribute->GetAttributeType() == type ? static_cast<T*>(attribute) : nullptr;
}

// A node's first channels: "Transform" holding "T", "R" and "S" with their "X", "Y", "Z" curves,
// then "Visibility", each bound in the "Default" take to the property of the same index
// ("Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Visibility").
struct FirstChannel {
    const char* m_name;
    KDataType* (*m_dataType)();
    int m_layerType;
    int m_components;
    float m_made;  // each curve's default when the node is made: its property's default
};
const FirstChannel kFirstChannels[] = {
    {"T", &KDataType::DTLclTranslation, 1, 3, 0.0f},
    {"R", &KDataType::DTLclRotation, 2, 3, 0.0f},
    {"S", &KDataType::DTLclScaling, 3, 3, 1.0f},
    {"Visibility", &KDataType::DTVisibility, 1, 1, 1.0f},
};
const char* const kAxisNames[] = {"X", "Y", "Z"};
const float kAxisColors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
const float kVisibilityColor[3] = {0.75f, 0.0f, 0.0f};

// A channel with a curve of that default and colour; null when memory runs out.
KFCurveNode* NewCurveChannel(const char* name, KDataType* dataType, int layerType, float value, const float* color) {
    KFCurveNode* channel = KFCurveNode::Create(name, dataType, layerType, 0);
    KFCurve* curve = channel ? KFCurve::Create() : nullptr;
    if (!curve) {
        delete channel;
        return nullptr;
    }
    curve->SetValue(value);
    curve->SetColor(color);
    curve->ClearChange();
    channel->SetCurve(curve, false);
    return channel;
}

// Adds `child` to `parent`; false (and `child` deleted) when it cannot be.
bool AddChannel(KFCurveNode* parent, KFCurveNode* child) {
    if (child && parent->Add(child) < 0) {
        delete child;
        return false;
    }
    return child != nullptr;
}

}  // namespace

KFbxCharacterLinkClearer SetCharacterLinkClearer(KFbxCharacterLinkClearer clearer) {
    KFbxCharacterLinkClearer previous = s_characterLinkClearer;
    s_characterLinkClearer = clearer;
    return previous;
}

// ---- construction -----------------------------------------------------------------------------

KFbxNode::KFbxNode(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_error(kNodeMessages, kNodeMessageCount),
      m_properties(new (m_setRoom) KFbxNodeProperties(this)) {
    if (!m_properties || !m_properties->IsComplete()) {
        return;
    }
    ResetProperties();
    if (!CreateLateDefaultTakeNode(this)) {
        return;
    }
    // The visibility property holds 1 since the set was made.
    m_properties->m_show.SetCachedValue(true);
    SetShadingMode(3);
    CreateUserProperties();
    m_complete = GetUserPropertyCount() == KFbxNodeProperties::kPropertyCount;
}

KFbxNode::~KFbxNode() {
    for (int i = 0; i < GetCharacterLinkCount(); ++i) {
        if (s_characterLinkClearer) {
            s_characterLinkClearer(m_rare->m_characterLinks[i]);
        }
    }
    // No list and no attribute keeps a pointer to a node that is gone, and the set, in the node's
    // memory, ends with it even when something holds it locked.
    KFbxNode::Destroy();
    SetNodeAttribute(nullptr);
    m_properties.reset();
    for (int i = GetChildNameCount() - 1; i >= 0; --i) {
        delete m_rare->m_childNames[i];
    }
}

bool KFbxNode::IsComplete() const { return m_complete; }

void KFbxNode::Destroy() {
    detail::PrepareSetDestroy(m_properties.get());
    if (m_sceneLists) {
        m_sceneLists->RemoveNode(this);
        m_sceneLists = nullptr;
    }
}

KObject* KFbxNode::GetAttachedProperties() const { return m_attribute ? m_attribute->GetPropertySet() : nullptr; }

KString KFbxNode::GetTypeName() const { return m_attribute ? m_attribute->GetTypeName() : KString("Null"); }

KStringList KFbxNode::GetTypeFlags() const {
    if (m_attribute) {
        return m_attribute->GetTypeFlags();
    }
    return detail::FlagList({"Null"});
}

bool KFbxNode::GetAnimationInterval(KTime& start, KTime& stop) {
    KTime localStart = KTime::PlusInfinity();
    KTime localStop = KTime::MinusInfinity();
    bool any = KFbxTakeNodeContainer::GetAnimationInterval(localStart, localStop);
    WalkDescendants(this, true, [&](KFbxNode* node) {
        any = node->KFbxTakeNodeContainer::GetAnimationInterval(localStart, localStop) || any;
        return false;
    });
    if (!any) {
        return false;
    }
    WidenInterval(start, stop, localStart, localStop);
    return true;
}

// ---- channels -------------------------------------------------------------------------------

KProperty* KFbxNode::FirstChannelProperty(int index) const {
    KProperty* const properties[] = {m_properties->m_lclTranslation, m_properties->m_lclRotation,
                                     m_properties->m_lclScaling, m_properties->m_visibility};
    return properties[index];
}

int KFbxNode::FirstChannelOf(const KPlug* property) const {
    for (int k = 0; property && m_properties && k < 4; ++k) {
        if (property == FirstChannelProperty(k)) {
            return k;
        }
    }
    return -1;
}

void KFbxNode::FirstChannelValues(int index, float* values) const {
    // Scaling 1 where the property is missing.
    const double missing = index == 2 ? 1.0 : 0.0;
    double components[4] = {missing, missing, missing, 0.0};
    KProperty* property = FirstChannelProperty(index);
    const bool follows = (m_follows & (1u << index)) != 0;
    if (property && follows) {
        property->GetValues(components, 4);
    }
    if (follows || !ReadKeptValues(kFirstChannelRow + index, 0, values)) {
        for (int i = 0; i < kFirstChannels[index].m_components; ++i) {
            values[i] = follows ? static_cast<float>(components[i]) : kFirstChannels[index].m_made;
        }
    }
}

void KFbxNode::CreateFirstChannels(KFbxTakeNode* takeNode) {
    const bool own = takeNode == GetDefaultTakeNode();
    CreateTransformChannels(takeNode, own);
    m_follows = own ? 0xF : m_follows;  // made, the curves hold the values; the kept ones go with the record
    if (m_attribute && m_attribute->GetNode() == this) {
        m_attribute->MakeOwedChannels(takeNode);  // attached while unmade: owed
    }
}

bool KFbxNode::FollowFirstChannel(const KProperty* property, const char* channel) {
    const int index = FirstChannelOf(property);
    if (index < 0 || std::strcmp(channel, kFirstChannels[index].m_name) != 0) {
        return m_attribute && m_attribute->FollowOwedChannel(property, channel);
    }
    // Values it was made with are held as they are: only a value of its own is followed (and then
    // kept, should the property be written without a push).
    if (m_follows & (1u << index)) {
        return true;
    }
    m_follows |= static_cast<unsigned char>(1u << index);
    float values[3];
    FirstChannelValues(index, values);
    // Bit for bit: a curve shows -0 apart from 0.
    const float made[3] = {kFirstChannels[index].m_made, kFirstChannels[index].m_made, kFirstChannels[index].m_made};
    if (std::memcmp(values, made, sizeof(float) * kFirstChannels[index].m_components) == 0) {
        m_follows &= static_cast<unsigned char>(~(1u << index));
    }
    DropKeptValues(kFirstChannelRow + index, 0);
    return true;
}

bool KFbxNode::MayFindFirstChannel(const char* path) const {
    if (!path || (m_attribute && m_attribute->MayFindOwedChannel(path))) {
        return path != nullptr;
    }
    // Only the first segment decides whether anything is found. The first channels are named by
    // one letter ("T", "R", "S", which also match by data type, and the axes), "Transform" and
    // "Visibility", ASCII case ignored: most names are turned away by their first letter.
    const int first = path[0] | 0x20;
    const unsigned letter = static_cast<unsigned>(first - 'a');
    constexpr unsigned kInitials = 1u << ('r' - 'a') | 1u << ('s' - 'a') | 1u << ('t' - 'a') | 1u << ('v' - 'a') |
                                   1u << ('x' - 'a') | 1u << ('y' - 'a') | 1u << ('z' - 'a');
    if (letter >= 26 || (kInitials >> letter & 1u) == 0) {
        return false;
    }
    if (path[1] == '\0' || path[1] == '/') {
        return first != 'v';
    }
    if (first != 't' && first != 'v') {
        return false;
    }
    // Compared only as far as the name agrees.
    const char* whole = first == 't' ? "transform" : "visibility";
    size_t at = 1;
    while (whole[at] != '\0' && (path[at] | 0x20) == whole[at]) {
        ++at;
    }
    return whole[at] == '\0' && (path[at] == '\0' || path[at] == '/');
}

bool KFbxNode::FirstChannelValue(const char* level1, const char* level2, const char* level3, float& value) const {
    // The getters' paths as the channels are made: "Transform", "T", "R" or "S", an axis; and
    // "Visibility" alone. Other spellings are answered once they are made.
    const bool transform = level1 && level2 && level3 && std::strcmp(level1, "Transform") == 0;
    int index = !level1 && !level2 && level3 && std::strcmp(level3, "Visibility") == 0 ? 3 : -1;
    int component = transform ? -1 : 0;
    for (int k = 0; transform && k < 3; ++k) {
        index = std::strcmp(level2, kFirstChannels[k].m_name) == 0 ? k : index;
        component = std::strcmp(level3, kAxisNames[k]) == 0 ? k : component;
    }
    if (index < 0 || component < 0 || !m_properties) {
        return false;
    }
    float values[3];
    FirstChannelValues(index, values);
    value = values[component];
    return true;
}

void KFbxNode::KeepFirstChannelValues(const KPlug* property) {
    const KFbxTakeNode* defaultTake = GetDefaultTakeNode();
    const int index = defaultTake && !defaultTake->IsMade() ? FirstChannelOf(property) : -1;
    if (index < 0 || !(m_follows & (1u << index))) {
        return;  // it holds what it was made with, or what was kept
    }
    float values[3];
    FirstChannelValues(index, values);
    const double kept[3] = {values[0], values[1], values[2]};
    if (!KeepChannelValues(kFirstChannelRow + index, 0, FirstChannelProperty(index), 0, kept,
                           kFirstChannels[index].m_components)) {
        MakeDefaultChannels();  // memory ran out: the curves take the values now
        return;
    }
    m_follows &= static_cast<unsigned char>(~(1u << index));
}

void KFbxNode::CreateTransformChannels(KFbxTakeNode* takeNode, bool defaultTake) {
    KFCurveNode* root = takeNode->GetRootCurveNode();
    KFCurveNode* transform = KFCurveNode::Create("Transform", nullptr, 0, 0);
    for (int k = 0; k < 4; ++k) {
        const FirstChannel& first = kFirstChannels[k];
        float values[3];
        FirstChannelValues(k, values);
        if (first.m_components == 1) {
            KFCurveNode* channel = NewCurveChannel(first.m_name, first.m_dataType(), first.m_layerType, values[0],
                                                   kVisibilityColor);
            if (AddChannel(root, channel) && defaultTake) {
                AddChannelBinding(FirstChannelProperty(k), 0, channel->GetCurve());
            }
            continue;
        }
        KFCurveNode* channel = transform ? KFCurveNode::Create(first.m_name, first.m_dataType(), first.m_layerType, 0)
                                         : nullptr;
        for (int i = 0; channel && i < 3; ++i) {
            KFCurveNode* axis = NewCurveChannel(kAxisNames[i], nullptr, 0, values[i], kAxisColors[i]);
            if (AddChannel(channel, axis) && defaultTake) {
                AddChannelBinding(FirstChannelProperty(k), i, axis->GetCurve());
            }
        }
        AddChannel(transform, channel);
        if (k == 2) {
            AddChannel(root, transform);
        }
    }
}

void KFbxNode::CreateTakeNodeChannels(KFbxTakeNode* takeNode) {
    if (!takeNode || !takeNode->GetRootCurveNode() || !m_properties) {
        return;
    }
    CreateTransformChannels(takeNode, takeNode->IsDefaultTake());
    for (int i = 0; i < m_properties->GetPropertyCount(); ++i) {
        KProperty* property = m_properties->GetProperty(i);
        if (!property || !property->IsAnimatable() || FirstChannelOf(property) >= 0) {
            continue;
        }
        CreatePropertyChannels(property, takeNode);
    }
    if (m_attribute) {
        m_attribute->AddChannels(takeNode);
    }
}

// ---- hierarchy ------------------------------------------------------------------------------

KFbxNode* KFbxNode::GetParent() const {
    for (int i = 0; i < m_properties->GetDstCount(); ++i) {
        if (KFbxNode* parent = KFbxNodeProperties::NodeOfPlug(m_properties->GetDst(i))) {
            return parent;
        }
    }
    return nullptr;
}

int KFbxNode::GetChildCount(bool recursive) const {
    if (recursive) {
        int count = 0;
        WalkDescendants(this, true, [&count](KFbxNode*) {
            ++count;
            return false;
        });
        return count;
    }
    if (const ChildPositions* positions = FindChildPositions()) {
        return positions->m_positions.GetCount();
    }
    // Node sets among the sources (entries whose set has gone count too); the objects a node
    // uses (materials, textures) are sources as well and are not children.
    int count = 0;
    for (int i = 0; i < m_properties->GetSrcCount(); ++i) {
        count += IsChildEntry(m_properties->GetSrc(i)) ? 1 : 0;
    }
    return count;
}

KFbxNode* KFbxNode::GetChild(int index) const {
    if (!m_properties || index < 0 || index >= m_properties->GetSrcCount()) {
        return nullptr;
    }
    if (const ChildPositions* positions = FindChildPositions()) {
        return index < positions->m_positions.GetCount()
                   ? KFbxNodeProperties::NodeOfPlug(m_properties->GetSrc(positions->m_positions[index]))
                   : nullptr;
    }
    // The index-th node source (or gone entry), counted past the objects the node uses.
    int seen = 0;
    for (int i = 0; i < m_properties->GetSrcCount(); ++i) {
        KPlug* source = m_properties->GetSrc(i);
        if (IsChildEntry(source) && seen++ == index) {
            return KFbxNodeProperties::NodeOfPlug(source);
        }
    }
    return nullptr;
}

const KFbxNode::ChildPositions* KFbxNode::FindChildPositions() const {
    // Short lists are walked: cheaper than keeping positions for every node.
    constexpr int kKeepFrom = 32;
    const int sources = m_properties->GetSrcCount();
    Rare* rare = sources < kKeepFrom ? nullptr : MakeRare();
    if (!rare) {
        return nullptr;
    }
    ChildPositions& kept = rare->m_childPositions;
    if (kept.m_sourceCount == sources && kept.m_changes == m_properties->GetSrcChanges()) {
        return &kept;
    }
    kept.m_sourceCount = -1;
    kept.m_positions.SetCount(0);
    for (int i = 0; i < sources; ++i) {
        if (IsChildEntry(m_properties->GetSrc(i)) && detail::AppendGrowing(kept.m_positions, i) < 0) {
            return nullptr;
        }
    }
    kept.m_sourceCount = sources;
    kept.m_changes = m_properties->GetSrcChanges();
    return &kept;
}

bool KFbxNode::IsSelfOrAncestor(const KFbxNode* node) const {
    if (node == this) {
        return true;
    }
    const KPlug* below = node ? node->GetProperties() : nullptr;
    if (!below || below->GetSrcCount() == 0) {
        return false;
    }
    // Up from this node and down through `node`'s subtree in turns, a step each: whichever
    // side ends first settles it, so a deep chain costs no more than its shorter side,
    // whichever end it is linked from.
    const KFbxNode* up = this;
    bool found = false;
    WalkDescendants(node, true, [&](KFbxNode* descendant) {
        if (descendant == this) {
            found = true;
            return true;
        }
        up = up ? up->GetParent() : nullptr;
        if (up == node) {
            found = true;
        }
        return found || !up;
    });
    return found;
}

bool KFbxNode::AddChild(KFbxNode* child) {
    if (!child || !m_properties || !child->m_properties) {
        return false;
    }
    if (IsSelfOrAncestor(child)) {
        m_error.SetErrorCode(kChildRefused);
        return false;
    }
    KFbxNode* oldParent = child->GetParent();
    int oldIndex = -1;
    if (oldParent) {
        oldIndex = oldParent->m_properties->GetSrcCount();
        for (int i = 0; i < oldParent->m_properties->GetSrcCount(); ++i) {
            if (oldParent->m_properties->GetSrc(i) == child->m_properties.get()) {
                oldIndex = i;
                break;
            }
        }
        oldParent->RemoveChild(child);
    }
    if (m_properties->ConnectSrc(child->m_properties.get())) {
        return true;
    }
    // Refused: the child goes back where it was.
    if (oldParent) {
        const int code = m_error.GetErrorCode();
        oldParent->m_properties->ConnectSrcAt(oldIndex, child->m_properties.get());
        m_error.SetErrorCode(code);
    }
    return false;
}

KFbxNode* KFbxNode::RemoveChild(KFbxNode* child) {
    if (child && m_properties && child->m_properties) {
        m_properties->DisconnectSrc(child->m_properties.get());
    }
    return child;
}

KFbxNode* KFbxNode::FindChild(const char* name, bool recursive, bool initialName) const {
    const KString wanted = KFbxManager::MakeObjectName("Model::", name);
    return WalkDescendants(this, recursive, [&](KFbxNode* node) {
        return std::strcmp(initialName ? node->GetInitialName() : node->GetName(), wanted.Buffer()) == 0;
    });
}

// ---- targets --------------------------------------------------------------------------------

bool KFbxNode::SetTargetOf(KPropertyObjectList* list, KFbxNode* node) {
    if (!node || !list || !node->m_properties) {
        return false;
    }
    if (list->IndexOf(node->m_properties.get()) >= 0) {
        return true;
    }
    return list->Add(node->m_properties.get());
}

KFbxNode* KFbxNode::TargetOf(const KPropertyObjectList* list) {
    for (int i = 0; list && i < list->GetSrcCount(); ++i) {
        if (KFbxNode* node = KFbxNodeProperties::NodeOfPlug(list->GetSrc(i))) {
            return node;
        }
    }
    return nullptr;
}

bool KFbxNode::SetTarget(KFbxNode* node) { return m_properties && SetTargetOf(m_properties->TargetList(0, node), node); }

KFbxNode* KFbxNode::GetTarget() const { return m_properties ? TargetOf(m_properties->TargetList(0, false)) : nullptr; }

bool KFbxNode::SetTargetUp(KFbxNode* node) { return m_properties && SetTargetOf(m_properties->TargetList(1, node), node); }

KFbxNode* KFbxNode::GetTargetUp() const { return m_properties ? TargetOf(m_properties->TargetList(1, false)) : nullptr; }

// ---- attribute ------------------------------------------------------------------------------

KFbxNodeAttribute* KFbxNode::SetNodeAttribute(KFbxNodeAttribute* attribute) {
    if (attribute == m_attribute) {
        return nullptr;
    }
    KFbxNodeAttribute* previous = m_attribute;
    m_attribute = attribute;
    if (previous) {
        previous->DisconnectNode();
    }
    if (attribute) {
        if (KFbxNode* other = attribute->GetNode()) {
            other->SetNodeAttribute(nullptr);
        }
        if (OwesOwnChannels()) {
            MakeDefaultChannels();  // the owed user channels come before the attribute's
        }
        attribute->ConnectNode(this);
    }
    const int type = attribute ? attribute->GetAttributeType() : -1;
    const int markerType = type == KFbxNodeAttribute::kMarker ? static_cast<KFbxMarker*>(attribute)->GetType() : -1;
    m_multiLayer = markerType == KFbxMarker::kIKEffector || markerType == KFbxMarker::kFKEffector;
    m_multiTakeMode = (type == KFbxNodeAttribute::kLight || type == KFbxNodeAttribute::kCamera ||
                       markerType == KFbxMarker::kOptical)
                          ? 0
                          : 1;
    return previous;
}

KFbxMarker* KFbxNode::GetMarker() const { return AttributeOfType<KFbxMarker>(m_attribute, KFbxNodeAttribute::kMarker); }

KFbxGeometry* KFbxNode::GetGeometry() const {
    const int type = m_attribute ? m_attribute->GetAttributeType() : -1;
    return type == KFbxNodeAttribute::kMesh || type == KFbxNodeAttribute::kNurb || type == KFbxNodeAttribute::kPatch
               ? static_cast<KFbxGeometry*>(m_attribute)
               : nullptr;
}

KFbxMesh* KFbxNode::GetMesh() const { return AttributeOfType<KFbxMesh>(m_attribute, KFbxNodeAttribute::kMesh); }
KFbxNurb* KFbxNode::GetNurb() const { return AttributeOfType<KFbxNurb>(m_attribute, KFbxNodeAttribute::kNurb); }
KFbxPatch* KFbxNode::GetPatch() const { return AttributeOfType<KFbxPatch>(m_attribute, KFbxNodeAttribute::kPatch); }
KFbxCamera* KFbxNode::GetCamera() const { return AttributeOfType<KFbxCamera>(m_attribute, KFbxNodeAttribute::kCamera); }
KFbxLight* KFbxNode::GetLight() const { return AttributeOfType<KFbxLight>(m_attribute, KFbxNodeAttribute::kLight); }

KFbxCameraSwitcher* KFbxNode::GetCameraSwitcher() const {
    return AttributeOfType<KFbxCameraSwitcher>(m_attribute, KFbxNodeAttribute::kCameraSwitcher);
}

// ---- display and local transform ------------------------------------------------------------

void KFbxNode::SetVisibility(bool visible) {
    m_properties->m_show.SetCachedValue(visible);
    KProperty* visibility = m_properties->m_visibility;
    if (!visibility) {
        return;
    }
    visibility->Set(visible ? 1.0 : 0.0);
    PushPropertyToDefaultChannel("Visibility", visibility);
}

bool KFbxNode::GetVisibility() const { return m_properties && m_properties->m_show.GetCachedValue(); }

void KFbxNode::SetLclVector(const char* name, const KFbxVector4& vector) {
    if (KFbxUserProperty* userProperty = FindUserProperty(name)) {
        userProperty->SetDefaultVector(vector[0], vector[1], vector[2]);
    }
}

KFbxVector4& KFbxNode::GetLclVector(const char* name, KFbxVector4& vector) const {
    const int index = FindUserPropertyIndex(name);
    if (index >= 0) {
        // Read in place: the user property is not made for it.
        ViewUserProperty(index).GetDefaultVector(vector[0], vector[1], vector[2]);
    }
    return vector;
}

KFbxVector4 KFbxNode::GetLclVector(const char* name, double missing) const {
    KFbxVector4 vector(missing, missing, missing, 1.0);
    return GetLclVector(name, vector);
}

void KFbxNode::SetLclTranslation(const KFbxVector4& vector) { SetLclVector("Lcl Translation", vector); }
void KFbxNode::SetLclRotation(const KFbxVector4& vector) { SetLclVector("Lcl Rotation", vector); }
void KFbxNode::SetLclScaling(const KFbxVector4& vector) { SetLclVector("Lcl Scaling", vector); }
KFbxVector4& KFbxNode::GetLclTranslation(KFbxVector4& vector) const { return GetLclVector("Lcl Translation", vector); }
KFbxVector4& KFbxNode::GetLclRotation(KFbxVector4& vector) const { return GetLclVector("Lcl Rotation", vector); }
KFbxVector4& KFbxNode::GetLclScaling(KFbxVector4& vector) const { return GetLclVector("Lcl Scaling", vector); }
KFbxVector4 KFbxNode::GetLclTranslation() const { return GetLclVector("Lcl Translation", 0.0); }
KFbxVector4 KFbxNode::GetLclRotation() const { return GetLclVector("Lcl Rotation", 0.0); }
KFbxVector4 KFbxNode::GetLclScaling() const { return GetLclVector("Lcl Scaling", 1.0); }

int KFbxNode::GetTransformInheritType() const { return m_properties ? m_properties->m_inheritType.GetCachedValue() : 0; }

void KFbxNode::SetTransformInheritType(int type) {
    if (m_properties) {
        m_properties->m_inheritType.SetCachedValue(type);
    }
}

// ---- pivot sets -----------------------------------------------------------------------------

const KFbxPivotSet* KFbxNode::ReadPivotSet(int index) const {
    static const KFbxPivotSet kDefaults;
    if (!m_properties || (index != 0 && index != 1)) {
        return nullptr;
    }
    const KFbxPivotSet* set = m_properties->m_pivots[index].get();
    return set ? set : &kDefaults;
}

KFbxPivotSet* KFbxNode::GetPivotSet(int index) const {
    std::unique_ptr<KFbxPivotSet>* set = ReadPivotSet(index) ? &m_properties->m_pivots[index] : nullptr;
    if (set && !*set) {
        set->reset(new (std::nothrow) KFbxPivotSet);
    }
    return set ? set->get() : nullptr;
}

void KFbxNode::ResetProperties() {
    if (m_properties) {
        m_properties->ResetProperties();
    }
}

void KFbxNode::SetRotationActive(bool active) {
    if (m_properties) {
        m_properties->m_rotationActive.SetCachedValue(active);
    }
}

void KFbxNode::UpdatePivotsAndLimitsFromProperties() {
    KFbxNodeProperties& p = *m_properties;
    const KFbxVector4 zero(0.0, 0.0, 0.0, 1.0);
    const KFbxVector4 one(1.0, 1.0, 1.0, 1.0);
    // The pivot properties and the fields of pivot set 0 they feed; geometric scaling, last, rests at one.
    const std::pair<const KPropertyVector3DValue*, KFbxVector4 KFbxPivotSet::*> fields[] = {
        {&p.m_rotationOffset, &KFbxPivotSet::m_rotationOffset},
        {&p.m_rotationPivot, &KFbxPivotSet::m_rotationPivot},
        {&p.m_rotationPivotUpdateOffset, &KFbxPivotSet::m_rotationPivotUpdateOffset},
        {&p.m_preRotation, &KFbxPivotSet::m_preRotation},
        {&p.m_postRotation, &KFbxPivotSet::m_postRotation},
        {&p.m_scalingOffset, &KFbxPivotSet::m_scalingOffset},
        {&p.m_scalingPivot, &KFbxPivotSet::m_scalingPivot},
        {&p.m_scalingPivotUpdateOffset, &KFbxPivotSet::m_scalingPivotUpdateOffset},
        {&p.m_geometricTranslation, &KFbxPivotSet::m_geometricTranslation},
        {&p.m_geometricRotation, &KFbxPivotSet::m_geometricRotation},
        {&p.m_geometricScaling, &KFbxPivotSet::m_geometricScaling},
    };
    bool pivots = p.m_rotationOrder.GetCachedValue() != 0;
    for (const auto& [property, field] : fields) {
        pivots = pivots || Differs(property->GetCachedValue(), property == &p.m_geometricScaling ? one : zero);
    }
    if (KFbxPivotSet* set = pivots ? GetPivotSet(0) : nullptr) {
        for (const auto& [property, field] : fields) {
            set->*field = WithUnitW(property->GetCachedValue());
        }
        set->m_rotationOrder = p.m_rotationOrder.GetCachedValue();
        set->m_rotationSpaceForLimitOnly = p.m_rotationSpaceForLimitOnly.GetCachedValue();
        set->m_pivotState = KFbxPivotSet::kActive;
        if (p.m_pivots[1]) {
            p.m_pivots[1]->Reset();
        }
    }

    // The limits as the properties hold them. Vectors within Differs of the blocks' change nothing;
    // blocks left exactly at zeros leave unmade limits unmade, whatever their flags.
    const KPropertyBoolValue* const actives[] = {&p.m_translationActive, &p.m_rotationActive, &p.m_scalingActive};
    const KPropertyBoolValue* const axes[] = {p.m_translationMinMax, p.m_rotationMinMax, p.m_scalingMinMax};
    const KPropertyVector3DValue* const bounds[3][2] = {{&p.m_translationMin, &p.m_translationMax},
                                                        {&p.m_rotationMin, &p.m_rotationMax},
                                                        {&p.m_scalingMin, &p.m_scalingMax}};
    KFbxNodeLimits limits = GetLimits();
    bool same = true;
    unsigned flags = 0;
    for (int k = 0; k < 3; ++k) {
        const KFbxLimits& block = *limits.GetBlock(k);
        for (int i = 0; i < 3; ++i) {
            same = same && block.m_minActive[i] == axes[k][i].GetCachedValue() &&
                   block.m_maxActive[i] == axes[k][i + 3].GetCachedValue();
        }
        same = same && !Differs(block.m_min, bounds[k][0]->GetCachedValue()) &&
               !Differs(block.m_max, bounds[k][1]->GetCachedValue());
        flags |= actives[k]->GetCachedValue() ? 1u << k : 0u;
    }
    if (same && flags == limits.m_translationActive + 2u * limits.m_rotationActive + 4u * limits.m_scalingActive) {
        return;
    }
    // Zeros with w 0, as unmade limits hold them, and with w 1, as the properties do.
    const KFbxVector4 zeros[] = {KFbxLimits().m_min, KFbxVector4(0.0, 0.0, 0.0, 1.0)};
    bool atZeros[] = {!m_limits, !m_limits};
    for (int k = 0; k < 3; ++k) {
        KFbxLimits& block = *limits.GetBlock(k);
        for (int i = 0; i < 3; ++i) {
            block.m_minActive[i] = axes[k][i].GetCachedValue();
            block.m_maxActive[i] = axes[k][i + 3].GetCachedValue();
        }
        block.SetMin(bounds[k][0]->GetCachedValue());
        block.SetMax(bounds[k][1]->GetCachedValue());
        for (int w = 0; w < 2; ++w) {
            atZeros[w] = atZeros[w] && !block.GetAnyActive() &&
                         std::memcmp(&block.m_min, &zeros[w], sizeof zeros[w]) == 0 &&
                         std::memcmp(&block.m_max, &zeros[w], sizeof zeros[w]) == 0;
        }
    }
    limits.m_translationActive = flags & 1u;
    limits.m_rotationActive = flags & 2u;  // as "RotationActive", which it was read from
    limits.m_scalingActive = flags & 4u;
    if (atZeros[0] || atZeros[1]) {
        m_limitFlags = static_cast<unsigned char>(flags | (atZeros[0] ? 0u : 8u));
    } else {
        GetLimitsRef() = limits;
    }
}

KFbxNodeLimits KFbxNode::GetLimits() const {
    KFbxNodeLimits limits = m_limits ? *m_limits : kUnmadeLimits;
    limits.m_node = const_cast<KFbxNode*>(this);
    if (!m_limits) {  // the flags of limits not made
        limits.m_translationActive = m_limitFlags & 1u;
        limits.m_rotationActive = m_limitFlags & 2u;
        limits.m_scalingActive = m_limitFlags & 4u;
        for (int k = 0; (m_limitFlags & 8u) && k < 3; ++k) {  // blocks of zeros with w 1
            limits.GetBlock(k)->m_min[3] = limits.GetBlock(k)->m_max[3] = 1.0;
        }
    }
    return limits;
}

KFbxNodeLimits& KFbxNode::GetLimitsRef() {
    thread_local KFbxNodeLimits scratch(nullptr);  // out of memory: limits no node keeps take the writes
    if (!m_limits) {
        m_limits.reset(new (std::nothrow) KFbxNodeLimits(GetLimits()));
    }
    return m_limits ? *m_limits : scratch = kUnmadeLimits;
}

KFbxNode::Rare* KFbxNode::MakeRare() const {
    if (!m_rare) {
        m_rare.reset(new (std::nothrow) Rare);
    }
    return m_rare.get();
}

// ---- scene membership -----------------------------------------------------------------------

bool KFbxNode::SetSceneLists(KFbxSceneLists* lists, bool replace) {
    if (lists == m_sceneLists) {
        return true;
    }
    // A node alone, without geometry, moving without a name check (each model a reader links
    // in): what the walk would collect is the node itself, so it moves without the walk.
    if (!replace && GetChildCount() == 0 && !GetGeometry()) {
        if (KFbxSceneLists* old = m_sceneLists) {
            old->RemoveNode(this);
            m_sceneLists = nullptr;
        }
        if (lists) {
            lists->AddNode(this);
            m_sceneLists = lists;
        }
        return true;
    }
    // Names are checked only against the lists joined with replace; a subtree with two nodes
    // of one name still moves whole.
    KFbxSceneWalker walker(replace ? lists : nullptr);
    walker.SetOption(KFbxSceneWalker::kCheckNodeNames, replace);
    walker.SetCompareWithinWalk(false);
    walker.Walk(this);
    // An incomplete walk, then the first kind of clash in this order, fails the move.
    const struct {
        bool m_failed;
        int m_code;
    } failures[] = {
        {!walker.IsComplete(), kIndexOutOfRange},
        {walker.GetClashingNodes().GetCount() > 0, kNodeNameClash},
        {walker.GetClashingTextures().GetCount() > 0, kTextureNameClash},
        {walker.GetClashingVideos().GetCount() > 0, kVideoNameClash},
        {walker.GetClashingMaterials().GetCount() > 0, kMaterialNameClash},
    };
    for (const auto& failure : failures) {
        if (failure.m_failed) {
            m_error.SetErrorCode(failure.m_code);
            return false;
        }
    }
    const KArray<KFbxNode*>& nodes = walker.GetNodes();
    if (KFbxSceneLists* old = m_sceneLists) {
        for (int i = 0; i < nodes.GetCount(); ++i) {
            old->RemoveNode(nodes[i]);
            nodes[i]->m_sceneLists = nullptr;
        }
        walker.RemoveObjectsFrom(old);
    }
    // The walk moves the geometry's material and texture uses; its link to the lists follows,
    // so that a later disconnect releases them from the lists they are in now.
    auto geometryFollows = [&nodes, lists] {
        for (int i = 0; i < nodes.GetCount(); ++i) {
            if (KFbxGeometry* geometry = nodes[i]->GetGeometry()) {
                geometry->FollowNodeSceneLists(lists);
            }
        }
    };
    if (!lists) {
        geometryFollows();
        return true;
    }
    if (replace) {
        if (KFbxNode* root = lists->GetRootNode()) {
            root->SetSceneLists(nullptr, true);
        }
        lists->Clear();
    }
    for (int i = 0; i < nodes.GetCount(); ++i) {
        lists->AddNode(nodes[i]);
        nodes[i]->m_sceneLists = lists;
    }
    walker.AddObjectsTo(lists);
    geometryFollows();
    return true;
}

// ---- file support and character links ---------------------------------------------------------

int KFbxNode::AddChildName(const char* name) {
    Rare* rare = MakeRare();
    KString* copy = rare ? new (std::nothrow) KString(name ? name : "") : nullptr;
    const int index = copy ? detail::AppendGrowing(rare->m_childNames, copy) : -1;
    if (index < 0) {
        delete copy;
    }
    return index;
}

const char* KFbxNode::GetChildName(int index) const {
    const KString* name = m_rare ? m_rare->m_childNames.GetAt(index) : nullptr;
    return name ? name->Buffer() : nullptr;
}

int KFbxNode::AddCharacterLink(void* owner, int kind, int index, int subIndex) {
    Rare* rare = MakeRare();
    return rare ? rare->m_characterLinks.Add(KFbxCharacterLinkRecord{owner, kind, index, subIndex}) : -1;
}

int KFbxNode::FindCharacterLink(void* owner, int kind, int index, int subIndex) const {
    if (!owner) {
        return -1;
    }
    for (int i = 0; i < GetCharacterLinkCount(); ++i) {
        const KFbxCharacterLinkRecord& record = m_rare->m_characterLinks[i];
        if (record.m_owner == owner && record.m_kind == kind && record.m_index == index &&
            record.m_subIndex == subIndex) {
            return i;
        }
    }
    return -1;
}

int KFbxNode::RemoveCharacterLink(void* owner, int kind, int index, int subIndex) {
    const int found = FindCharacterLink(owner, kind, index, subIndex);
    if (found >= 0) {
        m_rare->m_characterLinks.RemoveAt(found);
    }
    return found;
}
