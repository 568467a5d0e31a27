// Objects: plugs with a name, typed properties, selection and state flags, and object events.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/KArray.h"
#include "foundation/KCallbackList.h"
#include "foundation/KPlug.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KPlugHandlePool.h"
#include "foundation/KProperty.h"
#include "foundation/KSlabAllocator.h"
#include "foundation/KString.h"

class KDataType;
class KEntityList;
class KObject;
class KObjectList;
class KProperty;
class KPropertyRowTable;
class KTime;

/// The record a `KObject` dispatches to its callback list for each connection event of its
/// own (event class kEventClass).
struct KObjectConnectionEvent : KCallbackEvent {
    static constexpr unsigned int kEventClass = 0x52362u;

    /// Kinds: a source object is about to be added (1), about to be removed (2), was added
    /// (4), was removed (5); connection events 16 and 17 of the object (6, 7).
    KObjectConnectionEvent(KObject* object, const KPlugHandle& objectHandle,
                           const KPlugHandle& otherHandle, int kind)
        : KCallbackEvent(kEventClass), m_object(object), m_objectHandle(objectHandle),
          m_otherHandle(otherHandle), m_kind(kind) {}

    KObject* m_object;
    KPlugHandle m_objectHandle;
    KPlugHandle m_otherHandle;
    int m_kind;
};

/// The receivers of a peer: a plug set with `KObject::SetPeer` that hears an object's events
/// before anyone else. A peer plug answers `QueryInterface(kInterfaceId)` with this interface;
/// a peer that does not is not called. No class of the library is a peer.
class KObjectPeer {
public:
    static constexpr uint32_t kInterfaceId = 0x5EE2B7A1u;

    /// Value and state events of the object, with the arguments the object received.
    virtual void OnPeerValueEvent(const KPlugChain* chain, int event, KPlug* plug,
                                  const void* word1, const void* word2, const void* word3) = 0;
    virtual void OnPeerStateEvent(const KPlugChain* chain, int event, KPlug* plug,
                                  const void* word1, const void* word2, const void* word3) = 0;
    /// Connection events of the object; the answer replaces the object's own (false refuses a
    /// request).
    virtual bool OnPeerConnectionEvent(const KPlugChain* chain, int event, KPlug* plug,
                                       int index, KPlug* other, uint32_t flags,
                                       KPlug* extra) = 0;
    /// Object events: the raising object's handle, the code, the other object's handle, the
    /// text (may be null) and the index.
    virtual void OnPeerObjectEvent(const KPlugHandle& object, int code,
                                   const KPlugHandle& other, const char* text, int index) = 0;

protected:
    ~KObjectPeer() = default;
};

/// What an object-list row (code 9) makes its `KPropertyObjectList` with: the list setting and
/// class filter (`SetFilter`), the sub-plug bit and the plug directions.
struct KPropertyListRow {
    int m_listSetting;
    int m_classId;
    uint32_t m_subPlug;
    uint32_t m_directions;
};

/// One built-in property of a set's class, in a static table that every object of the class
/// shares: its literal name, data-type code and first flag word, the byte offset of its value
/// cell (`KPropertyValue`) among the set's cells (`KObject::UseRows`), for an enumeration the
/// names of its values, the made property's tag and definition flags (`KPropertyDef`, such as
/// kAnimatable), for an object list (which has no cell) how the list is made, and the data type
/// its made property takes (none: its code's).
struct KPropertyRow {
    const char* m_name;
    int m_code;
    uint32_t m_flagWord;
    size_t m_offset;
    KPropertyDef::EnumNameFunction m_enumNames = nullptr;
    uint32_t m_tag = 0;
    uint32_t m_defFlags = 0;
    const KPropertyListRow* m_list = nullptr;
    KDataType* m_dataType = nullptr;
};

/// A plug with a name (and name space), an ordered set of named typed properties, selection
/// and state flags, an optional callback list and object events of its own, which it raises
/// to the objects it is a source of and to its peer.
///
/// Objects end through `Destroy`: the object announces itself (state event 23, object event
/// 1), cuts its connections, removes its properties (destroying the dynamic ones) and leaves
/// its entity list. A destroy asked while the object is locked, inside one of its own events,
/// runs once that event has returned. Objects belong to one thread.
class KObject : public KPlug {
public:
    /// Interface id under which `QueryInterface` gives the object.
    static constexpr uint32_t kObjectInterfaceId = 0x98ABD146u;

    /// Object flag: the object is being destroyed.
    static constexpr uint32_t kFlagDestroying = 8;
    /// Capability bit that refuses user properties.
    static constexpr uint32_t kCapabilityNoUserProperties = 32;
    static constexpr uint32_t kDefaultCapabilities = 0x13DF;

    /// State bits.
    static constexpr int kStateActive = 1;
    static constexpr int kStateSecond = 2;

