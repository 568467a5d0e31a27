// KTime: a point in time or a duration as a signed 64-bit tick count, with time modes and texts.
#pragma once

#include <cstddef>
#include <cstdint>

/// One entry of the table of named time modes: what files and users call a frame rate.
struct KTimeModeInfo {
    double m_frameRate;        ///< Frames per second (informative; conversions use exact ticks).
    const char* m_shortName;   ///< Such as "30" or "29.97 drop".
    int m_mode;                ///< The time-mode number (1 to 13).
    int m_fileCode;            ///< The integer that files store for the mode.
    const char* m_longName;    ///< Such as "30 fps" or "NTSC Drop".
    bool m_fileCodeUsable;     ///< Whether the look-up by file code may answer with this entry.
};

/// 46,186,158,000 ticks per second, so that every supported frame rate has a whole number of
/// ticks per frame. The largest value is plus infinity; minus infinity is the smallest value plus
/// one, and the smallest value itself also reads as minus infinity.
///
/// Time modes 1 to 13 are 120, 100, 60, 50, 48, 30, 30 drop-frame, 29.97 drop-frame, 29.97, 25,
/// 24, 1000 and 23.976 frames per second; mode 0 stands for the default mode 6. Time protocols:
/// 0 timecode, 1 frame count, 2 the default (frame count).
///
/// Arithmetic never traps: results that leave the 64-bit range saturate to plus or minus infinity
/// and divisions by zero give 0. Nothing throws, and no text depends on the process locale.
class KTime {
public:
    static constexpr int64_t kTicksPerSecond = 46186158000LL;
    static constexpr int64_t kPlusInfinityTicks = INT64_MAX;
    static constexpr int64_t kMinusInfinityTicks = INT64_MIN + 1;
    /// Buffer size that every text of GetTimeString fits in, terminator included.
    static constexpr size_t kTimeStringSize = 32;

    constexpr KTime() : m_time(0) {}
    constexpr explicit KTime(int64_t ticks) : m_time(ticks) {}

    /// Plus infinity (the largest tick count).
    static constexpr KTime PlusInfinity() { return KTime(kPlusInfinityTicks); }
    /// Minus infinity (the smallest tick count plus one).
    static constexpr KTime MinusInfinity() { return KTime(kMinusInfinityTicks); }
    /// True for the largest tick count only.
    constexpr bool IsPlusInfinity() const { return m_time == kPlusInfinityTicks; }
    /// True for the two smallest tick counts; test with this rather than comparing to MinusInfinity().
    constexpr bool IsMinusInfinity() const { return m_time <= kMinusInfinityTicks; }

    constexpr int64_t Get() const { return m_time; }
    void Set(int64_t ticks) { m_time = ticks; }

    /// Sets the time from its parts in `timeMode` (0: the default mode). A mode outside 0 to 13
    /// leaves the time unchanged. `fields` counts only in modes with fields; frame numbers a
    /// drop-frame mode skips land on the first frame of their minute. A result beyond the 64-bit
    /// range saturates to plus or minus infinity.
    void SetTime(int hours, int minutes, int seconds, int frames = 0, int fields = 0, int timeMode = 0);
    /// As SetTime, plus `residual` hundredths of a frame (rounded up to whole ticks).
    void SetTimeWithResidual(int hours, int minutes, int seconds, int frames, int fields, int residual,
                             int timeMode = 0);
    /// Splits the time into hours (rounded toward minus infinity, so that a negative time has
    /// non-negative lower parts), minutes, seconds, frames, fields and the residual in hundredths of
    /// a frame (0 to 99). Returns false and leaves the outputs untouched for an unknown mode.
    bool GetTime(int64_t& hours, int64_t& minutes, int64_t& seconds, int64_t& frames, int64_t& fields,
                 int64_t& residual, int timeMode = 0) const;
    /// With `cumulative`, the whole time in frames, rounded toward zero (0 for an unknown mode);
    /// otherwise the frame number within its second, as GetTime gives it (0 for an unknown mode).
    int64_t GetFrame(bool cumulative = false, int timeMode = 0) const;
    /// The residual of GetTime: hundredths of a frame past the frame (0 for an unknown mode).
    int64_t GetResidual(int timeMode = 0) const;

    /// The time in seconds.
    double GetSecondDouble() const;
    /// Sets the time from seconds, truncated toward zero to whole ticks. NaN gives 0; values beyond
    /// the 64-bit range saturate to plus or minus infinity.
    void SetSecondDouble(double seconds);

    /// Writes the text form of the time into `buffer` (`bufferSize` bytes, cut to fit and always
    /// terminated when the size is not 0) and returns `buffer`. Levels 1 to 6 give more and more
    /// detail; protocol 0 writes a timecode, any other a frame count. An unknown level or mode
    /// gives the empty text. kTimeStringSize bytes always suffice.
    char* GetTimeString(char* buffer, size_t bufferSize, int level = 5, int timeMode = 0,
                        int protocol = 2) const;
    /// Reads a text of GetTimeString's forms (1 to 18 characters) in `timeMode` and `protocol`.
    /// A null text, a text of another length, an unknown mode or a frame count without a number
    /// leave the time unchanged.
    void SetTimeString(const char* text, int timeMode = 0, int protocol = 2);

    /// The mode of the first table entry whose short name, or else long name, equals `name` exactly
    /// (case-sensitive); 6 when none does or `name` is null.
    static int GetTimeModeFromName(const char* name);
    /// The mode of the first table entry that carries the file code and may be found by it; 6 when
    /// none does.
    static int GetTimeModeFromFileCode(int code);
    /// The default mode that mode 0 stands for: 6.
    static int GetGlobalTimeMode();
    /// The default protocol that protocol 2 stands for: 1 (frame count).
    static int GetGlobalTimeProtocol();
    /// Ticks per frame of `timeMode` (0: the default mode); 0 for an unknown mode.
    static int64_t GetTicksPerFrame(int timeMode);
    /// Number of entries of the time-mode table (12; mode 12 has no entry).
    static int GetTimeModeInfoCount();
    /// Entry `index` of the time-mode table in table order; null outside 0 to count - 1.
    static const KTimeModeInfo* GetTimeModeInfo(int index);

    /// Sum; a result beyond the 64-bit range saturates to plus or minus infinity.
    KTime operator+(const KTime& other) const;
    /// Difference; a result beyond the 64-bit range saturates to plus or minus infinity.
    KTime operator-(const KTime& other) const;
    KTime& operator+=(const KTime& other);
    KTime& operator-=(const KTime& other);
    /// Product; a result beyond the 64-bit range saturates to plus or minus infinity.
    KTime operator*(int factor) const;
    /// The time divided by `divisor`, rounded toward zero; 0 for a divisor of 0.
    KTime operator/(int divisor) const;
    /// The quotient of the two tick counts, rounded toward zero, as a plain number held in a KTime;
    /// 0 when `other` is 0.
    KTime operator/(const KTime& other) const;

    constexpr bool operator==(const KTime& other) const { return m_time == other.m_time; }
    constexpr bool operator!=(const KTime& other) const { return m_time != other.m_time; }
    constexpr bool operator<(const KTime& other) const { return m_time < other.m_time; }
    constexpr bool operator<=(const KTime& other) const { return m_time <= other.m_time; }
    constexpr bool operator>(const KTime& other) const { return m_time > other.m_time; }
    constexpr bool operator>=(const KTime& other) const { return m_time >= other.m_time; }

private:
    int64_t m_time;
};
