// The computer's network name, as the operating system reports it.
#pragma once

#include <cstddef>

namespace platform {

/// Writes the computer's name, terminated, into `buffer` of `size` bytes and returns true.
/// Returns false and leaves the buffer untouched when the name cannot be had, is empty, or does
/// not fit with its terminator.
bool GetComputerName(char* buffer, size_t size);

}  // namespace platform