    /// Object event codes (RaiseEvent).
    static constexpr int kObjectEventDestroying = 1;
    static constexpr int kObjectEventSourceAdded = 4;       ///< other = the source, its index
    static constexpr int kObjectEventSourceRemoved = 5;     ///< other = the source, index -1
    static constexpr int kObjectEventActivated = 6;
    static constexpr int kObjectEventDeactivated = 7;
    static constexpr int kObjectEventNameChanging = 8;      ///< text = the new name
    static constexpr int kObjectEventNameSpaceChanging = 9;
    static constexpr int kObjectEventRawNameChanging = 10;
    static constexpr int kObjectEventRawNameSpaceChanging = 11;
    static constexpr int kObjectEventNameChanged = 12;
    static constexpr int kObjectEventNameSpaceChanged = 13;
    static constexpr int kObjectEventRawNameChanged = 14;
    static constexpr int kObjectEventRawNameSpaceChanged = 15;
    static constexpr int kObjectEventSecondStateSet = 16;
    static constexpr int kObjectEventSecondStateCleared = 17;
    static constexpr int kObjectEventSelected = 19;
    static constexpr int kObjectEventDeselected = 20;
    static constexpr int kObjectEvent23 = 23;
    static constexpr int kObjectEvent24 = 24;
    static constexpr int kObjectEventActivatedAgain = 25;
    static constexpr int kObjectEventSourceAdding = 28;
    static constexpr int kObjectEventSourceRemoving = 29;
    static constexpr int kObjectEventSourcesChanged = 31;  ///< after 4 and 5

    /// State events (NotifyState) raised by objects, besides the plug's 23; the words are
    /// texts (`const char*`, null for none).
    static constexpr int kStateEventActivated = 24;
    static constexpr int kStateEventDeactivated = 25;
    static constexpr int kStateEventActivatedAgain = 26;
    static constexpr int kStateEventNameChanging = 27;  ///< word1 new name, word2 old name
    static constexpr int kStateEventNameChanged = 28;   ///< word1 new name (or name space)
    static constexpr int kStateEventNameSpace = 29;     ///< word1 new, word2 old or null

    /// Connection-event kinds of OnConnectionEvent, OnSourceEvent and OnDestinationEvent.
    static constexpr int kKindAdding = 1;
    static constexpr int kKindRemoving = 2;
    static constexpr int kKindAdded = 4;
    static constexpr int kKindRemoved = 5;
    static constexpr int kKindEvent16 = 6;
    static constexpr int kKindEvent17 = 7;

    /// CopyFrom flags.
    static constexpr int kCopyValues = 1;
    static constexpr int kCopyCloneUserProperties = 4;
    static constexpr int kCopyUserValues = 8;

    /// MergeFrom flags.
    static constexpr int kMergeCopyValuesToOther = 2;
    static constexpr int kMergeMoveDestinations = 4;
    static constexpr int kMergeMoveSources = 8;
    static constexpr int kMergeAbsorb = 64;

    /// MoveConnections directions.
    static constexpr int kMoveSources = 1;
    static constexpr int kMoveDestinations = 2;

    /// Everything empty: no name, no properties, entity index -2, capabilities 0x13DF.
    KObject();
    /// Finishes the end that `Destroy` began: deletes the callback list and disconnects the
    /// peer. An object deleted directly (on the stack, as a member) first runs this class's
    /// `PrepareDestroy`, so it ends on the same path, with the same events.
    ~KObject() override;

    // Plug operations.

