// KFCurve reading from FBX fields: default value, keys of every key format version, extrapolation
// and colour, with unusable keys dropped and the oldest tangent forms converted.
#include "animation/KFCurve.h"

#include "fbx/KFbxFile.h"
#include "foundation/KString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <new>
#include <type_traits>

namespace {

// Asked for at every curve: made once, not hashed at each call.
constexpr KFbxFieldName kDefaultField{"Default"};
constexpr KFbxFieldName kKeyVerField{"KeyVer"};
constexpr KFbxFieldName kKeyCountField{"KeyCount"};
constexpr KFbxFieldName kColorField{"Color"};
constexpr KFbxFieldName kKeyField{"Key"};
constexpr KFbxFieldName kExtrapolationFields[2] = {KFbxFieldName{"Pre-Extrapolation"},
                                                   KFbxFieldName{"Post-Extrapolation"}};

constexpr unsigned int kCubic = KFCurveKey::kInterpolationCubic;
constexpr unsigned int kLinear = KFCurveKey::kInterpolationLinear;
constexpr unsigned int kConstant = KFCurveKey::kInterpolationConstant;

// The fewest values one key takes in a "Key" list: time, value and interpolation letter.
constexpr int kMinimumValuesPerKey = 3;

bool IsCubicWithBit(const KFCurveKey& key, unsigned int bit) {
    return key.GetInterpolation() == kCubic && (key.GetTangentMode() & bit) != 0;
}

bool IsCubicMode(const KFCurveKey& key, unsigned int mode) {
    return key.GetInterpolation() == kCubic && key.GetTangentMode() == mode;
}

bool IsCubicUserOrBreak(const KFCurveKey& key) {
    return IsCubicMode(key, KFCurveKey::kTangentUser) || IsCubicMode(key, KFCurveKey::kTangentUserBreak);
}

bool IsLegacyCubicLetter(char letter) { return letter != '\0' && std::strchr("BHIORT", letter) != nullptr; }

int ExtrapolationMode(char letter) {
    return letter == 'C' ? KFCurve::kExtrapolationConstant : letter == 'R' ? KFCurve::kExtrapolationRepetition
         : letter == 'M' ? KFCurve::kExtrapolationMirror   : letter == 'K' ? KFCurve::kExtrapolationKeepSlope : 0;
}

// Numbers within the float range, nearly all, need no call.
float NarrowToFloat(double value) {
    constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
    return value > kLargest || value < -kLargest ? detail::ToFloat(value) : static_cast<float>(value);
}

float ReadFloat(KFbxFile& file) { return NarrowToFloat(file.FieldReadD()); }

// A key as the reader starts each one, by the interpolation its letter sets: cleared, both
// weights 1/3, then the interpolation (a cubic one resets its tangent slots). Made once, so that
// a key costs one copy instead of the slot conversions.
struct FreshKeys {
    KFCurveKey m_plain;
    KFCurveKey m_constant;
    KFCurveKey m_linear;
    KFCurveKey m_cubic;

    FreshKeys() {
        m_plain.SetDataFloat(KFCurveKey::kRightWeight, KFCurveKey::kDefaultWeight);
        m_plain.SetDataFloat(KFCurveKey::kNextLeftWeight, KFCurveKey::kDefaultWeight);
        m_constant = m_linear = m_cubic = m_plain;
        m_constant.SetInterpolation(kConstant);
        m_linear.SetInterpolation(kLinear);
        m_cubic.SetInterpolation(kCubic);
    }

    const KFCurveKey& For(char letter) const {
        switch (letter) {
        case 'C':
        case 'A':
        case 'Z':
            return m_constant;
        case 'L':
            return m_linear;
        case 'U':
        case 'T':
        case 'B':
        case 'H':
        case 'I':
        case 'O':
        case 'R':
            return m_cubic;
        default:
            return m_plain;
        }
    }
};

const FreshKeys& Fresh() {
    static const FreshKeys keys;
    return keys;
}

// The values of a binary "Key" list, walked in place from the first to the last (`Walk`, a
// `detail::KFbxValueWalk`): a key's time must have the type of the list's first value, its value
// be a number and its letters typed as letters; a value of another type is stepped over and makes
// the key unusable.
template <typename Walk>
class BinaryKeyValues {
public:
    // Reads through a copy of `walk`, which stays in registers while keys are written (the
    // walk itself lies in the caller's frame), and hands its place back at the end.
    explicit BinaryKeyValues(Walk& walk) : m_origin(walk), m_walk(walk), m_timeType(walk.Type()) {}
    void Finish() { m_origin = m_walk; }

