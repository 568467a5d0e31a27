// KFbxReaderFbx, takes: take nodes with keys per object, take files, offsets, time warps, and the test data's curves.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "animation/KFCurveNode.h"
#include "character/KFbxCharacter.h"
#include "fbx/KFbxBinaryFormat.h"
#include "reader/KFbxImporter.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxThumbnail.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/FileReads.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int64_t kSecond = 46186158000LL;
// Linking the character layer installs its factory, through which scenes make control-set plugs.
[[maybe_unused]] const int kCharacterGroups = GetCharacterGroupCount(0);
using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// A translation X channel of keys (time in seconds, value), linear.
std::string TranslationX(const std::vector<std::pair<double, double>>& keys, const std::string& extra = "") {
    std::string list;
    for (const auto& key : keys) {
        list += (list.empty() ? "" : ",") + std::to_string(static_cast<int64_t>(key.first * kSecond)) + "," +
                std::to_string(key.second) + ",L";
    }
    return "Channel: \"Transform\" {\nChannel: \"T\" {\nChannel: \"X\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: " +
           std::to_string(keys.size()) + "\nKey: " + list + "\n" + extra + "}\nLayerType: 1\n}\n}\n";
}

const std::string kTwoKeys = TranslationX({{1.0, 1.0}, {2.0, 2.0}});

// A version-6 file with models A and B under the root and the given "Takes" content.
std::string File6(const std::string& takes) {
    return "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::A\", \"Null\" {\n}\n"
           "Model: \"Model::B\", \"Null\" {\n}\n}\n"
           "Connections: {\nConnect: \"OO\", \"Model::A\", \"Model::Scene\"\nConnect: \"OO\", \"Model::B\", \"Model::A\"\n}\n"
           "Takes: {\nCurrent: \"Walk\"\n" + takes + "}\n";
}

std::string Take(const std::string& name, const std::string& content) {
    return "Take: \"" + name + "\" {\nLocalTime: 46186158000,92372316000\n" + content + "}\n";
}

std::string ModelTake(const std::string& model, const std::string& channels) {
    return "Model: \"" + model + "\" {\n" + channels + "}\n";
}

// The take node of `object` named `take`; null when none.
KFbxTakeNode* TakeNodeOf(KFbxTakeNodeContainer* object, const char* take) {
    for (int i = 0; object && i < object->GetTakeNodeCount(); ++i) {
        if (std::string(object->GetTakeNodeName(i)) == take) {
            return object->GetTakeNode(i);
        }
    }
    return nullptr;
}

const KFCurve* TranslationXOf(KFbxTakeNodeContainer* object, const char* take) {
    KFbxTakeNode* node = TakeNodeOf(object, take);
    const KFCurveNode* x = node ? node->GetRootCurveNode()->Find("Transform/T/X") : nullptr;
    return x ? x->GetCurve() : nullptr;
}

KFbxNode* FindNode(KFbxScene* scene, const char* name) {
    return scene->GetRootNode()->FindChild((std::string("Model::") + name).c_str(), true);
}

class KFbxReaderFbxTakesTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Opens `text` written as `name`, builds its options (then `adjust` changes them) and reads
    // it into a fresh scene; the read's result through `ok`.
    KFbxScene* Read(const std::string& name, const std::string& text, bool* ok = nullptr,
                    const std::function<void(KStreamOptionsFbx&)>& adjust = nullptr) {
        const std::string path = Write(name, text);
        EXPECT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
        Options options(m_reader.GetReadOptionsFromFile(nullptr, true));
        EXPECT_NE(nullptr, options);
        if (adjust) {
            adjust(*options);
        }
        KFbxScene* scene = m_manager->CreateScene();
        const bool read = m_reader.Read(scene, options.get());
        if (ok) {
            *ok = read;
        } else {
            EXPECT_TRUE(read) << m_reader.GetLastErrorString();
        }
        EXPECT_EQ(nullptr, KFCurveNode::GetTimeWarpSet());
        m_reader.FileClose();
        return scene;
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxTakesTest, EachAnimatedModelGetsATakeNodeWithItsKeysAndTheSceneTheTake) {
    KFbxScene* scene = Read("walk.fbx", File6(Take("Walk", ModelTake("Model::B", kTwoKeys) +
                                                                ModelTake("Model::Missing", kTwoKeys)) +
                                              Take("Run", ModelTake("Model::A", kTwoKeys))));
    KFbxNode* a = FindNode(scene, "A");
    KFbxNode* b = FindNode(scene, "B");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    const KFCurve* walk = TranslationXOf(b, "Walk");
    ASSERT_NE(nullptr, walk);
    ASSERT_EQ(2, walk->GetKeyCount());
    EXPECT_EQ(kSecond, walk->GetKey(0).GetTime().Get());
    EXPECT_FLOAT_EQ(2.0f, walk->GetKey(1).GetValue());
    EXPECT_EQ(nullptr, TakeNodeOf(a, "Walk"));
    EXPECT_NE(nullptr, TranslationXOf(a, "Run"));
    // The options' current take is the scene's: objects without it fall back on "Default".
    EXPECT_STREQ("Walk", scene->GetCurrentTakeName());
    EXPECT_STREQ("Walk", b->GetCurrentTakeNode()->GetName());
    EXPECT_EQ(0, a->GetCurrentTakeNodeIndex());
    ASSERT_EQ(2, scene->GetTakeInfoCount());
    EXPECT_STREQ("Walk", scene->GetTakeInfoByIndex(0)->m_name.Buffer());
    EXPECT_EQ(kSecond, scene->GetTakeInfoByIndex(0)->m_localTimeSpanStart.Get());
    EXPECT_EQ(0, TranslationXOf(b, "Default")->GetKeyCount());
}

TEST_F(KFbxReaderFbxTakesTest, EdgeCasesOfTakeSelectionAndOffset) {
    struct Case {
        const char* m_what;
        const char* m_takeName;
        std::function<void(KStreamOptionsFbx&)> m_adjust;
        bool m_read;
        int64_t m_firstKey;
    };
    const std::vector<Case> cases = {
        {"import flag cleared", "Walk", [](KStreamOptionsFbx& o) { o.GetTakeInfo(0)->m_importFlag = false; }, false,
         0},
        {"empty take name, even when the options hold one", "",
         [](KStreamOptionsFbx& o) { o.GetTakeInfo(0)->m_name = ""; }, false, 0},
        {"offset type 1 with offset 0", "Walk", nullptr, true, kSecond},
        {"offset type 1 adds the offset", "Walk",
         [](KStreamOptionsFbx& o) { o.GetTakeInfo(0)->m_importOffset = KTime(3 * kSecond); }, true, 4 * kSecond},
        {"another type moves the start to the offset", "Walk",
         [](KStreamOptionsFbx& o) {
             o.GetTakeInfo(0)->m_importOffsetType = 0;
             o.GetTakeInfo(0)->m_importOffset = KTime(5 * kSecond);
         },
         true, 5 * kSecond},
        // Times far apart saturate instead of wrapping around.
        {"another type with an offset at the range's end", "Walk",
         [](KStreamOptionsFbx& o) {
             o.GetTakeInfo(0)->m_importOffsetType = 0;
             o.GetTakeInfo(0)->m_importOffset = KTime::MinusInfinity();
         },
         true, ((KTime::MinusInfinity() - KTime(kSecond)) + KTime(kSecond)).Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        KFbxScene* scene = Read("edge.fbx", File6(Take(c.m_takeName, ModelTake("Model::A", kTwoKeys))), nullptr,
                                c.m_adjust);
        KFbxNode* a = FindNode(scene, "A");
        ASSERT_NE(nullptr, a);
        const KFCurve* x = TranslationXOf(a, c.m_takeName);
        if (!c.m_read) {
            EXPECT_EQ(1, a->GetTakeNodeCount());
            EXPECT_EQ(0, scene->GetTakeInfoCount());
            continue;
        }
        ASSERT_NE(nullptr, x);
        EXPECT_EQ(c.m_firstKey, x->GetKey(0).GetTime().Get());
        EXPECT_EQ(c.m_firstKey + kSecond, x->GetKey(1).GetTime().Get());
        // The local span moves with the keys; the default take's curves never do.
        ASSERT_EQ(1, scene->GetTakeInfoCount());
        EXPECT_EQ(c.m_firstKey, scene->GetTakeInfoByIndex(0)->m_localTimeSpanStart.Get());
        EXPECT_EQ(0, TranslationXOf(a, "Default")->GetKeyCount());
    }
}

TEST_F(KFbxReaderFbxTakesTest, ATakesThumbnailComesFromItsBlockElseTheTakeListKeepsIts) {
    std::string pixels;
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        pixels += i ? ",7" : "7";
    }
    const std::string thumbnail =
        "Thumbnail: {\nVersion: 100\nFormat: 0\nSize: 64\nImageEncoding: 0\nImageData: " + pixels + "\n}\n";
    KFbxThumbnail* listed = m_manager->CreateThumbnail();
    for (bool inBlock : {true, false}) {
        SCOPED_TRACE(inBlock);
        KFbxScene* scene =
            Read("thumbnail.fbx", File6(Take("Walk", (inBlock ? thumbnail : "") + ModelTake("Model::A", kTwoKeys))),
                 nullptr, [&](KStreamOptionsFbx& o) {
                     if (!inBlock) {
                         o.GetTakeInfo(0)->SetThumbnail(listed);  // as a summary section would give it
                     }
                 });
        ASSERT_EQ(1, scene->GetTakeInfoCount());
        const KFbxThumbnail* got = scene->GetTakeInfoByIndex(0)->GetThumbnail();
        ASSERT_NE(nullptr, got);
        if (inBlock) {
            EXPECT_EQ(64, got->GetSize());
            EXPECT_EQ(7, got->GetThumbnailImage()[100]);
        } else {
            EXPECT_EQ(listed, got);
        }
    }
}

