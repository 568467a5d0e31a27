// Test helper: version-6.1 ASCII files of one mesh with many shapes, a point shared by many corners, layers naming one element or many elements, built in memory.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/GeneratedFbx.h"

namespace testsupport {

/// What a generated mesh file holds: one mesh "Model::mesh" under the root.
struct GeneratedGeometryOptions {
    /// Classes of file.
    enum Form {
        /// `m_points` points in a strip of triangles, normals by control point (0, 0, 1); `m_shapes`
        /// shapes "Shape000000"..., shape i moving point i modulo the points by (0, 1, 0) and its
        /// normal by (1, 0, 0).
        kShapes,
        /// A fan of `m_items` triangles around point 0, normals by polygon vertex (one per corner,
        /// all (0, 0, 1)); one shape "Fan" moving point 0 by (0, 0, 1) and its normals by (0, 1, 0).
        kFan,
        /// A triangle with one UV element of `m_points` pairs and one normal element of three
        /// normals, both named by each of the layers 0 to `m_items` - 1.
        kNamedByLayers,
        /// A triangle with `m_items` UV elements (element i holds the pair (i, 0)), each named in
        /// turn by an entry of layer 0: the last named stands.
        kManyElements,
    };
    Form m_form = kShapes;
    int m_points = 3;
    int m_shapes = 0;
    int m_items = 0;
};

/// A generated shape's name.
inline std::string GeneratedShapeName(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "Shape%06d", index);
    return text;
}

/// The whole text of a file generated with `options`.
inline std::string GeneratedGeometryText(const GeneratedGeometryOptions& options) {
    using Form = GeneratedGeometryOptions::Form;
    std::string text = kGeneratedHeader;
    text += "Objects:  {\n\tModel: \"Model::mesh\", \"Mesh\" {\n\t\tVersion: 232\n\t\tVertices: ";
    auto list = [&text](int count, auto item) {
        for (int i = 0; i < count; ++i) {
            text += i == 0 ? "" : ",";
            text += item(i);
        }
        text += "\n";
    };
    auto triple = [](const char* values) { return [values](int) { return std::string(values); }; };
    auto layer = [&text](int number, const char* type, int typedIndex) {
        text += "\t\tLayer: " + std::to_string(number) + " {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: \"" +
                type + "\"\n\t\t\t\tTypedIndex: " + std::to_string(typedIndex) + "\n\t\t\t}\n\t\t}\n";
    };
    const Form form = options.m_form;
    const int points = form == Form::kShapes ? std::max(3, options.m_points)
                       : form == Form::kFan  ? options.m_items + 2
                                             : 3;
    list(points, [](int p) { return std::to_string(p % 97) + "," + std::to_string(p / 97) + ",0"; });
    text += "\t\tPolygonVertexIndex: ";
    if (form == Form::kFan) {
        list(options.m_items, [](int t) { return "0," + std::to_string(t + 1) + ",-" + std::to_string(t + 3); });
    } else {
        list(points - 2, [](int t) { return std::to_string(t) + "," + std::to_string(t + 1) + ",-" + std::to_string(t + 3); });
    }
    const int normals = form == Form::kFan ? 3 * options.m_items : points;
    text += "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"";
    text += form == Form::kFan ? "ByPolygonVertex" : "ByVertice";
    text += "\"\n\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: ";
    list(normals, triple("0,0,1"));
    text += "\t\t}\n";
    if (form == Form::kNamedByLayers) {
        text += "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tUV: ";
        list(std::max(1, options.m_points), [](int i) { return std::to_string(i % 10) + ".5,0.25"; });
        text += "\t\t\tUVIndex: 0,0,0\n\t\t}\n";
        for (int l = 0; l < options.m_items; ++l) {
            text += "\t\tLayer: " + std::to_string(l) +
                    " {\n\t\t\tVersion: 100\n"
                    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
                    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n";
        }
    } else if (form == Form::kManyElements) {
        for (int e = 0; e < options.m_items; ++e) {
            text += "\t\tLayerElementUV: " + std::to_string(e) + " {\n\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tUV: " +
                    std::to_string(e) + ",0\n\t\t}\n";
        }
        text += "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
                "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
        for (int e = 0; e < options.m_items; ++e) {
            text += "\t\t\tLayerElement: {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: " + std::to_string(e) + "\n\t\t\t}\n";
        }
        text += "\t\t}\n";
    } else {
        layer(0, "LayerElementNormal", 0);
    }
    if (form == Form::kShapes) {
        for (int s = 0; s < options.m_shapes; ++s) {
            const std::string point = std::to_string(s % points);
            text += "\t\tShape: \"" + GeneratedShapeName(s) + "\" {\n\t\t\tIndexes: " + point +
                    "\n\t\t\tVertices: 0,1,0\n\t\t\tNormals: 1,0,0\n\t\t}\n";
        }
    } else if (form == Form::kFan) {
        text += "\t\tShape: \"Fan\" {\n\t\t\tIndexes: 0\n\t\t\tVertices: 0,0,1\n\t\t\tNormals: 0,1,0\n\t\t}\n";
    }
    text += "\t}\n}\n\nConnections:  {\n\tConnect: \"OO\", \"Model::mesh\", \"Model::Scene\"\n}\n";
    return text;
}

}  // namespace testsupport
