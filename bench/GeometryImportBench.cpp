// Geometry and take import benchmark: a generated big mesh and a generated animated file (both
// forms), and the test data's largest mesh and most animated files, each imported beside its
// record walk and its read into memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/FileRoads.h"
#include "bench/TimesReporter.h"
#include "fbx/KFbxFile.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

// Writes records in the binary form (through the test's whole-file builder) or the ASCII form,
// from one description.
class Emitter {
public:
    // The builder behind m_records is constructed in both forms, but the ASCII form never writes
    // to it; its output gathers in m_text, which starts with the version header line.
    explicit Emitter(bool binary) : m_binary(binary), m_records(m_file.Records()) {
        if (!binary) {
            m_text = "; FBX 6.1.0 project file\n";
        }
    }

    // In ASCII, indentation is the number of records open before this one, so a top-level record
    // gets no tab. The push comes after the name is written for that reason, and starts the record
    // with no values and no block.
    Emitter& Begin(const std::string& name) {
        if (m_binary) {
            m_records.Begin(name);
            return *this;
        }
        // The parent's brace is written only now, when its first child appears. A record's values
        // must therefore all be given before its first nested record, or they would land inside
        // the block.
        OpenBlockOfParent();
        m_text += '\n' + std::string(m_open.size(), '\t') + name + ": ";
        m_open.push_back({false, false});
        return *this;
    }
    Emitter& End() {
        if (m_binary) {
            m_records.End();
            return *this;
        }
        // Copied before the pop, which ends the element's life. Popping first also leaves
        // m_open.size() at the record's own depth, so the closing brace lines up with its name.
        const Open open = m_open.back();
        m_open.pop_back();
        // A record that had no children never got an opening brace, so none is closed:
        // Begin("Version").I(232).End() gives just "Version: 232".
        if (open.m_block) {
            m_text += '\n' + std::string(m_open.size(), '\t') + '}';
        }
        return *this;
    }
    // The comma expression drops the builder's own result and yields this Emitter, so both forms
    // chain alike. The ASCII text is the plain decimal number.
    Emitter& I(int value) { return m_binary ? (m_records.I(value), *this) : Value(std::to_string(value)); }
    Emitter& L(int64_t value) { return m_binary ? (m_records.L(value), *this) : Value(std::to_string(value)); }
    // Written bare in ASCII, without quotes, unlike S: C('U') gives U, and S("U") gives "U" in
    // quotes.
    Emitter& C(char value) { return m_binary ? (m_records.C(value), *this) : Value(std::string(1, value)); }
    // Nothing in the text is escaped in the ASCII form, so it must not hold a double quote.
    Emitter& S(const std::string& text) { return m_binary ? (m_records.S(text), *this) : Value('"' + text + '"'); }
    Emitter& D(double value) {
        if (m_binary) {
            m_records.D(value);
            return *this;
        }
        // 17 significant digits bring any double back exactly when read. The longest such text,
        // sign and three-digit exponent included, is 24 characters, which fits with its
        // terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        return Value(text);
    }

    // The whole file.
    std::string Finish() { return m_binary ? m_file.Finish() : m_text + '\n'; }

private:
    // State of one open record in the ASCII form: whether a value has been written, which decides
    // the comma, and whether its brace has been opened, which decides the closing one. The binary
    // form leaves the stack empty.
    struct Open {
        bool m_values;
        bool m_block;
    };
    void OpenBlockOfParent() {
        if (!m_open.empty() && !m_open.back().m_block) {
            m_text += " {";
            m_open.back().m_block = true;
        }
    }
    // Needs an open record, since it reads the top of the stack. The first value follows the name
    // directly and later ones take a comma: I(0).I(1).I(302) gives "0,1,302".
    Emitter& Value(const std::string& text) {
        Open& open = m_open.back();
        m_text += open.m_values ? "," + text : text;
        open.m_values = true;
        return *this;
    }

    bool m_binary;
    testing_fbx::BinaryFileBuilder m_file;
    // A reference into m_file, which must stay declared above it so that it is constructed first.
    // It also means that a copied Emitter would still write its binary records into the original's
    // builder.
    testing_fbx::RecordBuilder& m_records;
    std::string m_text;
    std::vector<Open> m_open;
};

