// The one place allowed to read outside the checkout.
const char* const kOutside[] = {"others/far_6000_binary.fbx"};
const char* const kOutsideFolder = "../shared/testdata/fbx/others";
