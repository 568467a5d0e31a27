// KFbxFile field read interface: named fields of the current scope, typed values, sub-blocks.
#include "fbx/KFbxFile.h"

#include <algorithm>
#include <string>
#include <new>

#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KFbxFieldValues.h"

namespace {

// The record the read interface has open in `block`: the current field's instance at its
// instance counter, or null ("no field").
KFbxFieldValues* OpenInstance(KFbxFieldBlock* block) {
    if (block == nullptr) {
        return nullptr;
    }
    KFbxField* field = block->GetCurrentField();
    return field != nullptr ? field->GetCurrentInstance() : nullptr;
}

// Runs one read step; a failed allocation in it is the step's failure, reported through
// `error` and `detail`, and the step gives `fallback`.
template <typename Result, typename Step>
Result Guarded(KError& error, KString& detail, Result fallback, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        error.SetErrorCode(KFbxFile::eReadError);
        detail = "out of memory";
        return fallback;
    }
}

KTime TimeFromSeconds(double seconds) {
    KTime time;
    time.SetSecondDouble(seconds);
    return time;
}

}  // namespace

KFbxFieldValues* KFbxFile::FindOpenValues() {
    KFbxFieldValues* values = OpenInstance(m_currentBlock);
    if (values != nullptr) {
        m_openValues = values;
        m_openSwap = m_currentBlock->IsSwapped();
    }
    return values;
}

bool KFbxFile::SortCurrentBlock() {
    return Guarded(m_error, m_errorDetail, false, [&] {
        m_currentBlock->SortFields();
        return true;
    });
}

bool KFbxFile::SectionTimesAreTicks() const { return GetSectionVersion(m_selectedSection) > 2000; }

int KFbxFile::FieldReadResetPosition() {
    m_openValues = nullptr;
    return m_currentBlock != nullptr ? m_currentBlock->Rewind() : 0;
}

int KFbxFile::FieldGetCount() { return m_currentBlock != nullptr ? m_currentBlock->GetFieldCount() : 0; }

// Look-ups by name allocate nothing; the questions by sorted position build the block's sorted
// name index on first use, which allocates.

int KFbxFile::FieldGetInstanceCount(const char* name) {
    return name != nullptr ? FieldGetInstanceCount(KFbxFieldName::OfText(name)) : 0;
}

int KFbxFile::FieldGetInstanceCount(const KFbxFieldName& name) {
    int slot = m_currentBlock != nullptr ? m_currentBlock->FindSlot(name) : -1;
    return slot >= 0 ? m_currentBlock->GetSlotField(slot)->GetInstanceCount() : 0;
}

const char* KFbxFile::FieldGetName(int index) {
    if (m_currentBlock == nullptr) {
        return "";
    }
    const char* name = Guarded(m_error, m_errorDetail, static_cast<const char*>(nullptr),
                               [&] { return m_currentBlock->GetFieldName(index); });
    return name != nullptr ? name : "";
}

bool KFbxFile::FieldReadBegin(const char* name) {
    return name != nullptr && FieldReadBegin(KFbxFieldName::OfText(name));
}

bool KFbxFile::FieldReadBegin(const KFbxFieldName& name) {
    int slot = m_currentBlock != nullptr ? m_currentBlock->FindSlot(name) : -1;
    return slot >= 0 && OpenRecord(slot, m_currentBlock->GetSlotField(slot)->GetCurrentIndex());
}

bool KFbxFile::FieldReadBeginInstance(const char* name, int n) {
    return name != nullptr && FieldReadBeginInstance(KFbxFieldName::OfText(name), n);
}

bool KFbxFile::FieldReadBeginInstance(const KFbxFieldName& name, int n) {
    return m_currentBlock != nullptr && OpenRecord(m_currentBlock->FindSlot(name), n);
}

int64_t KFbxFile::FieldReadGetOffset() {
    const KFbxFieldValues* values = OpenValues();
    if (values == nullptr) {
        return -1;
    }
    const char* bytes = values->GetFirstBytes();
    if (bytes != nullptr && m_data != nullptr && bytes >= m_data.get() && bytes - m_data.get() < m_dataSize) {
        return bytes - m_data.get();
    }
    return values->GetSubBlockOffset() != 0 ? values->GetSubBlockOffset() : -1;
}

void KFbxFile::FieldReadNoteDamage(const char* text) {
    if (OpenValues() == nullptr) {
        return;
    }
    NoteDamage(FieldReadGetOffset(), m_currentBlock->GetCurrentFieldName(), text);
}

