// KTime: tick arithmetic, splitting into timecode parts, drop-frame numbering and the text forms.
#include "foundation/KTime.h"

#include "platform/KCFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr int kDefaultMode = 6;
constexpr int kDefaultProtocol = 1;
constexpr int kLastMode = 13;
constexpr size_t kMaxParsedText = 18;

// Conversions use these exact tick counts, never the frame rates of the named table.
enum class Numbering { Plain, DropFrame };

struct ModeSpec {
    int64_t ticksPerFrame;
    int64_t ticksPerField;    // 0 in modes without fields
    int64_t framesPerSecond;  // frame numbers per second
    Numbering numbering;
};

constexpr ModeSpec kModeSpecs[kLastMode + 1] = {
    {0, 0, 0, Numbering::Plain},                              // 0 stands for the default
    {384884650LL, 0, 120, Numbering::Plain},                  // 1: 120
    {461861580LL, 0, 100, Numbering::Plain},                  // 2: 100
    {769769300LL, 0, 60, Numbering::Plain},                   // 3: 60
    {923723160LL, 0, 50, Numbering::Plain},                   // 4: 50
    {962211625LL, 0, 48, Numbering::Plain},                   // 5: 48
    {1539538600LL, 769769300LL, 30, Numbering::Plain},        // 6: 30
    {1539538600LL, 769769300LL, 30, Numbering::DropFrame},    // 7: 30 drop
    {1541078334LL, 770539167LL, 30, Numbering::DropFrame},    // 8: 29.97 drop
    {1541078334LL, 770539167LL, 30, Numbering::Plain},        // 9: 29.97 full
    {1847446320LL, 923723160LL, 25, Numbering::Plain},        // 10: 25
    {1924423250LL, 0, 24, Numbering::Plain},                  // 11: 24
    {46186158LL, 0, 1000, Numbering::Plain},                  // 12: 1000
    {1926349600LL, 963174800LL, 24, Numbering::DropFrame},    // 13: 23.976 drop
};

// Table order decides ties in the look-ups: code 3 finds 30 fps (48 fps may not be found by code),
// code 10 finds "30 Drop" before "23.976". Mode 12 cannot be named in a file.
constexpr KTimeModeInfo kTimeModeTable[] = {
    {120.0, "120", 1, 8, "120 fps", true},
    {100.0, "100", 2, 7, "100 fps", true},
    {60.0, "60", 3, 6, "60 fps", true},
    {50.0, "50", 4, 5, "50 fps", true},
    {48.0, "48", 5, 3, "48 fps", false},
    {30.0, "30", 6, 3, "30 fps", true},
    {29.97002617, "29.97 drop", 8, 4, "NTSC Drop", true},
    {29.97002617, "29.97 full", 9, 9, "NTSC Full", true},
    {25.0, "25", 10, 2, "PAL", true},
    {24.0, "24", 11, 1, "24 fps", true},
    {30.0, "30 Drop", 7, 10, "30 Drop", true},
    {23.976, "23.976", 13, 10, "23.976 fps", false},
};
constexpr int kTimeModeCount = static_cast<int>(sizeof kTimeModeTable / sizeof kTimeModeTable[0]);

// Resolves mode 0 to the default; null for a mode outside 0 to 13.
const ModeSpec* FindMode(int timeMode) {
    if (timeMode == 0) {
        timeMode = kDefaultMode;
    }
    if (timeMode < 1 || timeMode > kLastMode) {
        return nullptr;
    }
    return &kModeSpecs[timeMode];
}

// Drop-frame numbering skips frame numbers 0 and 1 of every minute except each tenth.
struct DropLayout {
    int64_t blockFrames;       // frames in ten minutes
    int64_t fullMinuteFrames;  // frames in a minute that skips nothing
    int64_t dropMinuteFrames;  // frames in a minute that skips two numbers
};

DropLayout GetDropLayout(const ModeSpec& spec) {
    const int64_t full = 60 * spec.framesPerSecond;
    const int64_t drop = full - 2;
    return {full + 9 * drop, full, drop};
}

int64_t FramesPerHour(const ModeSpec& spec) {
    if (spec.numbering == Numbering::DropFrame) {
        return 6 * GetDropLayout(spec).blockFrames;
    }
    return 3600 * spec.framesPerSecond;
}

// Wide intermediate results make overflow checks exact; anything outside the 64-bit range
// saturates to an infinity.
using Wide = __int128;

