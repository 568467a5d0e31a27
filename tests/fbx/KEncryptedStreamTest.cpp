// Tests of the encrypted stream: the cipher's known answers, block caching, partial blocks, positions.
#include "fbx/KEncryptedStream.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes two digits at a time and stops at the terminator or at an unpaired last digit, which is
// dropped: "9F5" gives the single byte 0x9F. std::stoi throws on a pair that does not start with a
// hex digit.
std::string FromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    }
    return bytes;
}

// Default key of both WriteEncrypted and OpenEncrypted, so a test that names no key reads with the
// one it wrote with.
const unsigned char kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// A plain stream that counts the operations reaching the file, to see which blocks move.
class CountingStream : public KStreamWrapper {
public:
    int Read(void* buffer, int count) override {
        ++reads;
        return KStreamWrapper::Read(buffer, count);
    }
    int Write(const void* buffer, int count) override {
        ++writes;
        return KStreamWrapper::Write(buffer, count);
    }
    bool SeekTo(int64_t position) override {
        ++seeks;
        return KStreamWrapper::SeekTo(position);
    }
    void Reset() { reads = writes = seeks = 0; }
    int reads = 0;
    int writes = 0;
    int seeks = 0;
};

// Gives each test its own folder. WriteEncrypted makes a file through the cipher, Slurp shows the
// raw bytes on disk, and OpenEncrypted with ReadAll goes back through the cipher, so a test can
// check both sides.
class KEncryptedStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "encstreamXXXXXX").string();
        // mkdtemp replaces the six X in place, which is why pattern is a writable string and is
        // assigned to m_folder only afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const char* name) const { return (m_folder / name).string(); }
    // Reads around the cipher. A file that cannot be opened gives an empty string, not a failure.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Store(const std::string& path, const std::string& bytes) {
        // The temporary ofstream is destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before the caller opens it again.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Writes a plain header, then `content` enciphered after it, in pieces of `piece` bytes, as
    // a file is layered: an encrypted stream over the file's own stream, owning it.
    std::string WriteEncrypted(const char* name, const std::string& header, const std::string& content,
                               int piece = 1000, const unsigned char* key = kKey) {
        std::string path = PathOf(name);
        // Handed over to the encrypted stream below, whose last argument makes it the owner; it
        // must not be deleted here.
        KStreamWrapper* own = new KStreamWrapper();
        EXPECT_TRUE(own->OpenKind(path.c_str(), 2, false));
        // Written through the plain stream before the cipher is layered on, so these bytes stay
        // readable and their length becomes the offset at which the enciphered part starts.
        EXPECT_EQ(static_cast<int>(header.size()), own->Write(header.data(), static_cast<int>(header.size())));
        KEncryptedStream stream(key, static_cast<int64_t>(header.size()), own, KStreamWrapper::eWrite, true);
        EXPECT_EQ(static_cast<int64_t>(header.size()), stream.Tell());
        for (size_t at = 0; at < content.size(); at += static_cast<size_t>(piece)) {
            std::string part = content.substr(at, static_cast<size_t>(piece));
            EXPECT_EQ(static_cast<int>(part.size()), stream.Write(part.data(), static_cast<int>(part.size())));
        }
        // Must come before the file is looked at: a last block that was changed is held in the
        // cache and reaches the file, padded to 16 bytes, only when it is written out.
        stream.Close();
        EXPECT_FALSE(stream.HasError());
        return path;
    }
    // Opens as the file object does: its own stream at S, then the encrypted stream over it.
    static KEncryptedStream* OpenEncrypted(KStreamWrapper* own, int64_t start, const unsigned char* key = kKey) {
        EXPECT_TRUE(own->SeekTo(start));
        return new KEncryptedStream(key, start, own, KStreamWrapper::eRead, true);
    }
    // Collects data until a read gives less than `piece`. When the data is an exact multiple of
    // `piece`, one more read returning 0 ends the loop, so the stream has met its end in both
    // cases.
    static std::string ReadAll(KStreamWrapper& stream, int piece) {
        std::string out;
        std::vector<char> buffer(static_cast<size_t>(piece));
        int n = 0;
        while ((n = stream.Read(buffer.data(), piece)) > 0) {
            out.append(buffer.data(), static_cast<size_t>(n));
            if (n < piece) {
                break;
            }
        }
        return out;
    }

    std::filesystem::path m_folder;
};

