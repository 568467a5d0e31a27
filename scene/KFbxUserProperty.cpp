// KFbxUserProperty: the scene model's handle on one named, typed value of a scene object.
#include "scene/KFbxUserProperty.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KLimits.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"

namespace {


// Answers and changes the name, type, label, flags, limits and value of a user property, and keeps
// the ordered list of them. Writes go to the wrapped property and, for flags and limits, to the
// definition too; a value write that applies then tells the owner. Reads go through
// KFbxUserPropertyView, which asks the property first, then a set's row not yet made, then the
// definition. The list stores runs of an object's positions as single entries and splits a run
// when one position must stand alone. Room for those splits is reserved beforehand, so ending an
// object allocates nothing.
const char* const kTypeNames[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector"};
// A name's index in the table is its type constant (Real stands at 2, as kReal does), so TypeName
// and TypeOfName need no mapping; the order must follow the constants.
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

// A user-property flag's bit in a property definition's flags; 0 for anything but one flag.
uint32_t PropertyFlagOf(int flag) {
    return flag == KFbxUserProperty::kAnimatable ? KPropertyDef::kAnimatable
           : flag == KFbxUserProperty::kUser     ? KPropertyDef::kUser
           : flag == KFbxUserProperty::kTemporary ? KPropertyDef::kTemporary
                                                  : 0;
}

// The type of each data-type code from 0 to 15 (1 Integer, 2 Bool, 3 and 4 Real, 13 Vector,
// 14 and 15 Color); any other code is Unidentified.
constexpr int kTypeOfCode[] = {0, 4, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 5, 3, 3};

bool IsColorCode(int code) {
    return code == KProperty::kTypeColorRGB || code == KProperty::kTypeColorRGBA;
}

}  // namespace

// Limits start unbounded and flags clear. The allocation does not throw, so m_definition can be
// null here and every later use tests it.
KFbxUserProperty::KFbxUserProperty(KFbxManager* manager, const char* name, const char* typeName,
                                   const char* label)
    : m_definition(new (std::nothrow)
                       Definition{KString(name), TypeOfName(typeName), KString(label),
                                  KDoubleMinusInfinity, KDoublePlusInfinity, 0}),
      m_manager(manager) {}

// Leaves m_definition null: when the property dies, nothing is left to answer from, and
// GetDataTypeName gives "Unidentified" even while it lives.
KFbxUserProperty::KFbxUserProperty(KFbxManager* manager, KProperty* property)
    : m_property(property), m_manager(manager) {}

KFbxUserProperty::~KFbxUserProperty() = default;

const char* KFbxUserProperty::TypeName(int type) {
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : nullptr;
}

int KFbxUserProperty::TypeOfName(const char* name) {
    if (!name) {
        return kUnidentified;
    }
    // "Unidentified" itself gives 0 as well.
    for (int type = 1; type < kTypeCount; ++type) {
        if (std::strcmp(name, kTypeNames[type]) == 0) {
            return type;
        }
    }
    return kUnidentified;
}

KProperty* KFbxUserProperty::GetProperty() const {
    // The cast holds because only the constructor and SetProperty fill this handle, both from a
    // KProperty.
    return static_cast<KProperty*>(m_property.GetPlug());
}

bool KFbxUserProperty::IsProperty(const KProperty* property) const {
    // Serials are never handed out twice, so the handles alone tell, without a pool look-up;
    // a plug without a serial is never anyone's property.
    return property && property->GetHandle().GetSerial() != 0 && m_property.IsSameHandle(property->GetHandle());
}

void KFbxUserProperty::SetProperty(KProperty* property) { m_property.Set(property); }

const char* KFbxUserProperty::GetDataTypeName() const {
    return TypeName(m_definition ? m_definition->m_type : kUnidentified);
}

void KFbxUserProperty::SetFlag(int mask, bool on) {
    // The definition takes the mask as it is, while the property gets one mapped bit for each
    // known flag: mask 5 sets or clears animatable and temporary and leaves user alone.
    if (m_definition) {
        m_definition->m_flags = on ? (m_definition->m_flags | mask) : (m_definition->m_flags & ~mask);
    }
    if (KProperty* property = GetProperty()) {
        for (int flag : {kAnimatable, kUser, kTemporary}) {
            if (mask & flag) {
                property->GetDef().SetFlag(PropertyFlagOf(flag), on);
            }
        }
    }
}

bool KFbxUserProperty::PropertyHasFlag(const KProperty* property, int flag) {
    // A combination such as 3 maps to no bit and so answers false, unlike a definition, where one
    // shared bit is enough.
    const uint32_t bit = PropertyFlagOf(flag);
    return property && bit != 0 && property->GetDef().GetFlag(bit);
}

void KFbxUserProperty::SetMinLimit(double value) {
    // Both copies are written because the view reads the property while it lives and falls back to
    // the definition once it has died.
    if (m_definition) {
        m_definition->m_minimum = value;
    }
    if (KProperty* property = GetProperty()) {
        property->SetMinimum(value);
    }
}

void KFbxUserProperty::SetMaxLimit(double value) {
    if (m_definition) {
        m_definition->m_maximum = value;
    }
    if (KProperty* property = GetProperty()) {
        property->SetMaximum(value);
    }
}

void KFbxUserProperty::Notify() {
    // The owner is held weakly, so it is looked up at each notification and a dead one is skipped.
    if (KFbxPropertyHandler* owner = GetOwner()) {
        owner->OnUserPropertyChanged(this);
    }
}

void KFbxUserProperty::SetDefaultBool(bool value) { SetDefaultInteger(value ? 1 : 0); }

void KFbxUserProperty::SetDefaultInteger(int value) {
    if (KProperty* property = GetProperty()) {
        property->SetAsInt(value);
        // Told on each write that finds a property, even when the new value equals the old.
        Notify();
    }
}

void KFbxUserProperty::SetDefaultReal(double value) {
    if (KProperty* property = GetProperty()) {
        property->SetAsDouble(value);
        Notify();
    }
}

void KFbxUserProperty::SetDefaultColor(const KFbxColor& color) {
    KProperty* property = GetProperty();
    if (!property || !IsColorCode(property->GetDataTypeCode())) {
        return;
    }
    // The colour's own alpha is not carried over: a ColorRGBA value gets 1.
    property->Set(KFbxVector4(color.m_red, color.m_green, color.m_blue, 1.0));
    Notify();
}

void KFbxUserProperty::SetDefaultVector(double x, double y, double z) {
    KProperty* property = GetProperty();
    if (!property) {
        return;
    }
    const int code = property->GetDataTypeCode();
    if (IsColorCode(code)) {
        // SetDefaultColor tells the owner itself; a Notify here as well would report one write
        // twice.
        SetDefaultColor(KFbxColor(x, y, z, 1.0));
    } else if (code == KProperty::kTypeVector3D) {
        property->Set(KFbxVector4(x, y, z, 1.0));
        Notify();
    }
}

// ---- a user property's answers, read in place --------------------------------------------------

int KFbxUserPropertyView::GetCode() const {
    int code = 0;
    // The look-up of the row's name also fills in code, and the condition is evaluated before code
    // is read. A row without a name leaves it at 0.
    return m_property ? m_property->GetDataTypeCode() : m_set && m_set->GetPropertyName(m_row, &code) ? code : 0;
}

int KFbxUserPropertyView::GetValues(double* values) const {
    // The caller's array must have room for four values; the result is how many were read, 0 for a
    // view with neither property nor row.
    return m_property ? m_property->GetValues(values, 4) : m_set ? m_set->GetPropertyValues(m_row, values, 4) : 0;
}

double KFbxUserPropertyView::GetAsDouble(bool integer) const {
    const int code = GetCode();
    const bool whole = code == KProperty::kTypeInt || code == KProperty::kTypeEnum || code == KProperty::kTypeBool ||
                       code == KProperty::kTypeAction;
    double values[4];
    // Whole-number kinds serve both readings, floating ones only the real reading: a Double of 2.7
    // gives 2.7 for GetDefaultReal but 0 for GetDefaultInteger. The values are looked at only
    // after GetValues reports at least one, so the array is not read unfilled.
    return (whole || (!integer && (code == KProperty::kTypeFloat || code == KProperty::kTypeDouble))) && GetValues(values) > 0
               ? values[0]
               : 0.0;
}

const char* KFbxUserPropertyView::GetName() const {
    return m_property ? m_property->GetName() : m_set ? m_rowName : m_definition ? m_definition->m_name.Buffer() : "";
}

const char* KFbxUserPropertyView::GetLabel(bool fallBackToName) const {
    // A row not made yet has no label to read here, so it gives the empty text, or its name when
    // the caller allows the fallback.
    const char* label = m_property ? m_property->GetLabel() : m_definition ? m_definition->m_label.Buffer() : "";
    return fallBackToName && label[0] == '\0' ? GetName() : label;
}

int KFbxUserPropertyView::GetType() const {
    if (m_property || m_set) {
        // As unsigned, a negative code becomes a huge number, so the one comparison keeps both
        // ends inside the table.
        const unsigned code = static_cast<unsigned>(GetCode());
        return code < sizeof(kTypeOfCode) / sizeof(kTypeOfCode[0]) ? kTypeOfCode[code] : KFbxUserProperty::kUnidentified;
    }
    return m_definition ? m_definition->m_type : KFbxUserProperty::kUnidentified;
}

bool KFbxUserPropertyView::GetFlag(int flag) const {
    return m_property ? KFbxUserProperty::PropertyHasFlag(m_property, flag)
           : m_set    ? (m_set->GetPropertyDefFlags(m_row) & PropertyFlagOf(flag)) != 0
                      : m_definition && (m_definition->m_flags & flag) != 0;
}

double KFbxUserPropertyView::GetMinLimit() const {
    // A row not made yet answers with the default limits of a property definition, not with the
    // infinities used when there is nothing to ask.
    return m_property ? m_property->GetMinimum() : m_set ? KPropertyDef::kDefaultMinimum : m_definition ? m_definition->m_minimum : KDoubleMinusInfinity;
}

double KFbxUserPropertyView::GetMaxLimit() const {
    return m_property ? m_property->GetMaximum() : m_set ? KPropertyDef::kDefaultMaximum : m_definition ? m_definition->m_maximum : KDoublePlusInfinity;
}

void KFbxUserPropertyView::GetDefaultBool(bool& value) const {
    // With neither property nor row the caller's value is assigned back to itself, so a definition
    // alone never changes the output.
    value = m_property || m_set ? static_cast<int>(GetAsDouble(true)) != 0 : value;
}

void KFbxUserPropertyView::GetDefaultInteger(int& value) const {
    value = m_property || m_set ? static_cast<int>(GetAsDouble(true)) : value;
}

void KFbxUserPropertyView::GetDefaultReal(double& value) const {
    value = m_property || m_set ? GetAsDouble(false) : value;
}

void KFbxUserPropertyView::GetDefaultColor(KFbxColor& color) const {
    double value[4];
    // The kind is tested before the values are read, and fewer than three values leave the whole
    // colour untouched rather than partly written.
    if (!IsColorCode(GetCode()) || GetValues(value) < 3) {
        return;
    }
    // Stored unclamped, as read.
    color.m_red = value[0];
    color.m_green = value[1];
    color.m_blue = value[2];
}

void KFbxUserPropertyView::GetDefaultVector(double& x, double& y, double& z) const {
    double value[4];
    const int code = GetCode();
    if ((IsColorCode(code) || code == KProperty::kTypeVector3D) && GetValues(value) >= 3) {
        x = value[0];
        y = value[1];
        z = value[2];
    }
}

// ---- the manager's list ------------------------------------------------------------------------

namespace detail {

bool KUserPropertyList::Seek(int index) {
    if (index < 0 || index >= m_count) {
        return false;
    }
    // The cursor only walks forward, so an earlier index starts again from the first entry.
    if (index < m_cursorFirst) {
        m_cursorEntry = 0;
        m_cursorFirst = 0;
    }
    // Entries holding 2, 1 and 3 positions, index 4: the first is passed (first index 2), then the
    // second (first index 3), and the walk stops at the third, where 4 is the position at offset
    // 1.
    while (m_cursorEntry < m_entries.GetCount() && index >= m_cursorFirst + m_entries[m_cursorEntry].m_count) {
        m_cursorFirst += m_entries[m_cursorEntry].m_count;
        ++m_cursorEntry;
    }
    return m_cursorEntry < m_entries.GetCount();
}

bool KUserPropertyList::HaveRoom(int more) {
    // A long list grows by half at once, not a block at a time.
    const int needed = m_entries.GetCount() + m_room + more;
    // Counts the room promised to ending objects as used. If 40 entries are needed it tries for
    // 60, and settles for exactly 40 when that much memory cannot be had.
    return needed <= m_entries.GetCapacity() || m_entries.ReserveRoom(needed + needed / 2) || m_entries.ReserveRoom(needed);
}

bool KUserPropertyList::KeepRoom() {
    // The check comes before m_room changes, so a failure leaves the promise as it was.
    if (!HaveRoom(2)) {
        return false;
    }
    m_room += 2;
    return true;
}

// Inserts back to front at the same index, so the parts end up in order. A run from 10 with 5
// positions, split at offset 2, becomes 10 to 11, the middle, and 13 to 14; the result is the
// index of the last part. Position 12 passes to the middle, or leaves the list when there is none.
// The caller must have room: one run becomes at most three entries, two without a middle.
int KUserPropertyList::Split(int at, int offset, KFbxUserProperty* middle) {
    const Entry run = m_entries[at];
    const Entry rest{nullptr, run.m_object, run.m_first + offset + 1, run.m_count - offset - 1};
    m_entries.RemoveAt(at);
    if (rest.m_count > 0) {
        m_entries.InsertAt(at, rest);
    }
    if (middle) {
        m_entries.InsertAt(at, Entry{middle, nullptr, 0, 1});
    }
    if (offset > 0) {
        m_entries.InsertAt(at, Entry{nullptr, run.m_object, run.m_first, offset});
    }
    // The entries have shifted, so the cursor's entry and first index no longer belong together.
    m_cursorEntry = 0;
    m_cursorFirst = 0;
    return at + (offset > 0 ? 1 : 0) + (middle ? 1 : 0);
}

KFbxUserProperty* KUserPropertyList::Get(int index) {
    if (!Seek(index)) {
        return nullptr;
    }
    const Entry& entry = m_entries[m_cursorEntry];
    if (entry.m_made || entry.m_object) {
        // The index becomes the object's own position: in a run from position 4 whose first listed
        // index is 10, index 12 asks the object for position 6.
        return entry.m_made ? entry.m_made : entry.m_object->GetUserProperty(entry.m_first + index - m_cursorFirst);
    }
    // One of an ended run, made now in a place of its own.
    KFbxUserProperty* made = HaveRoom(2) ? new (std::nothrow) KFbxUserProperty(m_manager, nullptr) : nullptr;
    // Room for two more entries was secured before the user property was made, so Split cannot run
    // short. The total count stays the same: the new entry replaces one position of the run.
    if (made) {
        Split(m_cursorEntry, index - m_cursorFirst, made);
    }
    return made;
}

KFbxUserProperty* KUserPropertyList::FindByName(const char* name) {
    int index = 0;
    for (int e = 0; name && e < m_entries.GetCount(); ++e) {
        const Entry& entry = m_entries[e];
        // Entries are searched in listed order, so the earliest of several with the same name
        // wins.
        if (entry.m_made && entry.m_made->GetName() == name) {
            return entry.m_made;
        }
        for (int i = 0; !entry.m_made && i < entry.m_count; ++i) {
            // An ended one answers as a user property of neither property nor definition.
            const KFbxUserPropertyView view =
                entry.m_object ? entry.m_object->ViewUserProperty(entry.m_first + i) : KFbxUserPropertyView(nullptr, nullptr);
            if (view.IsListed() && std::strcmp(view.GetName(), name) == 0) {
                // Only the match is made; the positions passed over were just viewed. Get may
                // split the run, so the search returns at once and does not go on with the old
                // entry.
                return Get(index + i);
            }
        }
        index += entry.m_count;
    }
    return nullptr;
}

bool KUserPropertyList::Add(KFbxUserProperty* userProperty) {
    // Ownership passes even on failure: the caller must not use or delete the pointer after a
    // false result.
    if (!userProperty || !HaveRoom(1)) {
        delete userProperty;
        return false;
    }
    m_entries.Add(Entry{userProperty, nullptr, 0, 1});
    ++m_count;
    return true;
}

int KUserPropertyList::AddRun(KFbxObject* object, int first, int count) {
    if (!HaveRoom(1)) {
        return -1;
    }
    // Each position counts, not the entry: a run of 54 raises the count by 54. The cursor can
    // stay, since appending moves no earlier entry.
    m_count += count;
    return m_entries.Add(Entry{nullptr, object, first, count});
}

bool KUserPropertyList::Dispose(KFbxUserProperty* userProperty) {
    // By address only: a pointer the list does not hold (one destroyed before, say) is never
    // read. A run's user property is found in its object.
    for (int e = userProperty ? m_entries.GetCount() - 1 : -1; e >= 0; --e) {
        if (m_entries[e].m_made == userProperty) {
            m_entries.RemoveAt(e);
        } else if (!DropFromRun(e, userProperty)) {
            continue;
        }
        // One position has gone, whether it was an entry of its own or part of a run. The delete
        // waits until neither the list nor the object refers to it.
        --m_count;
        m_cursorEntry = 0;
        m_cursorFirst = 0;
        delete userProperty;
        return true;
    }
    return false;
}

bool KUserPropertyList::DropFromRun(int at, const KFbxUserProperty* userProperty) {
    const Entry run = m_entries[at];
    // An ended run has no object to ask, and its made ones already have entries of their own, so
    // -1 rules it out. An object can have several runs, hence the range test that follows.
    const int position = run.m_object ? run.m_object->FindMadeView(userProperty) : -1;
    if (position < run.m_first || position >= run.m_first + run.m_count) {
        return false;
    }
    // The position holds nothing from now on and leaves the run; the room kept for it takes the
    // run's second part.
    run.m_object->DropMadeView(position);
    // Without a middle the split adds at most one entry, within the two kept for this user
    // property; both are then given back. Dropping the only position of a run removes its entry.
    Split(at, position - run.m_first, nullptr);
    ForgetRoom(1);
    return true;
}

void KUserPropertyList::DisposeAll() {
    // The first first. Deleting a user property touches no list, and an object whose run is
    // listed only lets go of its own, so the entries go in one pass and the list is emptied after.
    for (int e = 0; e < m_entries.GetCount(); ++e) {
        if (m_entries[e].m_made) {
            delete m_entries[e].m_made;
        } else if (m_entries[e].m_object) {
            m_entries[e].m_object->EndViews();
        }
    }
    m_entries.SetCount(0);
    m_count = 0;
    m_room = 0;
    m_cursorEntry = 0;
    m_cursorFirst = 0;
}

void KUserPropertyList::EndRun(int at) {
    // The copy keeps the object for the loop below, while the entry's own pointer is cleared first
    // so that each part Split makes from it counts as ended.
    const Entry run = m_entries[at];
    m_entries[at].m_object = nullptr;
    // Each made one takes its place between ended ones, in the room kept for it.
    int piece = at;
    for (const auto& made : run.m_object->m_madeViews) {
        if (made.m_index >= run.m_first && made.m_index < run.m_first + run.m_count) {
            // Each split goes on in the rest left by the one before, so the object's made ones
            // must come in rising position. For a run of 0 to 5 with 1 and 4 made, the entries
            // become 0, the made 1, 2 to 3, the made 4, and 5.
            piece = Split(piece, made.m_index - m_entries[piece].m_first, made.m_value);
            ForgetRoom(1);
        }
    }
}

void KUserPropertyList::EndRunsOf(KFbxObject& object, int hint) {
    int listed = object.m_viewCount;  // the positions its runs hold: all but those destroyed
    for (const auto& made : object.m_madeViews) {
        // A destroyed one keeps its record with a null value but has left its run, so it must not
        // be waited for: five positions with one destroyed leave four to find.
        listed -= made.m_value ? 0 : 1;
    }
    // Its runs lie from where the first was listed on, unless entries before it have gone.
    hint = hint < m_entries.GetCount() ? hint : m_entries.GetCount();
    // Parts split off an ended run carry no object, so walking over them matches nothing and takes
    // nothing from listed twice. The search stops as soon as all positions are found.
    for (int e = hint; listed > 0 && e < m_entries.GetCount(); ++e) {
        listed -= EndIfOf(e, object);
    }
    // Removed entries move later ones down, so a run can lie before the hint. Splits here shift
    // only entries already passed.
    for (int e = hint - 1; listed > 0 && e >= 0; --e) {
        listed -= EndIfOf(e, object);
    }
    // The list now holds the made ones as entries of its own, so the object lets go of its records
    // without deleting them.
    object.m_madeViews.Clear();
}

}  // namespace detail
