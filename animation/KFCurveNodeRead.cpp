// KFCurveNode reading from FBX fields: "Channel" trees with their curves, layers and time warps,
// and the table of the take's time warps by id.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "fbx/KFbxFile.h"
#include "foundation/KDataType.h"
#include "foundation/KFlatMap.h"
#include "foundation/KIntMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Asked for at every channel: made once, not hashed at each call.
constexpr KFbxFieldName kChannelField{"Channel"};
constexpr KFbxFieldName kUserNameField{"UserName"};
constexpr KFbxFieldName kLayerIDField{"LayerID"};
constexpr KFbxFieldName kLayerTypeField{"LayerType"};
constexpr KFbxFieldName kTimeWarpIDField{"TimeWarpID"};
constexpr KFbxFieldName kLayerChannelField{"LayerChannel"};

// The time warps of the take being read; null outside a take.
KIntMap* g_timeWarpSet = nullptr;

bool IsExactly(const char* name, const char* text) {
    return std::strcmp(name, text) == 0;
}

bool Contains(const char* name, const char* text) {
    return std::strstr(name, text) != nullptr;
}

// Channel names compare with ASCII letters folded to lower case: so does their hash (FNV-1a).
uint64_t FoldedNameHash(const char* name)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char* c = name; *c != '\0'; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        }
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

uint64_t DataTypeKey(const KDataType* dataType)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(dataType));
}

// For each key, the positions of the children that held it when they were seen, so that the
// first child holding a key is found without a pass over the others. Positions are only added
// (a child that takes a new name is added again under it); one whose child no longer holds the
// key is dropped when it comes first.
class FirstPositions {
public:
    void Add(uint64_t key, int position)
    {
        int* first = m_first.Find(key);
        if (first == nullptr) {
            m_first.Insert(key, position);
            return;
        }
        if (*first == position) {
            return;
        }
        int later = position;
        if (position < *first) {
            later = *first;
            *first = position;
        }
        std::vector<int>& heap = m_later[key];
        heap.push_back(later);
        std::push_heap(heap.begin(), heap.end(), std::greater<int>());
    }

    // The lowest position whose child still holds `key` (`holds` says); -1 when none.
    template <typename Holds>
    int First(uint64_t key, Holds holds)
    {
        int* first = m_first.Find(key);
        if (first == nullptr) {
            return -1;
        }
        while (!holds(*first)) {
            const auto later = m_later.find(key);
            if (later == m_later.end() || later->second.empty()) {
                m_first.Erase(key);
                return -1;
            }
            std::vector<int>& heap = later->second;
            std::pop_heap(heap.begin(), heap.end(), std::greater<int>());
            *first = heap.back();
            heap.pop_back();
        }
        return *first;
    }

    void Clear()
    {
        m_first.clear();
        m_later.clear();
    }

private:
    KFlatMap<uint64_t, int> m_first;
    std::unordered_map<uint64_t, std::vector<int>> m_later;  // min-heaps, for keys held twice
};

// A parent's children as the channels read into it look for them: the first child of a name
// (ASCII case folded) or of a data type, as KFCurveNode::FindIndex and FindByDataType answer.
// While a block of channels is read into a parent that holds many children, it keeps the first
// position of each name and data type, following the children appended meanwhile and told of
// a child that took another name record; otherwise (few children, a single channel read, or
// memory short) it asks the parent.
class ChildFinder {
public:
    ChildFinder(KFCurveNode* parent, bool indexed) : m_parent(parent), m_indexed(indexed) {}
    ChildFinder(const ChildFinder&) = delete;
    ChildFinder& operator=(const ChildFinder&) = delete;

    KFCurveNode* Parent() const { return m_parent; }

    int FindIndex(const char* name)
    {
        if (!Follow()) {
            return m_parent->FindIndex(name);
        }
        const uint64_t key = FoldedNameHash(name);
        const int first = m_names.First(key, [this, key](int position) {
            const KFCurveNode* child = m_parent->Get(position);
            return child != nullptr && FoldedNameHash(child->GetName()) == key;
        });
        if (first < 0 || EqualNoCaseAscii(m_parent->Get(first)->GetName(), name)) {
            return first;
        }
        // Another name with the same hash comes first: the search decides.
        return m_parent->FindIndex(name);
    }

