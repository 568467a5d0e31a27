// KFbxReaderFbx, takes: the "Takes" section (or take files) into take nodes of the animated objects.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterConstantKeyReducer.h"
#include "animation/KFCurveFilterTimeShiftAndScale.h"
#include "animation/KFCurveNode.h"
#include "reader/KFbxImporter.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KIntMap.h"
#include "foundation/KPath.h"
#include "platform/KFileSystem.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"

namespace {

constexpr const char* kSwitcherName = "Camera Switcher";
// Asked for at every take or every model of one: made once, not hashed at each call.
constexpr KFbxFieldName kModelField{"Model"};
constexpr KFbxFieldName kTakeField{"Take"};
constexpr KFbxFieldName kFileNameField{"FileName"};
constexpr KFbxFieldName kTimeWarpsField{"TimeWarps"};
constexpr KFbxFieldName kGenericNodeField{"GenericNode"};
constexpr KFbxFieldName kTextureField{"Texture"};
constexpr KFbxFieldName kMaterialField{"Material"};

// Records of either form are placed by 32-bit offsets, so no byte past these can belong to a
// take: a larger file is no take file.
constexpr int64_t kMaxTakeFileSize = UINT32_MAX;

// The take node named `name` of `object` made current, created from the default one when
// missing. Null when it cannot be made (memory).
KFbxTakeNode* EnterTakeNode(KFbxTakeNodeContainer& object, const char* name) {
    object.AddTakeNode(name);
    object.SetCurrentTakeNode(name);
    KFbxTakeNode* take = object.GetCurrentTakeNode();
    // A failed addition leaves the default take node current: its channels are not the take's.
    if (!take || std::strcmp(take->GetName(), name) != 0) {
        object.SetCurrentTakeNodeByIndex(0);
        return nullptr;
    }
    return take;
}

// The root channel of `object`'s take node named `name`; null when it has none.
KFCurveNode* TakeRoot(KFbxTakeNodeContainer* object, const char* name) {
    const int index = object ? object->FindTakeNode(name) : -1;
    KFbxTakeNode* take = index >= 0 ? object->GetTakeNode(index) : nullptr;
    return take ? take->GetRootCurveNode() : nullptr;
}

KFbxTakeNodeContainer* AsContainer(KFbxObject* object) { return object ? object->AsTakeNodeContainer() : nullptr; }

}  // namespace

namespace detail {

// The time warps of one take by id. Each warp is held by a node of the table while the take
// is read, so that post-processing, which lets go of the warps it applies, cannot delete one a
// later object of the take still names; at the end the warps no channel took are deleted.
struct TakeTimeWarps {
    KIntMap m_byId{20};
    std::vector<std::unique_ptr<KFCurveNode>> m_holders;
};

}  // namespace detail