    char C() { return m_walk.C(); }
    float Float() { return NarrowToFloat(m_walk.D()); }
    // Optional letters (a constant key's mode, a cubic key's tangent) are read only when a letter
    // comes next.
    bool NextIsLetter() const { return m_walk.Type() == 'C'; }

    // Values of another type before a time are stepped over; a key without one is unusable.
    KTime Time(int /*index*/, bool& bad) {
        while (m_walk.Remain() > 0 && m_walk.Type() != m_timeType) {
            m_walk.Skip();
        }
        if (m_walk.Remain() == 0) {
            bad = true;
            return KTime::PlusInfinity();
        }
        KTime time;
        if (m_timeType == 'L') {
            time = KTime(m_walk.LL());
        } else {
            time.SetSecondDouble(m_walk.D());
        }
        bad = bad || time.Get() == INT64_MIN;
        return time;
    }
    float Value(bool& bad) {
        const char type = m_walk.Type();
        if (type != 'D' && type != 'F') {
            m_walk.Skip();
            bad = true;
            return 0.0f;
        }
        return Float();
    }
    char Letter(bool& bad) {
        if (m_walk.Type() != 'C') {
            m_walk.Skip();
            bad = true;
            return 0;
        }
        return m_walk.C();
    }

private:
    Walk& m_origin;
    Walk m_walk;
    char m_timeType;
};

// The tokens of an ASCII "Key" list, each read as the next value whatever it holds.
class AsciiKeyValues {
public:
    explicit AsciiKeyValues(KFbxFile& file) : m_file(file) {}
    void Finish() {}

    char C() { return m_file.FieldReadC(); }
    float Float() { return ReadFloat(m_file); }
    bool NextIsLetter() const { return true; }

    KTime Time(int index, bool& bad) {
        if (index > 0) {
            // A letter where a time belongs is the key before's: some exporters write one more
            // after the weight letter (binary lists step over it by its type).
            while (m_file.FieldReadGetRemain() > 0 &&
                   std::isalpha(static_cast<unsigned char>(m_file.FieldReadPeekC())) != 0) {
                (void)m_file.FieldReadC();
            }
        }
        const KTime time = m_file.FieldReadT();
        bad = bad || time.Get() == INT64_MIN;
        return time;
    }
    float Value(bool& /*bad*/) { return Float(); }
    char Letter(bool& /*bad*/) { return C(); }

private:
    KFbxFile& m_file;
};

// Reads the keys of one "Key" list in place, in one pass over its values; the curve's count is
// already the list's key count, so that tangent helpers may look at neighbours.
template <typename Values>
class KeyListReader {
public:
    KeyListReader(const Values& values, KFCurve& curve, int version)
        : m_values(values), m_curve(curve), m_fresh(Fresh()), m_version(version) {}

    // Reads `count` keys; `keyAt` gives the address of key i (asked at each page's first key).
    // Unusable keys are flagged in `bad`, made at the first one. False when there was no room
    // for the flags: the keys cannot be sorted out then.
    template <typename KeyAt>
    bool ReadKeys(int count, KeyAt keyAt, std::unique_ptr<unsigned char[]>& bad) {
        char previousLetter = 0;
        bool haveGood = false;
        KTime lastGoodTime;
        m_previous = nullptr;
        KFCurveKey* key = keyAt(0);
        int slot = 0;
        for (int i = 0; i < count; ++i) {
            m_index = i;
            m_isBad = false;
            const char letter = ReadKey(*key, previousLetter);
            const KTime time = key->GetTime();
            // Compared with the last good key, so that one bad time cannot drop every later key.
            if (haveGood && !(time > lastGoodTime)) {
                m_isBad = true;
            }
            if (m_isBad) {
                if (bad == nullptr) {
                    bad.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(count)]());
                    if (bad == nullptr) {
                        m_values.Finish();
                        return false;
                    }
                }
                bad[static_cast<std::size_t>(i)] = 1;
            } else {
                haveGood = true;
                lastGoodTime = time;
            }
            previousLetter = letter;
            m_previous = key;
            // Keys do not move while the list is read: each page is looked up once.
            if (++slot < KFCurve::kKeysPerPage) {
                ++key;
            } else if (i + 1 < count) {
                slot = 0;
                key = keyAt(i + 1);
            }
        }
        m_values.Finish();
        return true;
    }

