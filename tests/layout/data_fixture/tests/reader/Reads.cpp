// Names a committed file, a file read from outside, and a file that is in neither place.
const char* const kFiles[] = {"near_6100_ascii.fbx", "far_6000_binary.fbx", "ufbx/gone_6100_binary.fbx"};
