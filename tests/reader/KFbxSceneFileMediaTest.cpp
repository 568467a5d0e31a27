// KFbxSceneFile, embedded media: extraction confined to one folder, once per name, never over a file or through a link; embedded TIFF images through the import.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "reader/KFbxImage.h"
#include "reader/KFbxImporter.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KFbxTempFileList.h"
#include "platform/KFileSystem.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary file whose "Video" records each hold a "Content" value.
void WriteVideos(const std::string& path, const std::vector<std::string>& contents) {
    KFbxFile file;
    ASSERT_TRUE(file.Create(path.c_str(), true));
    for (const std::string& content : contents) {
        file.FieldWriteBegin("Video");
        file.FieldWriteS("Video::tex");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Content");
        file.FieldWriteR(content.data(), static_cast<int>(content.size()));
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    ASSERT_TRUE(file.Close());
}

class KFbxSceneFileMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_folder.Path() + "/scene.fbx";
        m_media = m_folder.Path() + "/scene.fbm";
        WriteVideos(m_path, {"first bytes", "second bytes", ""});
    }

    // A new reading of the file with its "Content" of video `index` open.
    void OpenContent(KFbxSceneFile& file, int index) {
        if (file.GetSelectedSection() < 0) {
            ASSERT_TRUE(file.Open(m_path.c_str())) << file.GetLastErrorString();
            ASSERT_TRUE(file.SelectMainSection());
        }
        file.FieldReadResetPosition();
        ASSERT_TRUE(file.FieldReadBeginInstance("Video", index));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        ASSERT_TRUE(file.FieldReadBegin("Content"));
    }

    void CloseContent(KFbxSceneFile& file) {
        file.FieldReadEnd();
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }

    // Extracts video `index` under the given name; the path used, or "" when refused.
    std::string Extract(KFbxSceneFile& file, int index, const std::string& given, bool* written) {
        OpenContent(file, index);
        KString name(given.c_str());
        KString relative("unchanged");
        const bool ok = file.ExtractEmbeddedMedia(name, relative, "", written);
        CloseContent(file);
        if (!ok) {
            EXPECT_STREQ(given.c_str(), name.Buffer());
            EXPECT_STREQ("unchanged", relative.Buffer());
            return std::string();
        }
        return name.Buffer();
    }

    testsupport::TempFolder m_folder;
    std::string m_path;
    std::string m_media;
};

TEST_F(KFbxSceneFileMediaTest, EachNameIsWrittenOnceBesideTheFileAndTwoOfOneNameApart) {
    KFbxSceneFile file;
    bool written = false;
    const std::string first = Extract(file, 0, "C:\\maps\\tex.tif", &written);
    EXPECT_EQ(m_media + "/tex.tif", first);
    EXPECT_TRUE(written);
    EXPECT_EQ("first bytes", Slurp(first));

    OpenContent(file, 0);
    KString name("C:\\maps\\tex.tif");
    KString relative;
    ASSERT_TRUE(file.ExtractEmbeddedMedia(name, relative, "", &written));
    CloseContent(file);
    EXPECT_EQ(first, name.Buffer());
    EXPECT_STREQ("scene.fbm/tex.tif", relative.Buffer());
    EXPECT_FALSE(written);

    const std::string second = Extract(file, 1, "D:/other/tex.tif", &written);
    EXPECT_EQ(m_media + "/1/tex.tif", second);
    EXPECT_TRUE(written);
    EXPECT_EQ("second bytes", Slurp(second));
    EXPECT_EQ("first bytes", Slurp(first));
    // Asked again, the second name gives the path it was written to, not the first's.
    EXPECT_EQ(second, Extract(file, 1, "D:/other/tex.tif", &written));
    EXPECT_FALSE(written);

    // The process's list keeps both, deletable since this read wrote them.
    KFbxTempFileList& list = KFbxTempFileList::Get();
    bool listedFirst = false;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (first == list.GetPath(i)) {
            listedFirst = list.GetDeleteFlag(i);
        }
    }
    EXPECT_TRUE(listedFirst);
}