private:
    KFCurveKey* Previous() { return m_previous; }

    // The weight letter and the weights it announces.
    void ReadWeights(KFCurveKey& key) {
        const char letter = m_values.C();
        unsigned int mode = KFCurveKey::kWeightedNone;
        if (letter == 'a') {
            mode = KFCurveKey::kWeightedRight | KFCurveKey::kWeightedNextLeft;
        } else if (letter == 'l') {
            mode = KFCurveKey::kWeightedNextLeft;
        } else if (letter == 'r') {
            mode = KFCurveKey::kWeightedRight;
        }
        key.SetTangentWeightMode(mode);
        if ((mode & KFCurveKey::kWeightedRight) != 0) {
            key.SetDataFloat(KFCurveKey::kRightWeight, m_values.Float());
        }
        if ((mode & KFCurveKey::kWeightedNextLeft) != 0) {
            key.SetDataFloat(KFCurveKey::kNextLeftWeight, m_values.Float());
        }
    }

    void ClearPreviousNextLeftWeight() {
        if (KFCurveKey* previous = Previous()) {
            previous->SetTangentWeightMode(KFCurveKey::kWeightedNone, KFCurveKey::kWeightedNextLeft);
            // Usually the slot holds the default already (a key starts with it).
            const KFCurveKey& fresh = m_fresh.m_plain;
            if (previous->GetDataFixed(KFCurveKey::kNextLeftWeight) != fresh.GetDataFixed(KFCurveKey::kNextLeftWeight)) {
                previous->SetDataFloat(KFCurveKey::kNextLeftWeight, KFCurveKey::kDefaultWeight);
            }
        }
    }

    // The tangent letter of a 'U' key and its values.
    void ReadCubicTangent(KFCurveKey& key) {
        char letter = 'a';
        if (m_values.NextIsLetter()) {
            letter = static_cast<char>(detail::FoldAscii(m_values.C()));
        }
        KFCurveKey* previous = Previous();
        switch (letter) {
        case 'a':
            key.SetTangentMode(KFCurveKey::kTangentAuto);
            if (m_version >= 4002) {
                ClearPreviousNextLeftWeight();
            }
            key.SetDataFloat(KFCurveKey::kNextLeftSlope, 0.0f);
            key.SetDataFloat(KFCurveKey::kRightSlope,
                             m_version < 4004 && previous != nullptr && previous->GetInterpolation() == kLinear
                                 ? -100.0f
                                 : 0.0f);
            if (m_version < 4004 && previous != nullptr && IsCubicWithBit(*previous, KFCurveKey::kTangentUser)) {
                previous->SetDataFloat(KFCurveKey::kNextLeftSlope, 0.0f);
            }
            if (m_version == 4000) {
                key.SetDataFloat(KFCurveKey::kNextLeftSlope, m_values.Float());
            }
            // From 4005 files write a weight letter after 'a' too.
            if (m_version >= 4005) {
                ReadWeights(key);
            }
            break;
        case 'd':
            key.SetTangentMode(KFCurveKey::kTangentAuto);
            key.SetDataFloat(KFCurveKey::kNextLeftSlope, m_values.Float());
            key.SetDataFloat(KFCurveKey::kRightSlope, 0.0f);
            if (m_version >= 4002) {
                ClearPreviousNextLeftWeight();
                ReadWeights(key);
            }
            break;
        case 't':
            key.SetTangentMode(KFCurveKey::kTangentTcb);
            ReadTcb(key);
            break;
        case 's':
        case 'b':
            key.SetTangentMode(letter == 's' ? KFCurveKey::kTangentUser : KFCurveKey::kTangentUserBreak);
            ReadSlopes(key);
            if (m_version < 4000 && previous != nullptr && IsCubicMode(*previous, KFCurveKey::kTangentAuto)) {
                previous->SetDataFloat(KFCurveKey::kNextLeftSlope, key.GetDataFloat(KFCurveKey::kRightSlope));
            }
            if (m_version >= 4002) {
                ReadWeights(key);
            }
            break;
        case 'q':
            key.SetTangentMode(KFCurveKey::kTangentAutoBreak);
            ReadSlopes(key);
            ReadWeights(key);
            break;
        case 'p':
            key.SetTangentMode(KFCurveKey::kTangentAuto);
            ReadSlopes(key);
            if (previous != nullptr &&
                std::fabs(m_curve.GetRightAuto(m_index) + m_curve.GetLeftAuto(m_index)) > 0.001f) {
                key.SetTangentMode(KFCurveKey::kTangentAutoBreak);
            }
            ReadWeights(key);
            break;
        default:
            // How many values an unknown tangent takes is unknown: the key cannot be trusted.
            m_isBad = true;
            break;
        }
    }

    // The right slot (data 0), then the next-left one (data 1).
    void ReadSlopes(KFCurveKey& key) {
        key.SetDataFloat(KFCurveKey::kRightSlope, m_values.Float());
        key.SetDataFloat(KFCurveKey::kNextLeftSlope, m_values.Float());
    }

    void ReadTcb(KFCurveKey& key) {
        for (int p = 0; p < 3; ++p) {
            key.SetTCBValue(p, m_values.Float());
        }
    }

    // Legacy cubic letters 'B', 'H', 'I', 'O', 'R': the second letter says what follows.
    void ReadLegacyCubic(KFCurveKey& key) {
        KFCurveKey* previous = Previous();
        const bool previousTcb = previous != nullptr && IsCubicMode(*previous, KFCurveKey::kTangentTcb);
        const char second = m_values.C();
        if (second == 'a' || second == 'A') {
            key.SetTangentMode(KFCurveKey::kTangentAuto);
        } else if (second == 'b' || second == 'B') {
            key.SetTangentMode(KFCurveKey::kTangentUserBreak);
            const float left = m_values.Float();
            if (previous != nullptr && !previousTcb) {
                previous->SetDataFloat(KFCurveKey::kNextLeftSlope, left);
            }
            key.SetDataFloat(KFCurveKey::kRightSlope, m_values.Float());
        } else {
            key.SetTangentMode(KFCurveKey::kTangentUser);
            const float slope = m_values.Float();
            if (previous != nullptr && !previousTcb) {
                previous->SetDataFloat(KFCurveKey::kNextLeftSlope, slope);
            }
            key.SetDataFloat(KFCurveKey::kRightSlope, slope);
        }
    }

    // A constant or linear key after a cubic auto key keeps the slope on its left side.
    void KeepLeftSlopeAfterAuto() {
        KFCurveKey* previous = Previous();
        if (m_version < 4004 && previous != nullptr && IsCubicWithBit(*previous, KFCurveKey::kTangentAuto)) {
            m_curve.SetLeftAuto(m_index, 100.0f);
        }
    }

    // Reads key m_index into `key`; returns its interpolation letter.
    char ReadKey(KFCurveKey& key, char previousLetter) {
        const KTime time = m_values.Time(m_index, m_isBad);
        const float value = m_values.Value(m_isBad);
        const char letter = m_values.Letter(m_isBad);
        // The key as its letter's interpolation starts it.
        key = m_fresh.For(letter);
        key.SetTime(time);
        key.SetValue(value);
        switch (letter) {
        case 'C':
        case 'A':
        case 'Z':
            if (m_version >= 4004) {
                if (m_values.NextIsLetter()) {
                    const char mode = m_values.C();
                    key.SetConstantMode(mode == 'n' ? KFCurveKey::kConstantNext : KFCurveKey::kConstantStandard);
                }
            } else {
                KeepLeftSlopeAfterAuto();
            }
            break;
        case 'L':
            KeepLeftSlopeAfterAuto();
            break;
        case 'U':
            ReadCubicTangent(key);
            break;
        case 'T':
            key.SetTangentMode(KFCurveKey::kTangentTcb);
            ReadTcb(key);
            break;
        case 'B':
        case 'H':
        case 'I':
        case 'O':
        case 'R':
            ReadLegacyCubic(key);
            break;
        default:
            m_isBad = true;
            break;
        }
        // Legacy 'B' keys carry Bezier control values, not derivatives.
        KFCurveKey* previous = Previous();
        if (previous != nullptr && previousLetter == 'B' && IsLegacyCubicLetter(letter)) {
            const double dt = (key.GetTime() - previous->GetTime()).GetSecondDouble();
            if (dt > 0.0) {
                const double right = (previous->GetDataFloat(KFCurveKey::kRightSlope) - previous->GetValue()) * 3.0 / dt;
                const double left =
                    letter == 'B' ? (previous->GetDataFloat(KFCurveKey::kNextLeftSlope) - key.GetValue()) * -3.0 / dt
                                  : 0.0;
                previous->SetDataFloat(KFCurveKey::kRightSlope, detail::ToFloat(right));
                previous->SetDataFloat(KFCurveKey::kNextLeftSlope, detail::ToFloat(left));
            }
        }
        return letter;
    }

    Values m_values;
    KFCurve& m_curve;
    const FreshKeys& m_fresh;
    int m_version;
    KFCurveKey* m_previous = nullptr;
    int m_index = 0;
    bool m_isBad = false;
};

}  // namespace