int64_t Saturate(Wide value) {
    if (value > static_cast<Wide>(KTime::kPlusInfinityTicks)) {
        return KTime::kPlusInfinityTicks;
    }
    if (value < static_cast<Wide>(INT64_MIN)) {
        return KTime::kMinusInfinityTicks;
    }
    return static_cast<int64_t>(value);
}

Wide ComposeTicks(const ModeSpec& spec, Wide hours, Wide minutes, Wide seconds, Wide frames, Wide fields) {
    const Wide rate = spec.framesPerSecond;
    if (spec.numbering == Numbering::DropFrame) {
        const DropLayout layout = GetDropLayout(spec);
        const Wide tens = minutes / 10;
        const Wide units = minutes - 10 * tens;
        Wide frameInBlock;
        if (units == 0) {
            frameInBlock = seconds * rate + frames;
        } else {
            // Frame numbers 0 and 1 of a dropped minute do not exist: they land on its first frame.
            const Wide inMinute =
                seconds >= 1 ? seconds * rate + frames - 2 : (frames - 2 > 0 ? frames - 2 : 0);
            frameInBlock = layout.fullMinuteFrames + layout.dropMinuteFrames * (units - 1) + inMinute;
        }
        return ((hours * 6 + tens) * 2 * layout.blockFrames + fields) * spec.ticksPerField +
               frameInBlock * spec.ticksPerFrame;
    }
    const Wide frameCount = ((hours * 60 + minutes) * 60 + seconds) * rate + frames;
    if (spec.ticksPerField == 0) {
        return frameCount * spec.ticksPerFrame;
    }
    return (frameCount * 2 + fields) * spec.ticksPerField;
}

// Ticks of `residual` hundredths of a frame; positive residuals round up to whole ticks.
Wide ResidualTicks(const ModeSpec& spec, int residual) {
    if (residual == 0) {
        return 0;
    }
    return (static_cast<Wide>(residual) * spec.ticksPerFrame + 99) / 100;
}

struct TimeParts {
    int64_t hours, minutes, seconds, frames, fields, residual;
};

TimeParts SplitTicks(const ModeSpec& spec, int64_t ticks) {
    const int64_t tpf = spec.ticksPerFrame;
    const int64_t ticksPerHour = FramesPerHour(spec) * tpf;
    TimeParts parts{};
    // Hours round toward minus infinity so that the lower parts never go negative.
    parts.hours = ticks / ticksPerHour;
    int64_t rest = ticks % ticksPerHour;
    if (rest < 0) {
        rest += ticksPerHour;
        --parts.hours;
    }
    if (spec.numbering == Numbering::DropFrame) {
        const DropLayout layout = GetDropLayout(spec);
        const int64_t blockTicks = layout.blockFrames * tpf;
        const int64_t blocks = rest / blockTicks;
        rest %= blockTicks;
        // Put back the two numbers skipped at the start of every minute but the block's first.
        const int64_t dropped = (rest - 2 * tpf) / (layout.dropMinuteFrames * tpf);
        rest += dropped * 2 * tpf;
        const int64_t minuteTicks = layout.fullMinuteFrames * tpf;
        parts.minutes = rest / minuteTicks + 10 * blocks;
        rest %= minuteTicks;
    } else {
        const int64_t minuteTicks = 60 * spec.framesPerSecond * tpf;
        parts.minutes = rest / minuteTicks;
        rest %= minuteTicks;
    }
    const int64_t secondTicks = spec.framesPerSecond * tpf;
    parts.seconds = rest / secondTicks;
    rest %= secondTicks;
    parts.frames = rest / tpf;
    rest %= tpf;
    if (spec.ticksPerField != 0) {
        parts.fields = rest / spec.ticksPerField;
        rest %= spec.ticksPerField;
    }
    parts.residual = rest * 100 / tpf + (parts.fields == 1 ? 50 : 0);
    return parts;
}

int Low32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Reads an optionally signed decimal after optional blanks, clamped to the int64 range.
// Returns false when no digit follows.
bool ParseInt64(const char* text, int64_t& value) {
    bool number = true;
    value = platform::ParseInt64C(text, std::strlen(text), &number);
    return number;
}

int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// As ParseInt64, clamped to int; 0 when no number can be read.
int ParseInt(const char* text) {
    int64_t value = 0;
    return ParseInt64(text, value) ? ClampToInt(value) : 0;
}