TEST_F(KFbxSceneFileMediaTest, ManyFilesOfOneNameTakeTheLeastFreeNumberInTurn) {
    std::vector<std::string> contents;
    for (int i = 0; i < 40; ++i) {
        contents.push_back("bytes " + std::to_string(i));
    }
    WriteVideos(m_path, contents);
    KFbxSceneFile file;
    bool written = false;
    // A path taken through a folder the caller names is taken for the numbering too.
    fs::create_directories(m_media + "/2");
    OpenContent(file, 0);
    KString name("x/same.png");
    KString relative;
    ASSERT_TRUE(file.ExtractEmbeddedMedia(name, relative, (m_media + "/2").c_str(), &written));
    CloseContent(file);
    EXPECT_EQ(m_media + "/2/same.png", name.Buffer());

    for (int i = 1; i < 40; ++i) {
        SCOPED_TRACE(i);
        // Another name between them has numbers of its own.
        const bool other = i % 5 == 0;
        const std::string given = "d" + std::to_string(i) + (other ? "/other.png" : "/same.png");
        const std::string path = Extract(file, i, given, &written);
        EXPECT_TRUE(written);
        EXPECT_EQ("bytes " + std::to_string(i), Slurp(path));
        const int otherNumber = i / 5 - 1;
        const int sameNumber = i - 1 - i / 5;  // same.png files before this one
        const int number = other ? otherNumber : sameNumber < 2 ? sameNumber : sameNumber + 1;
        const std::string expected =
            m_media + "/" + (number > 0 ? std::to_string(number) + "/" : "") + (other ? "other.png" : "same.png");
        EXPECT_EQ(expected, path);
        // Asked again, a name gives the path it was written to.
        EXPECT_EQ(path, Extract(file, i, given, &written));
        EXPECT_FALSE(written);
    }
}

TEST_F(KFbxSceneFileMediaTest, AnotherReadUsesTheFilesAlreadyThereWithoutWritingThem) {
    fs::create_directory(m_media);
    std::ofstream(m_media + "/tex.tif") << "kept";
    for (int read = 0; read < 2; ++read) {
        KFbxSceneFile file;
        bool written = true;
        EXPECT_EQ(m_media + "/tex.tif", Extract(file, 0, "tex.tif", &written));
        EXPECT_FALSE(written);
    }
    EXPECT_EQ("kept", Slurp(m_media + "/tex.tif"));
}

TEST_F(KFbxSceneFileMediaTest, HostileNamesAreRefusedOrReducedToTheirLastComponent) {
    const std::string refused[] = {"", ".", "..", "maps/..", "x:", "C:", "bad\x01name.tif", std::string(256, 'a')};
    KFbxSceneFile file;
    bool written = true;
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ("", Extract(file, 0, name, &written));
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(m_media + "/evil.tif", Extract(file, 0, "../../../etc/evil.tif", &written));
    EXPECT_EQ(m_media + "/" + std::string(255, 'b'), Extract(file, 1, std::string(255, 'b'), &written));
    EXPECT_FALSE(fs::exists(m_folder.Path() + "/etc"));
}

TEST_F(KFbxSceneFileMediaTest, ALinkIsNeverWrittenThrough) {
    fs::create_directory(m_media);
    const std::string target = m_folder.Path() + "/target.txt";
    std::ofstream(target) << "outside";
    fs::create_symlink(target, m_media + "/link.tif");
    fs::create_symlink(m_folder.Path() + "/nowhere", m_media + "/dangling.tif");
    KFbxSceneFile file;
    for (const char* name : {"link.tif", "dangling.tif"}) {
        SCOPED_TRACE(name);
        bool written = false;
        const std::string path = Extract(file, 0, name, &written);
        // The private temporary folder takes the file instead.
        EXPECT_EQ(std::string(platform::GetTemporaryFolder()) + name, path);
        EXPECT_TRUE(written);
        EXPECT_EQ("first bytes", Slurp(path));
        fs::remove(path);
    }
    EXPECT_EQ("outside", Slurp(target));
    EXPECT_FALSE(fs::exists(m_folder.Path() + "/nowhere"));
}