bool KFbxFile::EnterSubBlock(KFbxFieldValues* values) {
    // A block read from memory was parsed once and kept when it was left: entering it again
    // costs no parse.
    KFbxFieldBlock* kept = m_currentBlock->GetChild();
    if (kept != nullptr && kept->ReadsFromMemory() && kept->GetStartOffset() == values->GetSubBlockOffset()) {
        kept->Rewind();
        SetCurrentBlock(kept);
        return true;
    }
    try {
        // Null past the nesting limit: a file nested that deep is refused as damaged rather
        // than followed down.
        KFbxFieldBlock* child = m_currentBlock->CreateChild(values->GetSubBlockOffset());
        if (child == nullptr) {
            m_error.SetErrorCode(eFileCorrupted);
            m_errorDetail = KFbxFieldBlock::kNestsTooDeep;
            FieldReadNoteDamage(m_errorDetail.Buffer());
            return false;
        }
        if (!child->Parse()) {
            (void)FailParse(eFileCorrupted, *child);
            // The reader steps over the block and reads on; the import reports it at its end.
            NoteDamage(child->GetErrorOffset(), nullptr, child->GetErrorText());
            m_currentBlock->DestroyChild();
            return false;
        }
        NoteBlockDamage(*child);
        SetCurrentBlock(child);
        return true;
    } catch (const std::bad_alloc&) {
        // The half-parsed child goes; the scope stays the parent's.
        m_currentBlock->DestroyChild();
        m_error.SetErrorCode(eReadError);
        m_errorDetail = "out of memory";
        return false;
    }
}

void KFbxFile::FieldReadBlockEnd() {
    if (m_currentBlock == nullptr || m_currentBlock == m_rootBlock) {
        return;
    }
    KFbxFieldBlock* parent = m_currentBlock->GetParent();
    if (parent != nullptr) {
        // Kept until another block of the parent is entered; one read through the stream is
        // read again, as writes may have changed its bytes.
        if (!m_currentBlock->ReadsFromMemory()) {
            parent->DestroyChild();
        } else if (parent == m_rootBlock) {
            parent->ReleaseChild();
        }
        SetCurrentBlock(parent);
    }
}

const char* KFbxFile::FieldReadText(KFbxFieldValues* values) {
    if (values == nullptr) {
        return "";
    }
    int index = values->TakeReadIndex();
    // A binary text is copied out (it has no terminator in the file): that copy may fail.
    return Guarded(m_error, m_errorDetail, "", [&] { return values->GetS(index, m_openSwap); });
}

double KFbxFile::FieldReadTextAsDouble(KFbxFieldValues* values) {
    if (values == nullptr) {
        return 0.0;
    }
    int index = values->TakeReadIndex();
    if (values->IsBinary()) {
        return values->GetD(index, m_openSwap);
    }
    bool number = true;
    // An ASCII number of an unusual form is converted from a copy, which may fail.
    const double value = Guarded(m_error, m_errorDetail, 0.0, [&] { return values->GetAsciiD(index, &number); });
    if (!number) {
        NoteWordAmongNumbers(*values, index);
    }
    return value;
}

int64_t KFbxFile::FieldReadTextAsInteger(KFbxFieldValues* values, bool wide) {
    if (values == nullptr) {
        return 0;
    }
    const int index = values->TakeReadIndex();
    bool number = true;
    const int64_t value = wide ? values->GetAsciiLL(index, &number) : values->GetAsciiI(index, &number);
    if (!number) {
        NoteWordAmongNumbers(*values, index);
    }
    return value;
}

void KFbxFile::NoteWordAmongNumbers(const KFbxFieldValues& values, int index) {
    const char* text = nullptr;
    size_t length = 0;
    if (!m_damageDetail.IsEmpty() || !values.GetAsciiToken(index, &text, &length)) {
        return;  // only the first damage is told
    }
    // Reading from memory the token lies in the file's bytes; else the record is told.
    const bool inData = m_data != nullptr && text >= m_data.get() && text - m_data.get() < m_dataSize;
    const int64_t offset = inData ? text - m_data.get() : FieldReadGetOffset();
    // Quoted as far as a short word goes: a long one is cut.
    constexpr size_t kShown = 32;
    std::string message("a word (\"");
    message.append(text, std::min(length, kShown));
    message += length > kShown ? "...\") where a number is expected" : "\") where a number is expected";
    NoteDamage(offset, m_currentBlock != nullptr ? m_currentBlock->GetCurrentFieldName() : nullptr, message.c_str());
}

void KFbxFile::FieldReadDoubles(double* out, int groups, int width, int stride) {
    KFbxFieldValues* values = OpenValues();
    if (values != nullptr && values->IsBinary()) {
        const int first = values->GetReadCursor();
        values->GetDoubles(first, groups, width, stride, m_openSwap, out);
        const int64_t end = static_cast<int64_t>(first) + static_cast<int64_t>(groups) * width;
        values->SetReadCursor(static_cast<int>(std::min<int64_t>(end, std::max(first, values->GetCount()))));
        return;
    }
    for (int g = 0; g < groups; ++g, out += stride) {
        for (int k = 0; k < width; ++k) {
            out[k] = FieldReadTextAsDouble(values);
        }
        std::fill(out + width, out + stride, 0.0);
    }
}

