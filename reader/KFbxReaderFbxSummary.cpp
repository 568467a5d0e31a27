// KFbxReaderFbx, summary: what a file holds before it is read: counts, takes, scene information, thumbnails.
#include <cstring>
#include <memory>
#include <new>

#include "reader/KFbxImporter.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxThumbnail.h"

namespace {

// Asked for in every file that has them: made once, not hashed at each call.
constexpr KFbxFieldName kVersionField{"Version"};
constexpr KFbxFieldName kMetaDataField{"MetaData"};
constexpr KFbxFieldName kThumbnailField{"Thumbnail"};
constexpr KFbxFieldName kSummaryField{"Summary"};
constexpr KFbxFieldName kTemplateField{"Template"};
constexpr KFbxFieldName kPasswordProtectionField{"PasswordProtection"};
constexpr KFbxFieldName kContentCountField{"ContentCount"};
constexpr KFbxFieldName kTakesField{"Takes"};
constexpr KFbxFieldName kCurrentField{"Current"};
constexpr KFbxFieldName kTakeField{"Take"};
constexpr KFbxFieldName kFileNameField{"FileName"};
constexpr KFbxFieldName kSceneInfoField{"SceneInfo"};
constexpr KFbxFieldName kTypeField{"Type"};
// ReadSceneInfoContent picks these by position, 0 for the title up to 5 for the comment; a changed
// order would put texts into the wrong members.
constexpr KFbxFieldName kMetaTexts[] = {KFbxFieldName{"Title"},    KFbxFieldName{"Subject"},
                                        KFbxFieldName{"Author"},   KFbxFieldName{"Keywords"},
                                        KFbxFieldName{"Revision"}, KFbxFieldName{"Comment"}};
// ReadThumbnail picks these by position too: 0 format, 1 size, 2 encoding.
constexpr KFbxFieldName kThumbnailInts[] = {KFbxFieldName{"Format"}, KFbxFieldName{"Size"},
                                            KFbxFieldName{"ImageEncoding"}};

// Comments and the two time spans of a take, from the current block of `file`.
void ReadTakeTexts(KFbxFile& file, KFbxTakeInfo& take) {
    // The file is a parameter because the texts may lie in the take's own block or in a separate
    // take file; the same field names serve both.
    take.m_description = file.FieldReadSByName("Comments", "");
    file.FieldReadTimeSpanByName("LocalTime", take.m_localTimeSpanStart, take.m_localTimeSpanStop);
    file.FieldReadTimeSpanByName("ReferenceTime", take.m_referenceTimeSpanStart, take.m_referenceTimeSpanStop);
}

}  // namespace

// Fills the options from the "Summary" block of an extension section, without reading the scene.
// When none is found it returns false and leaves both the options and `index` untouched.
bool KFbxReaderFbx::ReadSummary(int* index) {
    if (!m_options || !File()) {
        return false;
    }
    KFbxSceneFile& file = *File();
    int found = -1;
    // Sections are tried from the last to the first, so with three of them section 2 is asked
    // before 1 and 0, and the latest summary wins.
    for (int s = file.GetExtensionSectionCount() - 1; s >= 0 && found < 0; --s) {
        if (!file.SelectExtensionSection(s)) {
            continue;
        }
        if (file.FieldGetInstanceCount(kSummaryField) > 0) {
            found = s;
        } else {
            // A section without a summary is closed before the next is selected. The one that has
            // it stays open until the block is read.
            file.CloseSection();
        }
    }
    if (found < 0) {
        return false;
    }
    file.FieldReadBlock(kSummaryField, [&] {
        // A missing version counts as 100, and scene information is read only above that: 101
        // reads it, 100 does not.
        const int version = file.FieldReadIByName(kVersionField, 100);
        m_options->m_template = file.FieldReadIByName(kTemplateField, 0) != 0;
        m_options->m_passwordProtected = file.FieldReadIByName(kPasswordProtectionField, 0) != 0;
        file.FieldReadBlock(kContentCountField, [&] {
            static constexpr KFbxFieldName names[] = {
                KFbxFieldName{"Model"},      KFbxFieldName{"Device"}, KFbxFieldName{"Character"},
                KFbxFieldName{"Actor"},      KFbxFieldName{"Constraint"}, KFbxFieldName{"Media"}};
            static_assert(sizeof names / sizeof names[0] == KStreamOptionsFbx::kCountCount, "one name a count");
            // The loop index is both the place in `names` and the number of the option set, so the
            // names must keep the order of those numbers. The assert checks how many there are,
            // not their order.
            for (int i = 0; i < KStreamOptionsFbx::kCountCount; ++i) {
                m_options->SetInt(i, file.FieldReadIByName(names[i], 0));
            }
        });
        if (version > 100) {
            // The options hold a bare pointer to an object the manager made, so the old one goes
            // back to the manager before the pointer is replaced.
            if (m_options->m_sceneInfo) {
                m_manager->DestroySceneInfo(m_options->m_sceneInfo);
            }
            m_options->m_sceneInfo = ReadSceneInfo();
        }
        ReadTakesInformation();
    });
    file.CloseSection();
    if (index) {
        *index = found;
    }
    return true;
}

