// Tests of the stream wrapper: files and memory blocks answering alike, forwarding, modes, formatting.
#include "fbx/KStreamWrapper.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each test gets a folder of its own, made in SetUp and removed with its files in TearDown, so
// tests can reuse file names without meeting each other's data.
class KStreamWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "streamwrapperXXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds
        // the real name only after the call.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Binary mode keeps line feeds and zero bytes as given. The temporary ofstream closes at the
    // end of its statement, so the file is complete before its path is returned.
    std::string MakeFile(const char* name, const std::string& bytes) {
        std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Stream buffer iterators copy raw bytes, so white space and zero bytes survive. A file that
    // cannot be opened gives an empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_folder;
};

// One step of a script run on a file and on a memory block; each answer is logged as text.
enum class Op { Read, ReadLine, Seek, SeekTo, Tell, Eof, ClearError };
// Seek uses both fields, SeekTo takes value as its position, and Read and ReadLine take it as
// their count; the other operations ignore both.
struct Step {
    Op op;
    int origin;
    int64_t value;
};

// Turns a step into a letter and its result, such as "P31 " for a Tell that gave 31, so two
// streams can be compared as strings and a mismatch shows where they part.
std::string RunScript(KStreamWrapper& stream, const std::vector<Step>& steps) {
    std::string log;
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::Read: {
                // At least one byte is allocated, so data() can be passed for counts of 0 or -5
                // too, while Read still gets the count unchanged.
                std::vector<char> buffer(static_cast<size_t>(s.value > 0 ? s.value : 1), '#');
                int n = stream.Read(buffer.data(), static_cast<int>(s.value));
                // Results below 1 log empty brackets; a negative one cast to size_t would become a
                // huge length.
                log += "R" + std::to_string(n) + "[" + std::string(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0) + "]";
                break;
            }
            case Op::ReadLine: {
                char buffer[64];
                // The filler shows what a failed ReadLine leaves behind: "null[]" means a
                // terminator was stored at the front, while an untouched buffer would log 63 '#'
                // characters.
                std::memset(buffer, '#', sizeof buffer - 1);
                buffer[sizeof buffer - 1] = '\0';
                char* line = stream.ReadLine(buffer, static_cast<int>(s.value));
                log += std::string("L") + (line ? "[" + std::string(line) + "]" : "null[" + std::string(buffer) + "]");
                break;
            }
            case Op::Seek:
                log += "S" + std::to_string(stream.Seek(s.origin, s.value));
                break;
            case Op::SeekTo:
                log += "T" + std::to_string(stream.SeekTo(s.value));
                break;
            case Op::Tell:
                log += "P" + std::to_string(stream.Tell());
                break;
            case Op::Eof:
                log += "E" + std::to_string(stream.IsEof());
                break;
            case Op::ClearError:
                stream.ClearError();
                break;
        }
        log += ' ';
    }
    return log;
}