KFbxFile& KFbxReaderFbx::OpenTakeFile() {
    KFbxSceneFile& file = *File();
    // Take files are read, never written, and only from inside the file's folder.
    const KString path = KPathClean(file.GetFullFileName(file.FieldReadSByName(kFileNameField, "")));
    std::unique_ptr<KFbxFile>& kept = m_takeFiles[path.Buffer()];
    if (kept != nullptr) {
        // Read again from the start: its bytes were read once, when it was opened.
        if (kept->IsOpen()) {
            kept->CloseSection();
            (void)kept->SelectMainSection();
        }
        return *kept;
    }
    kept = std::make_unique<KFbxFile>();
    KFbxFile& takeFile = *kept;
    // Most listed take files are not there: one look at the path (short enough never to be too
    // long for the system) says so before the folder's path is made or the folder opened.
    const bool missing = path.GetLen() < 1024 && !platform::Exists(path.Buffer());
    KString prefix;
    if (!missing) {
        prefix = KPathClean(file.GetReferenceFolder().Buffer());
        if (!prefix.IsEmpty() && prefix[prefix.GetLen() - 1] != '/') {
            prefix += "/";
        }
    }
    const bool inside = !prefix.IsEmpty() && path.GetLen() > prefix.GetLen() &&
                        std::strncmp(path.Buffer(), prefix.Buffer(), static_cast<size_t>(prefix.GetLen())) == 0;
    // Reached from the file's folder without a link on the way, and only a regular file the
    // field file can address: a FIFO would block the open, a link may lead anywhere (a device
    // that never ends, a huge file elsewhere). The folder's own path may go through links, as
    // the file's path did.
    platform::FolderHandle place;
    platform::HeldFile held;
    if (missing || !inside || !place.Open(prefix.Buffer(), true) ||
        !held.Open(place, path.Buffer() + prefix.GetLen(), kMaxTakeFileSize)) {
        // Refused as a missing file is; only a file before 2000 reports it (later ones fall back
        // on their own take), so only it has the message made.
        if (!file.IsVersion2000OrLater()) {
            takeFile.GetError().SetErrorCodeAndMessage(KFbxFile::eFileNotOpened,
                                                       (KString("Unable to open file ") + path).Buffer());
        }
        return takeFile;
    }
    // Read whole from the descriptor checked here: nothing opens the file again by its name.
    if (!takeFile.OpenDirect(held, path.Buffer(), false, true)) {
        takeFile.Reset();  // closed, its error kept, its bytes given back
    }
    return takeFile;
}