// Removes what a test left in the process's temporary folder: a file, and its numbered folder.
void RemoveTemporary(const std::string& path) {
    fs::remove(path);
    const fs::path folder = fs::path(path).parent_path();
    if (folder.string() + "/" != platform::GetTemporaryFolder()) {
        fs::remove(folder);
    }
}

TEST_F(KFbxSceneFileMediaTest, AMediaFolderThatIsALinkIsNeverWrittenThrough) {
    const std::string elsewhere = m_folder.Path() + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::create_symlink(elsewhere, m_media);
    KFbxSceneFile file;
    bool written = false;
    const std::string temporary = platform::GetTemporaryFolder();
    const std::string first = Extract(file, 0, "tex.tif", &written);
    EXPECT_EQ(temporary + "tex.tif", first);
    EXPECT_TRUE(written);
    EXPECT_EQ("first bytes", Slurp(first));
    // A second file of the name goes to a numbered folder of the temporary one, not the link's.
    const std::string second = Extract(file, 1, "D:/tex.tif", &written);
    EXPECT_EQ(temporary + "1/tex.tif", second);
    EXPECT_EQ("second bytes", Slurp(second));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    RemoveTemporary(first);
    RemoveTemporary(second);
}

TEST_F(KFbxSceneFileMediaTest, ANumberedFolderThatIsALinkIsNeverWrittenThrough) {
    const std::string elsewhere = m_folder.Path() + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory(m_media);
    fs::create_symlink(elsewhere, m_media + "/1");
    KFbxSceneFile file;
    bool written = false;
    EXPECT_EQ(m_media + "/tex.tif", Extract(file, 0, "tex.tif", &written));
    const std::string second = Extract(file, 1, "D:/tex.tif", &written);
    EXPECT_EQ(std::string(platform::GetTemporaryFolder()) + "tex.tif", second);
    EXPECT_TRUE(written);
    EXPECT_EQ("second bytes", Slurp(second));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    RemoveTemporary(second);
}

