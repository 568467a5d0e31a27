// Robustness sweep of the whole road: real files cut short and with single bytes changed, imported and listed.
//
// Every test file up to 100 KB is one test, and so is each hostile shape built here (a cycle the
// root reaches, a flood of models of one name, a mesh whose vertices claim more than they hold).
// In make test each file goes through a sample of its
// cut lengths and byte changes; VELMORA_FULL_ROBUSTNESS_SWEEP=1 cuts it at every length and
// changes bytes at a few thousand positions (`make sweep` runs that over shards in parallel,
// VELMORA_SWEEP_SHARD="<index>/<count>" keeping one shard's files, balanced by size).
// Each run imports through the viewer's own road in a fresh manager and writes the listing as
// text; it must end, in an error or in success, without a sanitizer report and within the hang
// guard's limit; a file cut so that its structure is left open must list an error. A run that
// fails is named (file, cut length or changed byte) on the way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#define VELMORA_SWEEP_SANITIZED 1
#endif

#include "fbx/KFbxBinaryFormat.h"
#include "tests/support/CutFiles.h"
#include "tests/reader/DamagedArrayFiles.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/ViewerLineSink.h"

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kLargestSweptFile = 100 * 1024;

bool FullSweep() {
    const char* full = std::getenv("VELMORA_FULL_ROBUSTNESS_SWEEP");
    return full != nullptr && std::string(full) == "1";
}

// Seconds one import and listing may take before the run counts as hung; generous, since the
// sanitizers and a busy machine slow a run many times over.
int RunLimitSeconds() {
    const char* limit = std::getenv("VELMORA_SWEEP_RUN_LIMIT");
    const int seconds = limit != nullptr ? std::atoi(limit) : 0;
    return seconds > 0 ? seconds : 30;
}

// One run: the file, and either the length it was cut at or the byte changed and its new value.
struct RunName {
    std::string file;
    bool cut = true;
    size_t position = 0;
    unsigned value = 0;

    std::string Text() const {
        return file + (cut ? " cut at " + std::to_string(position)
                           : " byte " + std::to_string(position) + " set to " + std::to_string(value));
    }
};