// Reads "Takes" from whatever block is current: inside the summary for ReadSummary, at the top of
// the file for ReadContentInformation. List and current name are cleared first, so a file without
// takes leaves both empty.
void KFbxReaderFbx::ReadTakesInformation() {
    if (!m_options || !File()) {
        return;
    }
    KFbxSceneFile& file = *File();
    m_options->ClearTakes();
    m_options->m_currentTakeName.Clear();
    if (!file.FieldReadBegin(kTakesField)) {
        return;
    }
    bool currentFound = false;
    if (file.FieldReadBlockBegin()) {
        m_options->m_currentTakeName = file.FieldReadSByName(kCurrentField, "");
        const int takes = file.FieldGetInstanceCount(kTakeField);
        for (int i = 0; i < takes; ++i) {
            if (!file.FieldReadBeginInstance(kTakeField, i)) {
                continue;
            }
            std::unique_ptr<KFbxTakeInfo> take(new KFbxTakeInfo());
            take->m_name = file.FieldReadS();
            if (file.FieldReadBlockBegin()) {
                bool fromBlock = true;
                // A take with a "FileName" keeps its texts in a file of its own. If that opens,
                // they come from there and no thumbnail is read. If not, the take's block stands
                // in, but only from version 2000 on; in older files the take is then left with its
                // name alone.
                if (file.FieldGetInstanceCount(kFileNameField) > 0) {
                    KFbxFile& takeFile = OpenTakeFile();
                    if (takeFile.IsOpen()) {
                        ReadTakeTexts(takeFile, *take);
                        fromBlock = false;
                    } else {
                        fromBlock = file.IsVersion2000OrLater();
                    }
                }
                if (fromBlock) {
                    ReadTakeTexts(file, *take);
                    take->SetThumbnail(ReadThumbnail());
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            // The import name starts out equal to the stored name.
            take->m_importName = take->m_name;
            currentFound = currentFound || take->m_name == m_options->m_currentTakeName;
            if (!m_options->AddTakeInfo(std::move(take))) {
                throw std::bad_alloc();
            }
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // The current take must be one that is listed: "Walk" as the current name with takes "Run" and
    // "Jump" gives "Run". With no takes the name becomes empty.
    if (!currentFound) {
        KFbxTakeInfo* first = m_options->GetTakeInfo(0);
        m_options->m_currentTakeName = first ? first->m_name.Buffer() : "";
    }
}

// Gathers the same facts as ReadSummary by scanning the file's body. With `counts` false the model
// count is set to 0 and the device, character and actor counts are not touched, while constraints,
// clips, takes and scene information are still read.
void KFbxReaderFbx::ReadContentInformation(bool counts) {
    if (!m_options || !File()) {
        return;
    }
    KFbxSceneFile& file = *File();
    file.FieldReadResetPosition();
    m_options->m_passwordProtected = file.HasPassword();
    if (m_importer) {
        m_importer->ReportStatus(0, "Retrieving content information", "", 0.0f);
    }
    // The blocks below are entered either way: damage found in them is told first, as always.
    const int models = counts ? file.FieldGetInstanceCount("Model") : 0;
    m_options->SetInt(KStreamOptionsFbx::eModels, models);
    for (int i = 0; i < models; ++i) {
        if (!file.FieldReadBeginInstance("Model", i)) {
            continue;
        }
        const char* name = file.FieldReadS();
        // The part after the last colon is compared, so "Model::~fbxexport~" marks an export
        // template just as the bare name does. This is done while the field that gave the name is
        // still open.
        const char* colon = std::strrchr(name, ':');
        const bool exportTemplate = std::strcmp(colon ? colon + 1 : name, "~fbxexport~") == 0;
        file.FieldReadEnd();
        if (exportTemplate) {
            m_options->m_template = true;
            // One such model settles the question; the model count was stored before the loop and
            // does not suffer from leaving early.
            break;
        }
    }
    if (counts) {
        m_options->SetInt(KStreamOptionsFbx::eDevices, file.FieldGetInstanceCount("Device"));
        // The body spells these two field names in capitals, unlike "Character" and "Actor" in the
        // summary's count block.
        m_options->SetInt(KStreamOptionsFbx::eCharactersCount, file.FieldGetInstanceCount("CHARACTER"));
        m_options->SetInt(KStreamOptionsFbx::eActors, file.FieldGetInstanceCount("ACTOR"));
    }

    int constraints = 0;
    file.FieldReadBlock("Constraints", [&] {
        const int groups = file.FieldGetInstanceCount("Group");
        for (int g = 0; g < groups; ++g) {
            if (file.FieldReadBeginInstance("Group", g)) {
                if (file.FieldReadBlockBegin()) {
                    // Summed over the groups: two groups with 2 and 3 constraints give 5.
                    constraints += file.FieldGetInstanceCount("Constraint");
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
        }
    });
    m_options->SetInt(KStreamOptionsFbx::eConstraints, constraints);

    int clips = 0;
    file.FieldReadBlock("Media", [&] {
        // The outer "Video" is one block inside "Media"; the clips are the "Video" fields within
        // it, and those of another type are not counted.
        file.FieldReadBlock("Video", [&] {
            const int videos = file.FieldGetInstanceCount("Video");
            for (int v = 0; v < videos; ++v) {
                if (file.FieldReadBeginInstance("Video", v)) {
                    if (file.FieldReadBlockBegin()) {
                        clips += std::strcmp(file.FieldReadSByName("Type", ""), "Clip") == 0 ? 1 : 0;
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
            }
        });
    });
    m_options->SetInt(KStreamOptionsFbx::eMediaClips, clips);

    ReadTakesInformation();

    file.FieldReadBlock("SceneGenericPersistence", [&] {
        if (m_options->m_sceneInfo) {
            m_manager->DestroySceneInfo(m_options->m_sceneInfo);
        }
        m_options->m_sceneInfo = ReadSceneInfo();
    });
    // The scan began at the start of the file and ends there, so the next reader is not left
    // behind the fields met here.
    file.FieldReadResetPosition();
}

KFbxSceneInfo* KFbxReaderFbx::ReadSceneInfo() {
    if (!File()) {
        return nullptr;
    }
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBegin(kSceneInfoField)) {
        return nullptr;
    }
    KFbxSceneInfo* info = nullptr;
    if (file.FieldReadBlockBegin()) {
        const KString type(file.FieldReadSByName(kTypeField, ""));
        info = ReadSceneInfoContent(type.Buffer());
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return info;
}

KFbxSceneInfo* KFbxReaderFbx::ReadSceneInfoContent(const char* type) {
    // The type is checked, ignoring case, before anything is created, so a refusal leaves nothing
    // to destroy.
    if (!type || !File() || KString(type).CompareNoCase("UserData") != 0) {
        return nullptr;
    }
    KFbxSceneInfo* info = m_manager->CreateSceneInfo();
    if (!info) {
        throw std::bad_alloc();
    }
    KFbxSceneFile& file = *File();
    (void)file.FieldReadIByName(kVersionField, 100);
    // The thumbnail lies in the scene information block itself, so it is read before "MetaData" is
    // entered.
    info->SetSceneThumbnail(ReadThumbnail());
    file.FieldReadBlock(kMetaDataField, [&] {
        (void)file.FieldReadIByName(kVersionField, 100);
        info->m_title = file.FieldReadSByName(kMetaTexts[0], "");
        info->m_subject = file.FieldReadSByName(kMetaTexts[1], "");
        info->m_author = file.FieldReadSByName(kMetaTexts[2], "");
        info->m_keywords = file.FieldReadSByName(kMetaTexts[3], "");
        info->m_revision = file.FieldReadSByName(kMetaTexts[4], "");
        info->m_comment = file.FieldReadSByName(kMetaTexts[5], "");
    });
    return info;
}

// Reads the "Thumbnail" of the current block, be it a take's or the scene information's. Null
// means there is none or it was not kept; a rejected one is destroyed here, so callers get either
// a usable object or nothing.
KFbxThumbnail* KFbxReaderFbx::ReadThumbnail() {
    if (!File()) {
        return nullptr;
    }
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBegin(kThumbnailField)) {
        return nullptr;
    }
    KFbxThumbnail* thumbnail = m_manager->CreateThumbnail();
    if (!thumbnail) {
        file.FieldReadEnd();
        throw std::bad_alloc();
    }
    bool keep = false;
    if (file.FieldReadBlockBegin()) {
        (void)file.FieldReadIByName(kVersionField, 100);
        thumbnail->SetDataFormat(file.FieldReadIByName(kThumbnailInts[0], 0));
        thumbnail->SetSize(file.FieldReadIByName(kThumbnailInts[1], 0));
        const int encoding = file.FieldReadIByName(kThumbnailInts[2], 0);
        unsigned char* pixels = thumbnail->GetThumbnailImage();
        // Kept only with encoding 0, a size other than 0 and a pixel buffer. Missing "ImageData"
        // does not change that: the thumbnail is then returned without its pixels being filled.
        keep = encoding == 0 && thumbnail->GetSize() != 0 && pixels;
        if (keep && file.FieldReadBegin("ImageData")) {
            const int bytes = thumbnail->GetSizeInBytes();
            if (file.FieldReadGetType() == 'R') {
                int count = 0;
                const char* raw = file.FieldReadR(&count);
                if (raw && count > 0) {
                    // The smaller of the two lengths is copied: with room for 100 bytes, 60 stored
                    // bytes fill 60 and 200 stored bytes fill 100.
                    std::memcpy(pixels, raw, static_cast<size_t>(count < bytes ? count : bytes));
                }
            } else {
                for (int i = 0; i < bytes && file.FieldReadGetRemain() > 0; ++i) {
                    // Outside raw data each number stands for one byte; the mask keeps the low
                    // eight bits, so -1 becomes 255.
                    pixels[i] = static_cast<unsigned char>(file.FieldReadI() & 0xFF);
                }
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    if (!keep) {
        m_manager->DestroyThumbnail(thumbnail);
        return nullptr;
    }
    return thumbnail;
}
