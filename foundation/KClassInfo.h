// The record by which a class is known to the class-id registry.
#pragma once

#include "foundation/KClassId.h"

/// A class's id, its parent's record, its name and its type object. Records are built at
/// compile time and live for the whole run; the registry stores the id it hands out and the
/// type object it creates into them, and clears the type object again when it stops.
class KClassInfo {
public:
    /// A record with no type object; the id is the one the registry will hand out (or -1).
    constexpr KClassInfo(const char* name, const KClassInfo* parent, KClassId id = KClassId())
        : m_id(id), m_parent(parent), m_name(name), m_typeObject(nullptr) {}

    // The registry keeps pointers to records; a copy would be a second, unregistered class.
    KClassInfo(const KClassInfo&) = delete;
    KClassInfo& operator=(const KClassInfo&) = delete;

    /// The class's id (-1 before the record is registered).
    KClassId GetId() const { return m_id; }
    /// The parent class's record; null for a root class.
    const KClassInfo* GetParent() const { return m_parent; }
    /// The class name; never null (a record made without one gives the empty text).
    const char* GetName() const { return m_name ? m_name : ""; }
    /// The class's type object; null while the registry is stopped or when it could not be
    /// created.
    KClassIdFilter* GetTypeObject() const { return m_typeObject; }

    /// Whether `id` is the id of this class or of one of its ancestors.
    bool IsA(KClassId id) const {
        for (const KClassInfo* info = this; info; info = info->m_parent) {
            if (info->m_id == id) {
                return true;
            }
        }
        return false;
    }

private:
    friend class KClassId;

    KClassId m_id;
    const KClassInfo* m_parent;
    const char* m_name;
    KClassIdFilter* m_typeObject;
};