TEST_F(KFbxSceneFileMediaTest, AFileReachedThroughALinkedFolderKeepsItsMediaBesideIt) {
    // Only the media folder itself, and what is made in it, must not be a link: the folders the
    // file's own path goes through may be.
    const std::string real = m_folder.Path() + "/real";
    const std::string linked = m_folder.Path() + "/linked";
    fs::create_directory(real);
    fs::create_symlink(real, linked);
    WriteVideos(real + "/scene.fbx", {"first bytes", "second bytes"});
    m_path = linked + "/scene.fbx";
    KFbxSceneFile file;
    bool written = false;
    EXPECT_EQ(linked + "/scene.fbm/tex.tif", Extract(file, 0, "tex.tif", &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(linked + "/scene.fbm/1/tex.tif", Extract(file, 1, "D:/tex.tif", &written));
    EXPECT_EQ("first bytes", Slurp(real + "/scene.fbm/tex.tif"));
    EXPECT_EQ("second bytes", Slurp(real + "/scene.fbm/1/tex.tif"));
}

TEST_F(KFbxSceneFileMediaTest, AFolderThatCannotBeMadeSendsTheFileToTheTemporaryFolder) {
    std::ofstream(m_media) << "a file where the folder would be";
    KFbxSceneFile file;
    bool written = false;
    const std::string path = Extract(file, 0, "tex.tif", &written);
    EXPECT_EQ(std::string(platform::GetTemporaryFolder()) + "tex.tif", path);
    EXPECT_TRUE(written);
    EXPECT_EQ(-1, file.GetLastErrorID());
    fs::remove(path);
}

TEST_F(KFbxSceneFileMediaTest, AnEmptyValueLeavesNoFile) {
    KFbxSceneFile file;
    bool written = true;
    EXPECT_EQ("", Extract(file, 2, "empty.tif", &written));
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(m_media + "/empty.tif"));
}

// ---- embedded TIFF images through the import ---------------------------------------------

using testsupport::GeneratedMedium;
using testsupport::GeneratedTiffOptions;

class EmbeddedTiffImportTest : public ::testing::Test {
protected:
    // Writes `media` into m_path in the layout asked for and imports it as the viewer does;
    // the importer's error text, "" when the import succeeded.
    std::string Import(const std::vector<GeneratedMedium>& media, bool version5) {
        m_manager.reset(KFbxManager::Create());
        fs::remove_all(m_media);
        EXPECT_TRUE(testsupport::WriteGeneratedMediaFbx(media, m_path, version5));
        KFbxScene* scene = m_manager->CreateScene();
        KFbxImporter* importer = m_manager->CreateImporter();
        EXPECT_TRUE(importer->Initialize(m_path.c_str()));
        for (int flag = 0; flag <= 10; ++flag) {
            importer->SetImportOption(flag, true);
        }
        return importer->Import(scene) ? std::string() : std::string(importer->GetLastErrorString());
    }

    // Where medium `index` ended: its video's file name, or in the version-5 layout its texture's.
    fs::path PathOf(int index, bool version5) const {
        const std::string n = std::to_string(index);
        if (version5) {
            const KFbxTexture* texture = m_manager->FindTexture(("t" + n).c_str());
            return texture ? fs::path(texture->GetFileName()) : fs::path();
        }
        const KFbxVideo* video = m_manager->FindVideo(("v" + n).c_str());
        return video && video->GetFileName() ? fs::path(video->GetFileName()) : fs::path();
    }

    uintmax_t MediaFolderBytes() const {
        uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(m_media)) {
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        }
        return bytes;
    }

    testsupport::TempFolder m_folder;
    std::string m_path = m_folder.Path() + "/scene.fbx";
    fs::path m_media = m_folder.Path() + "/scene.fbm";
    std::unique_ptr<KFbxManager> m_manager;
};

// A video whose TIFF declares a million by a million pixels over 16 bytes: refused before
// anything is allocated for it, told at its "Content" record, and left as the file extracted;
// the video after it is read and converted as ever.
TEST_F(EmbeddedTiffImportTest, AnImageLargerThanItsDataCanFillIsRefusedWhereItLies) {
    const std::string huge = testsupport::GeneratedTiffBytes(
        GeneratedTiffOptions{1000000, 1000000, 3, COMPRESSION_ADOBE_DEFLATE, 1, 16});
    const std::string fine = testsupport::GeneratedTiffBytes(GeneratedTiffOptions{2, 1, 3, COMPRESSION_NONE, 7, 0});
    ASSERT_FALSE(huge.empty());
    ASSERT_FALSE(fine.empty());
    for (const bool version5 : {false, true}) {
        SCOPED_TRACE(version5 ? "version 5" : "version 6");
        const std::string error = Import({{"C:/maps/huge.png", huge}, {"C:/maps/fine.png", fine}}, version5);
        // The record's values start with the raw value's code and length, before its bytes.
        std::ifstream in(m_path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t values = file.find(huge) - 5;
        ASSERT_LT(values, 1000u);  // written without a thousands separator
        EXPECT_EQ("File is corrupted (byte " + std::to_string(values) +
                      ", record \"Content\": the image declares 1000000 x 1000000 pixels of 3 bytes, more than its 16 "
                      "bytes of compressed data can fill)",
                  error);
        EXPECT_EQ(m_media / "huge.png", PathOf(0, version5));
        EXPECT_EQ(huge, Slurp(m_media / "huge.png"));
        EXPECT_EQ(m_media / "fine.tif", PathOf(1, version5));
        EXPECT_FALSE(fs::exists(m_media / "fine.png"));
        KFbxImage image;
        ASSERT_TRUE(KFbxReadTiffImage((m_media / "fine.tif").string().c_str(), image, false));
        EXPECT_EQ(std::vector<unsigned char>(6, 7), std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + 6));
    }
}