// A grid of `side` x `side` quadrangles with normals, UVs and colours per corner, as exporters
// write a big mesh.
std::string GridMesh(bool binary, int side) {
    Emitter out(binary);
    // Each row of `side` quadrangles needs side + 1 points: side 300 gives 90601 points and 90000
    // quadrangles.
    const int points = (side + 1) * (side + 1);
    const int quads = side * side;
    out.Begin("Objects").Begin("Model").S("Model::Grid").S("Mesh");
    out.Begin("Version").I(232).End();
    out.Begin("Vertices");
    for (int i = 0; i < points; ++i) {
        // Both the remainder and the integer division are taken before the scaling, giving column
        // and row at a spacing of 0.5. The third coordinate varies between 0 and 0.12, so the grid
        // is not flat.
        out.D(i % (side + 1) * 0.5).D(i / (side + 1) * 0.5).D((i * 7 % 13) * 0.01);
    }
    out.End();
    out.Begin("PolygonVertexIndex");
    for (int q = 0; q < quads; ++q) {
        // The point at the quadrangle's first corner; rows of points are one longer than rows of
        // quadrangles. With side 300, q = 301 is row 1, column 1, so corner is 301 + 1 = 302.
        const int corner = q / side * (side + 1) + q % side;
        // The last corner is stored as -index - 1, which marks the polygon's end; the extra 1 lets
        // index 0 be marked too. For q = 0 and side 300 this writes 0, 1, 302, -302.
        out.I(corner).I(corner + 1).I(corner + side + 2).I(-(corner + side + 1) - 1);
    }
    out.End();
    out.Begin("GeometryVersion").I(124).End();
    // Writes an element's common head and leaves its record open, so each use ends with two End
    // calls, one for the data array and one for the element. The explicit reference return
    // matters: a deduced type would hand back a copy, and the ASCII text chained onto it would be
    // lost.
    auto element = [&out](const char* name, const char* mapping, const char* reference) -> Emitter& {
        out.Begin(name).I(0);
        out.Begin("Version").I(101).End();
        out.Begin("Name").S("").End();
        out.Begin("MappingInformationType").S(mapping).End();
        out.Begin("ReferenceInformationType").S(reference).End();
        return out;
    };
    element("LayerElementNormal", "ByPolygonVertex", "Direct").Begin("Normals");
    // Direct reference: one normal of three numbers per polygon corner, so 360000 normals at side
    // 300, with no index array.
    for (int c = 0; c < 4 * quads; ++c) {
        out.D(0.001 * (c % 17)).D(0.0).D(1.0);
    }
    out.End().End();
    element("LayerElementUV", "ByPolygonVertex", "IndexToDirect").Begin("UV");
    for (int i = 0; i < points; ++i) {
        // The integer division by side + 1 gives the row before the division by a double, so both
        // coordinates run from 0 to 1 inclusive.
        out.D(i % (side + 1) / static_cast<double>(side)).D(i / (side + 1) / static_cast<double>(side));
    }
    out.End().Begin("UVIndex");
    for (int q = 0; q < quads; ++q) {
        const int corner = q / side * (side + 1) + q % side;
        // The same corners as PolygonVertexIndex, but the last one stays positive, since no end
        // mark is used here. One UV per point makes the point's index serve as the UV's index.
        out.I(corner).I(corner + 1).I(corner + side + 2).I(corner + side + 1);
    }
    out.End().End();
    element("LayerElementColor", "ByPolygonVertex", "IndexToDirect").Begin("Colors");
    // A palette of 64 colours with four numbers each; ColorIndex below cycles through it, so its
    // indices stay within 0 to 63.
    for (int k = 0; k < 64; ++k) {
        out.D(k / 64.0).D(1.0 - k / 64.0).D(0.5).D(1.0);
    }
    out.End().Begin("ColorIndex");
    for (int c = 0; c < 4 * quads; ++c) {
        out.I(c % 64);
    }
    out.End().End();
    element("LayerElementMaterial", "AllSame", "IndexToDirect").Begin("Materials").I(0).End().End();
    out.Begin("Layer").I(0).Begin("Version").I(100).End();
    for (const char* type : {"LayerElementNormal", "LayerElementMaterial", "LayerElementColor", "LayerElementUV"}) {
        // TypedIndex 0 refers to the 0 each element was given as its first value.
        out.Begin("LayerElement").Begin("Type").S(type).End().Begin("TypedIndex").I(0).End().End();
    }
    out.End();
    out.End().End();
    out.Begin("Connections").Begin("Connect").S("OO").S("Model::Grid").S("Model::Scene").End().End();
    return out.Finish();
}

