// Read options: the base option set with its callbacks, and the FBX reader's option set.
#pragma once

#include <memory>
#include <vector>

#include "foundation/KObject.h"
#include "foundation/KString.h"

class KFbxSceneInfo;
class KFbxTakeInfo;

namespace detail {
/// Ends an option set the way its owners must: through its object interface (`Destroy`).
struct OptionsDestroyer {
    void operator()(KObject* options) const {
        if (options) {
            options->Destroy();
        }
    }
};
}  // namespace detail

/// The base of every option set: a status callback and three further callbacks, reset to
/// defaults that do nothing (the further ones return their sixth argument).
class KStreamOptions : public KObject {
public:
    using StatusCallback = void (*)(int step, const char* text, float percent);
    using ExtraCallback = void* (*)(void*, void*, void*, void*, void*, void*);

    KStreamOptions();
    ~KStreamOptions() override;

    const KClassInfo* GetClassInfo() const override;
    /// Sets the four callbacks to their defaults.
    virtual void Reset();

    StatusCallback m_statusCallback;
    ExtraCallback m_extraCallbacks[3];
};

/// The FBX reader's option set: what a reader learns of a file before the read (takes,
/// current take, scene information, content counts, password state) and the 13 flags that
/// choose the sections read into the scene.
class KStreamOptionsFbx : public KStreamOptions {
public:
    static constexpr int kFlagCount = 13;
    static constexpr int kCountCount = 6;

    /// Flag indices: what each one gates in the reader.
    enum EFlag {
        eFlag0 = 0,
        eMaterials = 1,          ///< version-5 model "Material" fields
        eTexturesAndMedia = 2,   ///< version-5 model "Texture" fields and the "Media" section
        eFlag3 = 3,
        eLinks = 4,              ///< version-5 "Link" fields and cluster links by node name
        eShapes = 5,             ///< version-5 "Shape" fields
        eGobos = 6,              ///< the "GoboManager" section
        eAnimation = 7,          ///< the "Takes" section
        eCharacters = 8,         ///< characters, constraints and character poses
        eSettings = 9,           ///< global light, time and renderer settings
        ePivots = 10,            ///< the "Pivots" block of version-5 models
        eTakePostProcessing = 11,
        eFlag12 = 12,
    };

    /// Count indices, filled from the summary or the content pass.
    enum ECount { eModels = 0, eDevices, eCharactersCount, eActors, eConstraints, eMediaClips };

    /// A new option set with the defaults of `Reset`; null when memory runs out.
    static KStreamOptionsFbx* Create();

    KStreamOptionsFbx();
    /// Deletes the take infos (the scene information belongs to the manager).
    ~KStreamOptionsFbx() override;

    const KClassInfo* GetClassInfo() const override;
    /// Callbacks to defaults, take infos deleted, current take and password cleared, scene
    /// information forgotten (not destroyed), flags 0 to 10 on and 11, 12 off, counts 0.
    void Reset() override;

    /// Ignored outside 0 to 12.
    void SetFlag(int index, bool value);
    /// False outside 0 to 12.
    bool GetFlag(int index) const;
    /// Ignored outside 0 to 5.
    void SetInt(int index, int value);
    /// 0 outside 0 to 5.
    int GetInt(int index) const;

    /// Number of take infos.
    int GetTakeCount() const { return static_cast<int>(m_takes.size()); }
    /// The take info at `index`; null out of range.
    KFbxTakeInfo* GetTakeInfo(int index) const;
    /// Appends a take info (owned from then on); false, nothing kept, for null or when memory
    /// runs out (the take info is deleted then).
    bool AddTakeInfo(std::unique_ptr<KFbxTakeInfo> takeInfo);
    /// Deletes every take info, last first.
    void ClearTakes();

    // Read and written directly by the importer and the reader.
    KString m_currentTakeName;
    KFbxSceneInfo* m_sceneInfo;  // not owned: the manager's
    bool m_passwordProtected;
    KString m_password;
    bool m_template;

private:
    std::vector<std::unique_ptr<KFbxTakeInfo>> m_takes;
    bool m_flags[kFlagCount];
    int m_counts[kCountCount];
};

/// A generic numbered option set: slots 1 to 17 each hold a value, a byte, two ints, a label
/// and a last int; and a take name. No reader of this library
/// uses it.
class KStreamOptionsBase : public KStreamOptions {
public:
    static constexpr int kSlotCount = 18;

    KStreamOptionsBase();
    ~KStreamOptionsBase() override;

    const KClassInfo* GetClassInfo() const override;
    /// Whether this set takes a take name; false.
    virtual bool AcceptsTakeName() const { return false; }

    /// Setters ignore indices outside 1 to 17; getters give 0 (or "") there.
    void SetValue(int index, int value);
    int GetValue(int index) const;
    void SetByte(int index, unsigned char value);
    void SetInt1(int index, int value);
    void SetInt2(int index, int value);
    void SetLabel(int index, const char* text);
    const char* GetLabel(int index) const;
    void SetLastInt(int index, int value);
    /// Stored only when `AcceptsTakeName`, so never here.
    void SetTakeName(const char* text);
    const KString& GetTakeName() const { return m_takeName; }

private:
    struct Slot {
        int m_value = 0;
        unsigned char m_byte = 0;
        int m_int1 = 2;
        int m_int2 = 1;
        KString m_label;
        int m_last = 0;
    };
    Slot* At(int index);

    Slot m_slots[kSlotCount];
    KString m_takeName;
};
