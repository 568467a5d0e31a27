// A named callback registration: a (target, function) pair filed under the name of a named callback list.
#pragma once

#include "foundation/KCallbackList.h"
#include "foundation/KString.h"

/// Records which (target, function) pair its owner put into the named callback list of a name
/// (`KCallbackList::GetNamedLists`), so that the pair can be taken out again. A registration
/// whose function is null is inactive. Destroying a registration releases it first.
class KCallbackRegistration {
public:
    /// Inactive registration with an empty name.
    KCallbackRegistration();
    /// Registration of (target, function) under `name`; inactive when the function is null.
    KCallbackRegistration(const char* name, void* target, KCallbackFunction function);
    /// Releases the registration (`KCallbackList::ReleaseRegistration`).
    ~KCallbackRegistration();

    // Two copies would take the same pair out of the named list twice.
    KCallbackRegistration(const KCallbackRegistration&) = delete;
    KCallbackRegistration& operator=(const KCallbackRegistration&) = delete;

    bool IsActive() const { return m_function != nullptr; }
    /// Forgets the function: the registration no longer stands for an entry.
    void Deactivate() { m_function = nullptr; }

    const KString& GetName() const { return m_name; }
    void* GetTarget() const { return m_target; }
    KCallbackFunction GetFunction() const { return m_function; }

private:
    KString m_name;
    void* m_target;
    KCallbackFunction m_function;
};
