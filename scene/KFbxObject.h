// KFbxObject: the base of named scene objects: type, prefixed full name, user properties.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/KArray.h"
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
class KFbxUserPropertyGroup;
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
    /// The type number.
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

    /// Number of user properties.
    int GetUserPropertyCount() const { return m_groupCount + m_userProperties.GetCount(); }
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
    /// changes; when it can, a group stands for them instead (ListInGroup): a new one when the
    /// object has no user property yet, else its group grown.
    void AddReferenceUserProperties(KFbxManager* manager);
    /// Sets `wrapped` to one entry per property of the object's set, 1 for each that a user
    /// property of the object wraps (what FindUserPropertyByProperty finds), without making
    /// any. False, `wrapped` empty, without a set or when memory runs out.
    bool MarkWrappedProperties(std::vector<char>& wrapped);

    /// The manager that created the object; not owned.
    KFbxManager* GetManager() const { return m_manager; }

    /// The group is going (its manager ended first): the object keeps its positions, which then
    /// hold nothing, as the manager's user properties would have gone with it.
    void ForgetUserPropertyGroup(const detail::KFbxUserPropertyGroup* group);
    /// Makes every user property of the group now: the set's properties are about to change
    /// their order, which the group's positions follow until then.
    void MakeGroupUserProperties();

protected:
    /// The index of FindUserProperty(`name`); -1 when none.
    int FindUserPropertyIndex(const char* name) const;
    /// As AddUserProperty, for a user property the caller has just made, which no list can
    /// hold yet: the search for a duplicate is left out. Null or no memory: nothing.
    void AddNewUserProperty(KFbxUserProperty* userProperty);
    /// Gives every property of the object's set that no user property wraps one, made through
    /// `manager`, added as AddNewUserProperty adds it, `owner` told of its changes (or none).
    void AddUnwrappedUserProperties(KFbxManager* manager, KFbxPropertyHandler* owner);
    /// Lists the set's properties from slot `from` on, all living, as group positions when no
    /// other user property is listed: a new group (`from` 0, telling the set of changes when
    /// `told`) or the group grown (its Grow, telling nothing); adding the animatable ones is done
    /// now. False when they cannot be.
    bool ListInGroup(KFbxPropertyHandler* set, int from, bool told = true);

private:
    KFbxObjectNames m_names;
    // The first user properties, made when asked for, before the list's own (counted, as null
    // ones, after the group has gone with its manager).
    detail::KFbxUserPropertyGroup* m_group = nullptr;
    int m_groupCount = 0;
    KArray<KFbxUserProperty*> m_userProperties;
    // The list's entries once it is long, so that adding one more does not search it; null for
    // a short list, before the first such addition (or when memory ran out).
    std::unique_ptr<KFlatMap<const KFbxUserProperty*, int>> m_listed;
    KFbxManager* m_manager;
};
