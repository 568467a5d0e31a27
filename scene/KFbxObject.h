// KFbxObject: the base of named scene objects: type, prefixed full name, user properties.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/KArray.h"
#include "foundation/KSparseSlots.h"
#include "foundation/KString.h"
#include "foundation/KStringList.h"

template <typename Key, typename Value>
class KFlatMap;

class KFbxManager;
class KFbxPropertyHandler;
class KFbxTakeNodeContainer;
class KFbxUserProperty;
class KFbxUserPropertyView;
class KProperty;

namespace detail {
class KUserPropertyList;
/// The type flags `items` in order.
KStringList FlagList(std::initializer_list<const char*> items);
}  // namespace detail

/// The two names of an object: the initial one, given at construction or by SetNames, and the
/// current full name (prefix included) that every look-up by name uses. While equal they share one copy: the current
/// one is then held empty, which it never is otherwise (one made without memory is invalid, and reads "" as such).
class KFbxObjectNames {
public:
    void SetBoth(const char* name) {
        m_initial = name;
        m_current.Clear();
    }
    void SetCurrent(const KString& name) {
        name.IsOK() && name == m_initial ? (void)m_current.Clear() : (void)(m_current = name);
    }
    const char* GetCurrent() const { return m_current.IsEmpty() && m_current.IsOK() ? m_initial.Buffer() : m_current.Buffer(); }
    const char* GetInitial() const { return m_initial.Buffer(); }

private:
    KString m_initial;
    KString m_current;
};

/// A named scene object made by the manager: nodes, materials, textures, videos, generic nodes,
/// deformers, poses, characters, character poses and control-set plugs. Its type number gives
/// the prefix of its full name. It lists its user properties in the order they were added;
/// the manager owns them. The manager ends an object with Destroy and then deletes it.
/// Operations report nothing: bad indices and null arguments give null or change nothing.
class KFbxObject {
public:
    /// Type numbers.
    static constexpr int kTypeNode = 1;
    static constexpr int kTypeTexture = 2;
    static constexpr int kTypeMaterial = 3;
    static constexpr int kTypeVideo = 5;
    static constexpr int kTypeCharacter = 8;
    static constexpr int kTypeCharacterPose = 9;
    static constexpr int kTypeGeneric = 10;
    static constexpr int kTypePose = 11;
    static constexpr int kTypeControlSetPlug = 12;

    /// Both names set to `name` as given (no prefix is added).
    KFbxObject(KFbxManager* manager, const char* name);
    /// Releases the names and the list; the user properties stay with the manager.
    virtual ~KFbxObject();

    KFbxObject(const KFbxObject&) = delete;
    KFbxObject& operator=(const KFbxObject&) = delete;

    /// Prepares the object for deletion; nothing here.
    virtual void Destroy();
    virtual int GetType() const = 0;
    /// The object's property set; null here.
    virtual KFbxPropertyHandler* GetPropertyHandler();
    /// Appends the object's properties to `properties`; nothing here.
    virtual void AppendProperties(KArray<KProperty*>& properties);
    /// "" here.
    virtual KString GetTypeName() const;
    /// An empty list here.
    virtual KStringList GetTypeFlags() const;
    /// This object as a take-node container; null for objects that have no take nodes.
    virtual KFbxTakeNodeContainer* AsTakeNodeContainer() { return nullptr; }
    /// Called after `userProperty` was added; nothing here.
    virtual void OnUserPropertyAdded(KFbxUserProperty* userProperty);
    /// Called when `userProperty` is to be removed; nothing here.
    virtual void OnUserPropertyRemoved(KFbxUserProperty* userProperty);

    /// The current full name, prefix included; never null.
    const char* GetName() const { return m_names.GetCurrent(); }
    /// The initial name; never null.
    const char* GetInitialName() const { return m_names.GetInitial(); }
    /// Current name = the type's prefix and the part of `name` after its first "::" ("Name"
    /// when nothing is left); the initial name stays.
    void SetName(const char* name);
    /// Both names = `name` as given.
    void SetNames(const char* name);
    /// Moves on each renaming of an object other than a node (SetName, SetNames): what looks
    /// shared objects up by name starts over once it has moved. Nodes, which no list looks up
    /// by name and every read renames, leave it where it is.
    static uint64_t GetRenameCount();
    /// The current name without the object's own prefix or, failing that, without everything
    /// up to its first "::"; unchanged when neither applies.
    KString GetNameWithoutPrefix() const;
    /// TypePrefixOf(GetType()).
    KString GetTypePrefix() const;
    /// "Model::" 1, "Texture::" 2, "Material::" 3, "Video::" 4 and 5, "Constraint::" 6 and 8,
    /// "MarkerSet::" 7, "Pose::" 9 and 11, "ControlSetPlug::" 12; "" for any other type.
    static KString TypePrefixOf(int type);

