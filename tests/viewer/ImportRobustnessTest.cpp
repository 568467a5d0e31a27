// Robustness sweep of the whole road: real files cut short and with single bytes changed, imported and listed.
//
// Every test file up to 100 KB is one test. In make test each file goes through a sample of its
// cut lengths and byte changes; VELMORA_FULL_ROBUSTNESS_SWEEP=1 cuts it at every length and
// changes bytes at a few thousand positions (`make sweep` runs that over shards in parallel).
// Each run imports through the viewer's own road and writes the listing as text; it must end,
// in an error or in success, without a sanitizer report and within the hang guard's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include <thread>
#include <vector>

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

// A thread that ends the program, naming the run, when one run outlasts the limit: a hung
// import cannot be stopped from inside, and a sweep that never ends reports nothing.
class HangGuard {
public:
    explicit HangGuard(int seconds) : m_limit(seconds), m_thread([this] { Watch(); }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    void Begin(const std::string& run) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_run = run;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_busy = true;
        m_changed.notify_one();
    }
    void End() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        m_changed.notify_one();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_busy) {
                m_changed.wait(lock);
                continue;
            }
            const auto deadline = m_deadline;
            if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_busy &&
                m_deadline == deadline) {
                std::fprintf(stderr, "Hung: %s took over %d s\n", m_run.c_str(), static_cast<int>(m_limit.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_run;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;  // last: starts once the rest is made
};

std::vector<fs::path> SweptFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".fbx" && it->file_size(error) <= kLargestSweptFile) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The test's name: the file's path below the test data, letters and digits only.
std::string TestName(const fs::path& path) {
    std::string name = path.lexically_relative(testsupport::TestDataDir()).string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

class ImportRobustnessTest : public ::testing::TestWithParam<fs::path> {
protected:
    // Writes the input beside nothing else of ours (the import may add a ".fbm" folder beside
    // it), imports and lists it, and writes the listing as text.
    void Run(const std::vector<char>& bytes, const std::string& what) {
        {
            std::ofstream out(m_input, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out.good()) << m_input;
        }
        m_guard.Begin(GetParam().string() + " " + what);
        viewer::TextLineSink sink;
        viewer::LineId root;
        const viewer::LineId branch = viewer::ListFile(sink, root, m_input.c_str());
        m_listed += sink.Text().size();
        m_guard.End();
        ++m_runs;
        EXPECT_TRUE(branch.IsOk()) << GetParam() << " " << what;
    }

    testsupport::TempFolder m_folder{"velmora-sweep-"};
    std::string m_input = m_folder.Path() + "/input.fbx";
    HangGuard m_guard{RunLimitSeconds()};
    long m_runs = 0;
    size_t m_listed = 0;
};

TEST_P(ImportRobustnessTest, CutsAndByteChangesEndInAnErrorOrASuccess) {
    ASSERT_TRUE(m_folder.IsValid());
    const std::vector<char> bytes = ReadFile(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam();
    std::mt19937 random(SeedOf(TestName(GetParam())));

    for (const size_t length : CutLengths(bytes.size(), random)) {
        Run(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)),
            "cut at " + std::to_string(length));
        if (HasFatalFailure()) {
            return;
        }
    }
    std::vector<char> changed = bytes;
    for (const size_t at : ChangePositions(bytes, random)) {
        changed[at] = ChangedByte(bytes[at], random);
        Run(changed, "byte " + std::to_string(at) + " set to " + std::to_string(static_cast<unsigned char>(changed[at])));
        changed[at] = bytes[at];
        if (HasFatalFailure()) {
            return;
        }
    }
    // Every run lists at least the "Root" line and the file's branch.
    EXPECT_GT(m_listed, static_cast<size_t>(m_runs));
}

INSTANTIATE_TEST_SUITE_P(RealFiles, ImportRobustnessTest, ::testing::ValuesIn(SweptFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) { return TestName(info.param); });

TEST(ImportRobustnessFiles, TheSweepHasFilesToCut) {
    EXPECT_GT(SweptFiles().size(), 50u) << "under " << testsupport::TestDataDir();
}

}  // namespace