TEST_F(KStreamWrapperTest, FileAndMemoryBlockAnswerAlike) {
    // 35 bytes, with lines starting at 0, 11, 18 and 19; the offsets in the scripts rest on these
    // numbers.
    const std::string content = "first line\nsecond\n\nlast without end";
    const int64_t size = static_cast<int64_t>(content.size());
    // Added to a position of 3 or to the size of 35, this would leave the int64_t range; such a
    // seek must be refused and the position kept.
    const int64_t big = std::numeric_limits<int64_t>::max();
    const std::vector<std::vector<Step>> scripts = {
        // Reading to the end: the end indicator comes with the short read, not before.
        {{Op::Read, 0, 10}, {Op::Eof, 0, 0}, {Op::Read, 0, size - 10}, {Op::Eof, 0, 0}, {Op::Tell, 0, 0},
         {Op::Read, 0, 1}, {Op::Eof, 0, 0}, {Op::ClearError, 0, 0}, {Op::Eof, 0, 0}},
        // Lines, a line cut by the buffer, the last line without its line feed, then the end.
        {{Op::ReadLine, 0, 64}, {Op::ReadLine, 0, 4}, {Op::ReadLine, 0, 64}, {Op::ReadLine, 0, 64},
         {Op::Eof, 0, 0}, {Op::ReadLine, 0, 64}, {Op::Eof, 0, 0}, {Op::ReadLine, 0, 64}, {Op::Eof, 0, 0},
         {Op::ReadLine, 0, 1}, {Op::Tell, 0, 0}},
        // A line ending exactly at the end of the data does not set the end indicator.
        {{Op::SeekTo, 0, 19}, {Op::ReadLine, 0, 64}, {Op::Eof, 0, 0}, {Op::SeekTo, 0, 10},
         {Op::ReadLine, 0, 2}, {Op::Eof, 0, 0}},
        // Every origin, past the end, before the start, and offsets that would overflow.
        {{Op::Seek, 2, -4}, {Op::Tell, 0, 0}, {Op::Read, 0, 10}, {Op::Seek, 1, -8}, {Op::Tell, 0, 0},
         {Op::Seek, 7, 3}, {Op::Tell, 0, 0}, {Op::Seek, 0, -1}, {Op::Tell, 0, 0}, {Op::Seek, 2, -size - 1},
         {Op::Tell, 0, 0}, {Op::Seek, 1, big}, {Op::Tell, 0, 0}, {Op::Seek, 2, big}, {Op::Tell, 0, 0}},
        // Past the end: the position is kept, reads give nothing, a seek back works.
        {{Op::Seek, 2, 100}, {Op::Tell, 0, 0}, {Op::Eof, 0, 0}, {Op::Read, 0, 4}, {Op::Eof, 0, 0},
         {Op::ReadLine, 0, 64}, {Op::Seek, 1, -100}, {Op::Tell, 0, 0}, {Op::Eof, 0, 0}, {Op::Read, 0, 4},
         {Op::SeekTo, 0, -1}, {Op::Tell, 0, 0}, {Op::SeekTo, 0, size}, {Op::Read, 0, 1}, {Op::Eof, 0, 0}},
        // Counts below 1 read nothing and set nothing.
        {{Op::Read, 0, 0}, {Op::Read, 0, -5}, {Op::Eof, 0, 0}, {Op::ReadLine, 0, 0}, {Op::Tell, 0, 0}},
    };
    const std::string path = MakeFile("alike.txt", content);
    for (size_t i = 0; i < scripts.size(); ++i) {
        // Both wrappers are new for each script, so no position or end indicator carries over.
        KStreamWrapper file;
        ASSERT_TRUE(file.Open(path.c_str(), "rb"));
        // OpenMemory gets a writable copy, as content is const. The copy is declared before the
        // wrapper and so outlives it.
        std::string block = content;
        KStreamWrapper memory;
        ASSERT_TRUE(memory.OpenMemory(block.data(), size));
        std::string fromFile = RunScript(file, scripts[i]);
        EXPECT_EQ(fromFile, RunScript(memory, scripts[i])) << "script " << i;
        EXPECT_FALSE(file.HasError());
        EXPECT_FALSE(memory.HasError());
    }

    // Spot checks of what the shared answers are.
    KStreamWrapper file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    // A count of 4 leaves room for three characters and the terminator, so "second" is split into
    // "sec" and "ond". The last line runs into the end at 35 and sets the indicator, the next call
    // returns null, and a count of 1 still returns an empty string there.
    EXPECT_EQ("L[first line\n] L[sec] L[ond\n] L[\n] E0 L[last without end] E1 Lnull[] E1 L[] P35 ",
              RunScript(file, scripts[1]));
    // The script starts with a seek from the end, so the position left by the one before does not
    // matter. 35 - 4 gives 31, the read stops at 35, and 35 - 8 gives 27. Origin 7 acts like 0 and
    // gives 3; the four seeks after it are refused and stay at 3.
    EXPECT_EQ("S1 P31 R4[ end] S1 P27 S1 P3 S0 P3 S0 P3 S0 P3 S0 P3 ", RunScript(file, scripts[3]));
}

