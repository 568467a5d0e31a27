// Test helper: where cutting a real file leaves its structure open, so that its reading must say it was cut.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace testsupport {

/// True when the ASCII text of `bytes` cut to `length` bytes ends inside a block: braces
/// counted outside double quotes and comments (a ';' at a line's start or after a blank, tab or
/// comma), as the files of the test data write them.
template <typename Byte>
bool AsciiCutInsideABlock(const std::vector<Byte>& bytes, size_t length) {
    int depth = 0;
    bool quoted = false;
    bool comment = false;
    bool lineStart = true;
    char previous = '\n';
    for (size_t at = 0; at < length && at < bytes.size(); ++at) {
        const char c = static_cast<char>(bytes[at]);
        if (c == '\n') {
            quoted = comment = false;
            lineStart = true;
        } else if (comment) {
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ';' && (lineStart || previous == ' ' || previous == '\t' || previous == ',')) {
            comment = true;
        } else if (!quoted && c == '{') {
            ++depth;
        } else if (!quoted && c == '}') {
            --depth;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            lineStart = false;
        }
        previous = c;
    }
    return depth > 0;
}

/// True when a binary file's `bytes` cut to `length` bytes lose part of their structure: cut
/// anywhere but right after the main section's footer marker (a whole file of one section there,
/// fewer than 16 bytes after a footer being taken for a checksum).
template <typename Byte>
bool BinaryCutLosesStructure(const std::vector<Byte>& bytes, size_t length) {
    static const unsigned char kMarker[] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                            0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    const auto marker = std::search(bytes.begin(), bytes.end(), std::begin(kMarker), std::end(kMarker),
                                    [](Byte a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
    const size_t mainEnd = static_cast<size_t>(marker - bytes.begin()) + sizeof kMarker;
    return length < bytes.size() && !(length >= mainEnd && length < mainEnd + 16);
}

}  // namespace testsupport