// A thread that ends the program, naming the run, when one run outlasts the limit: a hung
// import cannot be stopped from inside, and a sweep that never ends reports nothing. A run only
// stores its name and a number (no lock, no wake-up); the thread looks once a second, so a run
// is stopped between the limit and a second after it.
class HangGuard {
public:
    HangGuard(int seconds, std::string file)
        : m_limit(seconds), m_file(std::move(file)), m_thread([this] { Watch(); }) {
        Current().store(this);
    }
    ~HangGuard() {
        Current().store(nullptr);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    void Begin(bool cut, size_t position, unsigned value) {
        m_cut.store(cut, std::memory_order_relaxed);
        m_position.store(position, std::memory_order_relaxed);
        m_value.store(value, std::memory_order_relaxed);
        m_run.fetch_add(1, std::memory_order_release);  // odd: a run is going on
    }
    void End() { m_run.fetch_add(1, std::memory_order_release); }

    RunName Name() const {
        return RunName{m_file, m_cut.load(std::memory_order_relaxed), m_position.load(std::memory_order_relaxed),
                       m_value.load(std::memory_order_relaxed)};
    }

    // The guard of the test under way, for the sanitizers' last words.
    static std::atomic<HangGuard*>& Current() {
        static std::atomic<HangGuard*> current{nullptr};
        return current;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        uint64_t seen = 0;
        auto seenSince = std::chrono::steady_clock::now();
        while (!m_stopped.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            const uint64_t run = m_run.load(std::memory_order_acquire);
            const auto now = std::chrono::steady_clock::now();
            if (run != seen) {
                seen = run;
                seenSince = now;
            } else if (run % 2 == 1 && now - seenSince >= m_limit) {
                std::fprintf(stderr, "Hung: %s took over %d s\n", Name().Text().c_str(),
                             static_cast<int>(m_limit.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    std::chrono::seconds m_limit;
    std::string m_file;
    std::atomic<uint64_t> m_run{0};
    std::atomic<bool> m_cut{true};
    std::atomic<size_t> m_position{0};
    std::atomic<unsigned> m_value{0};
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;  // last: starts once the rest is made
};

#ifdef VELMORA_SWEEP_SANITIZED
// A sanitizer report ends the program with its trace; these name the run that caused it. An
// address report ends through the death callback; an undefined behaviour report ends there
// only with UBSAN_OPTIONS=abort_on_error=1 (as `make sweep` sets it), through SIGABRT.
void NameTheRun() {
    if (const HangGuard* guard = HangGuard::Current().load()) {
        std::fprintf(stderr, "Sanitizer report during: %s\n", guard->Name().Text().c_str());
        std::fflush(stderr);
    }
}
void NameTheRunOnAbort(int signal) {
    NameTheRun();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
[[maybe_unused]] const bool kRunNamedOnDeath =
    (__sanitizer_set_death_callback(NameTheRun), std::signal(SIGABRT, NameTheRunOnAbort), true);
#endif

// Hostile shapes built in the test and swept like the real files: in both forms, a cycle that
// the root reaches and a flood of models that all share one name; in both byte orders, a mesh
// whose "Vertices" claim far more values than they hold (the count alone, or the count and the
// list length). Written once, into a folder of their own that goes with the program.
const std::vector<std::string>& DamagedCountShapes();

const fs::path& ShapesFolder() {
    static const testsupport::TempFolder folder("velmora-sweep-shapes-");
    static const fs::path path = [] {
        testsupport::GeneratedFbxOptions cycle;
        cycle.m_models = 2;
        cycle.m_cycle = true;
        testsupport::GeneratedFbxOptions flood;
        flood.m_models = 100;
        flood.m_sameName = true;
        for (const auto& [name, options] : {std::pair<const char*, testsupport::GeneratedFbxOptions>{"cycle", cycle},
                                            {"same_name_flood", flood}}) {
            std::ofstream(folder.Path() + "/" + name + "_ascii.fbx", std::ios::binary)
                << testsupport::GeneratedFbxText(options);
            (void)testsupport::WriteGeneratedFbx(options, folder.Path() + "/" + name + "_binary.fbx", true);
        }
        for (const std::string& name : DamagedCountShapes()) {
            uint32_t offset = 0;
            const bool bigEndian = name.find("_big_") != std::string::npos;
            const testsupport::Lie lie =
                name.find("_packed_") != std::string::npos ? testsupport::Lie::kCountAndList : testsupport::Lie::kCount;
            std::ofstream(folder.Path() + "/" + name, std::ios::binary)
                << testsupport::MeshFile(bigEndian, "Vertices", lie, &offset);
        }
        return fs::path(folder.Path());
    }();
    return path;
}

const std::vector<std::string>& DamagedCountShapes() {
    static const std::vector<std::string> names = {"damaged_plain_little_binary.fbx", "damaged_plain_big_binary.fbx",
                                                   "damaged_packed_little_binary.fbx", "damaged_packed_big_binary.fbx"};
    return names;
}

// A swept file's name in messages: its path below the test data, or below "shapes/".
std::string DisplayName(const fs::path& path) {
    const fs::path shapes = path.lexically_relative(ShapesFolder());
    if (!shapes.empty() && *shapes.begin() != "..") {
        return "shapes/" + shapes.string();
    }
    return path.lexically_relative(testsupport::TestDataDir()).string();
}

std::vector<fs::path> AllSweptFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".fbx" && it->file_size(error) <= kLargestSweptFile) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const char* shape : {"cycle_ascii.fbx", "cycle_binary.fbx", "same_name_flood_ascii.fbx",
                              "same_name_flood_binary.fbx"}) {
        files.push_back(ShapesFolder() / shape);
    }
    for (const std::string& shape : DamagedCountShapes()) {
        files.push_back(ShapesFolder() / shape);
    }
    return files;
}

// The full sweep's cost of a file in bytes read: a run of a file cut at L costs a fixed part (a
// fresh manager and scene, under the sanitizers worth some 40 KB of reading) plus L; a byte
// change reads it all.
double SweepCost(uintmax_t size) {
    constexpr double kFixed = 40 * 1024;
    const double bytes = static_cast<double>(size);
    const double changes = std::min(bytes, 3000.0);
    return bytes * kFixed + bytes * bytes / 2 + changes * (kFixed + bytes);
}

// All files, or with VELMORA_SWEEP_SHARD="<index>/<count>" that shard's files: the costliest
// file goes to the shard with the least work so far, so that shards end close together.
std::vector<fs::path> SweptFiles() {
    std::vector<fs::path> files = AllSweptFiles();
    const char* shard = std::getenv("VELMORA_SWEEP_SHARD");
    unsigned index = 0;
    unsigned count = 0;
    if (shard == nullptr || std::sscanf(shard, "%u/%u", &index, &count) != 2 || count == 0 || index >= count) {
        return files;
    }
    std::vector<std::pair<double, fs::path>> costed;
    for (const fs::path& file : files) {
        std::error_code error;
        costed.emplace_back(SweepCost(fs::file_size(file, error)), file);
    }
    std::stable_sort(costed.begin(), costed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<double> load(count, 0.0);
    std::vector<fs::path> mine;
    for (const auto& [cost, file] : costed) {
        const auto least = static_cast<unsigned>(std::min_element(load.begin(), load.end()) - load.begin());
        load[least] += cost;
        if (least == index) {
            mine.push_back(file);
        }
    }
    return mine;
}

// The test's name: the file's path below the test data, letters and digits only.
std::string TestName(const fs::path& path) {
    std::string name = DisplayName(path);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

std::vector<char> ReadFile(const fs::path& path) {
    std::error_code error;
    std::vector<char> bytes(static_cast<size_t>(fs::file_size(path, error)));
    std::ifstream in(path, std::ios::binary);
    if (error || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        bytes.clear();
    }
    return bytes;
}

// A seed of the file's name, the same on every machine, so that a run is repeated by its name.
uint32_t SeedOf(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// The cut lengths of a file of `size` bytes: every length in the full sweep; in the sample,
// the first bytes (the header and the first records) and lengths spread over the rest.
std::vector<size_t> CutLengths(size_t size, std::mt19937& random) {
    std::vector<size_t> cuts;
    if (FullSweep()) {
        for (size_t length = 0; length < size; ++length) {
            cuts.push_back(length);
        }
        return cuts;
    }
    for (size_t length = 0; length < std::min<size_t>(size, 4); ++length) {
        cuts.push_back(length);
    }
    for (size_t length : {size_t(27), size_t(40)}) {
        if (length < size) {
            cuts.push_back(length);
        }
    }
    constexpr size_t kSpread = 6;
    for (size_t k = 1; k <= kSpread && size > 0; ++k) {
        cuts.push_back(std::uniform_int_distribution<size_t>(size * (k - 1) / kSpread, size * k / kSpread - 1)(random));
    }
    return cuts;
}

// Positions for single byte changes: a few thousand in the full sweep (every position of a
// smaller file), a handful in the sample. Half are spread at random; half fall on the bytes
// that shape a record (brackets, separators, quotes, line ends, value codes and lengths).
std::vector<size_t> ChangePositions(const std::vector<char>& bytes, std::mt19937& random) {
    const size_t size = bytes.size();
    const size_t wanted = FullSweep() ? 3000 : 6;
    std::vector<size_t> positions;
    if (size == 0) {
        return positions;
    }
    if (FullSweep() && size <= wanted) {
        for (size_t at = 0; at < size; ++at) {
            positions.push_back(at);
        }
        return positions;
    }
    std::vector<size_t> shaping;
    for (size_t at = 0; at < size; ++at) {
        switch (bytes[at]) {
        case '{': case '}': case ':': case ',': case '"': case '\n': case ';':
        case 'S': case 'I': case 'D': case 'L': case 'R': case 'C': case 'F':
            shaping.push_back(at);
            break;
        default:
            break;
        }
    }
    std::uniform_int_distribution<size_t> anywhere(0, size - 1);
    while (positions.size() < wanted) {
        if (positions.size() % 2 == 0 || shaping.empty()) {
            positions.push_back(anywhere(random));
        } else {
            positions.push_back(shaping[std::uniform_int_distribution<size_t>(0, shaping.size() - 1)(random)]);
        }
    }
    return positions;
}

// The new value of a changed byte: extremes, small numbers and the characters of the text form.
char ChangedByte(char old, std::mt19937& random) {
    static const unsigned char kValues[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 0x02, '{', '}', ':',
                                            ',',  '"',  '\n', ';',  '-',  '9',  'S', 'R', 'Z'};
    char value = static_cast<char>(kValues[std::uniform_int_distribution<size_t>(0, sizeof kValues - 1)(random)]);
    return value == old ? static_cast<char>(old ^ 0x55) : value;
}

// Whether a file cut to `length` bytes is one the import must call damaged: a binary file cut
// so that part of its structure is lost, an ASCII file cut inside a block.
bool CutMustBeReported(const std::vector<char>& bytes, size_t length) {
    const unsigned char* signature = KFbxBinaryFormat::kSignature;
    if (bytes.size() > KFbxBinaryFormat::kSignatureSize &&
        std::equal(signature, signature + KFbxBinaryFormat::kSignatureSize, bytes.begin(),
                   [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
        return testsupport::BinaryCutLosesStructure(bytes, length);
    }
    return testsupport::AsciiCutInsideABlock(bytes, length);
}

// The listing as indented text in the order the lines come, kept from run to run: clearing it
// keeps its memory, where a new sink per run would make and zero its blocks (some 190 KB) again.
class ListingText : public viewer::LineSink {
public:
    void Clear() {
        m_text.clear();
        m_depths.clear();
    }
    const std::string& Text() const { return m_text; }

protected:
    viewer::LineId DoAddRoot(std::string_view utf8) override { return Add(0, utf8); }
    viewer::LineId DoAppendLine(viewer::LineId parent, std::string_view utf8) override {
        if (parent.m_value > m_depths.size()) {
            return viewer::LineId();
        }
        return Add(m_depths[parent.m_value - 1] + 1, utf8);
    }

private:
    viewer::LineId Add(size_t depth, std::string_view utf8) {
        m_text.append(depth * 2, ' ');
        m_text.append(utf8);
        m_text += '\n';
        m_depths.push_back(depth);
        return viewer::LineId{m_depths.size()};
    }

    std::string m_text;
    std::vector<size_t> m_depths;
};

class ImportRobustnessTest : public ::testing::TestWithParam<fs::path> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        m_input = m_folder.Path() + "/input.fbx";
        m_fd = ::open(m_input.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(m_fd, 0) << m_input;
    }
    void TearDown() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // The input is one file beside nothing else of ours (the import may add a ".fbm" folder
    // beside it), brought to the run's bytes by writing only what differs from the last run.
    void Cut(const std::vector<char>& bytes, size_t length) {
        if (length < m_written) {
            ASSERT_EQ(::ftruncate(m_fd, static_cast<off_t>(length)), 0) << m_input;
        } else if (length > m_written) {
            Write(bytes.data() + m_written, length - m_written, m_written);
        }
        m_written = length;
    }
    void Write(const char* data, size_t size, size_t at) {
        ASSERT_EQ(::pwrite(m_fd, data, size, static_cast<off_t>(at)), static_cast<ssize_t>(size)) << m_input;
    }

    // Imports and lists the input as it stands now; a file cut short must say that it is.
    void Run(bool cut, size_t position, unsigned value, bool mustReport = false) {
        m_guard.Begin(cut, position, value);
        m_sink.Clear();
        viewer::LineId root;
        const viewer::LineId branch = viewer::ListFile(m_sink, root, m_input.c_str());
        m_listed += m_sink.Text().size();
        m_guard.End();
        ++m_runs;
        EXPECT_TRUE(branch.IsOk()) << m_guard.Name().Text();
        if (mustReport) {
            EXPECT_NE(std::string::npos, m_sink.Text().find("\n    Error: ")) << m_guard.Name().Text();
        }
        if (FullSweep() && m_runs % 2000 == 0) {
            Progress("at");
        }
    }

    // In the full sweep, the runs done and the time taken, to watch a long shard.
    void Progress(const char* what) const {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - m_started;
        std::printf("[sweep] %s %s: %ld runs, %.0f s, %.2f ms a run\n", TestName(GetParam()).c_str(), what, m_runs,
                    took.count(), m_runs > 0 ? 1000 * took.count() / static_cast<double>(m_runs) : 0.0);
        std::fflush(stdout);
    }

    testsupport::TempFolder m_folder{"velmora-sweep-"};
    std::string m_input;
    int m_fd = -1;
    size_t m_written = 0;
    ListingText m_sink;
    HangGuard m_guard{RunLimitSeconds(), DisplayName(GetParam())};
    long m_runs = 0;
    size_t m_listed = 0;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

TEST_P(ImportRobustnessTest, CutsAndByteChangesEndInAnErrorOrASuccess) {
    const std::vector<char> bytes = ReadFile(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam();
    std::mt19937 random(SeedOf(TestName(GetParam())));

    for (const size_t length : CutLengths(bytes.size(), random)) {
        Cut(bytes, length);
        if (HasFatalFailure()) {
            return;
        }
        Run(true, length, 0, CutMustBeReported(bytes, length));
    }
    Cut(bytes, bytes.size());
    for (const size_t at : ChangePositions(bytes, random)) {
        const char changed = ChangedByte(bytes[at], random);
        Write(&changed, 1, at);
        if (HasFatalFailure()) {
            return;
        }
        Run(false, at, static_cast<unsigned char>(changed));
        Write(&bytes[at], 1, at);
        if (HasFatalFailure()) {
            return;
        }
    }
    // Every run lists at least the "Root" line and the file's branch.
    EXPECT_GT(m_listed, static_cast<size_t>(m_runs));
    if (FullSweep()) {
#ifdef VELMORA_SWEEP_SANITIZED
        // A leak found only when the program ends could not be put down to a file.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks in the runs of " << GetParam();
#endif
        Progress("done");
    }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, ImportRobustnessTest, ::testing::ValuesIn(SweptFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) { return TestName(info.param); });

TEST(ImportRobustnessFiles, TheSweepHasFilesToCut) {
    EXPECT_GT(AllSweptFiles().size(), 50u) << "under " << testsupport::TestDataDir();
}

}  // namespace