// `models` models in a chain, each with translation, rotation and scaling curves of `keys`
// cubic user keys in one take.
std::string AnimatedModels(bool binary, int models, int keys) {
    constexpr int64_t kFrame = 1539538600;  // a thirtieth of a second
    Emitter out(binary);
    out.Begin("Objects");
    for (int m = 0; m < models; ++m) {
        out.Begin("Model").S("Model::J" + std::to_string(m)).S("Null").Begin("Version").I(232).End().End();
    }
    out.End();
    out.Begin("Connections");
    for (int m = 0; m < models; ++m) {
        out.Begin("Connect").S("OO").S("Model::J" + std::to_string(m));
        // The first model hangs under the scene and each later one under the model before it: J3
        // goes under J2.
        out.S(m == 0 ? std::string("Model::Scene") : "Model::J" + std::to_string(m - 1)).End();
    }
    out.End();
    out.Begin("Takes").Begin("Current").S("Take 001").End().Begin("Take").S("Take 001");
    out.Begin("FileName").S("Take_001.tak").End();
    // Already two frames exceed a 32-bit integer, so times are written with L. The span ends one
    // frame after the last key, which sits at keys - 1.
    out.Begin("LocalTime").L(0).L(kFrame * keys).End();
    out.Begin("ReferenceTime").L(0).L(kFrame * keys).End();
    for (int m = 0; m < models; ++m) {
        out.Begin("Model").S("Model::J" + std::to_string(m)).Begin("Version").D(1.1).End();
        out.Begin("Channel").S("Transform");
        const char* const groups[] = {"T", "R", "S"};
        for (int g = 0; g < 3; ++g) {
            out.Begin("Channel").S(groups[g]);
            for (const char* axis : {"X", "Y", "Z"}) {
                out.Begin("Channel").S(axis).Begin("Default").D(0.0).End();
                out.Begin("KeyVer").I(4005).End().Begin("KeyCount").I(keys).End().Begin("Key");
                for (int k = 0; k < keys; ++k) {
                    const double value = (m + g + k % 11) * 0.25;
                    // Seven values per key, so 300 keys make a Key record of 2100 values. The
                    // moduli 11, 5 and 7 vary value and slopes from key to key: m = 2, g = 1, k =
                    // 12 gives (2 + 1 + 1) * 0.25 = 1.
                    out.L(kFrame * k).D(value).C('U').C('s').D(k % 5 * 1.5).D(k % 7 * -0.5).C('n');
                }
                // Closes Key, then Color, then the axis channel, in that order.
                out.End().Begin("Color").D(1.0).D(1.0).D(1.0).End().End();
            }
            out.Begin("LayerType").I(g + 1).End().End();
        }
        out.End().End();
    }
    out.End().End();
    return out.Finish();
}

// A file to measure: a test file, or one generated into the temporary folder the first time a
// selected benchmark needs it.
struct Subject {
    std::string path;
    std::function<std::string()> generate;  // empty for a test file
    // Shared by the read, walk and import benchmarks of one file, so whichever runs first writes
    // it and the others find it ready.
    enum { kUnwritten, kReady, kFailed } status = kUnwritten;
};

// Called ahead of each timing loop, so generating a file is not measured. A failure is remembered:
// later benchmarks of the same subject are skipped without another attempt.
bool EnsureReady(benchmark::State& state, Subject& subject) {
    if (subject.status == Subject::kUnwritten) {
        subject.status = Subject::kReady;
        if (subject.generate) {
            std::ofstream out(subject.path, std::ios::binary);
            out << subject.generate();
            subject.status = out ? Subject::kReady : Subject::kFailed;
        }
    }
    if (subject.status == Subject::kFailed) {
        state.SkipWithError(("cannot write " + subject.path).c_str());
        return false;
    }
    return true;
}

void BM_ReadIntoMemory(benchmark::State& state, const std::shared_ptr<Subject>& subject) {
    if (!EnsureReady(state, *subject)) {
        return;
    }
    for (auto _ : state) {
        if (!benchsupport::ReadIntoMemoryOnce(subject->path)) {
            state.SkipWithError("cannot read the file");
        }
    }
}