// A residual written after a dot is a decimal fraction of a frame in hundredths: ".5" is 50,
// ".05" is 5 and ".123" is 12.
int ScaleDotResidual(int value, size_t tokenLength) {
    while (value > 99 || value < -99) {
        value /= 10;
    }
    if (tokenLength < 2) {
        value *= 10;
    }
    return value;
}

void FormatTimecode(char* out, size_t outSize, int64_t ticks, const ModeSpec& spec, int level) {
    const KTime time(ticks);
    const TimeParts parts = SplitTicks(spec, ticks);
    const int h = Low32(parts.hours);
    const int m = Low32(parts.minutes);
    const int s = Low32(parts.seconds);
    const int f = Low32(parts.frames);
    const int r = Low32(parts.residual);
    // Levels 1 to 4 show the hours to the frames; 5 and 6 add the residual, or dashes for an infinity.
    static const char* const kFormats[] = {"%03d", "%03d:%02d", "%03d:%02d:%02d", "%03d:%02d:%02d.%02d"};
    const bool infinite = time.IsPlusInfinity() || time.IsMinusInfinity();
    if (level >= 1 && level <= 4) {
        platform::FormatC(out, outSize, kFormats[level - 1], h, m, s, f);
    } else if ((level == 5 || level == 6) && infinite) {
        platform::FormatC(out, outSize, "%s---:--:--.--%s", time.IsMinusInfinity() ? "- " : "", level == 6 ? " (--)" : "");
    } else if (level == 5) {
        platform::FormatC(out, outSize, "%03d:%02d:%02d.%02d%s", h, m, s, f, r != 0 ? "*" : "");
    } else if (level == 6) {
        platform::FormatC(out, outSize, "%03d:%02d:%02d.%02d (%02d)", h, m, s, f, r);
    }
    // A negative time shows its sign in the first column, whatever the hours print as.
    if (ticks < 0 && out[0] != '\0') {
        out[0] = '-';
    }
}

void FormatFrameCount(char* out, size_t outSize, int64_t ticks, const ModeSpec& spec, int level) {
    const KTime time(ticks);
    const bool plusInfinity = time.IsPlusInfinity();
    const bool minusInfinity = time.IsMinusInfinity();
    const int64_t frame = ticks / spec.ticksPerFrame;
    const int64_t magnitude = frame < 0 ? -frame : frame;
    const int residual = Low32(SplitTicks(spec, ticks).residual);
    // A negative count is written as its magnitude after "- ", except a whole frame at level 5.
    const char* sign = ticks >= 0 ? "" : (level == 5 && residual == 0 ? "-" : "- ");
    if (level < 1 || level > 6) {
        return;
    }
    if (plusInfinity || minusInfinity) {
        // Dashes; levels 5 and 6 keep the sign's column ("- " or blanks), 6 adds the residual's.
        platform::FormatC(out, outSize, "%s---%s", level < 5 ? "" : minusInfinity ? "- " : "  ", level == 6 ? " (--)" : "");
    } else if (level < 5) {
        platform::FormatC(out, outSize, "%s%" PRId64, sign, magnitude);
    } else if (level == 5) {
        platform::FormatC(out, outSize, "%s%" PRId64 "%s", sign, magnitude, residual != 0 ? "*" : "");
    } else {
        platform::FormatC(out, outSize, "%s%" PRId64 " (%02d)", sign, magnitude, residual);
    }
}

}  // namespace

void KTime::SetTime(int hours, int minutes, int seconds, int frames, int fields, int timeMode) {
    SetTimeWithResidual(hours, minutes, seconds, frames, fields, 0, timeMode);
}

void KTime::SetTimeWithResidual(int hours, int minutes, int seconds, int frames, int fields, int residual,
                                int timeMode) {
    const ModeSpec* spec = FindMode(timeMode);
    if (spec == nullptr) {
        return;
    }
    m_time = Saturate(ComposeTicks(*spec, hours, minutes, seconds, frames, fields) +
                      ResidualTicks(*spec, residual));
}

bool KTime::GetTime(int64_t& hours, int64_t& minutes, int64_t& seconds, int64_t& frames, int64_t& fields,
                    int64_t& residual, int timeMode) const {
    const ModeSpec* spec = FindMode(timeMode);
    if (spec == nullptr) {
        return false;
    }
    const TimeParts parts = SplitTicks(*spec, m_time);
    hours = parts.hours;
    minutes = parts.minutes;
    seconds = parts.seconds;
    frames = parts.frames;
    fields = parts.fields;
    residual = parts.residual;
    return true;
}