    /// This object for kObjectInterfaceId, else as KPlug.
    void* QueryInterface(uint32_t id, void* extra = nullptr) override;
    /// PrepareDestroy, then delete; deferred while the object is locked (inside its events).
    void Destroy(int extra = 0) override;
    /// Enters the entity list (lowest free index); nothing for a null list.
    void AddToEntityList(KEntityList* list) override;
    /// Flag kFlagDestroying, active bit cleared, object event 1, every connection cut except
    /// the peer's, every property removed, entity list left; then as KPlug. An object that ends
    /// together with others (EndTogether) clears its active bit and lets go of its connections
    /// to them unannounced, its properties with them.
    void PrepareDestroy() override;
    /// Marks `objects` (null entries passed over) as ending together, as a manager's objects
    /// do at its end, when nothing outside them can hear it: none has a peer, a callback list
    /// or an owner plug, and every connection of theirs and of their properties leads to one
    /// of them (or to a plug that has gone). Each then ends without the announcements and
    /// disconnections that only the others would have heard, who end too; an entry left in the
    /// list of one still to end names a plug gone. True when marked; false, none marked, when
    /// anything outside could hear. For a caller that ends all of them before anything else
    /// connects to one, registers a listener or asks one for its connections.
    static bool EndTogether(KObject* const* objects, int count);
    const KClassInfo* GetClassInfo() const override;
    /// 1 for an object.
    int GetPlugKind() const override;
    /// Whether a connection between `plug` and `other` is being moved (between the move
    /// events that begin and end it), in either order.
    bool IsConnectionMoving(KPlug* plug, KPlug* other) override;
    /// True only when `flag` is 0, the object has no sources, no destinations (or only its
    /// peer), and none of its properties is connected.
    bool HasOwner(int flag = 0) override;
    /// The peer hears value and state events first; then as KPlug.
    bool NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                     const void* word2, const void* word3) override;
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                     const void* word2, const void* word3) override;
    /// Turns connection events into object events and callback-list records, keeps the move
    /// records, lets a reference property die with its connection to its target; then the
    /// peer's answer decides, then the plug forwarding. False refuses a request.
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                          KPlug* other, uint32_t flags, KPlug* extra) override;

    // Properties.

    int GetPropertyCount() const final;
    /// The property at `index` in creation order; null outside 0 to count - 1 and for a
    /// property that has died. A row of the set's class (AddRows) is made a property here when
    /// first asked for; null, as for one that died, when memory runs out.
    KProperty* GetProperty(int index) const final;
    /// GetProperty's property when it is made already, so a row is not made for it: null too
    /// for a row not asked for as a property yet.
    __attribute__((always_inline)) KProperty* GetPropertyIfMade(int index) const {
        return index >= 0 && index < GetPropertyCount() ? MadeProperty(index) : nullptr;
    }
    /// The name of GetProperty's property, read without making a row's, and with `code` its
    /// data-type code; null (code 0) where GetProperty is null but for a row.
    const char* GetPropertyName(int index) const {
        return index >= 0 && index < GetPropertyCount() ? SlotName(index) : nullptr;
    }
    const char* GetPropertyName(int index, int* code) const;
    /// The definition flags of GetProperty's property (`KPropertyDef::GetFlags`), read without
    /// making a row's; 0 where GetPropertyName is null.
    uint32_t GetPropertyDefFlags(int index) const;
    /// Calls `visit(index, name, made)`, GetPropertyName's and GetPropertyIfMade's answers, for each property
    /// from `from` to `end` (the count when less) in order, the slot read in step; stops, false, where `visit`
    /// does. After a visit that changes the set it goes on at the next index. Without `kRows`, only slots.
    template <bool kRows = true, class Visit>
    bool VisitProperties(int from, int end, Visit&& visit) const {
        int slots = m_properties.GetCount();
        int last = end < slots + m_unmadeRows ? end : slots + m_unmadeRows;
        for (int i = from < 0 ? 0 : from, slot = SlotIndex(i); i < last; ++i) {
            const bool row = IsSlotless(i);
            if (!kRows && row) {  // the run of rows not made from here, at once (63 at most: never a count of 0's zeros)
                i += __builtin_ctzll(~(m_rowBits[i >> 6] >> (i & 63)) | 1ull << 63) - 1;
                continue;
            }
            const PropertySlot* at = row ? nullptr : &m_properties[slot++];
            KProperty* made = at && IsLive(*at) ? at->m_property : nullptr;
            if (!visit(i, row ? RowAt(i).m_name : made ? made->GetName() : nullptr, made)) {
                return false;
            }
            if (m_properties.GetCount() != slots) {  // the visit made a row or changed the set
                slots = m_properties.GetCount();
                last = end < slots + m_unmadeRows ? end : slots + m_unmadeRows;
                slot = SlotIndex(i + 1);
            }
        }
        return true;
    }
    /// Its GetValues' answer, read alike: 0 where the name is null.
    int GetPropertyValues(int index, double* values, int capacity) const;
    /// Writes `count` values as a reader of property blocks does: SetAsDouble of the first for
    /// one, else SetFromValues. A row not made takes them in its cell, raising no event (nothing
    /// can hear a row: a set's hooks are for its made properties, and a peer makes them all), and
    /// then OnRowWritten. False where the name is null or the write does not apply.
    bool SetPropertyValues(int index, const double* values, int count);
    /// The same for a text (SetString) and a time (Set); false where the property holds none.
    bool SetPropertyText(int index, const char* text);
    bool SetPropertyTime(int index, const KTime& time);

    /// Rows of a file: a reader gives the set the entries of a block that name no property of it as
    /// rows of `building` (`KPropertyRowTable`), which it fills as it reads, the values in its room.
    /// Each such row answers as the property CreateProperty would have made of the entry (the
    /// reader gives the definition flags it would have had) and is made that property, as a class's
    /// row is, when first asked for as one; a property made meanwhile has a gap of the table in
    /// its place. True when the set may take them now: none taken before, no peer (which hears
    /// every property) nor owner plug, its class's rows all added, and room for `entries` more.
    bool BeginFileRows(KPropertyRowTable* building, int entries);
    /// Appends a row to the table begun, named `name` (terminated, `length` bytes, of HashName `tag`:
    /// a name the set does not hold), of `code`, `dataType` and definition flags `defFlags`, and
    /// makes it a row of the set; its index, -1 when the table's rows do not end at the count or
    /// memory runs out (nothing added). The set hears its naming first, as it hears a property's
    /// that CreateProperty makes (state events "renaming" and "renamed", the set as the plug). AddFileGap puts a gap in the table for the property just appended: false when the
    /// table does not end before it, and the reader then settles the rows.
    int AddFileRow(const char* name, size_t length, uint32_t tag, int code, KDataType* dataType, uint32_t defFlags);
    bool AddFileGap();
    /// Ends the rows begun: the set holds `shared` (the same rows) from now on, its cells moved out of
    /// the table built into a block of its own; or, when `shared` is null or memory runs out, it
    /// holds the table built with its room, and false tells the reader to build another.
    bool SettleFileRows(KPropertyRowTable* shared);
    /// The table of the file rows that follow the class's (null when none), and the index of the first.
    const KPropertyRowTable* GetFileRows() const { return m_rare ? m_rare->m_fileRows : nullptr; }
    int GetFileRowsFrom() const { return m_rare && m_rare->m_fileRows ? m_rare->m_fileFrom : GetPropertyCount(); }
    /// The index of FindPropertyByName's property, found without making a row's; -1 when none.
    int FindPropertyIndex(const char* name) const { return name ? FindPropertyIndex(name, 0) : -1; }
    /// The same for a name of the tag HashName gives (of its `length` bytes, by default measured; 0:
    /// not known): a reader asking several sets for one name measures and hashes it once.
    int FindPropertyIndex(const char* name, uint32_t tag) const;
    /// True when slot `slot` is known, without a search or a hash of `name`, to be what
    /// FindPropertyIndex gives for `name`; false when it is not, or only a search could tell. A
    /// reader meeting a set's names in the set's order asks at the slot after the last it found.
    bool IsFirstSlotOf(const char* name, int slot) const {
        // Inline, the refusals a reader meets most: a slot past the rows held, a name unlike at once.
        return slot >= 0 && slot < m_rowsHeld && *m_rows[slot].m_name == *name && IsFirstRowOf(name, slot);
    }
    static uint32_t HashName(const char* name, size_t length = SIZE_MAX) {
        return static_cast<uint32_t>(KPropertyDef::HashName(name, length == SIZE_MAX ? std::strlen(name) : length, false));
    }
    /// A reader is about to give the set `entries` named values, `known` of them for properties held elsewhere: the
    /// rest beyond its count, and a couple it leaves out, will be created, their slots taken at once (a short list's).
    void ExpectEntries(int entries, int known) {
        const long long more = 2LL + entries - known - GetPropertyCount();
        m_properties.ReserveRoom(m_properties.GetCount() + static_cast<int>(more < kLongListCount ? more : kLongListCount));
    }
    /// Index of `property` among the properties; -1 when it is not one of them.
    int GetPropertyIndex(const KProperty* property) const;
    /// Property lists from this length on find properties by name and by address through an
    /// index of their own (FindPropertyByName, GetPropertyIndex); shorter ones are searched. A
    /// set's leading properties named as its class's rows are found through the class's map, and
    /// count only past them.
    static constexpr int kIndexedPropertyCount = 32;
    /// Property lists from this length on grow by half at once; a reader's room is taken up to it.
    static constexpr int kLongListCount = 128;

    /// Disconnects every property (last first), then the sources, then every destination
    /// except the peer.
    virtual void DisconnectAll();
    /// DestroyPropertyAt for every property, last first.
    virtual void RemoveAllProperties();

    /// Creates a free, dynamic property of data-type code `code` (1 int, 2 bool, 4 double,
    /// 6 enum, 7 time, 8 string, 9 object, 13 vector, 14 colour, 15 colour with alpha, 16
    /// action, 17 reference to `target`), named `name`, or `name` followed by " 0", " 1", ...
    /// when taken. Null, nothing added, for another code, for a user property while the
    /// capability kCapabilityNoUserProperties is on, or when memory runs out. A caller that
    /// holds HashName(`name`) gives it as `tag` (0: not known), so the name is not hashed again.
    virtual KProperty* CreateProperty(const char* name, int code, KDataType* dataType, bool animatable,
                                      bool user, KProperty* target = nullptr, uint32_t tag = 0);
    /// Appends a property (around events 8 and 11 of OnPropertyEvent). Returns its index; -1,
    /// nothing added, for null, a property already held, or when memory runs out.
    virtual int AddProperty(KProperty* property) { return IsNewProperty(property) ? AppendProperty(*property) : -1; }
    /// Takes the property at `index` out of the list (around events 9 and 12); references to
    /// it die. 0; 1, nothing changed, for an index outside the list.
    virtual int RemovePropertyAt(int index);
    /// RemovePropertyAt, then destroys a dynamic property or disconnects any other. 0; 1 for
    /// an index outside the list.
    virtual int DestroyPropertyAt(int index);
    /// Removes and destroys every reference property that refers to `property` (unless it is
    /// itself a reference).
    virtual void OnPropertyRemoved(KProperty* property);
    /// DestroyPropertyAt of the property; 1 when it is not one of this object's.
    int RemoveProperty(KProperty* property);
    /// RemoveProperty for a user property; 1 for any other.
    int RemoveUserProperty(KProperty* property);
    /// The first property named exactly `name`; null when none (or for null).
    KProperty* FindPropertyByName(const char* name) const;
    /// Count, and the index-th, of the user properties, in property order (null outside).
    int GetUserPropertyCount() const;
    KProperty* GetUserProperty(int index) const;

    // A set's own properties, added while the set is being built: nothing can hear events 8,
    // 11, 27 and 28 then (the hooks reach no class below the one being built, no peer is set).

    /// Appends `property`, a member of this set that lives as long as the set and was never one
    /// of its properties, named by the literal `name`, of code `code`. Its slot needs no handle,
    /// and the duplicate search is spared. -1, nothing added, when memory runs out.
    int AddBuiltInProperty(KProperty& property, const char* name, int code);
    /// The property CreateProperty(`name`, `code`, `dataType`, `animatable`, false) gives for a
    /// name new to the set, the literal `name` kept as it is: `made`, a new free property of
    /// `code`'s class (KPropertyRoom), or one made here when null. Null when memory runs out.
    KProperty* CreateBuiltInProperty(const char* name, int code, KDataType* dataType, bool animatable,
                                     KProperty* made = nullptr);

    /// A user reference property (code 17) whose source is `target`, named `name`, or, for a
    /// null or empty name, "<target's object name>.<target name>". Null for no target, a
    /// target of code 9, or when the connection to the target was refused.
    virtual KProperty* CreateReferenceProperty(KProperty* target, const char* name = nullptr);
    /// A new property like `property` (same name made unique, code, user flag and range);
    /// an animatable one keeps its data type, a reference refers to the same target. Null on
    /// failure.
    virtual KProperty* CloneProperty(KProperty* property);
    /// CloneProperty of each user property of `object`.
    void CloneUserProperties(KObject* object);
    /// Flags kCopyValues, kCopyCloneUserProperties, kCopyUserValues.
    virtual void CopyFrom(KObject* object, int flags);
    /// When this object is-a `object`'s class: the values of the equally named, non-animatable
    /// properties at equal indices.
    virtual void CopyValues(KObject* object);
    /// When this object is-a `object`'s class: the values of its user properties into this
    /// object's user properties of the same names.
    virtual void CopyUserValues(KObject* object);

    /// Hook around property changes: code 8 before and 11 after an add, 9 before and 12 after
    /// a removal. Answers true, does nothing.
    virtual bool OnPropertyEvent(int code, KProperty* property, bool dynamic, int reserved);