bool KFbxReaderFbx::ReadTakes(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    bool ok = true;
    m_takeModels.clear();
    if (file.FieldReadBegin("Takes")) {
        if (file.FieldReadBlockBegin()) {
            const int takes = file.FieldGetInstanceCount(kTakeField);
            // The options' take information by name, the first of a name winning: each take of
            // the file finds its own without a walk over the list.
            std::unordered_map<std::string_view, KFbxTakeInfo*> infos;
            for (int t = 0; t < m_options->GetTakeCount(); ++t) {
                if (KFbxTakeInfo* info = m_options->GetTakeInfo(t)) {
                    infos.emplace(info->m_name.Buffer(), info);
                }
            }
            for (int i = 0; i < takes; ++i) {
                if (!file.FieldReadBeginInstance(kTakeField, i)) {
                    continue;
                }
                const KString name(file.FieldReadS());
                const auto found = name.IsEmpty() ? infos.end() : infos.find(name.Buffer());
                KFbxTakeInfo* take = found != infos.end() ? found->second : nullptr;
                if (take && take->m_importFlag && file.FieldReadBlockBegin()) {
                    if (ReadTakeFromFile(scene, *take)) {
                        if (!scene.AddTakeInfo(*take)) {
                            throw std::bad_alloc();
                        }
                    } else {
                        ok = false;
                    }
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    m_takeModels.clear();
    const char* current = m_options->m_currentTakeName.Buffer();
    if (scene.GetTakeInfo(current)) {
        scene.SetCurrentTake(current);
    }
    return ok;
}

bool KFbxReaderFbx::ReadTakeFromFile(KFbxScene& scene, KFbxTakeInfo& take) {
    KFbxSceneFile& file = *File();
    if (file.FieldGetInstanceCount(kFileNameField) > 0) {
        KFbxFile& takeFile = OpenTakeFile();
        if (takeFile.IsOpen()) {
            ReadTake(takeFile, scene, take);
        } else if (file.IsVersion2000OrLater()) {
            ReadTake(file, scene, take);
        } else {
            const int code = takeFile.GetLastErrorID();
            return Fail(code == eFileCorrupted || code == eFileNotOpened ? code : eUnidentifiedError,
                        takeFile.GetLastErrorString());
        }
    } else {
        ReadTake(file, scene, take);
    }
    return ComputeTakeTimeSpan(scene, take);
}

void KFbxReaderFbx::ReadTimeWarps(KFbxFile& file, detail::TakeTimeWarps& warps) {
    file.FieldReadBlock(kTimeWarpsField, [&] {
        (void)file.FieldReadIByName("Version", 0);
        const int count = file.FieldGetInstanceCount("TW");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("TW", i)) {
                continue;
            }
            const int id = file.FieldReadI();
            if (file.FieldReadBlockBegin()) {
                std::unique_ptr<KFCurveNode> warp(KFCurveNode::ReadFbxChannelFromRoot(file, false, false));
                if (warp) {
                    std::unique_ptr<KFCurveNode> holder(KFCurveNode::Create("TW", nullptr, 0, 0));
                    if (!holder) {
                        throw std::bad_alloc();
                    }
                    holder->SetTimeWarp(warp.release());
                    warps.m_holders.push_back(std::move(holder));
                    if (warps.m_byId.Add(static_cast<uint32_t>(id), warps.m_holders.back()->GetTimeWarp()) < 0) {
                        throw std::bad_alloc();
                    }
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    });
}

KFbxNode* KFbxReaderFbx::FindTakeModel(KFbxScene& scene, const char* name) {
    if (std::strcmp(name, kSwitcherName) == 0 || std::strcmp(name, "Model::Camera Switcher") == 0) {
        return scene.GetCameraSwitcher();
    }
    KFbxNode* root = scene.GetRootNode();
    if (!root) {
        return nullptr;
    }
    if (m_takeModels.empty()) {
        // Once per read: every node under the root, in depth-first order, so that a take of many
        // models finds each without a walk. Only full names of the model prefix can be asked for.
        constexpr std::string_view kModelPrefix = "Model::";
        std::vector<KFbxNode*> nodes;
        std::vector<KFbxNode*> stack;
        size_t length = 0;
        for (int c = root->GetChildCount() - 1; c >= 0; --c) {
            stack.push_back(root->GetChild(c));
        }
        while (!stack.empty()) {
            KFbxNode* node = stack.back();
            stack.pop_back();
            if (!node) {
                continue;
            }
            const std::string_view full(node->GetName());
            if (full.substr(0, kModelPrefix.size()) == kModelPrefix) {
                nodes.push_back(node);
                length += full.size() - kModelPrefix.size();
            }
            for (int c = node->GetChildCount() - 1; c >= 0; --c) {
                stack.push_back(node->GetChild(c));
            }
        }
        m_takeModelNames.clear();
        m_takeModelNames.reserve(length);  // the views below stay where they point
        m_takeModels.reserve(nodes.size() + 1);
        for (KFbxNode* node : nodes) {
            const std::string_view bare = std::string_view(node->GetName()).substr(kModelPrefix.size());
            m_takeModels.emplace_back(std::string_view(m_takeModelNames.data() + m_takeModelNames.size(), bare.size()),
                                      node);
            m_takeModelNames.append(bare);
        }
        // The first in depth-first order wins: a stable sort keeps it first among its name.
        std::stable_sort(m_takeModels.begin(), m_takeModels.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Marks the index as built even for a root without children: the last entry, never searched.
        m_takeModels.emplace_back(std::string_view(), nullptr);
    }
    // "Model::Name" names the model Name; version-5 takes name it without any prefix.
    const char* separator = std::strstr(name, "::");
    const std::string_view bare(separator ? separator + 2 : name);
    const auto end = m_takeModels.end() - 1;
    const auto found = std::lower_bound(m_takeModels.begin(), end, bare,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    return found != end && found->first == bare ? found->second : nullptr;
}

void KFbxReaderFbx::ReadTakeObject(KFbxFile& file, KFbxTakeNodeContainer* object, const char* takeName,
                                   bool cleanShapes, bool postProcess) {
    if (!object) {
        return;
    }
    KFbxTakeNode* take = EnterTakeNode(*object, takeName);
    if (!take) {
        throw std::bad_alloc();
    }
    if (file.FieldReadBlockBegin()) {
        ReadChannelsFrom(file, take->GetRootCurveNode(), false);
        if (cleanShapes) {
            if (KFbxGeometry* geometry = static_cast<KFbxNode*>(object)->GetGeometry()) {
                geometry->CleanShapeChannels(take);
            }
        }
        if (postProcess) {
            PostProcessTakeCurves(take->GetRootCurveNode(), nullptr);
        }
        file.FieldReadBlockEnd();
    }
    object->SetCurrentTakeNodeByIndex(0);
}

bool KFbxReaderFbx::ReadTake(KFbxFile& file, KFbxScene& scene, KFbxTakeInfo& take) {
    // Declared before the scope: the table is uninstalled before its warps are let go.
    detail::TakeTimeWarps warps;
    ReadTimeWarps(file, warps);
    KFCurveNode::TimeWarpSetScope scope(&warps.m_byId);

    const KString takeName = take.m_importName;
    const int models = file.FieldGetInstanceCount(kModelField);
    const int steps = models + file.FieldGetInstanceCount(kTextureField) + file.FieldGetInstanceCount(kMaterialField);
    int done = 0;
    ReportStatus((KString("Retrieving take ") + takeName).Buffer(), 0.0f);
    // Keeps what the take list gave when the block holds none.
    if (KFbxThumbnail* thumbnail = ReadThumbnail()) {
        take.SetThumbnail(thumbnail);
    }
    const bool postProcess = m_options->GetFlag(KStreamOptionsFbx::eTakePostProcessing);
    const bool layout5 = File()->IsLayout5();
    KFbxSceneLists* lists = scene.GetSceneLists();
    auto progress = [&]() {
        ReportStatus("", static_cast<float>(done) * 100.0f / static_cast<float>(steps));
        ++done;
    };

    for (int i = 0; i < models; ++i) {
        progress();
        if (!file.FieldReadBeginInstance(kModelField, i)) {
            continue;
        }
        KFbxNode* node = FindTakeModel(scene, file.FieldReadS());
        ReadTakeObject(file, node, takeName.Buffer(), layout5 && node && node->GetGeometry(), postProcess);
        file.FieldReadEnd();
    }
    if (!lists) {
        return true;
    }
    // Generic nodes are neither reported nor post-processed; textures and materials are both.
    auto readObjects = [&](const KFbxFieldName& field, auto find, bool step) {
        const int count = file.FieldGetInstanceCount(field);
        for (int i = 0; i < count; ++i) {
            if (step) {
                progress();
            }
            if (file.FieldReadBeginInstance(field, i)) {
                ReadTakeObject(file, AsContainer(find(file.FieldReadS())), takeName.Buffer(), false,
                               step && postProcess);
                file.FieldReadEnd();
            }
        }
    };
    readObjects(kGenericNodeField, [lists](const char* name) { return lists->FindGenericNode(name); }, false);
    readObjects(kTextureField, [lists](const char* name) { return lists->FindTexture(name); }, true);
    readObjects(kMaterialField, [lists](const char* name) { return lists->FindMaterial(name); }, true);
    return true;
}

bool KFbxReaderFbx::ComputeTakeTimeSpan(KFbxScene& scene, KFbxTakeInfo& take) {
    const char* name = take.m_importName.Buffer();
    scene.SetCurrentTake(name);
    KFbxSceneLists* lists = scene.GetSceneLists();

    KTime offset = take.m_importOffset;
    bool shift = true;
    if (take.m_importOffsetType != 1) {
        KTime start = KTime::PlusInfinity();
        KTime stop = KTime::MinusInfinity();
        bool any = false;
        auto widen = [&](KFbxTakeNodeContainer* object) {
            if (const KFCurveNode* root = TakeRoot(object, name)) {
                any = root->GetKeyTimeSpan(start, stop) || any;
            }
        };
        widen(scene.GetCameraSwitcher());
        if (KFbxNode* root = scene.GetRootNode()) {
            std::vector<KFbxNode*> stack{root};
            while (!stack.empty()) {
                KFbxNode* node = stack.back();
                stack.pop_back();
                widen(node);
                for (int c = 0; c < node->GetChildCount(); ++c) {
                    if (KFbxNode* child = node->GetChild(c)) {
                        stack.push_back(child);
                    }
                }
            }
        }
        for (int i = 0; lists && i < lists->GetMaterialCount(); ++i) {
            widen(AsContainer(lists->GetMaterial(i)));
        }
        for (int i = 0; lists && i < lists->GetTextureCount(); ++i) {
            widen(AsContainer(lists->GetTexture(i)));
        }
        // Without keys there is no start to move to.
        shift = any;
        offset = offset - start;  // saturates for times far apart
    }
    if (shift && offset.Get() != 0) {
        KFCurveFilterTimeShiftAndScale filter;
        filter.SetStartTime(KTime::MinusInfinity());
        filter.SetStopTime(KTime::PlusInfinity());
        filter.SetShift(offset);
        // Only the objects the take animates, each root once: one without the take node falls
        // back on "Default", whose curves the take's offset must not move.
        std::unordered_set<KFCurveNode*> shifted;
        auto shiftRoot = [&](KFbxTakeNodeContainer* object) {
            KFCurveNode* root = TakeRoot(object, name);
            if (root && shifted.insert(root).second) {
                filter.Apply(root, true);
            }
        };
        shiftRoot(scene.GetCameraSwitcher());
        for (int i = 0; lists && i < lists->GetNodeCount(); ++i) {
            shiftRoot(lists->GetNode(i));
        }
        for (int i = 0; lists && i < lists->GetMaterialCount(); ++i) {
            shiftRoot(AsContainer(lists->GetMaterial(i)));
        }
        for (int i = 0; lists && i < lists->GetTextureCount(); ++i) {
            shiftRoot(AsContainer(lists->GetTexture(i)));
        }
        take.m_localTimeSpanStart += offset;
        take.m_localTimeSpanStop += offset;
    }
    scene.SetCurrentTake("Default");
    return true;
}

bool KFbxReaderFbx::PostProcessTakeCurves(KFCurveNode* node, KFCurveNode* inherited) {
    if (!node) {
        return false;
    }
    KFCurveNode* timeWarp = node->GetTimeWarp() ? node->GetTimeWarp() : inherited;
    if (node->GetNextLayer()) {
        PlotLayeredCurveNode(node, timeWarp);
    } else {
        if (inherited) {
            ApplyTimeWarp(node, timeWarp);
        }
        for (int c = 0; c < node->GetCount(); ++c) {
            PostProcessTakeCurves(node->Get(c), timeWarp);
        }
        // Only nodes with layers or under a time warp are filtered.
        if (!inherited) {
            return false;
        }
    }
    KFCurveNode::ApplyRotationFilter(node, KTime::MinusInfinity(), KTime::PlusInfinity());
    if (KFCurveNode::GetReduceAfterPlot()) {
        KFCurveFilterConstantKeyReducer reducer;
        return reducer.Apply(node, true);
    }
    return true;
}

void KFbxReaderFbx::PlotLayeredCurveNode(KFCurveNode* node, KFCurveNode* timeWarp) {
    KTime start = KTime::PlusInfinity();
    KTime stop = KTime::MinusInfinity();
    if (!(timeWarp ? timeWarp : node)->GetKeyTimeSpan(start, stop) || stop < start) {
        return;
    }
    // The span comes from the file: one that would need more samples than a resampling through
    // a time warp may make leaves the node as read.
    const KTime period = KFCurveNode::GetDefaultSamplePeriod();
    const uint64_t span = static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get());
    if (span / static_cast<uint64_t>(period.Get()) + 2 > static_cast<uint64_t>(KFCurveNode::kMaxTimeWarpSamples)) {
        return;
    }
    node->SampleToKeys(nullptr, 0, KFCurveNode::kPlotReplaceLayerCurves, start, stop, period, nullptr, nullptr, true,
                       nullptr);
}

void KFbxReaderFbx::ApplyTimeWarp(KFCurveNode* node, KFCurveNode* timeWarp) {
    // A resampling refused for its size keeps the channel as read, warp included, so that it
    // still evaluates as the file meant.
    if (node->GetCurve() && !node->ResampleThroughTimeWarp(timeWarp, KFCurveNode::GetDefaultSamplePeriod())) {
        return;
    }
    node->SetTimeWarp(nullptr);
}
