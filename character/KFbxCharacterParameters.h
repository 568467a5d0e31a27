// KFbxCharacterParameters: the process-wide table of character solving parameters and a character's values.
#pragma once

#include "foundation/KSparseSlots.h"

/// One row of the parameter table: the parameter's name, which modes it has, its range and its
/// defaults. Only the name, the mode kind and the defaults are read; the rest is carried.
class KFbxCharacterParameterInfo {
public:
    /// Mode kinds: none, two modes (0, 1), "Off"/"Auto"/"User", "Auto"/"User".
    static constexpr int kNoMode = 0;
    static constexpr int kTwoModes = 1;
    static constexpr int kOffAutoUser = 2;
    static constexpr int kAutoUser = 3;

    /// Stores the parent row and the name (cut to 255 characters; null leaves it empty).
    void SetName(int parent, const char* name);
    void SetRange(int modeKind, int unit, double minimum, double maximum, bool flagA, bool flagB);
    void SetDefault(int mode, double value);

    int GetParent() const { return m_parent; }
    const char* GetName() const { return m_name; }
    int GetModeKind() const { return m_modeKind; }
    int GetUnit() const { return m_unit; }
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    bool GetFlagA() const { return m_flagA != 0; }
    bool GetFlagB() const { return m_flagB != 0; }
    int GetDefaultMode() const { return m_defaultMode; }
    double GetDefaultValue() const { return m_defaultValue; }

private:
    int m_parent = -1;
    char m_name[256] = {};
    int m_modeKind = 0;
    int m_unit = 0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    unsigned char m_flagA = 0;
    unsigned char m_flagB = 0;
    int m_defaultMode = 0;
    double m_defaultValue = 0.0;
};

/// The 177 rows, in their fixed order; one table for the whole process.
class KFbxCharacterParameterTable {
public:
    static constexpr int kRowCount = 177;

    int GetCount() const { return kRowCount; }
    /// The row at `index`; null outside 0 to 176.
    const KFbxCharacterParameterInfo* GetRow(int index) const;
    /// The first row named exactly `name` (letter case counts); -1 when none or for null.
    int Find(const char* name) const;

private:
    friend const KFbxCharacterParameterTable& GetCharacterParameterTable();
    KFbxCharacterParameterTable();

    KFbxCharacterParameterInfo m_rows[kRowCount];
};

/// The table, filled on the first call.
const KFbxCharacterParameterTable& GetCharacterParameterTable();
/// The row of `name` in the table; -1 when none.
int FindCharacterParameter(const char* name);
/// The mode kind of `row`; 0 outside the table.
int GetCharacterParameterModeKind(int row);

/// One character's mode and value per table row, starting at the rows' defaults. Rows outside
/// 0 to 176 read mode 0 and value 0 and are not written. Only the rows written are held: the
/// others read the table, which every character shares. A write that memory does not allow to
/// hold is lost.
class KFbxCharacterParameters {
public:
    KFbxCharacterParameters();

    int GetMode(int row) const;
    double GetValue(int row) const;
    void SetValue(int row, double value);
    /// Stores `mode` only when the row's mode kind has it (kinds 1 and 3: 0 and 1; kind 2: 0
    /// to 2); any other mode, and any mode of a kind-0 row, is ignored.
    void SetMode(int row, int mode);

private:
    struct Entry {
        int m_mode;
        double m_value;
    };
    // The row's entry as held, or its defaults written into `defaults`; `row` is a row.
    const Entry* Read(int row, Entry& defaults) const;
    // The row's entry held, from its defaults when it was not; null when memory runs out.
    Entry* Change(int row);

    KSparseSlots<Entry> m_changed;
};

/// Display names of enumerated parameter values; null outside each list.
const char* GetPostureName(int value);
const char* GetParameterModeName(int value);
const char* GetAutoUserName(int value);
const char* GetRelativeAbsoluteName(int value);
const char* GetFootFloorPivotName(int value);
const char* GetHandFloorPivotName(int value);
const char* GetHandContactTypeName(int value);
const char* GetFootContactTypeName(int value);
const char* GetFingerContactModeName(int value);
const char* GetHipsTranslationModeName(int value);
const char* GetContactBehaviourName(int value);
