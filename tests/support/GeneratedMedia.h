// Test helper: small TIFF images made with libtiff, and binary files of version 6.1 videos or version-5 clips embedding them.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/KFbxFile.h"

#include "tests/support/TestPaths.h"

namespace testsupport {

/// A TIFF of 8-bit samples, every sample of the same value.
struct GeneratedTiffOptions {
    uint32_t m_width = 1;
    uint32_t m_height = 1;
    uint16_t m_samples = 3;
    uint16_t m_compression = COMPRESSION_NONE;
    unsigned char m_value = 0x80;
    /// Above 0: no row is written, and a strip of this many bytes (of the value) stands for the
    /// whole image, whatever it declares.
    size_t m_rawBytes = 0;
    /// Rows of a strip; 0: the whole image in one.
    uint32_t m_rowsPerStrip = 0;
};

/// The bytes of the TIFF; empty when libtiff could not make it.
inline std::string GeneratedTiffBytes(const GeneratedTiffOptions& options) {
    const TempFolder folder("velmora-tiff-");
    const std::string path = folder.Path() + "/made.tif";
    TIFF* tiff = folder.IsValid() ? TIFFOpen(path.c_str(), "w") : nullptr;
    if (!tiff) {
        return std::string();
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, options.m_width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, options.m_height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, options.m_samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.m_compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, options.m_rowsPerStrip > 0 ? options.m_rowsPerStrip : options.m_height);
    bool written = true;
    if (options.m_rawBytes > 0) {
        std::vector<unsigned char> raw(options.m_rawBytes, options.m_value);
        written = TIFFWriteRawStrip(tiff, 0, raw.data(), static_cast<tmsize_t>(raw.size())) ==
                  static_cast<tmsize_t>(raw.size());
    } else {
        std::vector<unsigned char> row(static_cast<size_t>(options.m_width) * options.m_samples, options.m_value);
        for (uint32_t r = 0; written && r < options.m_height; ++r) {
            written = TIFFWriteScanline(tiff, row.data(), r, 0) == 1;
        }
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return written ? bytes : std::string();
}

/// One embedded file: the name it is given and its bytes.
struct GeneratedMedium {
    std::string m_name;
    std::string m_content;
};

/// Writes a binary file embedding each of `media` as a TIFF made from its media
/// ("OriginalFormat" 0): version-6.1 videos "Video::v<i>" whose "Path" is the medium's name, or
/// with `version5` clips "Video::v<i>" of a "Media" section ("Filename") and a one-triangle model
/// with a texture "Texture::t<i>" naming each. False when the file cannot be written.
inline bool WriteGeneratedMediaFbx(const std::vector<GeneratedMedium>& media, const std::string& path, bool version5) {
    KFbxFile file;
    if (!file.Create(path.c_str(), true, version5 ? 5000 : 6100)) {
        return false;
    }
    auto open = [&file](const char* name, const std::string& value) {
        file.FieldWriteBegin(name);
        if (!value.empty()) {
            file.FieldWriteS(value.c_str());
        }
        file.FieldWriteBlockBegin();
    };
    auto close = [&file] {
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    };
    auto integer = [&file](const char* name, int value) {
        file.FieldWriteBegin(name);
        file.FieldWriteI(value);
        file.FieldWriteEnd();
    };
    if (version5) {
        open("Media", "");
        open("Video", "");
    } else {
        open("Objects", "");
    }
    for (size_t i = 0; i < media.size(); ++i) {
        const std::string name = "Video::v" + std::to_string(i);
        if (version5) {
            open("Video", name);
        } else {
            file.FieldWriteBegin("Video");
            file.FieldWriteS(name.c_str());
            file.FieldWriteS("Clip");
            file.FieldWriteBlockBegin();
        }
        file.FieldWriteStringField("Type", "Clip");
        integer("Version", 101);
        integer("OriginalFormat", 0);
        if (version5) {
            file.FieldWriteStringField("Filename", media[i].m_name.c_str());
        } else {
            open("Properties60", "");
            file.FieldWriteBegin("Property");
            for (const char* value : {"Path", "KString", "", media[i].m_name.c_str()}) {
                file.FieldWriteS(value);
            }
            file.FieldWriteEnd();
            close();
        }
        file.FieldWriteBegin("Content");
        file.FieldWriteR(media[i].m_content.data(), static_cast<int>(media[i].m_content.size()));
        file.FieldWriteEnd();
        close();
    }
    close();
    if (version5) {
        close();
        open("Model", "Model::G");
        file.FieldWriteBegin("Vertices");
        for (double value : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) {
            file.FieldWriteD(value);
        }
        file.FieldWriteEnd();
        file.FieldWriteBegin("PolygonVertexIndex");
        for (int value : {0, 1, -3}) {
            file.FieldWriteI(value);
        }
        file.FieldWriteEnd();
        for (size_t i = 0; i < media.size(); ++i) {
            open("Texture", "Texture::t" + std::to_string(i));
            file.FieldWriteStringField("Media", ("Video::v" + std::to_string(i)).c_str());
            close();
        }
        close();
    }
    return file.Close();
}

}  // namespace testsupport
