// libFuzzer target: one input imported as an FBX file through the viewer's road and listed as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSeeds.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/ViewerLineSink.h"

namespace {

volatile size_t g_sink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzseeds::WriteInput(data, size)) {
        return 0;
    }
    viewer::TextLineSink sink;
    viewer::LineId root;
    if (!viewer::ListFile(sink, root, fuzzseeds::InputPath().c_str()).IsOk()) {
        std::abort();  // only a failed allocation leaves no branch
    }
    g_sink = g_sink + sink.Text().size();
    return 0;
}