int64_t KTime::GetFrame(bool cumulative, int timeMode) const {
    const ModeSpec* spec = FindMode(timeMode);
    if (spec == nullptr) {
        return 0;
    }
    if (cumulative) {
        return m_time / spec->ticksPerFrame;
    }
    return SplitTicks(*spec, m_time).frames;
}

int64_t KTime::GetResidual(int timeMode) const {
    const ModeSpec* spec = FindMode(timeMode);
    if (spec == nullptr) {
        return 0;
    }
    return SplitTicks(*spec, m_time).residual;
}

double KTime::GetSecondDouble() const {
    return static_cast<double>(m_time) / static_cast<double>(kTicksPerSecond);
}

void KTime::SetSecondDouble(double seconds) {
    if (std::isnan(seconds)) {
        m_time = 0;
        return;
    }
    const double ticks = seconds * static_cast<double>(kTicksPerSecond);
    // 2^63 is exact in a double; every double below it (and at or above -2^63) truncates in range.
    constexpr double kLimit = 9223372036854775808.0;
    if (ticks >= kLimit) {
        m_time = kPlusInfinityTicks;
    } else if (ticks < -kLimit) {
        m_time = kMinusInfinityTicks;
    } else {
        m_time = static_cast<int64_t>(ticks);
    }
}

char* KTime::GetTimeString(char* buffer, size_t bufferSize, int level, int timeMode, int protocol) const {
    if (buffer == nullptr || bufferSize == 0) {
        return buffer;
    }
    buffer[0] = '\0';
    const ModeSpec* spec = FindMode(timeMode);
    if (spec == nullptr) {
        return buffer;
    }
    if (protocol == 2) {
        protocol = kDefaultProtocol;
    }
    if (protocol == 0) {
        FormatTimecode(buffer, bufferSize, m_time, *spec, level);
    } else {
        FormatFrameCount(buffer, bufferSize, m_time, *spec, level);
    }
    return buffer;
}

void KTime::SetTimeString(const char* text, int timeMode, int protocol) {
    if (text == nullptr) {
        return;
    }
    const size_t length = std::strlen(text);
    if (length < 1 || length > kMaxParsedText) {
        return;
    }
    const ModeSpec* spec = FindMode(timeMode);
    if (spec == nullptr) {
        return;
    }
    if (protocol == 2) {
        protocol = kDefaultProtocol;
    }

    // Both protocols work on a copy: the caller's text is never modified.
    char copy[kMaxParsedText + 2] = {};
    std::memcpy(copy, text, length);

    if (protocol == 0) {
        int residual = 0;
        if (char* open = std::strchr(copy, '(')) {
            residual = ParseInt(open + 1);  // stops at ')' or any other non-digit
            *open = '\0';
        }
        // The extra dot makes the last number count as a part even without a separator after it.
        copy[length] = '.';
        int colons = 0;
        int dots = 0;
        for (size_t i = 0; i <= length; ++i) {
            if (copy[i] == ':' || copy[i] == ';') {
                ++colons;
            } else if (copy[i] == '.') {
                ++dots;
                copy[i] = ':';
            }
        }
        const bool startsWithDot = text[0] == '.';

        // Tokens between separators; empty ones are skipped, the first cut ends the scan.
        const char* cursor = copy;
        auto nextToken = [&cursor](size_t& tokenLength) -> const char* {
            while (*cursor == ':' || *cursor == ';') {
                ++cursor;
            }
            if (*cursor == '\0') {
                tokenLength = 0;
                return nullptr;
            }
            const char* start = cursor;
            while (*cursor != '\0' && *cursor != ':' && *cursor != ';') {
                ++cursor;
            }
            tokenLength = static_cast<size_t>(cursor - start);
            return start;
        };
        auto readPart = [&nextToken](size_t* tokenLength) -> int {
            size_t lengthRead = 0;
            const char* token = nextToken(lengthRead);
            if (tokenLength != nullptr) {
                *tokenLength = lengthRead;
            }
            return token != nullptr ? ParseInt(token) : 0;
        };

        const int hours = colons > 1 ? readPart(nullptr) : 0;
        const int minutes = colons > 0 ? readPart(nullptr) : 0;
        const int seconds = dots > 0 && !(startsWithDot && colons == 0) ? readPart(nullptr) : 0;
        const int frames = dots > 1 ? readPart(nullptr) : 0;
        if (dots > 2) {
            size_t tokenLength = 0;
            const int fraction = readPart(&tokenLength);
            if (tokenLength > 0) {
                const int64_t sum = static_cast<int64_t>(residual) + ScaleDotResidual(fraction, tokenLength);
                residual = ClampToInt(sum);
            }
        }
        SetTimeWithResidual(hours, minutes, seconds, frames, 0, residual, timeMode);
        return;
    }

    // Frame count: "n", "n.rr" (decimal hundredths) or "n (rr)" (hundredths as written).
    char* mark = std::strchr(copy, '(');
    const bool inParentheses = mark != nullptr;
    if (mark == nullptr) {
        mark = std::strchr(copy, '.');
    }
    int residual = 0;
    if (mark != nullptr) {
        char* token = mark + 1;
        const size_t tokenLength = std::strcspn(token, ").(");
        token[tokenLength] = '\0';
        residual = ParseInt(token);
        if (!inParentheses) {
            residual = ScaleDotResidual(residual, tokenLength);
        }
        *mark = '\0';
    }
    if (mark == copy) {
        m_time = Saturate(ResidualTicks(*spec, residual));
        return;
    }
    int64_t frame = 0;
    if (!ParseInt64(copy, frame)) {
        return;
    }
    if (text[0] == '-' && frame == 0 && residual != 0) {
        // "-0.25" lies a quarter frame before zero: the residual counts down from the frame.
        residual = residual > 0 ? residual - 100 : residual + 100;
    }
    m_time = Saturate(static_cast<Wide>(frame) * spec->ticksPerFrame + ResidualTicks(*spec, residual));
}