KFCurve* KFCurve::ReadFbxDefault(KFbxFile& file, KFCurve* curve, bool defaultOnly, bool readColor) {
    if (!file.FieldReadBegin(kDefaultField)) {
        return nullptr;
    }
    std::unique_ptr<KFCurve> created;
    if (curve == nullptr) {
        created.reset(Create());
        curve = created.get();
        if (curve == nullptr) {
            file.FieldReadEnd();
            return nullptr;
        }
    } else {
        curve->ClearKeys();
    }
    curve->ReadFbx(file, defaultOnly, readColor);
    created.release();
    return curve;
}

KFCurve* KFCurve::CreateFromFbx(KFbxFile& file, bool defaultOnly, bool readColor) {
    return ReadFbxDefault(file, nullptr, defaultOnly, readColor);
}

int KFCurve::ReadFbx(KFbxFile& file, bool defaultOnly, bool readColor) {
    ClearKeys();
    SetValue(ReadFloat(file));
    file.FieldReadEnd();
    if (defaultOnly) {
        return 0;
    }
    const int version = file.FieldReadIByName(kKeyVerField, 0);
    const int count = file.FieldReadIByName(kKeyCountField, 0);
    // A negative count is refused like an absent one.
    if (count > 0) {
        ReadFbxKeys(file, version, count);
    }
    if (readColor && file.FieldReadBegin(kColorField)) {
        float color[3];
        for (float& component : color) {
            component = ReadFloat(file);
        }
        file.FieldReadEnd();
        SetColor(color);
    }
    return 0;
}