    int FindByDataType(const KDataType* dataType)
    {
        if (!Follow()) {
            for (int i = 0; i < m_parent->GetCount(); ++i) {
                if (m_parent->Get(i)->GetDataType() == dataType) {
                    return i;
                }
            }
            return -1;
        }
        return m_types.First(DataTypeKey(dataType), [this, dataType](int position) {
            const KFCurveNode* child = m_parent->Get(position);
            return child != nullptr && child->GetDataType() == dataType;
        });
    }

    // The child at `position` took another name record (name and data type).
    void Changed(int position)
    {
        if (m_seen > position && Follow()) {
            if (!Note(position)) {
                Drop();
            }
        }
    }

private:
    // Channels under a parent of fewer children are searched for: an index would cost more.
    static constexpr int kFewChildren = 16;

    static bool EqualNoCaseAscii(const char* left, const char* right)
    {
        for (;; ++left, ++right) {
            unsigned char a = static_cast<unsigned char>(*left);
            unsigned char b = static_cast<unsigned char>(*right);
            a = a >= 'A' && a <= 'Z' ? static_cast<unsigned char>(a - 'A' + 'a') : a;
            b = b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
            if (a != b || a == 0) {
                return a == b;
            }
        }
    }

    // Brings the positions up to date with the children; false when the parent is to be asked.
    bool Follow()
    {
        const int count = m_parent->GetCount();
        if (!m_indexed || count <= kFewChildren) {
            return false;
        }
        if (count < m_seen) {
            // Children went away: the positions are made again.
            m_names.Clear();
            m_types.Clear();
            m_seen = 0;
        }
        for (; m_seen < count; ++m_seen) {
            if (!Note(m_seen)) {
                Drop();
                return false;
            }
        }
        return true;
    }