protected:
    /// Called before a slot leaves the property list (the properties after it move up one
    /// place), whatever its property's state; nothing here. For owners that refer to the
    /// properties by position.
    virtual void OnPropertySlotLeaving(int index);

public:

    // Names.

    /// Renames the object (object events 8 and 12, state events 27 and 28). An empty or null
    /// text, or one of blanks only, names it "1". Nothing when the text is the current name.
    virtual void SetName(const char* name);
    /// The name; never null.
    virtual const char* GetName() const;
    /// Sets the name space (object events 9 and 13, state events 29 and 28); nothing when it
    /// is the current one.
    virtual void SetNameSpace(const char* nameSpace);
    /// Sets the name as given (object events 10 and 14).
    virtual void SetNameRaw(const char* name);
    /// Sets the name space as given, even when unchanged (object events 11 and 15).
    virtual void SetNameSpaceRaw(const char* nameSpace);
    /// Splits "prefix::ns:sub:name" into its name space ("ns:sub") and name ("name"); the
    /// prefix is dropped. A null text counts as empty.
    virtual void SetFullName(const char* fullName);
    /// Marks the cached full name for rebuilding.
    virtual void InvalidateFullName(bool propagate);
    /// -1: no class has a name-space parent.
    virtual KClassId GetNameSpaceClassId() const;
    /// The name space; never null.
    const char* GetNameSpace() const;
    /// Prefix (with "::" when not empty), name space (with ":" when not empty) and name;
    /// never null.
    const char* GetFullName() const;
    /// Name space (with ":") and name, without the prefix.
    KString GetNameWithNameSpace(bool path = false) const;

    // Object events.

    /// Raises object event `code` about another object `other` with a text (may be null) and
    /// an index: code 1 sends state event 23 first; the peer hears it, then every object this
    /// object is a source of, in connection order (objects that have died are skipped).
    virtual void RaiseEvent(int code, const KPlugHandle& other, const char* text, int index);
    /// Receives an object event of a source object; answers false, does nothing.
    virtual bool OnObjectEvent(int code, const KPlugHandle& sender, const KPlugHandle& other,
                               const char* text);
    /// Object events 23 and 24 without data.
    virtual void RaiseEvent23();
    virtual void RaiseEvent24();

    // Selection and state.

    /// Stores the selection; a change raises object event 19 (selected) or 20.
    virtual void SetSelected(bool selected);
    bool GetSelected() const { return m_selected; }
    /// Stores the state and raises the events of its changed bits. False, nothing stored,
    /// when the state is unchanged (with the active bit on, events 25 and 26 are raised).
    virtual bool SetState(int state);
    int GetState() const { return m_state; }
    /// Value of the process-wide state counter when the active bit was last set; 0 before.
    int GetStateStamp() const { return m_stateStamp; }
    /// Clears the active bit (SetState).
    virtual void ResetState();

    // Connection hooks.

    /// Dispatches a KObjectConnectionEvent of `kind` to the callback list when `plug` is this
    /// object and a list is installed. Answers true.
    virtual bool OnConnectionEvent(KPlug* plug, int kind, const KPlugHandle& other, int index);
    /// Object events about source objects: 28 (adding), 29 (removing), 4 then 31 (added), 5
    /// then 31 (removed). Answers true.
    virtual bool OnSourceEvent(int kind, const KPlugHandle& other, int index);
    /// Answers true, does nothing.
    virtual bool OnDestinationEvent(int kind, const KPlugHandle& other, int index);

    // Merging.

    /// Flag kMergeCopyValuesToOther: `other` copies this object's values (answer true);
    /// kMergeMoveDestinations and kMergeMoveSources move this object's connections to
    /// `other`; kMergeAbsorb destroys `other` and takes its name space and name (answer true).
    /// `exclusions` holds two object lists (either may be null) whose objects' connections
    /// are cut rather than moved; null for none.
    virtual bool MergeFrom(KObject* other, int flags, int word, KObjectList* const* exclusions);
    /// Moves the sources (kMoveSources) or destinations (kMoveDestinations) of `from`, and of
    /// each of its properties that `to` has a property of the same name for, over to `to`.
    virtual void MoveConnections(int direction, KObject* from, KObject* to,
                                 KObjectList* const* exclusions);
    /// Called on an object that another one absorbs; nothing.
    virtual void OnAbsorbed(int word);
    /// Whether a connection from `object` is welcome; true.
    virtual bool AcceptsConnectionFrom(KObject* object);
    /// Whether every destination object (or destination's owner object) accepts `object`.
    virtual bool AllDestinationsAccept(KObject* object);

    // Peer.

    /// Stores the peer's handle (not a connection: the peer's class connects itself).
    virtual void SetPeer(const KPlugHandle& peer);

    // Flags, capabilities, callback list, entity list.

    /// Sets or clears `mask` in the object flags.
    void SetFlag(uint32_t mask, bool on);
    /// Whether any bit of `mask` is set in the object flags.
    bool GetFlag(uint32_t mask) const { return (m_objectFlags & mask) != 0; }
    uint32_t GetFlags() const { return m_objectFlags; }
    /// Whether any bit of `mask` is set in the capability mask.
    bool HasCapability(uint32_t mask) const { return (m_capabilities & mask) != 0; }
    /// Sets or clears capability bits.
    void SetCapability(uint32_t mask, bool on);

    /// The callback list; with `create`, made when absent (null when memory runs out).
    KCallbackList* GetCallbackList(bool create = false);

    /// The entity list the object is in (null when none) and its index there (-2 for an
    /// object that never entered one, -1 after leaving).
    KEntityList* GetEntityList() const { return m_entityList; }
    int GetEntityIndex() const { return m_entityIndex; }
    /// Gives the index back to the entity list; nothing when in none.
    void LeaveEntityList();

    /// The process-wide state counter's current value.
    static int GetStateCounter();