void KFCurve::ReadFbxKeys(KFbxFile& file, int version, int fileCount) {
    // A count beyond what the list can hold is a damaged or hostile file: never make room for
    // keys whose values are not there (the keys missing would all be unusable anyway).
    int count = fileCount;
    const bool listOpen = file.FieldReadBegin(kKeyField);
    if (!listOpen) {
        count = 0;
        // The keys the count gives are lost: damage, told at the count.
        if (file.FieldReadBeginInstance(kKeyCountField, 0)) {
            file.FieldReadNoteDamage("no \"Key\" list holds the keys it counts");
            file.FieldReadEnd();
        }
    } else {
        count = std::min(count, file.FieldReadGetCount() / kMinimumValuesPerKey);
        if (count < fileCount) {
            const std::string text = "its values hold fewer than the " + std::to_string(fileCount) + " keys \"KeyCount\" gives";
            file.FieldReadNoteDamage(text.c_str());
        }
    }
    // The count is the list's from here on, so that tangent helpers see every key's neighbours.
    BeginKeySet(count);
    EndKeySet(count);
    count = GetKeyCount();
    BeginKeySet(count);
    // Flags of unusable keys, made at the first one.
    std::unique_ptr<unsigned char[]> bad;
    if (count > 0) {
        auto keyAt = [this](int index) { return KeyAt(index); };
        bool read = false;
        if (file.IsBinary()) {
            // The list holds values (its count says so): the walk runs.
            (void)file.FieldReadWalk([&](auto& walk) {
                using Walk = std::remove_reference_t<decltype(walk)>;
                read = KeyListReader(BinaryKeyValues<Walk>(walk), *this, version).ReadKeys(count, keyAt, bad);
            });
        } else {
            read = KeyListReader(AsciiKeyValues(file), *this, version).ReadKeys(count, keyAt, bad);
        }
        if (!read) {
            // Without room to flag the unusable keys none can be kept.
            FreeStorage();
            count = 0;
        }
    }
    if (listOpen) {
        file.FieldReadEnd();
    }
    EndKeySet(count);

    if (fileCount > 0) {
        for (int side = 0; side < 2; ++side) {
            if (!file.FieldReadBegin(kExtrapolationFields[side])) {
                continue;
            }
            int mode = 0;
            int repetition = 0;
            if (file.FieldReadBlockBegin()) {
                mode = ExtrapolationMode(file.FieldReadCByName("Type", '0'));
                repetition = file.FieldReadIByName("Repetition", 0);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            if (side == 0) {
                SetPreExtrapolation(mode);
                SetPreExtrapolationCount(repetition);
            } else {
                SetPostExtrapolation(mode);
                SetPostExtrapolationCount(repetition);
            }
        }
    }
    if (bad != nullptr) {
        RemoveFlaggedKeys(bad.get());
    }
    if (version < 4000 && GetKeyCount() > 0) {
        ConvertLegacyTangents();
    }
}

void KFCurve::RemoveFlaggedKeys(const unsigned char* flags) {
    const int count = m_keyCount;
    int kept = 0;
    int firstBad = -1;
    for (int i = 0; i < count; ++i) {
        if (flags[i] != 0) {
            firstBad = firstBad < 0 ? i : firstBad;
        } else {
            ++kept;
        }
    }
    if (firstBad < 0) {
        return;
    }
    if (kept == 0) {
        // What removing every key one by one leaves: the first key's value as the default.
        const float first = KeyAt(0)->GetValue();
        ClearKeys();
        SetValue(first);
        return;
    }
    // A key that follows removed keys keeps the left side it had: its sides are saved before the
    // keys move and put back once every key is in place, as removing them one by one would.
    struct Restore {
        int m_index;
        KFCurveSideTangent m_side;
    };
    int restoreCount = 0;
    for (int i = 1; i < count; ++i) {
        restoreCount += flags[i] == 0 && flags[i - 1] != 0 ? 1 : 0;
    }
    std::unique_ptr<Restore[]> restores(new (std::nothrow) Restore[static_cast<std::size_t>(restoreCount)]);
    int saved = 0;
    if (restores != nullptr) {
        for (int i = 1; i < count; ++i) {
            if (flags[i] == 0 && flags[i - 1] != 0) {
                restores[static_cast<std::size_t>(saved++)] = Restore{i, GetLeftTangentInfo(i)};
            }
        }
    }
    {
    EventGathering gathering(*this);
    EmptyHeldTime();
    int written = 0;
    int next = 0;
    for (int i = 0; i < count; ++i) {
        if (flags[i] != 0) {
            continue;
        }
        if (next < saved && restores[static_cast<std::size_t>(next)].m_index == i) {
            restores[static_cast<std::size_t>(next++)].m_index = written;
        }
        if (written != i) {
            *KeyAt(written) = *KeyAt(i);
        }
        ++written;
    }
    m_keyCount = written;
    ReleasePagesAfter(written);
    for (int r = saved - 1; r >= 0; --r) {
        const Restore& restore = restores[static_cast<std::size_t>(r)];
        SetLeftTangentInfo(restore.m_index, restore.m_side);
    }
    NotifyChange(kEventKey, -1);
    }
    DeliverGathered();
}

void KFCurve::ConvertLegacyTangents() {
    const int count = m_keyCount;
    const int last = count - 1;
    KFCurveKey& lastKey = *KeyAt(last);
    lastKey.SetInterpolation(kCubic);
    lastKey.SetTangentMode(KFCurveKey::kTangentAuto);

    for (int m = last; m >= 1; --m) {
        KFCurveKey& key = *KeyAt(m);
        const KFCurveKey& before = *KeyAt(m - 1);
        const bool beforeTcb = IsCubicMode(before, KFCurveKey::kTangentTcb);
        if (IsCubicMode(key, KFCurveKey::kTangentUser) && beforeTcb) {
            key.SetTangentMode(KFCurveKey::kTangentUserBreak);
        } else if (key.GetInterpolation() == kLinear && beforeTcb) {
            const float derivative = GetRightDerivative(m);
            key.SetInterpolation(kCubic);
            key.SetTangentMode(KFCurveKey::kTangentUserBreak);
            key.SetDataFloat(KFCurveKey::kRightSlope, derivative);
            key.SetDataFloat(KFCurveKey::kNextLeftSlope, derivative);
        } else if (IsCubicMode(key, KFCurveKey::kTangentAuto)) {
            const int after = m + 1;
            float w = m < last ? GetRightDerivative(after) : 0.0f;
            if (after == last) {
                w = detail::ToFloat(Slope(m, after));
            }
            if (IsCubicUserOrBreak(before)) {
                const float data0 = before.GetDataFloat(KFCurveKey::kNextLeftSlope);
                key.SetTangentMode(KFCurveKey::kTangentUser);
                key.SetDataFloat(KFCurveKey::kRightSlope, data0);
                key.SetDataFloat(KFCurveKey::kNextLeftSlope, w);
            } else if (beforeTcb) {
                const float tension = before.GetTCBValue(KFCurveKey::kTcbTension);
                const float continuity = before.GetTCBValue(KFCurveKey::kTcbContinuity);
                const float bias = before.GetTCBValue(KFCurveKey::kTcbBias);
                key.SetTangentMode(KFCurveKey::kTangentTcb);
                key.SetTCBValue(KFCurveKey::kTcbTension, tension);
                key.SetTCBValue(KFCurveKey::kTcbContinuity, continuity);
                key.SetTCBValue(KFCurveKey::kTcbBias, bias);
                if (m < last) {
                    const float left = TcbSlope(m, key, true);
                    key.SetTangentMode(KFCurveKey::kTangentUser);
                    key.SetDataFloat(KFCurveKey::kRightSlope, left);
                    key.SetDataFloat(KFCurveKey::kNextLeftSlope, w);
                }
            } else if (before.GetInterpolation() == kConstant) {
                key.SetTangentMode(KFCurveKey::kTangentUser);
                key.SetDataFloat(KFCurveKey::kRightSlope, 0.0f);
                key.SetDataFloat(KFCurveKey::kNextLeftSlope, w);
            }
        }
    }

    for (int k = 0; k < last; ++k) {
        KFCurveKey& key = *KeyAt(k);
        if (IsCubicMode(key, KFCurveKey::kTangentAuto) && !IsCubicMode(*KeyAt(k + 1), KFCurveKey::kTangentAuto)) {
            const float right = GetRightDerivative(k);
            const float followingRight = GetRightDerivative(k + 1);
            key.SetTangentMode(KFCurveKey::kTangentUser);
            key.SetDataFloat(KFCurveKey::kRightSlope, right);
            key.SetDataFloat(KFCurveKey::kNextLeftSlope, followingRight);
        }
    }

    for (int m = last; m >= 1; --m) {
        KFCurveKey& key = *KeyAt(m);
        if (!IsCubicMode(key, KFCurveKey::kTangentTcb) || !IsCubicUserOrBreak(*KeyAt(m - 1))) {
            continue;
        }
        const float right = TcbSlope(m, key, false);
        float left = 0.0f;
        if (m < last) {
            const int after = m + 1;
            if (IsCubicMode(*KeyAt(after), KFCurveKey::kTangentTcb)) {
                left = GetLeftDerivative(after);
            } else {
                const double t = key.GetTCBValue(KFCurveKey::kTcbTension);
                const double c = key.GetTCBValue(KFCurveKey::kTcbContinuity);
                const double b = key.GetTCBValue(KFCurveKey::kTcbBias);
                const double incoming = Slope(m, after);
                const double value = after < last ? 0.5 * (1 - t) * ((1 + c) * (1 - b) * Slope(after, after + 1) +
                                                                     (1 - c) * (1 + b) * incoming)
                                                  : (1 - t) * (1 - c) * (1 + b) * incoming;
                left = detail::ToFloat(value);
            }
        }
        key.SetTangentMode(KFCurveKey::kTangentUserBreak);
        key.SetDataFloat(KFCurveKey::kRightSlope, right);
        key.SetDataFloat(KFCurveKey::kNextLeftSlope, left);
    }
}
