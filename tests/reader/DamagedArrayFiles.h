// Test helper: binary files whose array records claim more values than their bytes hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fbx/BinaryRecordBuilder.h"

namespace testsupport {

/// How a record's header lies: its value count alone, or its count and its list length (the list
/// then running past the record's end).
enum class Lie { kNone, kCount, kCountAndList };

/// A mesh model with vertices, polygons, a normal and a UV element, a null model after it and a
/// take with a curve on the null; `damaged` names the record whose header lies. Its offset goes
/// to `offset`.
inline std::string MeshFile(bool bigEndian, const std::string& damaged, Lie lie, uint32_t* offset) {
    testing_fbx::BinaryFileBuilder file(bigEndian);
    testing_fbx::RecordBuilder& r = file.Records();
    std::vector<uint32_t> lying;  // header positions in the builder's output
    const uint32_t base = r.Offset() - static_cast<uint32_t>(r.Bytes().size());
    auto begin = [&](const std::string& name) -> testing_fbx::RecordBuilder& {
        if (name == damaged) {
            *offset = r.Offset();
            lying.push_back(r.Offset() - base);
        }
        return r.Begin(name);
    };
    r.Begin("Objects");
    // Past the first thousand bytes, so that the offsets are written with a separator.
    r.Begin("Padding").R(std::string(1200, 'p')).End();
    r.Begin("Model").S("Model::Damaged").S("Mesh");
    r.Begin("Version").I(232).End();
    begin("Vertices").D(0).D(0).D(0).D(1).D(0).D(0).D(1).D(1).D(0).End();
    begin("PolygonVertexIndex").I(0).I(1).I(-3).End();
    r.Begin("LayerElementNormal").I(0);
    r.Begin("MappingInformationType").S("ByVertice").End();
    r.Begin("ReferenceInformationType").S("Direct").End();
    begin("Normals").D(0).D(0).D(1).D(0).D(0).D(1).D(0).D(0).D(1).End();
    r.End();
    r.Begin("LayerElementUV").I(0);
    r.Begin("MappingInformationType").S("ByPolygonVertex").End();
    r.Begin("ReferenceInformationType").S("IndexToDirect").End();
    r.Begin("UV").D(0).D(0).D(1).D(0).D(1).D(1).End();
    begin("UVIndex").I(0).I(1).I(2).End();
    r.End();
    r.Begin("Layer").I(0).Begin("Version").I(100).End();
    for (const char* type : {"LayerElementNormal", "LayerElementUV"}) {
        r.Begin("LayerElement").Begin("Type").S(type).End().Begin("TypedIndex").I(0).End().End();
    }
    r.End();
    r.End();
    r.Begin("Model").S("Model::After").S("Null").Begin("Version").I(232).End().End();
    r.End();
    r.Begin("Connections");
    for (const char* model : {"Model::Damaged", "Model::After"}) {
        r.Begin("Connect").S("OO").S(model).S("Model::Scene").End();
    }
    r.End();
    r.Begin("Takes").Begin("Current").S("Take").End().Begin("Take").S("Take");
    r.Begin("Model").S("Model::After").Begin("Version").D(1.1).End();
    r.Begin("Channel").S("Transform").Begin("Channel").S("T").Begin("Channel").S("X");
    r.Begin("Default").D(0).End().Begin("KeyVer").I(4005).End().Begin("KeyCount").I(2).End();
    begin("Key").L(0).D(1.0).C('L').L(46186158000LL).D(2.0).C('L').End();
    r.End().End().End().End().End().End();
    for (const uint32_t at : lying) {
        if (lie != Lie::kNone) {
            r.Patch32(at + 4, 50000000);
        }
        if (lie == Lie::kCountAndList) {
            r.Patch32(at + 8, 450000000);
        }
    }
    return file.Finish();
}

/// The error of a read that met record `name` at `offset` damaged.
inline std::string DamageMessage(const std::string& name, uint32_t offset) {
    std::string digits = std::to_string(offset);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return "File is corrupted (byte " + digits + ", record \"" + name + "\": its bytes hold fewer values than it claims)";
}

}  // namespace testsupport