// Repeatable test bytes. The i / 7 term keeps blocks 256 bytes apart from being equal: byte 0 is
// 0, while byte 256 is 36. The sequence comes round after 1792 bytes.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    }
    return bytes;
}

TEST_F(KEncryptedStreamTest, EnciphersWithThePublishedKnownAnswers) {
    // The published 128-bit table: each cipher text is the next plain text, the plain text the
    // next key.
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419"},
        {"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419", "019F9809DE1711858FAAC3A3BA20FBC3"},
    };
    // 18 bytes long, so the enciphered block starts two bytes past a multiple of 16 in the file.
    const std::string header = "plain header bytes";
    for (const Vector& v : vectors) {
        std::string key = FromHex(v.key);
        std::string plain = FromHex(v.plain);
        const unsigned char* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
        // One write of exactly one block: nothing is padded, and the file must be the header
        // followed by the 16 cipher bytes.
        std::string path = WriteEncrypted("kat.bin", header, plain, 16, keyBytes);
        EXPECT_EQ(header + FromHex(v.cipher), Slurp(path)) << v.cipher;

        KStreamWrapper* own = new KStreamWrapper();
        ASSERT_TRUE(own->Open(path.c_str(), "rb"));
        // Released at the end of each pass, which closes the file before the next vector writes
        // the same name again.
        std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, static_cast<int64_t>(header.size()), keyBytes));
        // Asks for 64 bytes where 16 exist; the short read ends ReadAll.
        EXPECT_EQ(plain, ReadAll(*stream, 64));
    }
    // A null key is the zero key.
    std::string path = WriteEncrypted("nullkey.bin", "", std::string(16, '\0'), 16, nullptr);
    // The first vector has both key and plain text zero, so its cipher text is what 16 zero bytes
    // under a null key must give.
    EXPECT_EQ(FromHex(vectors[0].cipher), Slurp(path));
}

TEST_F(KEncryptedStreamTest, ReadsBackWhatItWroteAtTheSameFileOffsets) {
    const std::string header(187, 'H');  // an enciphered part that starts off any 16-byte grid
    // The sizes lie around the block edges: nothing, one byte, one short of a block, a block, one
    // over. 4099 is 256 blocks and 3 bytes. The pieces mostly do not divide 16, so calls begin and
    // end inside blocks.
    struct Case {
        size_t size;
        int writePiece;
        int readPiece;
    } cases[] = {{0, 7, 5}, {1, 1, 1}, {15, 4, 16}, {16, 16, 3}, {17, 5, 17}, {100, 33, 7}, {4099, 1000, 4096}, {4099, 1, 999}};
    for (const Case& c : cases) {
        const std::string content = Pattern(c.size);
        const std::string path = WriteEncrypted("roundtrip.bin", header, content, c.writePiece);
        const std::string raw = Slurp(path);
        // Whole blocks only: the last one is padded with enciphered zeros.
        const size_t padded = (c.size + 15) / 16 * 16;
        ASSERT_EQ(header.size() + padded, raw.size()) << c.size;
        EXPECT_EQ(header, raw.substr(0, header.size()));
        if (c.size >= 16) {
            // Without this a stream that stored plain bytes would pass the round trip as well.
            EXPECT_NE(content.substr(0, 16), raw.substr(header.size(), 16));
        }
        KStreamWrapper* own = new KStreamWrapper();
        ASSERT_TRUE(own->Open(path.c_str(), "rb"));
        std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, static_cast<int64_t>(header.size())));
        EXPECT_EQ(static_cast<int64_t>(header.size()), stream->Tell());
        std::string back = ReadAll(*stream, c.readPiece);
        // The true length is not stored, so a reader gets the padding too: 100 bytes come back as
        // 112, the last 12 of them zero.
        EXPECT_EQ(content + std::string(padded - c.size, '\0'), back) << c.size;
        EXPECT_EQ(static_cast<int64_t>(raw.size()), stream->Tell());
        EXPECT_TRUE(stream->IsEof());
    }
}