TEST_F(KFbxReaderFbxTakesTest, CameraSwitcherAndVersion5NamesFindTheirObjects) {
    // "Camera Switcher" is the scene's switcher, not a node of that name under the root.
    KFbxScene* scene = Read("switcher.fbx",
                            "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::Camera Switcher\", \"Null\" {\n}\n}\n"
                            "Connections: {\nConnect: \"OO\", \"Model::Camera Switcher\", \"Model::Scene\"\n}\n"
                            "Takes: {\n" + Take("Walk", ModelTake("Camera Switcher", kTwoKeys)) + "}\n");
    EXPECT_NE(nullptr, TranslationXOf(scene->GetCameraSwitcher(), "Walk"));
    EXPECT_EQ(nullptr, TakeNodeOf(FindNode(scene, "Camera Switcher"), "Walk"));

    // Version-5 takes name their models without a prefix.
    scene = Read("five.fbx", "; FBX 5.0.0 project file\nModel: \"Model::Box01\" {\nType: \"Null\"\n}\n"
                             "Takes: {\n" + Take("Walk", ModelTake("Box01", kTwoKeys)) + "}\n");
    const KFCurve* x = TranslationXOf(FindNode(scene, "Box01"), "Walk");
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(2, x->GetKeyCount());

    // Of models of one name, the first in depth-first order takes the take.
    scene = Read("twins.fbx", "; FBX 6.1.0 project file\nObjects: {\nModel: \"Model::P\", \"Null\" {\n}\n"
                              "Model: \"Model::Twin\", \"Null\" {\n}\nModel: \"Model::Twin\", \"Null\" {\n}\n}\n"
                              "Connections: {\nConnect: \"OO\", \"Model::P\", \"Model::Scene\"\n"
                              "Connect: \"OO\", \"Model::Twin\", \"Model::Scene\"\n"
                              "Connect: \"OO\", \"Model::Twin\", \"Model::Scene\"\n}\n"
                              "Takes: {\n" + Take("Walk", ModelTake("Model::Twin", kTwoKeys)) + "}\n");
    KFbxNode* root = scene->GetRootNode();
    ASSERT_EQ(3, root->GetChildCount());
    EXPECT_NE(nullptr, TranslationXOf(root->GetChild(1), "Walk"));
    EXPECT_EQ(nullptr, TranslationXOf(root->GetChild(2), "Walk"));
}

