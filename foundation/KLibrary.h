// Reference-counted start and stop of the library's process-wide services.
#pragma once

/// Starts the services on the first call (the memory pools, after the services they rely on)
/// and counts every call. Returns true; false, with nothing started and nothing counted, when
/// the services cannot be started (out of memory) or the count is at its maximum.
/// For one thread only.
bool KFbxStartLibrary();

/// Counts one start off; the call that ends the last start stops the services in the reverse
/// order. A stop without a start outstanding is ignored.
void KFbxStopLibrary();