TEST_F(KStreamWrapperTest, OpeningSetsTheModeFromTheRequest) {
    const std::string path = MakeFile("modes.bin", "abc");
    struct Case {
        const char* mode;
        // Since -1 selects Open, the negative kind that must be refused is -2.
        int kind;  // -1: open by mode text
        bool opens;
        int expectedMode;
    } cases[] = {
        {"rb", -1, true, KStreamWrapper::eRead},
        {"r+b", -1, true, KStreamWrapper::eRead},  // writable, but the text holds 'r'
        {"ab", -1, true, KStreamWrapper::eWrite},
        {nullptr, 0, true, KStreamWrapper::eRead},
        {nullptr, 3, true, KStreamWrapper::eWrite},
        {nullptr, 2, true, KStreamWrapper::eWrite},
        {nullptr, 4, false, KStreamWrapper::eClosed},
        {nullptr, -2, false, KStreamWrapper::eClosed},
    };
    for (const Case& c : cases) {
        KStreamWrapper stream;
        bool opened = c.kind == -1 ? stream.Open(path.c_str(), c.mode) : stream.OpenKind(path.c_str(), c.kind, false);
        // A null char pointer must not be streamed, so the kind cases print a word in place of the
        // mode text.
        EXPECT_EQ(c.opens, opened) << (c.mode ? c.mode : "kind") << c.kind;
        EXPECT_EQ(c.expectedMode, stream.GetMode()) << (c.mode ? c.mode : "kind") << c.kind;
        EXPECT_EQ(c.opens, stream.IsOpen());
    }

    // A failed open leaves a closed stream, also when a file was open before.
    MakeFile("modes.bin", "abc");
    // The cases above opened this file for writing, so it was rewritten with its three bytes for
    // the reads below.
    KStreamWrapper stream;
    ASSERT_TRUE(stream.Open(path.c_str(), "rb"));
    EXPECT_FALSE(stream.Open((m_folder / "missing" / "x.fbx").string().c_str(), "rb"));
    EXPECT_EQ(KStreamWrapper::eClosed, stream.GetMode());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Open(path.c_str(), nullptr));
    EXPECT_FALSE(stream.Open(nullptr, "rb"));
    EXPECT_FALSE(stream.OpenMemory(nullptr, 4));
    char byte = 0;
    EXPECT_FALSE(stream.OpenMemory(&byte, -1));

    // Reopening replaces the file; closing gives mode 0.
    ASSERT_TRUE(stream.OpenMemory(&byte, 1));
    // There is no Close in between: if the memory block stayed in place, the read below would
    // return its single byte.
    ASSERT_TRUE(stream.Open(path.c_str(), "rb"));
    char buffer[4] = {};
    // Four bytes are asked for and three exist; the zeroed fourth byte ends the string for the
    // comparison.
    EXPECT_EQ(3, stream.Read(buffer, 4));
    EXPECT_STREQ("abc", buffer);
    stream.Close();
    EXPECT_EQ(KStreamWrapper::eClosed, stream.GetMode());
}