TEST_F(KEncryptedStreamTest, AMemoryBlockAndAFileReadAlike) {
    const std::string header(40, 'h');
    // 153 bytes, which WriteEncrypted pads to 160; with the header the file has 200.
    const std::string content = Pattern(16 * 9 + 9);  // a partial last block as well
    std::string raw = Slurp(WriteEncrypted("alike.bin", header, content));
    // Leaves 193 bytes: the header, 9 whole blocks up to offset 184, and 9 bytes of the tenth.
    raw.resize(raw.size() - 7);  // cut into the last block
    Store(PathOf("alike.bin"), raw);

    KStreamWrapper* own = new KStreamWrapper();
    ASSERT_TRUE(own->Open(PathOf("alike.bin").c_str(), "rb"));
    std::unique_ptr<KEncryptedStream> fromFile(OpenEncrypted(own, 40));
    // Declared before the stream that reads it, so it is destroyed after that stream.
    std::string block = raw;
    KStreamWrapper* memoryOwn = new KStreamWrapper();
    ASSERT_TRUE(memoryOwn->OpenMemory(block.data(), static_cast<int64_t>(block.size())));
    std::unique_ptr<KEncryptedStream> fromMemory(OpenEncrypted(memoryOwn, 40));

    // Puts the outcome of the move, the count, the bytes, the position and the end flag into one
    // string, so a single comparison covers them. After a refused move the read starts where the
    // previous probe left the stream.
    auto probe = [](KEncryptedStream& s, int64_t at, int count) {
        std::string result = s.SeekTo(at) ? "moved " : "stayed ";
        std::vector<char> buffer(static_cast<size_t>(count) + 1);
        int n = s.Read(buffer.data(), count);
        return result + std::to_string(n) + ":" + std::string(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0) + " at " +
               std::to_string(s.Tell()) + " eof " + std::to_string(s.IsEof());
    };
    // Offsets on both sides of each limit: 39 and 40 at the start of the data, 55 and 56 between
    // blocks 0 and 1, 183 and 184 at the end of the last whole block, 190 in the cut block, 500
    // past the file, and a negative one.
    for (int64_t at : {int64_t{0}, int64_t{39}, int64_t{40}, int64_t{41}, int64_t{55}, int64_t{56}, int64_t{150},
                       int64_t{183}, int64_t{184}, int64_t{190}, int64_t{500}, int64_t{-3}}) {
        for (int count : {1, 3, 16, 17, 200}) {
            std::string expected = probe(*fromFile, at, count);
            EXPECT_EQ(expected, probe(*fromMemory, at, count)) << at << " " << count;
        }
    }
    // And what they agree on: 9 whole blocks after S; the cut block and what precedes S are no data.
    EXPECT_EQ("moved 144:" + content.substr(0, 144) + " at 184 eof 1", probe(*fromFile, 40, 200));
    EXPECT_EQ("moved 0: at 184 eof 1", probe(*fromFile, 184, 1));
    // Inside the header the read gives nothing, raises the end flag and leaves the position at 20;
    // it does not skip ahead to the data at 40.
    EXPECT_EQ("moved 0: at 20 eof 1", probe(*fromFile, 20, 4));
    // The end used as an origin is that of the file, 193, and not that of the readable data, 184.
    ASSERT_TRUE(fromFile->Seek(2, 0));
    ASSERT_TRUE(fromMemory->Seek(2, 0));
    EXPECT_EQ(static_cast<int64_t>(raw.size()), fromFile->Tell());
    EXPECT_EQ(fromFile->Tell(), fromMemory->Tell());
}