void KFbxFile::FieldReadInts(int* out, int count) {
    KFbxFieldValues* values = OpenValues();
    if (values != nullptr && values->IsBinary()) {
        const int first = values->GetReadCursor();
        values->GetInts(first, count, m_openSwap, out);
        const int64_t end = static_cast<int64_t>(first) + count;
        values->SetReadCursor(static_cast<int>(std::min<int64_t>(end, std::max(first, values->GetCount()))));
        return;
    }
    for (int k = 0; k < count; ++k) {
        out[k] = FieldReadI();
    }
}

const char* KFbxFile::FieldReadR(int* count) {
    KFbxFieldValues* values = OpenValues();
    int length = 0;
    const char* bytes = nullptr;
    if (values != nullptr) {
        bytes = values->GetR(values->TakeReadIndex(), m_openSwap, &length);
    }
    if (count != nullptr) {
        *count = bytes != nullptr ? length : 0;
    }
    return bytes;
}

KTime KFbxFile::FieldReadT() {
    KFbxFieldValues* values = OpenValues();
    if (values == nullptr) {
        return KTime();
    }
    bool swap = m_openSwap;
    int index = values->TakeReadIndex();
    // Binary values say what they hold; ASCII tokens follow the section's version, as the
    // writer chose.
    bool ticks = values->IsBinary() ? values->GetType(index) == 'L' : SectionTimesAreTicks();
    bool number = true;
    KTime time;
    if (ticks) {
        time = KTime(values->IsBinary() ? values->GetLL(index, swap) : values->GetAsciiLL(index, &number));
    } else {
        time = TimeFromSeconds(Guarded(m_error, m_errorDetail, 0.0, [&] {
            return values->IsBinary() ? values->GetD(index, swap) : values->GetAsciiD(index, &number);
        }));
    }
    if (!number) {
        NoteWordAmongNumbers(*values, index);
    }
    return time;
}

namespace {

// The first value of the current block's field `name` as `read` reads it; `fallback` when there
// is no such field.
template <typename T, typename Name>
T ReadByName(KFbxFile& file, const Name& name, T fallback, T (KFbxFile::*read)()) {
    if (!file.FieldReadBegin(name)) {
        return fallback;
    }
    const T value = (file.*read)();
    file.FieldReadEnd();
    return value;
}

}  // namespace

char KFbxFile::FieldReadCByName(const char* name, char defaultValue) {
    return ReadByName(*this, name, defaultValue, &KFbxFile::FieldReadC);
}

const char* KFbxFile::FieldReadSByName(const char* name, const char* defaultValue) {
    return name != nullptr ? FieldReadSByName(KFbxFieldName::OfText(name), defaultValue) : defaultValue;
}

const char* KFbxFile::FieldReadSByName(const KFbxFieldName& name, const char* defaultValue) {
    return ReadByName(*this, name, defaultValue, &KFbxFile::FieldReadS);
}

int KFbxFile::FieldReadIByName(const char* name, int defaultValue) {
    return name != nullptr ? FieldReadIByName(KFbxFieldName::OfText(name), defaultValue) : defaultValue;
}

int KFbxFile::FieldReadIByName(const KFbxFieldName& name, int defaultValue) {
    return ReadByName(*this, name, defaultValue, &KFbxFile::FieldReadI);
}

double KFbxFile::FieldReadDByName(const char* name, double defaultValue) {
    return name != nullptr ? FieldReadDByName(KFbxFieldName::OfText(name), defaultValue) : defaultValue;
}

double KFbxFile::FieldReadDByName(const KFbxFieldName& name, double defaultValue) {
    return ReadByName(*this, name, defaultValue, &KFbxFile::FieldReadD);
}

KTime KFbxFile::FieldReadTByName(const char* name) {
    return ReadByName(*this, name, KTime(), &KFbxFile::FieldReadT);
}

bool KFbxFile::FieldReadTimeSpanByName(const char* name, KTime& start, KTime& stop) {
    if (!FieldReadBegin(name)) {
        start = KTime();
        stop = KTime();
        return false;
    }
    start = FieldReadT();
    stop = FieldReadT();
    FieldReadEnd();
    return true;
}

bool KFbxFile::FieldReadDArrayByName(const char* name, double* values, const double* defaults, int count) {
    if (values == nullptr || count < 0) {
        return false;
    }
    if (!FieldReadBegin(name)) {
        for (int i = 0; defaults != nullptr && i < count; ++i) {
            values[i] = defaults[i];
        }
        return false;
    }
    for (int i = 0; i < count; ++i) {
        values[i] = FieldReadD();
    }
    FieldReadEnd();
    return true;
}