protected:
    /// Lets the object's end drop its properties without the removal's events and bookkeeping
    /// when nobody can hear them, and, connected to nothing, go without its announcements: for
    /// classes that leave the removal hooks, RaiseEvent and SetState as they are.
    void SetQuietEnd() { m_quietEnd = true; }

    struct PropertySlot {
        KProperty* m_property;
        // Tells a property that has died from a live one; empty for a built-in property, which
        // lives as long as the object, and for one this object owns, which tells it of its end.
        KPlugHandle m_handle;
    };
    /// Room in a set for the slots of its first `kSlots` properties (UseSlotRoom).
    template <int kSlots>
    struct SlotRoom {
        alignas(PropertySlot) unsigned char m_bytes[kSlots * sizeof(PropertySlot)];
    };
    /// Room in a set of a class of more than 128 rows for their bits (UseRows): a bit per row.
    template <int kRows>
    struct RowBits {
        uint64_t m_words[(kRows + 63) / 64] = {};
    };
    /// The rows of the set's class, `rows`, whose value cells lie at their offsets from
    /// `cells`. Before any slot is added. The object holds the bits of 128 rows; a class of more
    /// lends room for them (`bits`).
    template <int kRows>
    void UseRows(const KPropertyRow (&rows)[kRows], void* cells) {
        static_assert(kRows <= 64 * kHeldRowWords, "more rows lend room for their bits");
        UseRows(rows, kRows, cells, m_heldRowBits);
    }
    template <int kRows>
    void UseRows(const KPropertyRow (&rows)[kRows], void* cells, RowBits<kRows>& bits) {
        UseRows(rows, kRows, cells, bits.m_words);
    }
    /// Appends each row from `from` (the count of properties) to `end` (the rows' count at most): it holds the
    /// row's value cell only, and no slot. Its property is made when something asks for it as one (GetProperty,
    /// FindPropertyByName), shares the cell, and lives as long as the object; until then the
    /// row has no handle, no connection and no listener, so nothing it does can be heard (for
    /// sets: no library class hears a set's property hooks, and a peer makes every row). False,
    /// nothing added, when the list is not `from` long.
    bool AddRows(int from, int end);

    /// The property of row `index` when it is made (MakeRow names, flags and adds it): by default
    /// one of the row's code that keeps its value in the row's cell, or for an object-list row a
    /// list. A class whose properties pass writes on (setters) makes its own, sharing the cell.
    /// Null when memory runs out.
    virtual KProperty* NewRowProperty(int index) const;
    /// After SetPropertyValues wrote the cell of row `index`, not made: a class whose made
    /// properties pass writes on does to the cell's value what their setters do. Nothing here.
    virtual void OnRowWritten(int index);
    /// The cell of row `index` (UseRows).
    void* RowCell(int index) const { return m_rowCells + m_rows[index].m_offset; }

    /// Lends the property list of an object without properties `room`, which its class holds and
    /// outlives the properties (its destructor ends them): the set's own slots take no allocation.
    template <int kSlots>
    void UseSlotRoom(SlotRoom<kSlots>& room) { m_properties.UseRoom(room.m_bytes, kSlots); }

