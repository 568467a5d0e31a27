// A named callback registration: a (target, function) pair filed under the name of a named callback list.
#include "foundation/KCallbackRegistration.h"

KCallbackRegistration::KCallbackRegistration()
    : m_target(nullptr), m_function(nullptr) {}

KCallbackRegistration::KCallbackRegistration(const char* name, void* target,
                                             KCallbackFunction function)
    : m_name(name), m_target(target), m_function(function) {}

KCallbackRegistration::~KCallbackRegistration() { KCallbackList::ReleaseRegistration(*this); }