// The ".tif" written for a compressed image is compressed too (deflate, the writer's form), so
// the media folder holds about what the file embeds, not the megabytes it decodes to; an
// uncompressed one stays uncompressed.
TEST_F(EmbeddedTiffImportTest, AConvertedImageIsCompressedWhenItsSourceWas) {
    const struct {
        uint16_t m_source;
        uint16_t m_written;
        bool m_version5;
    } cases[] = {{COMPRESSION_NONE, COMPRESSION_NONE, false},
                 {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, false},
                 {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_ADOBE_DEFLATE, false},
                 {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_ADOBE_DEFLATE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_source) + (c.m_version5 ? ", version 5" : ", version 6"));
        const std::string tiff =
            testsupport::GeneratedTiffBytes(GeneratedTiffOptions{1024, 1024, 3, c.m_source, 90, 0});
        ASSERT_FALSE(tiff.empty());
        EXPECT_EQ("", Import({{"clip.png", tiff}}, c.m_version5));
        EXPECT_EQ(m_media / "clip.tif", PathOf(0, c.m_version5));
        EXPECT_FALSE(fs::exists(m_media / "clip.png"));
        EXPECT_LE(MediaFolderBytes(), 4 * fs::file_size(m_path));

        TIFF* written = TIFFOpen((m_media / "clip.tif").string().c_str(), "r");
        ASSERT_NE(nullptr, written);
        uint16_t compression = 0;
        TIFFGetFieldDefaulted(written, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(written);
        EXPECT_EQ(c.m_written, compression);
        KFbxImage image;
        ASSERT_TRUE(KFbxReadTiffImage((m_media / "clip.tif").string().c_str(), image, false));
        ASSERT_EQ(1024u * 1024 * 3, image.GetPixelByteCount());
        EXPECT_EQ(image.GetPixels() + image.GetPixelByteCount(),
                  std::find_if(image.GetPixels(), image.GetPixels() + image.GetPixelByteCount(),
                               [](unsigned char value) { return value != 90; }));
    }
}

TEST(KFbxTempFileListTest, ClearingDeletesOnlyWhatWasWrittenAndOnlyWithoutTheKeepFlag) {
    testsupport::TempFolder folder;
    const std::string written = folder.Path() + "/sub/written.tif";
    const std::string found = folder.Path() + "/found.tif";
    fs::create_directory(folder.Path() + "/sub");
    std::ofstream(written) << "w";
    std::ofstream(found) << "f";
    KFbxTempFileList list;
    EXPECT_TRUE(list.GetKeepFiles());
    for (bool keep : {true, false}) {
        list.SetKeepFiles(keep);
        ASSERT_TRUE(list.Add(written.c_str(), true));
        ASSERT_TRUE(list.Add(written.c_str(), false));  // one entry per path
        ASSERT_TRUE(list.Add(found.c_str(), false));
        EXPECT_EQ(2, list.GetCount());
        EXPECT_TRUE(list.GetDeleteFlag(0));
        list.OnEvent(14);
        EXPECT_EQ(2, list.GetCount());
        list.OnEvent(15);
        EXPECT_EQ(0, list.GetCount());
        EXPECT_EQ(keep, fs::exists(written));
        EXPECT_TRUE(fs::exists(found));
    }
    EXPECT_FALSE(fs::exists(folder.Path() + "/sub"));  // emptied, so removed

    // Paths short and long, each known again once many more were added after it.
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(i % 2 ? "m" + std::to_string(i) : folder.Path() + "/a rather long media name " + std::to_string(i));
        ASSERT_TRUE(list.Add(paths.back().c_str(), false));
    }
    for (const std::string& path : paths) {
        ASSERT_TRUE(list.Add(path.c_str(), true));
    }
    ASSERT_EQ(300, list.GetCount());
    EXPECT_EQ(paths[299], list.GetPath(299));
    EXPECT_FALSE(list.GetDeleteFlag(0));
    list.Clear();
}

}  // namespace