private:
    friend class KEntityList;
    void OnKeptPlugLeaving(KPlug* plug, bool ending) override;  // the slot reads as dead, or takes the handle

    // A kept property's end clears its slot's m_property (OnKeptPlugLeaving).
    static bool IsLive(const PropertySlot& slot) {
        return slot.m_handle.GetEntry() == KPlugHandle::kNoEntry ? slot.m_property != nullptr : KPlugHandlePool::Resolve(slot.m_handle) != nullptr;
    }
    // The row of property `index`, a class's or a file's (past the class's).
    const KPropertyRow& RowAt(int index) const { return index < m_rowCount ? m_rows[index] : FileRowAt(index); }
    const KPropertyRow& FileRowAt(int index) const;
    // The cell of row `index`.
    char* CellAt(int index) const;
    // Whether property `index` (0 or more) is a row not made, which holds no slot.
    bool IsSlotless(int index) const { return index < m_slotlessEnd && (m_rowBits[index >> 6] >> (index & 63) & 1) != 0; }
    // The place in m_properties of property `index`'s slot (or of the one it would take): past
    // the rows added, every row not made lies before it; among them, the slots before it are counted.
    int SlotIndex(int index) const { return index >= m_slotlessEnd ? index - m_unmadeRows : SlotsBelow(index); }
    int SlotsBelow(int index) const;
    // The index of the property in slot `at`.
    int IndexOfSlot(int at) const;
    PropertySlot& SlotAt(int index) const { return const_cast<PropertySlot&>(m_properties[SlotIndex(index)]); }
    // The live property in the slot of property `index`, a row not made excepted.
    __attribute__((always_inline)) KProperty* SlotProperty(int index) const {
        const PropertySlot& slot = SlotAt(index);
        return IsLive(slot) ? slot.m_property : nullptr;
    }
    // The live property of a slot without making a row's; null for a row not made (inlined: asked per index).
    __attribute__((always_inline)) KProperty* MadeProperty(int index) const { return IsSlotless(index) ? nullptr : SlotProperty(index); }
    // The name of a slot's live property or row; null for a property that died.
    __attribute__((always_inline)) const char* SlotName(int index) const {
        const KProperty* made = MadeProperty(index);
        return made ? made->GetName() : IsSlotless(index) ? RowAt(index).m_name : nullptr;
    }
    // UseRows for `count` rows whose bits lie in `bits`.
    void UseRows(const KPropertyRow* rows, int count, void* cells, uint64_t* bits);
    // IsFirstSlotOf past its inline refusals.
    bool IsFirstRowOf(const char* name, int slot) const;
    // Makes the property of the row at `slot` (a slot without one); null when memory runs out.
    KProperty* MakeRow(int slot) const;
    // Makes every row not made yet, as before slots move; false when one could not be made.
    bool MakeRows();
    // In an object being destroyed, ends the properties of the last slots and drops those slots
    // as far as nobody can hear it: rows not made, and with SetQuietEnd the rest. The count of
    // slots left.
    int EndQuietly();

    struct MoveRecord {
        KPlug* m_plug;
        KPlug* m_other;
        KPlug* m_extra;
        bool m_sourceSide;
    };

    // Whether the object ends together with others (EndTogether) and nothing else hears it: no
    // peer, owner plug or callback list has come since.
    bool EndsUnheard() const;
    // The peer's receivers; null when the peer is gone or has none.
    KObjectPeer* GetPeerReceiver() const;
    // Moves one pair's connections (MoveConnections' step for one object or property).
    static void MovePair(int direction, KPlug* from, KPlug* to, KObjectList* const* exclusions);
    // Whether the plug's object is named in one of the exclusion lists.
    static bool Excluded(KPlug* plug, KObjectList* const* exclusions);

    KEntityList* m_entityList;
    int m_entityIndex;
    KPlugHandle m_peer;
    KString m_name;
    // What most objects never use, made on first need: a name space, the cache of a full name
    // that is more than the name, the records of connections being moved, the callback list,
    // the properties made of rows.
    struct Rare : KSlabAllocated<Rare> {  // a slab's block: a read gives many sets theirs
        KString m_nameSpace;
        KString m_fullName;
        KArray<MoveRecord> m_moves;
        std::unique_ptr<KCallbackList> m_callbacks;
        KArray<KPlugHandle> m_madeRows{8};
        // The file rows: their table (held once settled), the index of the first, their cells (the
        // set's own block when m_ownsCells, else the table's room), and the row bits when they
        // outgrow the room the set had for them.
        KPropertyRowTable* m_fileRows = nullptr;
        int m_fileFrom = 0;
        char* m_fileCells = nullptr;
        bool m_ownsCells = false;
        bool m_holdsTable = false;
        std::unique_ptr<uint64_t[]> m_moreRowBits;
        ~Rare();
    };
    Rare* GetRare() const;  // null when memory runs out
    mutable std::unique_ptr<Rare> m_rare;
    bool m_selected;
    bool m_quietEnd = false;
    // Past the last row added (AddRows) no row lacks its slot: the lookups there count nothing.
    uint16_t m_slotlessEnd = 0;
    uint32_t m_capabilities;
    uint32_t m_objectFlags;
    int m_state;
    int m_stateStamp;

    // The first row of each name in a class's table of rows, one for every set of the class
    // (KObject.cpp); null when memory runs out, and the rows are then searched as any property.
    struct RowMap;
    static const RowMap* RowMapOf(const KPropertyRow* rows, int count);
    // The properties of a long list by name and by address (KObject.cpp).
    struct PropertyIndex;
    // Brings the look-up up to the list, past a change made again: the leading properties named
    // as their rows, and for a long list the index. The count of properties.
    int LookUp() const { return LookUpHolds() && m_looked == GetPropertyCount() ? m_looked : BringLookUp(); }
    int BringLookUp() const;
    // Whether the look-up holds for the list as it is (LookUp has nothing to make again).
    bool LookUpHolds() const { return m_lookedAt == m_changes + KPropertyDef::GetIndexedRenames(); }
    // A name (or, with `space`, the name space) becoming `text` with the events of its setter:
    // object event `changing`, state event 27 or 29 (new, old), object event `changed`, state
    // event `stateChanged` (new, and the old text only with `oldAfter`).
    void ChangeName(bool space, const KString& text, int changing, int changed, int stateChanged, bool oldAfter);
    // AddProperty's checks (not null, alive, not held yet) and its append, for one made here.
    bool IsNewProperty(KProperty* property) const;
    // CreateProperty's property for a name free in the set, `text` (no quotes).
    KProperty* MakeProperty(const char* text, int code, KDataType* dataType, bool animatable, bool user, KProperty* target);
    int AppendProperty(KProperty& property);
    // Drops `slot` from the list: the look-up follows the last one leaving, and is made again
    // after any other.
    void RemoveSlot(int slot);

    KArray<PropertySlot> m_properties;
    // Changes to the list that move or free a name (a slot leaving, a property dying in it): with
    // the renames of the names held (KPropertyDef::GetIndexedRenames), what the look-up is made for.
    uint64_t m_changes = 0;
    mutable uint64_t m_lookedAt = ~uint64_t{0};  // m_changes + the renames, when the look-up was made
    mutable int m_rowsHeld = 0;    // leading properties named as their rows
    mutable int m_looked = 0;      // properties the look-up has taken in
    mutable int m_named = 0;       // of them, those whose names it has taken in
    mutable uint64_t m_nameBits = 0;  // a bit per hash of a name taken in past the rows: a clear one answers "none"
    mutable std::unique_ptr<PropertyIndex> m_index;  // a long list's; null for a short one
    const RowMap* m_rowMap = nullptr;
    // The class's rows, the base of their cells, the count of rows not made yet (each at the row's
    // index: properties move only once every row is made), and the count of rows.
    const KPropertyRow* m_rows = nullptr;
    char* m_rowCells = nullptr;
    uint16_t m_unmadeRows = 0;
    uint16_t m_rowCount = 0;
    uint16_t m_rowWords = kHeldRowWords;  // the words m_rowBits holds
    // A bit per row not made, at its index: it holds no slot in m_properties (a set's fifty-odd
    // rows would cost 24 bytes each) until it is made, which inserts one. The words are the
    // object's own for 128 rows, room of the set's class for more.
    static constexpr int kHeldRowWords = 2;
    uint64_t m_heldRowBits[kHeldRowWords] = {0, 0};
    uint64_t* m_rowBits = m_heldRowBits;
};

// Inline: the loops over a set's properties, in the library and above it, ask these per slot.
inline int KObject::GetPropertyCount() const { return m_properties.GetCount() + m_unmadeRows; }

inline KProperty* KObject::GetProperty(int index) const {
    if (index < 0 || index >= GetPropertyCount()) {
        return nullptr;
    }
    return IsSlotless(index) ? MakeRow(index) : SlotProperty(index);
}