TEST_F(KStreamWrapperTest, ClosedStreamsDoNothing) {
    KStreamWrapper never;
    KStreamWrapper closedFile;
    ASSERT_TRUE(closedFile.Open(MakeFile("c.bin", "xyz").c_str(), "rb"));
    closedFile.Close();
    char memoryBytes[3] = {'x', 'y', 'z'};
    KStreamWrapper closedMemory;
    ASSERT_TRUE(closedMemory.OpenMemory(memoryBytes, 3));
    closedMemory.Close();
    for (KStreamWrapper* stream : {&never, &closedFile, &closedMemory}) {
        // With this filler, the empty string found after ReadLine proves that a terminator was
        // stored although null was returned.
        char buffer[8] = "#######";
        EXPECT_EQ(0, stream->Read(buffer, 3));
        EXPECT_EQ(nullptr, stream->ReadLine(buffer, 8));
        EXPECT_STREQ("", buffer);
        EXPECT_EQ(0, stream->Write("ab", 2));
        EXPECT_EQ(0, stream->Printf("%d", 5));
        EXPECT_FALSE(stream->Seek(0, 0));
        EXPECT_FALSE(stream->SeekTo(1));
        EXPECT_EQ(0, stream->Tell());
        EXPECT_FALSE(stream->IsOpen());
        // Unlike a short write on an open stream, the refused Write and Printf above do not set
        // the error indicator.
        EXPECT_FALSE(stream->HasError());
        EXPECT_FALSE(stream->IsEof());
        EXPECT_FALSE(stream->Truncate(0));
    }
}

// A stream that counts what reaches it, to see forwarding and ownership.
class ProbeStream : public KStreamWrapper {
public:
    // The flag belongs to the caller and must outlive the probe, because the destructor writes to
    // it.
    explicit ProbeStream(bool* deleted) : m_deleted(deleted) {}
    ~ProbeStream() override { *m_deleted = true; }
    int Read(void* buffer, int count) override {
        ++reads;
        return KStreamWrapper::Read(buffer, count);
    }
    int Write(const void* buffer, int count) override {
        ++writes;
        return KStreamWrapper::Write(buffer, count);
    }
    int reads = 0;
    int writes = 0;

private:
    bool* m_deleted;
};

TEST_F(KStreamWrapperTest, ForwardsEveryOperationToTheCallerStream) {
    const std::string path = (m_folder / "forward.bin").string();
    bool deleted = false;
    ProbeStream* caller = new ProbeStream(&deleted);
    {
        // The final true hands caller over to outer, whose destructor deletes it.
        KStreamWrapper outer(0, caller, KStreamWrapper::eClosed, true);
        ASSERT_TRUE(outer.OpenKind(path.c_str(), 2, false));
        EXPECT_EQ(KStreamWrapper::eWrite, outer.GetMode());
        EXPECT_TRUE(caller->IsOpen());
        EXPECT_EQ(5, outer.Write("hello", 5));
        EXPECT_EQ(6, outer.Printf(" %s", "world"));
        // One Write and one Printf make two: formatted text reaches the caller stream through a
        // single Write.
        EXPECT_EQ(2, caller->writes);
        EXPECT_EQ(11, outer.Tell());
        // Cuts "hello world" to "hello wo". Three back from the new end is 8 - 3 = 5, so the read
        // below gets " wo".
        EXPECT_TRUE(outer.Truncate(8));
        EXPECT_TRUE(outer.Seek(2, -3));
        EXPECT_EQ(5, caller->Tell());
        char buffer[8] = {};
        EXPECT_EQ(3, outer.Read(buffer, 7));
        EXPECT_STREQ(" wo", buffer);
        EXPECT_EQ(1, caller->reads);
        EXPECT_TRUE(outer.IsEof());
        outer.ClearError();
        EXPECT_FALSE(caller->IsEof());
        EXPECT_TRUE(outer.SeekTo(0));
        // A count of 8 allows seven characters and the terminator, so the file's last byte is left
        // out.
        EXPECT_STREQ("hello w", outer.ReadLine(buffer, 8) ? buffer : "(null)");
        outer.Close();
        EXPECT_FALSE(caller->IsOpen());
        EXPECT_EQ(KStreamWrapper::eClosed, outer.GetMode());
        EXPECT_FALSE(outer.Open((m_folder / "no" / "such").string().c_str(), "rb"));
        EXPECT_EQ(KStreamWrapper::eClosed, outer.GetMode());
        // Close shuts the caller stream but does not delete it; that waits until outer leaves its
        // scope.
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);

    // Not owned: the caller stream outlives the wrapper.
    deleted = false;
    // This probe lives on the stack, so outer must not delete it. Its own destructor runs at the
    // end of the test, while the flag declared earlier still exists.
    ProbeStream kept(&deleted);
    { KStreamWrapper outer(0, &kept, KStreamWrapper::eClosed, false); }
    EXPECT_FALSE(deleted);
}