    int GetUserPropertyCount() const { return m_viewCount + m_userProperties.GetCount(); }
    /// Number of user properties whose flag test (1 animatable, 2 user, 4 temporary) holds.
    int GetUserPropertyCountWithFlag(int flag) const;
    /// Appends `userProperty` and calls OnUserPropertyAdded with it; null, one already listed,
    /// or no memory for the list: nothing.
    void AddUserProperty(KFbxUserProperty* userProperty);
    /// The user property at `index`; null out of range (and when the user property, one of
    /// those made when first asked for, cannot be had for lack of memory).
    KFbxUserProperty* GetUserProperty(int index) const;
    /// The answers of GetUserProperty(index), read without making it (a view of none where
    /// that is null).
    KFbxUserPropertyView ViewUserProperty(int index) const;
    /// The first user property wrapping `property`; null when none or for null.
    KFbxUserProperty* FindUserPropertyByProperty(const KProperty* property) const;
    /// The first user property named exactly `name`; null when none or for null.
    KFbxUserProperty* FindUserProperty(const char* name) const;
    /// Gives every property of the object's set that no user property wraps one, made through
    /// `manager` (null: nothing) and added as AddUserProperty adds it, telling no set of their
    /// changes; when it can, they are listed as its first ones are (ListViews).
    void AddReferenceUserProperties(KFbxManager* manager);
    /// Sets `wrapped` to one entry per property of the object's set, 1 for each that a user
    /// property of the object wraps (what FindUserPropertyByProperty finds), without making
    /// any. False, `wrapped` empty, without a set or when memory runs out.
    bool MarkWrappedProperties(std::vector<char>& wrapped);

    /// The manager that created the object; not owned.
    KFbxManager* GetManager() const { return m_manager; }

    /// Makes every one of the first user properties (ListViews) not made yet now: the set's
    /// properties are about to change their order, which those follow until then. Those that
    /// cannot be had answer null from then on.
    void MakeViewedUserProperties();

protected:
    /// The index of FindUserProperty(`name`); -1 when none.
    int FindUserPropertyIndex(const char* name) const;
    /// As AddUserProperty, for a user property the caller has just made, which no list can
    /// hold yet: the search for a duplicate is left out. Null or no memory: nothing.
    void AddNewUserProperty(KFbxUserProperty* userProperty);
    /// Gives every property of the object's set that no user property wraps one, made through
    /// `manager`, added as AddNewUserProperty adds it, `owner` told of its changes (or none).
    void AddUnwrappedUserProperties(KFbxManager* manager, KFbxPropertyHandler* owner);
    /// Lists the set's properties from slot `from` on, all living, as the first user properties,
    /// when the object lists none of its own: position i stands for the set's property i, its
    /// user property answered from it (KFbxUserPropertyView) and made when first asked for, the
    /// same one every time after. The manager lists them as a run, in their place among its
    /// own. `from` 0 starts them (telling the set of changes when `told`); else they follow on
    /// from where they end (telling nothing), while each made one still wraps its slot's
    /// property. Adding the animatable ones is done now. False when they cannot be listed.
    bool ListViews(KFbxPropertyHandler* set, int from, bool told = true);

private:
    friend class detail::KUserPropertyList;

    // The set while the first user properties follow it; null once it is being destroyed.
    KFbxPropertyHandler* ViewedSet() const;
    // The first user property at `position`, made now; null when it cannot be had.
    KFbxUserProperty* MakeView(int position) const;
    // The position of `userProperty` among the first ones made; -1 when it is not one.
    int FindMadeView(const KFbxUserProperty* userProperty) const;
    // The manager destroyed the made one at `position`: it holds nothing from now on.
    void DropMadeView(int position) { *m_madeViews.Find(position) = nullptr; }
    // Their manager ends: the made ones go with it, every position holds nothing from now on.
    void EndViews();
    // Whether the first user properties still stand for the set's slots of their positions and
    // nothing follows them, so that more can follow on.
    bool ViewsInStep(KFbxPropertyHandler& set) const;
    // The first of the first user properties named `name`: -1 when none, -2 when only a walk
    // can tell.
    int FindViewPosition(const char* name) const;

    KFbxObjectNames m_names;
    // The first user properties (ListViews): positions 0 to m_viewCount - 1, counted before the
    // list's own. Each handed out is kept by position (null: the manager destroyed it); one not
    // made answers from the set's slot of its position while m_viewsFollow, else holds nothing.
    mutable KSparseSlots<KFbxUserProperty*> m_madeViews;
    int m_viewCount = 0;
    int m_toldViews = 0;   // the positions before this one tell the set of their changes
    int m_viewEntry = -1;  // where the manager's list put the first run; -1: it lists none
    bool m_viewsFollow = false;  // false too once the manager lists none
    KArray<KFbxUserProperty*> m_userProperties;
    // The list's entries once it is long, so that adding one more does not search it; null for
    // a short list, before the first such addition (or when memory ran out).
    std::unique_ptr<KFlatMap<const KFbxUserProperty*, int>> m_listed;
    KFbxManager* m_manager;
};