    bool Note(int position)
    {
        const KFCurveNode* child = m_parent->Get(position);
        if (child == nullptr) {
            return true;
        }
        try {
            m_names.Add(FoldedNameHash(child->GetName()), position);
            if (const KDataType* dataType = child->GetDataType()) {
                m_types.Add(DataTypeKey(dataType), position);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Memory ran out: the parent is asked from now on.
    void Drop()
    {
        m_names.Clear();
        m_types.Clear();
        m_seen = 0;
        m_indexed = false;
    }

    KFCurveNode* m_parent;
    bool m_indexed;
    int m_seen = 0;
    FirstPositions m_names;
    FirstPositions m_types;
};

// The position among the parent's children of the child that channel `name` reads into, or -1.
int MatchChild(ChildFinder& children, const char* name)
{
    KDataType* byLetter = nullptr;
    if (IsExactly(name, "R")) {
        byLetter = KDataType::DTLclRotation();
    } else if (IsExactly(name, "S")) {
        byLetter = KDataType::DTLclScaling();
    } else if (IsExactly(name, "T")) {
        byLetter = KDataType::DTLclTranslation();
    }
    if (byLetter != nullptr) {
        const int index = children.FindByDataType(byLetter);
        if (index >= 0) {
            return index;
        }
    }
    int index = children.FindIndex(name);
    if (index < 0) {
        // "Lcl Translation (suffix)" names the "Lcl Translation" child: cut at the first '(' and
        // at most two blanks before it.
        const char* open = std::strchr(name, '(');
        if (open == nullptr) {
            return -1;
        }
        int length = static_cast<int>(open - name);
        for (int blanks = 0; blanks < 2 && length > 0 && name[length - 1] == ' '; ++blanks) {
            --length;
        }
        KString cut(name, length);
        index = children.FindIndex(cut.Buffer());
    }
    return index;
}

// A channel's name kept while its block is read, which reuses the file's text room: on the
// stack when it fits, as nearly all do.
class ChannelName {
public:
    explicit ChannelName(const char* text)
    {
        text = text != nullptr ? text : "";
        const size_t length = std::strlen(text);
        if (length < sizeof m_short) {
            std::memcpy(m_short, text, length + 1);
        } else {
            m_long = text;
        }
    }
    ChannelName(const ChannelName&) = delete;
    ChannelName& operator=(const ChannelName&) = delete;

    // A long name is never empty: an empty copy means the name is on the stack.
    const char* Buffer() const { return m_long.IsEmpty() ? m_short : m_long.Buffer(); }

private:
    char m_short[64];
    KString m_long;
};

}  // namespace

KFCurveNode::TimeWarpSetScope::TimeWarpSetScope(KIntMap* set) : m_previous(g_timeWarpSet)
{
    SetTimeWarpSet(set);
}

KFCurveNode::TimeWarpSetScope::~TimeWarpSetScope()
{
    SetTimeWarpSet(m_previous);
}

void KFCurveNode::SetTimeWarpSet(KIntMap* set)
{
    g_timeWarpSet = set;
}

KIntMap* KFCurveNode::GetTimeWarpSet()
{
    return g_timeWarpSet;
}

KFCurveNode* KFCurveNode::FindTimeWarp(int id)
{
    if (g_timeWarpSet == nullptr) {
        return nullptr;
    }
    // The search by halving lands on the first pair of the id in key order, the one a pass over
    // the pairs would meet first: a take of many warps costs no pass per channel.
    return static_cast<KFCurveNode*>(g_timeWarpSet->Find(static_cast<uint32_t>(id)));
}

KFCurveNode* KFCurveNode::ReadFbxChannelFromRoot(KFbxFile& file, bool defaultOnly, bool readColor)
{
    return ReadFbxChannel(file, nullptr, defaultOnly, true, readColor);
}

// What one parent's channels are matched against while they are read: its children, and the
// children of its layer root (the base node a layer's channels share their names with).
struct KFCurveNode::ChannelTargets {
    ChannelTargets(KFCurveNode* parent, bool indexed) : m_children(parent, indexed), m_indexed(indexed) {}

    // The position of the layer root's first child named `name`, as its FindIndex answers.
    int FindInLayerRoot(KFCurveNode* root, const char* name)
    {
        if (root == m_children.Parent()) {
            return m_children.FindIndex(name);
        }
        if (m_indexed && (m_layerRootChildren == nullptr || m_layerRootChildren->Parent() != root)) {
            m_layerRootChildren.reset(new (std::nothrow) ChildFinder(root, true));
        }
        const bool kept = m_layerRootChildren != nullptr && m_layerRootChildren->Parent() == root;
        return kept ? m_layerRootChildren->FindIndex(name) : root->FindIndex(name);
    }

    ChildFinder m_children;
    std::unique_ptr<ChildFinder> m_layerRootChildren;
    bool m_indexed;
};

KFCurveNode* KFCurveNode::ReadFbxChannel(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                         bool readColor)
{
    if (parent == nullptr) {
        return ReadChannelInto(file, nullptr, defaultOnly, create, readColor);
    }
    ChannelTargets targets(parent, false);
    return ReadChannelInto(file, &targets, defaultOnly, create, readColor);
}

int KFCurveNode::ReadFbxChannels(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                 bool readColor)
{
    if (parent == nullptr) {
        return 0;
    }
    // One set of targets for the whole block: each channel finds its node without a pass over
    // the siblings read before it.
    ChannelTargets targets(parent, true);
    int count = 0;
    while (ReadChannelInto(file, &targets, defaultOnly, create, readColor) != nullptr) {
        ++count;
    }
    return count;
}

KFCurveNode* KFCurveNode::ReadChannelInto(KFbxFile& file, ChannelTargets* targets, bool defaultOnly, bool create,
                                          bool readColor)
{
    KFCurveNode* parent = targets != nullptr ? targets->m_children.Parent() : nullptr;
    // Channels that match nothing are stepped over in this loop, so a long run of them costs no
    // stack.
    while (file.FieldReadBegin(kChannelField)) {
        const ChannelName name(file.FieldReadS());
        int position = parent != nullptr ? MatchChild(targets->m_children, name.Buffer()) : -1;
        KFCurveNode* node = parent != nullptr ? parent->Get(position) : nullptr;
        if (node == nullptr && parent != nullptr && parent->GetCurve() != nullptr) {
            file.FieldReadEnd();
            readColor = false;
            continue;
        }
        if (node == nullptr) {
            if (create) {
                node = Create(name.Buffer(), nullptr, 0, 0);
                if (node != nullptr && parent != nullptr) {
                    position = parent->Add(node);
                    if (position < 0) {
                        delete node;
                        node = nullptr;
                    }
                }
            }
            if (node == nullptr) {
                file.FieldReadEnd();
                create = false;
                readColor = false;
                continue;
            }
        }
        node->ReadFbx(file, defaultOnly, create, readColor);
        file.FieldReadEnd();
        if (node->m_layerId >= 1 && parent != nullptr) {
            KFCurveNode* parentRoot = parent->GetLayerRoot();
            KFCurveNode* base =
                parentRoot != nullptr ? parentRoot->Get(targets->FindInLayerRoot(parentRoot, name.Buffer())) : nullptr;
            if (base != nullptr && base != node) {
                node->SetLayerRoot(base);
                node->ShareNameRecord(*base);
                targets->m_children.Changed(position);
            }
        }
        return node;
    }
    return nullptr;
}

int KFCurveNode::ReadFbx(KFbxFile& file, bool defaultOnly, bool create, bool readColor)
{
    // A channel without a block has nothing to read; reading on would read the parent's fields.
    if (file.FieldReadBlockBegin()) {
        const char* userName = file.FieldReadSByName(kUserNameField, "");
        if (userName[0] != '\0') {
            SetUserName(userName);
        }
        if (m_curve != nullptr) {
            KFCurve::ReadFbxDefault(file, m_curve.get(), defaultOnly, readColor);
        } else if (KFCurve* curve = KFCurve::CreateFromFbx(file, defaultOnly, readColor)) {
            if (GetCount() == 0) {
                SetCurve(curve, true);
            } else {
                delete curve;
            }
        }
        m_layerId = file.FieldReadIByName(kLayerIDField, 0);
        SetLayerType(file.FieldReadIByName(kLayerTypeField, 0), nullptr);
        ReadFbxChannels(file, this, defaultOnly, create, readColor);
        ReadFbxLayerChannel(file, this, defaultOnly);
        const int timeWarpId = file.FieldReadIByName(kTimeWarpIDField, 0);
        if (timeWarpId != 0) {
            if (KFCurveNode* timeWarp = FindTimeWarp(timeWarpId)) {
                // A base-layer axis channel gives its time warp to its rotation or translation node.
                const char* name = GetName();
                const bool axis = IsExactly(name, "X") || IsExactly(name, "Y") || IsExactly(name, "Z");
                if (m_parent != nullptr && m_layerId == 0 && axis) {
                    m_parent->SetTimeWarp(timeWarp);
                } else {
                    SetTimeWarp(timeWarp);
                }
            }
        }
        file.FieldReadBlockEnd();
    }
    CorrectLayerType(file.GetSectionVersion(file.GetSelectedSection()));
    return 0;
}

void KFCurveNode::CorrectLayerType(int sectionVersion)
{
    const char* name = GetName();
    KDataType* dataType = GetDataType();
    const bool rotation = dataType == KDataType::DTLclRotation();
    const bool translation = dataType == KDataType::DTLclTranslation();
    const bool scaling = dataType == KDataType::DTLclScaling();
    if (rotation || IsExactly(name, "R")) {
        if (GetCount() == 3) {
            SetLayerType(kLayerTypeRotation, nullptr);
        } else if (m_layerType == kLayerTypeRotation) {
            m_layerType = kLayerTypePlain;
        }
    }
    if (translation || IsExactly(name, "T") || Contains(name, "Translation")) {
        SetLayerType(kLayerTypeTranslation, nullptr);
    }
    if (scaling || IsExactly(name, "S") || Contains(name, "Scaling")) {
        SetLayerType(kLayerTypeScaling, nullptr);
    }
    if (sectionVersion == 4000 && m_layerType != kLayerTypePlain) {
        const bool oldRotation = Contains(name, "R") && !IsExactly(name, "R") && rotation;
        const bool oldTranslation = Contains(name, "T") && !IsExactly(name, "T") && translation;
        const bool oldScaling = Contains(name, "S") && !IsExactly(name, "S") && scaling;
        if (oldRotation || oldTranslation || oldScaling) {
            SetLayerType(kLayerTypePlain, nullptr);
        }
    }
}

KFCurveNode* KFCurveNode::ReadFbxLayerChannel(KFbxFile& file, KFCurveNode* node, bool defaultOnly)
{
    if (node == nullptr || !file.FieldReadBeginInstance(kLayerChannelField, 0)) {
        return nullptr;
    }
    KFCurveNode* layer = new (std::nothrow) KFCurveNode(*node);
    if (layer == nullptr || layer->m_nameRecord == nullptr) {
        delete layer;
        file.FieldReadEnd();
        return nullptr;
    }
    // A layer already there is kept after the new one rather than lost.
    KFCurveNode* previous = node->SetNextLayer(layer, false);
    if (previous != nullptr) {
        layer->SetNextLayer(previous, true);
    }
    layer->SetLayerRoot(node->GetLayerRoot());
    layer->ReadFbx(file, defaultOnly, true, false);
    file.FieldReadEnd();
    return layer;
}
