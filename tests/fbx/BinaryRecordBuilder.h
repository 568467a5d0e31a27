// Test helper: writes binary FBX records byte by byte, independently of the library's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/KFbxBinaryFormat.h"

namespace testing_fbx {

/// Builds a run of records in either byte order. `Begin` opens a record, the value calls append
/// to the innermost open record, a `Begin` inside a record first closes that record's value
/// list, and `End` closes the innermost record (with a null record after its children when it
/// has any). Offsets are absolute: byte 0 of the output stands at `base`.
class RecordBuilder {
public:
    explicit RecordBuilder(bool bigEndian = false, uint32_t base = 0) : m_big(bigEndian), m_base(base) {}

    RecordBuilder& Begin(const std::string& name) {
        if (!m_open.empty()) {
            CloseValues(m_open.back());
            m_open.back().m_hasChildren = true;
        }
        Open record;
        record.m_header = m_bytes.size();
        m_bytes.resize(m_bytes.size() + 13, 0);
        m_bytes[record.m_header + 12] = static_cast<unsigned char>(name.size());
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        record.m_listStart = m_bytes.size();
        m_open.push_back(record);
        return *this;
    }

    RecordBuilder& End() {
        Open record = m_open.back();
        m_open.pop_back();
        CloseValues(record);
        if (record.m_hasChildren) {
            Null();
        }
        Patch32(record.m_header, Offset());
        return *this;
    }

    RecordBuilder& Null() {
        m_bytes.resize(m_bytes.size() + 13, 0);
        return *this;
    }

    RecordBuilder& C(char value) { return Code('C').Raw8(static_cast<unsigned char>(value)); }
    RecordBuilder& I(int32_t value) { return Code('I').Put32(static_cast<uint32_t>(value)); }
    RecordBuilder& F(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return Code('F').Put32(bits);
    }
    RecordBuilder& D(double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        return Code('D').Put64(bits);
    }
    RecordBuilder& L(int64_t value) { return Code('L').Put64(static_cast<uint64_t>(value)); }
    RecordBuilder& S(const std::string& text) { return Code('S').Put32(static_cast<uint32_t>(text.size())).Bytes(text); }
    RecordBuilder& R(const std::string& bytes) { return Code('R').Put32(static_cast<uint32_t>(bytes.size())).Bytes(bytes); }
    /// An object reference text as stored: name, 0x00, 0x01, kind.
    RecordBuilder& Object(const std::string& kind, const std::string& name) {
        return S(name + std::string("\0\x01", 2) + kind);
    }

    /// Raw bytes inside the current value list (for malformed values); counts as one value.
    RecordBuilder& Junk(const std::string& bytes) {
        ++m_open.back().m_count;
        return Bytes(bytes);
    }

    /// Absolute offset of the next byte.
    uint32_t Offset() const { return m_base + static_cast<uint32_t>(m_bytes.size()); }
    /// The bytes written so far.
    std::vector<unsigned char>& Bytes() { return m_bytes; }
    std::string Text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

    /// Writes a u32 at a position of the output in the builder's byte order.
    void Patch32(size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) {
            m_bytes[at + static_cast<size_t>(k)] =
                static_cast<unsigned char>(value >> (8 * (m_big ? 3 - k : k)));
        }
    }

private:
    struct Open {
        size_t m_header = 0;
        size_t m_listStart = 0;
        uint32_t m_count = 0;
        bool m_hasChildren = false;
        bool m_valuesClosed = false;
    };

    RecordBuilder& Code(char code) {
        ++m_open.back().m_count;
        return Raw8(static_cast<unsigned char>(code));
    }
    RecordBuilder& Raw8(unsigned char byte) {
        m_bytes.push_back(byte);
        return *this;
    }
    RecordBuilder& Put32(uint32_t value) {
        for (int k = 0; k < 4; ++k) {
            m_bytes.push_back(static_cast<unsigned char>(value >> (8 * (m_big ? 3 - k : k))));
        }
        return *this;
    }
    RecordBuilder& Put64(uint64_t value) {
        for (int k = 0; k < 8; ++k) {
            m_bytes.push_back(static_cast<unsigned char>(value >> (8 * (m_big ? 7 - k : k))));
        }
        return *this;
    }
    RecordBuilder& Bytes(const std::string& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    void CloseValues(Open& record) {
        if (record.m_valuesClosed) {
            return;
        }
        record.m_valuesClosed = true;
        Patch32(record.m_header + 4, record.m_count);
        Patch32(record.m_header + 8, static_cast<uint32_t>(m_bytes.size() - record.m_listStart));
    }

    bool m_big;
    uint32_t m_base;
    std::vector<unsigned char> m_bytes;
    std::vector<Open> m_open;
};

/// A whole binary file as writers leave it: the header, a main section that opens with a file id
/// and a creation time (so that its section id is expected), the records the caller adds through
/// `Records`, the closing null record, a section id (of another writer's: read all the same) and
/// the footer.
class BinaryFileBuilder {
public:
    explicit BinaryFileBuilder(bool bigEndian = false, uint32_t version = 6100)
        : m_big(bigEndian), m_version(version), m_records(bigEndian, kHeaderSize) {
        m_records.Begin("FileId").R(std::string(16, '\x2a')).End();
        m_records.Begin("CreationTime").S("2026-01-01 00:00:00:000").End();
    }

    /// The main section's records, at their offsets in the file.
    RecordBuilder& Records() { return m_records; }

    /// The file's bytes; call once, after the last record.
    std::string Finish() {
        std::string bytes(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature), KFbxBinaryFormat::kSignatureSize);
        bytes += std::string("\0\x1a", 2);
        bytes += m_big ? '\x01' : '\0';
        Append32(bytes, m_version);
        m_records.Null();
        bytes += m_records.Text();
        bytes += std::string(16, '\x2b');  // the section id
        bytes += std::string(16 - bytes.size() % 16, '\0');
        Append32(bytes, 0);  // the main section's footer: distance 0, the version, zeros
        Append32(bytes, m_version);
        bytes += std::string(120, '\0');
        static const unsigned char kMarker[] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
        bytes += std::string(reinterpret_cast<const char*>(kMarker), sizeof kMarker);
        return bytes;
    }

private:
    static constexpr uint32_t kHeaderSize = 27;
    void Append32(std::string& bytes, uint32_t value) const {
        for (int k = 0; k < 4; ++k) {
            bytes += static_cast<char>(value >> (8 * (m_big ? 3 - k : k)));
        }
    }

    bool m_big;
    uint32_t m_version;
    RecordBuilder m_records;
};

}  // namespace testing_fbx