int KTime::GetTimeModeFromName(const char* name) {
    if (name == nullptr) {
        return kDefaultMode;
    }
    auto named = [name](const KTimeModeInfo& row) {
        return std::strcmp(row.m_shortName, name) == 0 || std::strcmp(row.m_longName, name) == 0;
    };
    const KTimeModeInfo* info = std::find_if(std::begin(kTimeModeTable), std::end(kTimeModeTable), named);
    return info == std::end(kTimeModeTable) ? kDefaultMode : info->m_mode;
}

int KTime::GetTimeModeFromFileCode(int code) {
    auto coded = [code](const KTimeModeInfo& row) { return row.m_fileCodeUsable && row.m_fileCode == code; };
    const KTimeModeInfo* info = std::find_if(std::begin(kTimeModeTable), std::end(kTimeModeTable), coded);
    return info == std::end(kTimeModeTable) ? kDefaultMode : info->m_mode;
}

int KTime::GetGlobalTimeMode() {
    return kDefaultMode;
}

int KTime::GetGlobalTimeProtocol() {
    return kDefaultProtocol;
}

int64_t KTime::GetTicksPerFrame(int timeMode) {
    const ModeSpec* spec = FindMode(timeMode);
    return spec != nullptr ? spec->ticksPerFrame : 0;
}

int KTime::GetTimeModeInfoCount() {
    return kTimeModeCount;
}

const KTimeModeInfo* KTime::GetTimeModeInfo(int index) {
    if (index < 0 || index >= kTimeModeCount) {
        return nullptr;
    }
    return &kTimeModeTable[index];
}

KTime KTime::operator+(const KTime& other) const {
    return KTime(Saturate(static_cast<Wide>(m_time) + other.m_time));
}

KTime KTime::operator-(const KTime& other) const {
    return KTime(Saturate(static_cast<Wide>(m_time) - other.m_time));
}

KTime& KTime::operator+=(const KTime& other) {
    *this = *this + other;
    return *this;
}

KTime& KTime::operator-=(const KTime& other) {
    *this = *this - other;
    return *this;
}

KTime KTime::operator*(int factor) const {
    return KTime(Saturate(static_cast<Wide>(m_time) * factor));
}

KTime KTime::operator/(int divisor) const {
    if (divisor == 0) {
        return KTime();
    }
    // Only the smallest value divided by -1 leaves the range; it saturates to plus infinity.
    return KTime(Saturate(static_cast<Wide>(m_time) / divisor));
}

KTime KTime::operator/(const KTime& other) const {
    if (other.m_time == 0) {
        return KTime();
    }
    return KTime(Saturate(static_cast<Wide>(m_time) / other.m_time));
}