TEST_F(KEncryptedStreamTest, FilesWithoutAWholeBlockHoldNoData) {
    // Each tail is shorter than 16 bytes, so no block can be deciphered.
    for (size_t tail : {0, 1, 15}) {
        Store(PathOf("short.bin"), std::string(30, 'k') + std::string(tail, 'x'));
        KStreamWrapper* own = new KStreamWrapper();
        ASSERT_TRUE(own->Open(PathOf("short.bin").c_str(), "rb"));
        std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, 30));
        char buffer[32];
        // 30 and 45 are the first and last byte of what would be block 0; 46 would begin block 1.
        for (int64_t at : {30, 31, 45, 46}) {
            ASSERT_TRUE(stream->SeekTo(at));
            EXPECT_EQ(0, stream->Read(buffer, 1)) << tail << " at " << at;
            EXPECT_TRUE(stream->IsEof());
            // Resets the end flag, so the next pass shows that its own read raised it again.
            stream->ClearError();
            EXPECT_FALSE(stream->IsEof());
        }
        // With no data ReadLine returns null but still terminates the buffer.
        EXPECT_EQ(nullptr, stream->ReadLine(buffer, sizeof buffer));
        EXPECT_STREQ("", buffer);
    }
}

TEST_F(KEncryptedStreamTest, DeciphersEachBlockOnceAndMovesSequentiallyWithoutSeeking) {
    const int64_t start = 9;
    const std::string content = Pattern(16 * 8);
    const std::string path = WriteEncrypted("count.bin", std::string(start, 'p'), content);
    CountingStream* own = new CountingStream();
    ASSERT_TRUE(own->Open(path.c_str(), "rb"));
    std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, start));
    // Drops the seek made by OpenEncrypted from the counts.
    own->Reset();
    char byte = 0;
    // expectedReads is a running total. The cache holds one block: offset 15 loads block 0, 16
    // loads block 1, 14 has to load block 0 again, 3 is served from it without a read, and 31
    // loads block 1 once more.
    struct Step {
        int64_t at;
        int expectedReads;
    } steps[] = {{start + 15, 1}, {start + 16, 2}, {start + 14, 3}, {start + 3, 3}, {start + 31, 4}};
    for (const Step& s : steps) {
        ASSERT_TRUE(stream->SeekTo(s.at));
        ASSERT_EQ(1, stream->Read(&byte, 1));
        EXPECT_EQ(content[static_cast<size_t>(s.at - start)], byte);
        EXPECT_EQ(s.expectedReads, own->reads) << s.at;
    }

    // Eight blocks in one sweep: one seek to the first, then each block follows the last.
    ASSERT_TRUE(stream->SeekTo(start + 16 * 2));  // block 1 is cached; block 2 is not
    own->Reset();
    std::vector<char> buffer(16 * 6);
    // Covers blocks 2 to 7 in one call, hence 6 inner reads below, one per block.
    ASSERT_EQ(16 * 6, stream->Read(buffer.data(), 16 * 6));
    EXPECT_EQ(content.substr(32), std::string(buffer.data(), buffer.size()));
    EXPECT_EQ(6, own->reads);
    EXPECT_EQ(1, own->seeks);
}

