// Root of the library's interface classes: an interface query and a destroy operation.
#pragma once

#include <cstdint>

/// No data; deleted only through the classes that implement it.
class KInterface {
public:
    /// The object seen through interface `id`; null when it does not have that interface.
    virtual void* QueryInterface(uint32_t id, void* extra = nullptr) = 0;
    /// Ends the object's life (possibly later, as the implementing class says).
    virtual void Destroy(int extra = 0) = 0;

protected:
    virtual ~KInterface() = default;
};
