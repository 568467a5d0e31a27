// Benchmark helper: how much memory a file's import and its listing take, beside the file's size and the bound they must keep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "viewer/ViewerLineSink.h"

namespace floodmemory {

/// A sink that keeps nothing: what a listing costs beyond its text. Each line gets an id of its
/// own, so that the display functions nest as they do in any sink.
class DiscardLineSink : public viewer::LineSink {
public:
    size_t GetLineCount() const { return m_lines; }

protected:
    viewer::LineId DoAddRoot(std::string_view /*utf8*/) override { return viewer::LineId{++m_lines}; }
    viewer::LineId DoAppendLine(viewer::LineId /*parent*/, std::string_view /*utf8*/) override {
        return viewer::LineId{++m_lines};
    }

private:
    size_t m_lines = 0;
};

/// The memory of one file's road, as the peak of live heap bytes it adds (the whole malloc
/// family counted) from before its manager is made.
struct Peaks {
    uintmax_t m_fileBytes = 0;
    int64_t m_import = -1;    // up to the import's end: the scene, the importer and the file read
    int64_t m_listing = -1;   // up to the end of the listing into a DiscardLineSink, the scene kept
    bool m_imported = false;  // false: the file did not open or the import failed (still measured)
    size_t m_lines = 0;       // the listing's lines
};

/// Imports the file at `path` as the viewer does (its import flags, the takes asked first) and
/// lists it into a DiscardLineSink, counting the heap. Defined in FloodBench.cpp, the source of
/// the FloodBench binary that takes over the malloc family (bench/HeapCount.h): a source of the
/// same binary calls it; -1 peaks when `path` cannot be read.
Peaks MeasurePeaks(const std::string& path);

/// The bound either peak must keep: 50 times the file, plus 64 MB.
inline double PeakBound(uintmax_t fileBytes) { return 50.0 * static_cast<double>(fileBytes) + 64.0 * (1 << 20); }

inline bool WithinBound(const Peaks& peaks) {
    const double bound = PeakBound(peaks.m_fileBytes);
    return peaks.m_import >= 0 && peaks.m_listing >= 0 && static_cast<double>(peaks.m_import) <= bound &&
           static_cast<double>(peaks.m_listing) <= bound;
}

/// The heading of a table of peaks, its first column `labelWidth` wide.
inline void PrintPeakHeading(const char* title, int labelWidth) {
    std::printf("\n%s: peak memory against the file, bound 50 x file + 64 MB\n%-*s %10s %10s %8s %10s %8s %10s %5s\n",
                title, labelWidth, "file", "file", "import", "x file", "listed", "x file", "bound", "pass");
}

/// One row: the file's size, each peak and its ratio to the file, the bound, and whether both
/// peaks keep it ("no" also when a figure is missing).
inline void PrintPeakRow(const std::string& label, int labelWidth, const Peaks& peaks) {
    const double mb = 1 << 20;
    const double file = static_cast<double>(peaks.m_fileBytes);
    const auto ratio = [file](int64_t peak) { return file > 0 && peak >= 0 ? static_cast<double>(peak) / file : 0.0; };
    std::printf("%-*s %7.1f KB %7.2f MB %8.1f %7.2f MB %8.1f %7.1f MB %5s%s\n", labelWidth, label.c_str(), file / 1024,
                static_cast<double>(peaks.m_import) / mb, ratio(peaks.m_import),
                static_cast<double>(peaks.m_listing) / mb, ratio(peaks.m_listing), PeakBound(peaks.m_fileBytes) / mb,
                WithinBound(peaks) ? "yes" : "NO", peaks.m_imported ? "" : "  (not imported)");
}

}  // namespace floodmemory