TEST_F(KEncryptedStreamTest, APartialWriteKeepsTheRestOfTheBlockAndAWholeOneIsNotReadFirst) {
    const int64_t start = 21;
    std::string content = Pattern(16 * 4);
    const std::string path = WriteEncrypted("update.bin", std::string(start, 'u'), content);
    {
        // A file opened for update, as the file object opens it: mode 1, written all the same.
        CountingStream* own = new CountingStream();
        ASSERT_TRUE(own->Open(path.c_str(), "r+b"));
        std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, start));
        own->Reset();
        // Byte 3 of block 1, so the write covers bytes 3 to 7 and the other 11 must survive.
        ASSERT_TRUE(stream->SeekTo(start + 16 + 3));
        EXPECT_EQ(5, stream->Write("HELLO", 5));
        EXPECT_EQ(1, own->reads);   // block 1 deciphered to keep its other 11 bytes
        EXPECT_EQ(0, own->writes);  // and enciphered only once the block is left
        EXPECT_EQ(start + 24, stream->Tell());

        ASSERT_TRUE(stream->SeekTo(start + 32));
        // Reset after the move and before the write, so the one write counted below is shown to
        // come from Write; SeekTo alone leaves the changed block in the cache.
        own->Reset();
        EXPECT_EQ(16, stream->Write("0123456789ABCDEF", 16));
        // The write is aligned and covers the whole of block 2, so there are no old bytes to keep
        // and nothing is read.
        EXPECT_EQ(0, own->reads);
        EXPECT_EQ(1, own->writes);  // block 1 went out as the cache changed hands

        // Reading another block must not drop the changed one.
        ASSERT_TRUE(stream->SeekTo(start));
        char first[4];
        EXPECT_EQ(4, stream->Read(first, 4));
        EXPECT_EQ(content.substr(0, 4), std::string(first, 4));
        // Block 2 was still only in the cache; loading block 0 forced it out to the file.
        EXPECT_EQ(2, own->writes);
        // Write at the end of the data: a new block, written on destruction without Close.
        ASSERT_TRUE(stream->Seek(2, 0));
        EXPECT_EQ(3, stream->Write("END", 3));
    }
    // 19 is byte 3 of block 1 and 32 the start of block 2, counted from the start of the data as
    // in the writes above.
    content.replace(19, 5, "HELLO");
    content.replace(32, 16, "0123456789ABCDEF");
    // The new fifth block held 3 bytes and was filled up with 13 zeros.
    content += std::string("END") + std::string(13, '\0');
    KStreamWrapper* own = new KStreamWrapper();
    ASSERT_TRUE(own->Open(path.c_str(), "rb"));
    std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, start));
    EXPECT_EQ(content, ReadAll(*stream, 100));
}