TEST_F(KStreamWrapperTest, PrintfIgnoresTheLocaleWritesNoZeroAndHasNoLengthLimit) {
    const std::string path = (m_folder / "printf.txt").string();
    testsupport::CommaLocale comma;
    KStreamWrapper stream;
    ASSERT_TRUE(stream.Open(path.c_str(), "wb"));
    // 4 + 1 + 3 + 1 + 2 + 1 = 12 bytes; the terminating zero is neither counted nor written.
    EXPECT_EQ(12, stream.Printf("%.2f;%d;%s\n", 1.5, -42, "ab"));
    const std::string longText(20000, 'x');
    EXPECT_EQ(20000, stream.Printf("%s", longText.c_str()));
    EXPECT_EQ(0, stream.Printf(nullptr));
    // Closed before the file is read back, as buffered output could otherwise be absent.
    stream.Close();
    EXPECT_EQ("1.50;-42;ab\n" + longText, Slurp(path));
}

TEST_F(KStreamWrapperTest, ShortWritesAreReportedThroughHasError) {
    // Two bytes longer than the size given to OpenMemory, so block[4] shows whether a write ran
    // past the end.
    char block[6] = {};
    KStreamWrapper memory;
    ASSERT_TRUE(memory.OpenMemory(block, 4));
    EXPECT_EQ(3, memory.Write("abc", 3));
    EXPECT_FALSE(memory.HasError());
    // The block cannot grow: the byte that did not fit is a failed write, not a silent loss.
    EXPECT_EQ(1, memory.Write("def", 3));
    EXPECT_TRUE(memory.HasError());
    EXPECT_EQ(0, block[4]);
    memory.ClearError();
    EXPECT_FALSE(memory.HasError());
    // Seeking past the end is accepted; it is the write there that stores nothing and sets the
    // error.
    ASSERT_TRUE(memory.Seek(2, 10));
    EXPECT_EQ(0, memory.Write("g", 1));
    EXPECT_TRUE(memory.HasError());
    EXPECT_EQ(std::string("abcd"), std::string(block, 4));
    EXPECT_FALSE(memory.Truncate(2));

    // A file opened for reading refuses writes the same way.
    KStreamWrapper file;
    ASSERT_TRUE(file.Open(MakeFile("ro.bin", "abc").c_str(), "rb"));
    EXPECT_EQ(0, file.Write("z", 1));
    EXPECT_TRUE(file.HasError());
    file.ClearError();
    EXPECT_FALSE(file.HasError());
}

TEST_F(KStreamWrapperTest, TruncateCutsAndExtendsAFile) {
    const std::string path = MakeFile("cut.bin", "0123456789");
    KStreamWrapper stream;
    ASSERT_TRUE(stream.Open(path.c_str(), "r+b"));
    EXPECT_TRUE(stream.Truncate(4));
    EXPECT_FALSE(stream.Truncate(-1));
    // A seek to the end shows the length is 4, so the refused Truncate(-1) changed nothing.
    ASSERT_TRUE(stream.Seek(2, 0));
    EXPECT_EQ(4, stream.Tell());
    EXPECT_TRUE(stream.Truncate(6));
    stream.Close();
    // The length of 6 is given because a plain literal would stop at the first of the two zeros
    // that growing from 4 to 6 added.
    EXPECT_EQ(std::string("0123\0\0", 6), Slurp(path));
}

}  // namespace