TEST_F(KFbxReaderFbxTakesTest, TakeFilesMissingOrOutsideTheFolder) {
    const std::string take = Take("Walk", "FileName: \"walk.tak\"\n" + ModelTake("Model::A", kTwoKeys));
    const std::string outside = Take("Walk", "FileName: \"../walk.tak\"\n" + ModelTake("Model::A", kTwoKeys));
    // Files before version 2000 read their takes from take files only.
    const std::string file1 = "; FBX 1.0.0 project file\nModel: \"Model::A\" {\nType: \"Null\"\n}\nTakes: {\n";
    struct Case {
        const char* m_what;
        std::string m_text;
        bool m_ok;
        int m_error;
    };
    const std::vector<Case> cases = {
        {"2000 or later: the main file's block", File6(take), true, -1},
        {"older: the read fails with the file's code", file1 + take + "}\n", false, KFbxReader::eFileNotOpened},
        {"older, outside the folder: refused unopened", file1 + outside + "}\n", false, KFbxReader::eFileNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        bool ok = false;
        KFbxScene* scene = Read("main.fbx", c.m_text, &ok);
        EXPECT_EQ(c.m_ok, ok);
        EXPECT_EQ(c.m_ok ? 1 : 0, scene->GetTakeInfoCount());
        if (!c.m_ok) {
            EXPECT_EQ(c.m_error, m_reader.GetLastErrorID());
            // The message of the refused take file is the one the read reports.
            EXPECT_NE(std::string::npos, std::string(m_reader.GetLastErrorString()).find("walk.tak"));
        } else {
            EXPECT_NE(nullptr, TranslationXOf(FindNode(scene, "A"), "Walk"));
        }
    }

    // A take file beside the file is read in place of the block.
    Write("walk.tak", "; FBX 5.0.0 project file\n" + ModelTake("Model::A", TranslationX({{0, 1}, {1, 2}, {2, 3}})));
    KFbxScene* scene = Read("main.fbx", file1 + take + "}\n");
    const KFCurve* x = TranslationXOf(FindNode(scene, "A"), "Walk");
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(3, x->GetKeyCount());
}

TEST_F(KFbxReaderFbxTakesTest, TakeFilesAreRegularFilesReachedWithoutALinkElseTheTakeIsTheFilesOwn) {
    namespace fs = std::filesystem;
    // A good take file, three keys where the main file's block has two.
    const std::string takeText =
        "; FBX 6.1.0 project file\n" + ModelTake("Model::A", TranslationX({{0, 1}, {1, 2}, {2, 3}}));
    fs::create_directory(m_folder.Path() + "/sub");
    Write("sub/walk.tak", takeText);
    Write("real.tak", takeText);
    fs::create_symlink(m_folder.Path() + "/real.tak", m_folder.Path() + "/link.tak");
    fs::create_symlink("/dev/zero", m_folder.Path() + "/zero.tak");
    fs::create_symlink(m_folder.Path() + "/sub", m_folder.Path() + "/linked");
    fs::create_directory(m_folder.Path() + "/folder.tak");
    ASSERT_EQ(0, mkfifo((m_folder.Path() + "/fifo.tak").c_str(), 0600));
    // Larger than any take file can be (sparse: it takes no room), its start a good take.
    Write("big.tak", takeText);
    fs::resize_file(m_folder.Path() + "/big.tak", uintmax_t{UINT32_MAX} + 1);

    const struct {
        std::string m_name;
        int m_keys;  // 3 from the take file, 2 from the main file's block
    } cases[] = {
        {"sub/walk.tak", 3},
        {"sub\\walk.tak", 3},
        {m_folder.Path() + "/sub/walk.tak", 3},  // an absolute name inside the folder
        {"./sub/../sub/walk.tak", 3},
        {"link.tak", 2},
        {"zero.tak", 2},
        {"linked/walk.tak", 2},
        {m_folder.Path() + "/linked/walk.tak", 2},
        {"fifo.tak", 2},
        {"folder.tak", 2},
        {"big.tak", 2},
        {"missing.tak", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        KFbxScene* scene = Read("main.fbx", File6(Take("Walk", "FileName: \"" + c.m_name + "\"\n" +
                                                                   ModelTake("Model::A", kTwoKeys))));
        const KFCurve* x = TranslationXOf(FindNode(scene, "A"), "Walk");
        ASSERT_NE(nullptr, x);
        EXPECT_EQ(c.m_keys, x->GetKeyCount());
    }

    // A file before version 2000 has no block to fall back on: a refused take file fails the
    // takes as a missing one does, naming the file.
    const std::string file1 = "; FBX 1.0.0 project file\nModel: \"Model::A\" {\nType: \"Null\"\n}\nTakes: {\n";
    for (const char* name : {"fifo.tak", "link.tak"}) {
        SCOPED_TRACE(name);
        bool ok = true;
        Read("old.fbx", file1 + Take("Walk", std::string("FileName: \"") + name + "\"\n") + "}\n", &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(KFbxReader::eFileNotOpened, m_reader.GetLastErrorID());
        EXPECT_NE(std::string::npos, std::string(m_reader.GetLastErrorString()).find(m_folder.Path() + "/" + name));
    }
    // A take file that opens but is damaged is reported under its own name.
    const auto* signature = reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature);
    Write("damaged.tak", std::string(signature, KFbxBinaryFormat::kSignatureSize) + std::string("\0\0\xe8", 3));
    bool ok = true;
    Read("old.fbx", file1 + Take("Walk", "FileName: \"damaged.tak\"\n") + "}\n", &ok);
    EXPECT_FALSE(ok);
    const std::string message = m_reader.GetLastErrorString();
    EXPECT_NE(std::string::npos, message.find(m_folder.Path() + "/damaged.tak")) << message;
    EXPECT_EQ(std::string::npos, message.find("/fd/")) << message;
}

// What the import's status reports do in the test below: once the take is about to be read,
// files are opened, which take the descriptors just given back, and they stay open.
struct TakeReadDuringImport {
    std::string m_decoy;
    std::vector<int> m_opened;
    bool m_takeBegun = false;
};
TakeReadDuringImport* g_takeRead = nullptr;

void OpenFilesAsTheTakeBegins(int, const char* text, float) {
    if (g_takeRead == nullptr || g_takeRead->m_takeBegun || std::string(text).rfind("Retrieving take", 0) != 0) {
        return;
    }
    g_takeRead->m_takeBegun = true;
    for (int k = 0; k < 16; ++k) {
        g_takeRead->m_opened.push_back(open(g_takeRead->m_decoy.c_str(), O_RDONLY | O_CLOEXEC));
    }
}

// A take file and its main file are each read once, whole, from the descriptor checked when
// they were opened: a new version of the main file renamed over its path after it was opened,
// and other files opened while the take is read (which take the numbers of the descriptors the
// take file was opened through), change nothing of what the import gives. The take's model
// block is larger than a block once read again through a window was.
TEST_F(KFbxReaderFbxTakesTest, ATakeFileAndItsMainFileAreReadOnceFromTheFilesChecked) {
    std::vector<std::pair<double, double>> keys;
    for (int k = 0; k < 1000; ++k) {
        keys.emplace_back(k / 30.0, k % 17);
    }
    const std::string takeText = "; FBX 6.1.0 project file\n" + ModelTake("Model::A", TranslationX(keys));
    ASSERT_GT(takeText.size(), size_t{16 * 1024});
    Write("walk.tak", takeText);
    // Versions of the main file: models A and B and `extra` more, each linked under the root.
    auto mainFile = [](const char* prefix, int extra) {
        std::string objects;
        std::string links;
        for (int k = 0; k < extra; ++k) {
            const std::string name = "Model::" + std::string(prefix) + std::to_string(k);
            objects += "Model: \"" + name + "\", \"Null\" {\n    Properties60: {\n        Property: \"Size\", "
                       "\"double\", \"\",100\n    }\n}\n";
            links += "Connect: \"OO\", \"" + name + "\", \"Model::Scene\"\n";
        }
        std::string text = File6(Take("Walk", "FileName: \"walk.tak\"\n" + ModelTake("Model::A", kTwoKeys)));
        text.replace(text.find("Objects: {\n") + 11, 0, objects);
        text.replace(text.find("Connections: {\n") + 15, 0, links);
        return text;
    };
    const std::string first = mainFile("First", 200);
    const std::string path = Write("main.fbx", first);
    const std::string decoy = Write("decoy.fbx", mainFile("Decoy", 50));

    TakeReadDuringImport during;
    during.m_decoy = decoy;
    g_takeRead = &during;
    KFbxImporter* importer = m_manager->CreateImporter();
    KFbxScene* scene = m_manager->CreateScene();
    bool imported = false;
    const int64_t read = testsupport::BytesReadBy([&]() {
        ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
        std::filesystem::rename(Write("second.fbx", mainFile("Second", 300)), path);
        Options options(importer->GetReadOptions(false));
        ASSERT_NE(nullptr, options);
        options->m_statusCallback = &OpenFilesAsTheTakeBegins;
        imported = importer->Import(scene, options.get());
    });
    g_takeRead = nullptr;
    for (int descriptor : during.m_opened) {
        EXPECT_GE(descriptor, 0);
        close(descriptor);
    }
    EXPECT_TRUE(during.m_takeBegun);
    ASSERT_TRUE(imported) << importer->GetLastErrorString();
    const KFCurve* x = TranslationXOf(FindNode(scene, "A"), "Walk");
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(1000, x->GetKeyCount());
    EXPECT_NE(nullptr, FindNode(scene, "First199"));
    EXPECT_EQ(nullptr, FindNode(scene, "Second0"));
    EXPECT_EQ(nullptr, FindNode(scene, "Decoy0"));
    EXPECT_EQ(202, scene->GetRootNode()->GetChildCount(true));
    if (read >= 0) {
        EXPECT_LE(read, static_cast<int64_t>(first.size() + takeText.size()) + testsupport::kCountSlack);
    }
    m_manager->DestroyImporter(importer);
}

// Key lists of linear keys (ticks, value).
std::string Keys(const std::vector<std::pair<int64_t, double>>& keys) {
    std::string list;
    for (const auto& key : keys) {
        list += (list.empty() ? "" : ",") + std::to_string(key.first) + "," + std::to_string(key.second) + ",L";
    }
    return "Default: 0\nKeyVer: 4005\nKeyCount: " + std::to_string(keys.size()) + "\nKey: " + list + "\n";
}

TEST_F(KFbxReaderFbxTakesTest, PostProcessingResamplesChannelsUnderATimeWarpOnlyWhenAskedAndWithinBounds) {
    // R carries warp 7 (axis channels give theirs to their parent), so R's X is resampled
    // through it. Both models name the warp: the first one's post-processing lets go of it
    // and the second still finds it. Warp 8 is named by nothing and freed with the take.
    const std::string rotation = "Channel: \"Transform\" {\nChannel: \"R\" {\nChannel: \"X\" {\n" +
                                 Keys({{0, 0.0}, {2 * kSecond, 90.0}}) + "TimeWarpID: 7\n}\nLayerType: 2\n}\n}\n";
    struct Case {
        const char* m_what;
        bool m_postProcess;
        int64_t m_warpStop;
        int m_keys;
    };
    const Case cases[] = {
        {"off: keys as stored", false, kSecond, 2},
        // 30 samples over the warp's second (its last key time left out), each the value at twice
        // its time: 0 to 87 degrees, linear, so the constant reducer leaves them all.
        {"on: resampled", true, kSecond, 30},
        {"on, a warp over 10^17 ticks: kept as read", true, 100000000000000000LL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::string warps = "TimeWarps: {\nVersion: 100\nTW: 7 {\nChannel: \"TimeWarp\" {\n" +
                                  Keys({{0, 0.0}, {c.m_warpStop, 2.0 * static_cast<double>(c.m_warpStop) / kSecond}}) +
                                  "}\n}\nTW: 8 {\nChannel: \"TimeWarp\" {\n" + Keys({{0, 0.0}}) + "}\n}\n}\n";
        KFbxScene* scene = Read("warp.fbx",
                                File6(Take("Walk", warps + ModelTake("Model::A", rotation) +
                                                       ModelTake("Model::B", rotation))),
                                nullptr, [&c](KStreamOptionsFbx& o) {
                                    o.SetFlag(KStreamOptionsFbx::eTakePostProcessing, c.m_postProcess);
                                });
        for (const char* model : {"A", "B"}) {
            SCOPED_TRACE(model);
            KFbxTakeNode* take = TakeNodeOf(FindNode(scene, model), "Walk");
            ASSERT_NE(nullptr, take);
            KFCurveNode* r = take->GetRootCurveNode()->Find("Transform/R");
            ASSERT_NE(nullptr, r);
            ASSERT_NE(nullptr, r->GetTimeWarp());  // the parent keeps its own
            EXPECT_EQ(nullptr, r->Get(0)->GetTimeWarp());
            const KFCurve* x = r->Get(0)->GetCurve();
            ASSERT_EQ(c.m_keys, x->GetKeyCount());
            if (c.m_keys == 30) {
                EXPECT_EQ(29 * KFCurveNode::GetDefaultSamplePeriod().Get(), x->GetKey(29).GetTime().Get());
                EXPECT_NEAR(87.0, x->GetKey(29).GetValue(), 1e-3);
            }
        }
    }
}

// A leaf of linear keys (ticks, value).
KFCurveNode* LinearLeaf(const char* name, const std::vector<std::pair<int64_t, float>>& keys) {
    KFCurveNode* node = KFCurveNode::Create(name, nullptr, 0, 0);
    node->CreateCurvesOnLeaves();
    for (const auto& [time, value] : keys) {
        KFCurveKey key;
        key.Set(KTime(time), value, KFCurveKey::kInterpolationLinear);
        node->GetCurve()->AddKey(KTime(time), key);
    }
    return node;
}

TEST(KFbxReaderFbxTimeWarp, AChannelTooLongToResampleKeepsItsKeysAndItsOwnWarp) {
    for (int64_t stop : {kSecond, int64_t{100000000000000000}}) {
        SCOPED_TRACE(stop);
        std::unique_ptr<KFCurveNode> channel(LinearLeaf("X", {{0, 0.0f}, {2 * kSecond, 2.0f}}));
        KFCurveNode* warp = LinearLeaf("TW", {{0, 0.0f}, {stop, 2.0f * static_cast<float>(stop / kSecond)}});
        channel->SetTimeWarp(warp);  // the channel's own, which it holds
        KFbxReaderFbx::ApplyTimeWarp(channel.get(), warp);
        const bool resampled = stop == kSecond;
        EXPECT_EQ(resampled ? 30 : 2, channel->GetCurve()->GetKeyCount());
        EXPECT_EQ(resampled ? nullptr : warp, channel->GetTimeWarp());
    }
}

TEST_F(KFbxReaderFbxTakesTest, PostProcessingBakesLayersIntoTheBaseCurves) {
    // Base X from 0 to 1 over a second, a layer adding 10: the base curve then holds the sum.
    const std::string layered = "Channel: \"Transform\" {\nChannel: \"T\" {\nChannel: \"X\" {\n" +
                                Keys({{0, 0.0}, {kSecond, 1.0}}) + "}\nLayerType: 1\nLayerChannel: {\nLayerID: 1\n" +
                                "Channel: \"X\" {\n" + Keys({{0, 10.0}, {kSecond, 10.0}}) + "LayerID: 1\n}\n}\n}\n}\n";
    for (bool postProcess : {false, true}) {
        SCOPED_TRACE(postProcess);
        KFbxScene* scene =
            Read("layers.fbx", File6(Take("Walk", ModelTake("Model::A", layered))), nullptr,
                 [postProcess](KStreamOptionsFbx& o) { o.SetFlag(KStreamOptionsFbx::eTakePostProcessing, postProcess); });
        KFCurve* x = const_cast<KFCurve*>(TranslationXOf(FindNode(scene, "A"), "Walk"));
        ASSERT_NE(nullptr, x);
        if (!postProcess) {
            EXPECT_EQ(2, x->GetKeyCount());
            continue;
        }
        EXPECT_GT(x->GetKeyCount(), 2);
        EXPECT_NEAR(10.0, x->Evaluate(KTime(0)), 1e-4);
        EXPECT_NEAR(10.5, x->Evaluate(KTime(kSecond / 2)), 1e-4);
        EXPECT_NEAR(11.0, x->Evaluate(KTime(kSecond)), 1e-4);
    }
}

TEST_F(KFbxReaderFbxTakesTest, EveryTestFileImportsTheCurvesAnIndependentReaderCounts) {
    // Where the counts differ: what this reader gives, and why.
    const testsupport::ReferenceDifferences differences = testsupport::FilesThatDoNotOpen();
    EXPECT_EQ("", testsupport::CompareWithReference("anim_curves", differences, [this](const std::filesystem::path& path) {
                  return testsupport::ReadTestFile(*m_manager, path,
                                                   [](KFbxScene& scene) { return std::to_string(testsupport::CurvesWithKeys(&scene)); });
              }));
}

}  // namespace