TEST_F(KEncryptedStreamTest, PositionsComeFromTheFileAndNeverOverflow) {
    const int64_t start = 176;
    const std::string content = Pattern(16 * 20);
    const std::string path = WriteEncrypted("seek.bin", std::string(start, 'z'), content);
    // 176 + 320 = 496, the end of both the file and the data.
    const int64_t size = start + 16 * 20;
    KStreamWrapper* own = new KStreamWrapper();
    ASSERT_TRUE(own->Open(path.c_str(), "rb"));
    std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, start));

    // 144 bytes before the end of the file, enciphered part included.
    ASSERT_TRUE(stream->Seek(2, -144));
    EXPECT_EQ(size - 144, stream->Tell());
    char buffer[144];
    EXPECT_EQ(144, stream->Read(buffer, 144));
    EXPECT_EQ(content.substr(content.size() - 144), std::string(buffer, 144));
    // Counts from 496, where the read ended, and gives 296.
    ASSERT_TRUE(stream->Seek(1, -200));
    EXPECT_EQ(size - 200, stream->Tell());
    ASSERT_TRUE(stream->Seek(5, start + 1));  // an unknown origin counts from the start
    EXPECT_EQ(start + 1, stream->Tell());

    const int64_t big = std::numeric_limits<int64_t>::max();
    // The first two sums exceed the largest int64_t; the two moves after them would land below
    // zero. The four refusals must leave the position at start + 1, as the next read confirms.
    EXPECT_FALSE(stream->Seek(1, big));
    EXPECT_FALSE(stream->Seek(2, big));
    EXPECT_FALSE(stream->Seek(1, -big));
    EXPECT_FALSE(stream->SeekTo(-1));
    EXPECT_EQ(start + 1, stream->Tell());
    EXPECT_EQ(1, stream->Read(buffer, 1));
    EXPECT_EQ(content[1], buffer[0]);

    // Far past the end (a memory block takes any position): nothing is read or written there,
    // and no block arithmetic wraps.
    std::string block = Slurp(path);
    KStreamWrapper* memoryOwn = new KStreamWrapper();
    ASSERT_TRUE(memoryOwn->OpenMemory(block.data(), static_cast<int64_t>(block.size())));
    std::unique_ptr<KEncryptedStream> memory(OpenEncrypted(memoryOwn, start));
    // This is byte 11 of its block. The block begins at big - 15 and would end at big + 1, which
    // int64_t cannot hold, so code that computes a block's end before checking would overflow
    // here.
    ASSERT_TRUE(memory->SeekTo(big - 4));
    EXPECT_EQ(big - 4, memory->Tell());
    EXPECT_EQ(0, memory->Read(buffer, 8));
    EXPECT_TRUE(memory->IsEof());
    // Eight bytes would end 4 past the largest position, so the write is refused whole; the next
    // one ends exactly at it and is accepted.
    EXPECT_EQ(0, memory->Write(buffer, 8));
    EXPECT_EQ(4, memory->Write(buffer, 4));  // cached only until the block is written out
    EXPECT_FALSE(memory->HasError());
    // Seeking from the end makes the stream write out its changed block. The move itself succeeds,
    // and the failed write shows only through HasError.
    ASSERT_TRUE(memory->Seek(2, 0));  // which fails: a memory block does not grow
    EXPECT_TRUE(memory->HasError());
    EXPECT_EQ(Slurp(path), block);
}

TEST_F(KEncryptedStreamTest, FormattedTextIsEncipheredWithoutAZeroAndReadsBackByLines) {
    // Alive for the whole test; Printf is expected to give "2.5" with a point meanwhile.
    testsupport::CommaLocale comma;
    const std::string path = PathOf("text.bin");
    KStreamWrapper* own = new KStreamWrapper();
    // Starts closed over an unopened inner stream; the Open calls below open the file through it,
    // and the same object is used again after Close.
    KEncryptedStream stream(kKey, 5, own, KStreamWrapper::eClosed, true);
    ASSERT_TRUE(stream.Open(path.c_str(), "w+b"));
    EXPECT_EQ(KStreamWrapper::eWrite, stream.GetMode());
    // The position counts from the start of the file, so even an empty file begins at the data
    // offset, 5.
    EXPECT_EQ(5, stream.Tell());
    EXPECT_EQ(9, stream.Printf("%s %.1f\n", "line", 2.5));
    EXPECT_EQ(14, stream.Tell());
    EXPECT_EQ(23, stream.Printf("%s", "0123456789abcdefghijklm"));
    EXPECT_EQ(37, stream.Tell());
    stream.Close();
    // 9 + 23 = 32 bytes fill two blocks exactly, so no padding follows the text and the last line
    // read below ends without zeros.
    EXPECT_EQ(37u, Slurp(path).size());

    ASSERT_TRUE(stream.Open(path.c_str(), "rb"));
    EXPECT_EQ(KStreamWrapper::eRead, stream.GetMode());
    char line[64];
    ASSERT_NE(nullptr, stream.ReadLine(line, sizeof line));
    EXPECT_STREQ("line 2.5\n", line);
    // Room for 7 characters and the terminator; the rest of the line stays for the next call.
    ASSERT_NE(nullptr, stream.ReadLine(line, 8));
    EXPECT_STREQ("0123456", line);
    // A buffer of 1 holds only the terminator. The call succeeds without consuming anything, so
    // the next line goes on at '7'.
    ASSERT_NE(nullptr, stream.ReadLine(line, 1));
    EXPECT_STREQ("", line);
    // A last line without its line feed is a line, as the plain stream gives it.
    ASSERT_NE(nullptr, stream.ReadLine(line, sizeof line));
    EXPECT_STREQ("789abcdefghijklm", line);
    EXPECT_EQ(nullptr, stream.ReadLine(line, sizeof line));
    EXPECT_STREQ("", line);
}

