// Test helper: a replaced global operator new that can be made to fail the Nth allocation.
//
// Linked only into the binaries of tests/alloc/ (see tests/CMakeLists.txt): the replacement is
// global, so it must not reach any other test. Every form of operator new and delete is
// replaced (plain, array, nothrow, aligned, sized). While a failure is armed, the Nth
// allocation from that moment fails: the throwing forms throw std::bad_alloc, the nothrow
// forms return null. Only that one allocation fails; the ones after it succeed again.
// Allocations made through malloc are not counted.
//
// Arm failures only around the code under test, never around the test framework's own work:
// ScopedAllocationFailure for one run, ForEachAllocationFailure for every allocation in turn.
//
// Adding a run: write tests/alloc/<Subject>AllocationTest.cpp (it becomes its own binary,
// linked with this helper and the libraries) and give ForEachAllocationFailure a body that
// builds, uses and ends the state under test, checking that each run ends in a reported error
// or in success. LeakSanitizer (make test) reports anything a failed run leaked. The open and
// full walk of a few small real FBX files belongs here as tests/alloc/KFbxFileAllocationTest.cpp.
#pragma once

#include <cstddef>
#include <functional>

namespace testsupport {

/// Allocations made through operator new since the process started.
std::size_t AllocationCount();

/// Whether the armed failure has happened.
bool AllocationFailureHappened();

/// Makes allocation `nth` from now fail (1: the very next one) while this object lives.
class ScopedAllocationFailure {
public:
    explicit ScopedAllocationFailure(std::size_t nth);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    /// Whether the allocation that was to fail has failed.
    bool Happened() const;
};

/// Runs `body` once unarmed to count the N allocations it makes, then N more times, run k with
/// allocation k failing. A std::bad_alloc that escapes `body` is reported as a test failure
/// (nothing may throw out of a library call). Returns N.
std::size_t ForEachAllocationFailure(const std::function<void()>& body);

/// As ForEachAllocationFailure, but fails only about `runs` allocations spread over the N
/// (every Nth, N odd), or every one when VELMORA_FULL_ALLOCATION_SWEEP is 1. Returns N.
std::size_t ForSpreadAllocationFailures(const std::function<void()>& body, std::size_t runs);

}  // namespace testsupport