void BM_RecordWalk(benchmark::State& state, const std::shared_ptr<Subject>& subject) {
    if (!EnsureReady(state, *subject)) {
        return;
    }
    for (auto _ : state) {
        // A new reader per iteration, so opening and closing are timed along with the walk.
        KFbxFile file;
        if (!file.Open(subject->path.c_str(), false, true)) {
            state.SkipWithError(file.GetLastErrorString());
            break;
        }
        benchmark::DoNotOptimize(benchsupport::Walk(file));
        file.Close();
    }
}

// What the viewer does with a file, the manager's end (which destroys the scene) included.
void BM_Import(benchmark::State& state, const std::shared_ptr<Subject>& subject) {
    if (!EnsureReady(state, *subject)) {
        return;
    }
    for (auto _ : state) {
        const std::string error = benchsupport::ImportOnce(subject->path);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

// After the usual output: each import beside the record walk and the read of the same file.
class RatioReporter : public benchsupport::TimesReporter {
public:
    explicit RatioReporter(std::vector<std::string> labels) : m_labels(std::move(labels)) {}

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-34s %12s %12s %12s %8s %8s\n", "file", "import", "record walk", "read", "x walk", "x read");
        for (const std::string& label : m_labels) {
            const std::string import = "Import/" + label;
            const std::string walk = "RecordWalk/" + label;
            const std::string read = "ReadIntoMemory/" + label;
            // A benchmark filter may leave out some of the three runs; such a file gets no row.
            // The keys must match the names that main registers, prefix included.
            if (m_seconds.count(import) && m_seconds.count(walk) && m_seconds.count(read)) {
                std::printf("%-34s %9.3f ms %9.3f ms %9.3f ms %8.2f %8.1f\n", label.c_str(), m_seconds[import],
                            m_seconds[walk], m_seconds[read], m_seconds[import] / m_seconds[walk],
                            m_seconds[import] / m_seconds[read]);
            }
        }
    }

private:
    std::vector<std::string> m_labels;
};

// The test file named `name` anywhere under the test data; empty when there is none.
std::filesystem::path FindTestFile(const std::string& name) {
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing: the walk just
    // stops and the empty path is returned. The first match wins.
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename() == name) {
            return it->path();
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must live until the run is over, since the generated files are written into it only while
    // benchmarks execute.
    testsupport::TempFolder folder("velmora-geometry-bench-");
    std::vector<std::pair<std::string, std::shared_ptr<Subject>>> subjects;
    for (const bool binary : {true, false}) {
        const std::string form = binary ? "binary" : "ascii";
        auto mesh = std::make_shared<Subject>();
        mesh->path = folder.Path() + "/grid_" + form + ".fbx";
        // `binary` is captured by value because the call comes long after this loop has ended.
        mesh->generate = [binary] { return GridMesh(binary, 300); };
        subjects.emplace_back("grid_300x300_" + form, mesh);
        auto animated = std::make_shared<Subject>();
        animated->path = folder.Path() + "/animated_" + form + ".fbx";
        // 100 models with 9 curves of 300 keys each: 270000 keys.
        animated->generate = [binary] { return AnimatedModels(binary, 100, 300); };
        subjects.emplace_back("animated_100x9x300_" + form, animated);
    }
    // The test data's largest mesh (by control points) and its most animated files (by curves).
    for (const char* name : {"max2009_blob_6100_binary.fbx", "max2009_blob_6100_ascii.fbx",
                             "maya_game_sausage_6100_binary_combined.fbx", "blender_279_sausage_6100_ascii.fbx",
                             "maya_human_ik_6100_binary.fbx"}) {
        const std::filesystem::path path = FindTestFile(name);
        // A missing test file is only reported; it gets no benchmarks and no row, and the rest
        // still run.
        if (path.empty()) {
            std::fprintf(stderr, "not found: %s\n", name);
            continue;
        }
        auto file = std::make_shared<Subject>();
        file->path = path.string();
        subjects.emplace_back(path.stem().string(), file);
    }
    std::vector<std::string> labels;
    for (const auto& [label, subject] : subjects) {
        labels.push_back(label);
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + label).c_str(), BM_ReadIntoMemory, subject)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("RecordWalk/" + label).c_str(), BM_RecordWalk, subject)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + label).c_str(), BM_Import, subject)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter(labels);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