TEST_F(KEncryptedStreamTest, TruncatingToAPartialBlockEndsTheDataThere) {
    const std::string content = Pattern(16 * 4);
    const std::string path = WriteEncrypted("trunc.bin", "0123456789", content);
    KStreamWrapper* own = new KStreamWrapper();
    ASSERT_TRUE(own->Open(path.c_str(), "r+b"));
    std::unique_ptr<KEncryptedStream> stream(OpenEncrypted(own, 10));
    char buffer[64];
    ASSERT_TRUE(stream->SeekTo(10 + 48));
    EXPECT_EQ(16, stream->Read(buffer, 16));  // block 3 cached
    // Leaves 40 bytes of data: blocks 0 and 1 and half of block 2, which no longer counts as data.
    EXPECT_TRUE(stream->Truncate(10 + 40));
    EXPECT_FALSE(stream->Truncate(-1));
    ASSERT_TRUE(stream->SeekTo(10));
    EXPECT_EQ(32, stream->Read(buffer, 64));
    EXPECT_EQ(content.substr(0, 32), std::string(buffer, 32));
    ASSERT_TRUE(stream->SeekTo(10 + 48));
    // Block 3 was in the cache before the cut; serving it from there would return a byte that is
    // no longer in the file.
    EXPECT_EQ(0, stream->Read(buffer, 1));
}

TEST_F(KEncryptedStreamTest, OpeningNeedsAnInnerStreamAndRefusesAppending) {
    const std::string path = WriteEncrypted("open.bin", "", Pattern(32));
    // With no inner stream, opening fails, and reading, writing and asking the position give 0
    // instead of following the null pointer.
    KEncryptedStream orphan(kKey, 0, nullptr, KStreamWrapper::eClosed, false);
    EXPECT_FALSE(orphan.Open(path.c_str(), "rb"));
    EXPECT_FALSE(orphan.IsOpen());
    char buffer[4];
    EXPECT_EQ(0, orphan.Read(buffer, 4));
    EXPECT_EQ(0, orphan.Write(buffer, 4));
    EXPECT_EQ(0, orphan.Tell());

    KEncryptedStream stream(kKey, 0, new KStreamWrapper(), KStreamWrapper::eClosed, true);
    EXPECT_FALSE(stream.OpenKind(path.c_str(), 3, false));
    EXPECT_EQ(32u, Slurp(path).size());  // not cut to an empty new file
    EXPECT_FALSE(stream.Open(nullptr, "rb"));
    EXPECT_FALSE(stream.Open(PathOf("missing/x.bin").c_str(), "rb"));
    // Failed opens leave the stream closed but usable: the next call opens the same file for
    // reading.
    EXPECT_EQ(KStreamWrapper::eClosed, stream.GetMode());
    ASSERT_TRUE(stream.OpenKind(path.c_str(), 0, false));
    EXPECT_EQ(KStreamWrapper::eRead, stream.GetMode());
    EXPECT_EQ(Pattern(32), ReadAll(stream, 7));

    std::string block = Slurp(path);
    // Replaces the open file with the memory block without a Close in between; the position starts
    // again at the data offset, here 0.
    ASSERT_TRUE(stream.OpenMemory(block.data(), static_cast<int64_t>(block.size())));
    EXPECT_EQ(0, stream.Tell());
    EXPECT_EQ(Pattern(32), ReadAll(stream, 32));
    // `block` is declared after `stream` and so is destroyed first; closing here ends the use of
    // its bytes before that.
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(0, stream.Read(buffer, 4));
}

}  // namespace
