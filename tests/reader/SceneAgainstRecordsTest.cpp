// Every test file's user properties, material colours, cluster matrices and curve key counts, read from its own records through the field file, against the scene the importer reads from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KMath.h"
#include "foundation/KProperty.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxUserProperty.h"
#include "tests/support/FileRecords.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileRecords;

// What one kind of comparison found in one file: the values compared and the differences.
struct Compared {
    // Raised before the object is looked up, so a value whose object is missing from the scene
    // still counts as compared.
    int m_count = 0;
    std::string m_differences;

    // Differences pile up as one line each instead of failing at once, so a single run can report
    // everything that is wrong in a file.
    void Differ(const std::string& where, const std::string& what) { m_differences += where + ": " + what + "\n"; }
};

std::string Text(double value) {
    std::ostringstream out;
    // Used for messages only; the comparisons work on the full doubles. Ten significant digits are
    // enough to make a relative difference of 1e-9, the tightest tolerance in these tests, visible
    // in the text.
    out.precision(10);
    out << value;
    return out.str();
}

std::string Texts(const std::vector<double>& values) {
    std::string text;
    for (double value : values) {
        text += (text.empty() ? "" : ",") + Text(value);
    }
    return text;
}

// Equal within `tolerance` relative to the larger magnitude (absolute below 1); NaN equals NaN.
bool Near(double a, double b, double tolerance) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    // With a tolerance of 1e-6, 200 and 200.0001 are near, as the allowed gap is about 0.0002. For
    // 0.001 and 0.0010005 the floor of 1.0 applies, so the allowed gap is 1e-6 and they are near
    // as well.
    return a == b || std::fabs(a - b) <= tolerance * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool Near(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    // A different number of values is a difference in itself. Callers rely on this: an empty
    // vector for a value that could not be read does not pass against recorded numbers.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Near(a[i], b[i], tolerance)) {
            return false;
        }
    }
    return true;
}

// ---- user properties -----------------------------------------------------------------------

// The name the reader gives a version-5 user property: its type after it, except for vectors.
std::string UserPropertyName(const testsupport::RecordedUserProperty& recorded, bool layout5) {
    if (!layout5) {
        return recorded.m_name;
    }
    const KString type(recorded.m_type.c_str());
    // A property "Speed" of type "Integer" is looked up as "Speed (Integer)", while one of type
    // "Vector", in whatever case, stays "Speed".
    return type.CompareNoCase("Vector") == 0 ? recorded.m_name : recorded.m_name + " (" + recorded.m_type + ")";
}

void CompareUserProperty(KFbxManager& manager, const FileRecords& records,
                         const testsupport::RecordedUserProperty& recorded, Compared& compared) {
    const std::string name = UserPropertyName(recorded, records.IsLayout5());
    const std::string where = recorded.m_object + " " + name;
    ++compared.m_count;
    // Several nodes can share a name, so the record's occurrence goes with the name to pick the
    // right one.
    KFbxNode* node = manager.FindNode(recorded.m_object.c_str(), recorded.m_occurrence);
    KFbxUserProperty* user = node ? node->FindUserProperty(name.c_str()) : nullptr;
    if (!user) {
        compared.Differ(where, node ? "no user property" : "no node");
        return;
    }
    // Version 5 properties are expected to be animatable without exception; in version 6 the
    // letter 'A' in the recorded flags decides. A mismatch is noted without returning, so value
    // and limits are still compared.
    const bool animatable = records.IsLayout5() || recorded.m_flags.find('A') != std::string::npos;
    if (!user->GetFlag(KFbxUserProperty::kUser) || user->GetFlag(KFbxUserProperty::kAnimatable) != animatable) {
        compared.Differ(where, "flags");
    }
    const std::vector<double> numbers = testsupport::detail::Numbers(recorded.m_values);
    KProperty* property = user->GetProperty();
    if (records.IsLayout5()) {
        // The "Value" by type, then "Min" and "Max".
        std::vector<double> value;
        // Each case lays the default out as a list of doubles so that one comparison serves all
        // types. A type without a case leaves the list empty, which then differs in size from
        // whatever numbers the record has and is reported.
        switch (user->GetType()) {
        case KFbxUserProperty::kBool: {
            bool on = false;
            user->GetDefaultBool(on);
            value = {on ? 1.0 : 0.0};
            break;
        }
        case KFbxUserProperty::kInteger: {
            int integer = 0;
            user->GetDefaultInteger(integer);
            value = {static_cast<double>(integer)};
            break;
        }
        case KFbxUserProperty::kReal: {
            double real = 0.0;
            user->GetDefaultReal(real);
            value = {real};
            break;
        }
        case KFbxUserProperty::kColor: {
            KFbxColor colour;
            user->GetDefaultColor(colour);
            value = {colour.m_red, colour.m_green, colour.m_blue};
            break;
        }
        case KFbxUserProperty::kVector: {
            double x = 0.0, y = 0.0, z = 0.0;
            user->GetDefaultVector(x, y, z);
            value = {x, y, z};
            break;
        }
        default:
            break;
        }
        // A record without numbers gives nothing to compare and is passed over. Otherwise the
        // sizes must agree too: three recorded numbers against a single real are a difference.
        if (!numbers.empty() && !Near(numbers, value, 1e-6)) {
            compared.Differ(where, "value " + Texts(numbers) + ", read " + Texts(value));
        }
        // Each limit is checked only when the record has it, so a limit the reader sets without a
        // recorded one goes unreported.
        if ((recorded.m_hasMinimum && !Near(recorded.m_minimum, user->GetMinLimit(), 1e-9)) ||
            (recorded.m_hasMaximum && !Near(recorded.m_maximum, user->GetMaxLimit(), 1e-9))) {
            compared.Differ(where, "limits");
        }
        return;
    }
    // Version 6: the value as the property holds it (a text, or its numbers), then the limits a
    // number carries after it.
    if (!property) {
        // The missing property matters from here on only: the version 5 branch above reads through
        // the user property itself and has already returned.
        compared.Differ(where, "no property");
        return;
    }
    // The first recorded value decides between text and numbers. Texts must match exactly, and
    // they carry no limits, so the comparison ends here.
    if (!recorded.m_values.empty() && recorded.m_values[0].m_isText) {
        KString text;
        if (property->Get(text) && recorded.m_values[0].m_text != text.Buffer()) {
            compared.Differ(where, "text \"" + recorded.m_values[0].m_text + "\", read \"" + text.Buffer() + "\"");
        }
        return;
    }
    double held[4] = {0.0, 0.0, 0.0, 0.0};
    const int count = property->GetValues(held, 4);
    const std::vector<double> value(held, held + count);
    // The recorded numbers may run on into the limits, so they are cut to as many as the property
    // holds. With 5, 0, 10 recorded and one number held, only 5 is compared here. If fewer are
    // recorded than held, the sizes differ and Near reports it.
    const std::vector<double> given(numbers.begin(), numbers.begin() + std::min(numbers.size(), value.size()));
    if (!Near(given, value, 1e-6)) {
        compared.Differ(where, "value " + Texts(numbers) + ", read " + Texts(value));
    }
    // Exactly two numbers beyond the value are its minimum and maximum. In the case of 5, 0, 10
    // with one number held, 3 equals 1 + 2, so numbers[1], 0, is the minimum and the last, 10, the
    // maximum.
    if (numbers.size() == value.size() + 2 &&
        (!Near(numbers[value.size()], user->GetMinLimit(), 1e-9) || !Near(numbers.back(), user->GetMaxLimit(), 1e-9))) {
        compared.Differ(where, "limits " + Text(numbers[value.size()]) + ".." + Text(numbers.back()) + ", read " +
                                   Text(user->GetMinLimit()) + ".." + Text(user->GetMaxLimit()));
    }
}

// ---- materials -----------------------------------------------------------------------------

// The colours, shininess and opacity a material's record gives, where it gives them: version 6
// from the older properties, else from the later ones (colour times factor, "ShininessExponent",
// 1 - "TransparencyFactor"); version 5 from its fields.
std::map<std::string, std::vector<double>> ExpectedMaterial(const testsupport::RecordedMaterial& recorded,
                                                            const FileRecords& records) {
    // Holds only what the record gives. CompareMaterial walks this map, so a value absent from the
    // record is not held against the material's own default.
    std::map<std::string, std::vector<double>> expected;
    const auto& values = recorded.m_values;
    // Gives a pointer into the record's values, or null when the name is absent or has fewer than
    // `count` numbers. A colour with two components therefore counts as not given, and the later
    // name gets its turn.
    auto given = [&](const std::string& name, size_t count) {
        const auto found = values.find(name);
        return found != values.end() && found->second.size() >= count ? &found->second : nullptr;
    };
    for (const char* colour : {"Ambient", "Diffuse", "Specular", "Emissive"}) {
        std::vector<double> rgb;
        if (const std::vector<double>* older = given(colour, 3)) {
            rgb.assign(older->begin(), older->begin() + 3);
        } else if (const std::vector<double>* later = records.IsLayout5() ? nullptr : given(std::string(colour) + "Color", 3)) {
            const std::vector<double>* factor = given(std::string(colour) + "Factor", 1);
            // A DiffuseColor of 0.8, 0.4, 0.2 with a DiffuseFactor of 0.5 gives 0.4, 0.2, 0.1.
            // Without a factor the colour is taken as it is.
            for (int i = 0; i < 3; ++i) {
                rgb.push_back((*later)[static_cast<size_t>(i)] * (factor ? (*factor)[0] : 1.0));
            }
        }
        // Version 5 sets a colour, which keeps to [0, 1]; version 6 keeps the property's value.
        for (double& component : rgb) {
            // A component of 1.2 is expected as 1 in version 5 and as 1.2 in version 6; NaN
            // becomes 0 in version 5 and stays NaN in version 6, where Near accepts NaN against
            // NaN.
            component = records.IsLayout5() && std::isnan(component) ? 0.0 : component;
            component = records.IsLayout5() ? std::min(1.0, std::max(0.0, component)) : component;
        }
        if (!rgb.empty()) {
            expected[colour] = rgb;
        }
    }
    // Brings a single value into [0, 1], with NaN as 0: 1.5 becomes 1 and -0.2 becomes 0.
    auto unit = [](double value) { return std::isnan(value) ? 0.0 : std::min(1.0, std::max(0.0, value)); };
    if (records.IsLayout5()) {
        // The recorded shininess has another scale from section version 3000 on: there 50 gives
        // 0.5, while up to 2999 it takes 64 to give 0.5.
        const double scale = records.GetSectionVersion() > 2999 ? 0.01 : 1.0 / 128.0;
        if (const std::vector<double>* shininess = given("Shininess", 1)) {
            expected["Shininess"] = {unit((*shininess)[0] * scale)};
        }
        if (const std::vector<double>* alpha = given("Alpha", 1)) {
            expected["Opacity"] = {unit((*alpha)[0])};
        }
        if (const std::vector<double>* reflectivity = given("Reflectivity", 1)) {
            expected["Reflectivity"] = {unit((*reflectivity)[0])};
        }
        return expected;
    }
    // In version 6 both names are divided by 128, so 32 gives 0.25 under either, and the older
    // name wins when both are present. Shininess is kept to [0, 1] here, but opacity and
    // reflectivity are not.
    if (const std::vector<double>* shininess = given("Shininess", 1)) {
        expected["Shininess"] = {unit((*shininess)[0] / 128.0)};
    } else if (const std::vector<double>* exponent = given("ShininessExponent", 1)) {
        expected["Shininess"] = {unit((*exponent)[0] / 128.0)};
    }
    if (const std::vector<double>* opacity = given("Opacity", 1)) {
        expected["Opacity"] = {(*opacity)[0]};
    } else if (const std::vector<double>* transparency = given("TransparencyFactor", 1)) {
        // The later property runs the other way: a TransparencyFactor of 0.25 is an opacity of
        // 0.75.
        expected["Opacity"] = {1.0 - (*transparency)[0]};
    }
    if (const std::vector<double>* reflectivity = given("Reflectivity", 1)) {
        expected["Reflectivity"] = {(*reflectivity)[0]};
    }
    return expected;
}

std::map<std::string, std::vector<double>> ReadMaterial(const KFbxMaterial& material) {
    auto rgb = [](const KFbxColor& colour) { return std::vector<double>{colour.m_red, colour.m_green, colour.m_blue}; };
    // The keys must cover every name ExpectedMaterial can produce. CompareMaterial looks them up
    // with at(), which throws on a missing key instead of reporting a difference.
    return {{"Ambient", rgb(material.GetAmbient())},   {"Diffuse", rgb(material.GetDiffuse())},
            {"Specular", rgb(material.GetSpecular())}, {"Emissive", rgb(material.GetEmissive())},
            {"Shininess", {material.GetShininess()}},  {"Opacity", {material.GetOpacity()}},
            {"Reflectivity", {material.GetReflectivity()}}};
}

// The material the scene holds for a record: version 6 by name, version 5 in its model's layer.
const KFbxMaterial* FindMaterial(KFbxManager& manager, const testsupport::RecordedMaterial& recorded, bool layout5) {
    if (!layout5) {
        return manager.FindMaterial(recorded.m_name.c_str(), recorded.m_occurrence);
    }
    // Version 5 goes from the model's node to its geometry, to layer 0, to that layer's materials,
    // and takes the entry at the record's index. A gap at any step gives null, which the caller
    // reports as "no material".
    KFbxNode* node = manager.FindNode(recorded.m_model.c_str(), recorded.m_modelOccurrence);
    KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    const KFbxLayer* layer = geometry ? geometry->GetLayer(0) : nullptr;
    const KFbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
    return element ? element->GetDirectArray().GetAt(recorded.m_index) : nullptr;
}

void CompareMaterial(KFbxManager& manager, const FileRecords& records, const testsupport::RecordedMaterial& recorded,
                     Compared& compared) {
    const std::string where = (recorded.m_model.empty() ? "" : recorded.m_model + " ") + recorded.m_name;
    ++compared.m_count;
    const KFbxMaterial* material = FindMaterial(manager, recorded, records.IsLayout5());
    if (!material) {
        compared.Differ(where, "no material");
        return;
    }
    const std::map<std::string, std::vector<double>> read = ReadMaterial(*material);
    // Walks the expected values, not the read ones, so only what the record gives is compared.
    for (const auto& value : ExpectedMaterial(recorded, records)) {
        // Colours are kept as 32-bit floats.
        if (!Near(value.second, read.at(value.first), 1e-6)) {
            compared.Differ(where, value.first + " " + Texts(value.second) + ", read " + Texts(read.at(value.first)));
        }
    }
}

// ---- clusters ------------------------------------------------------------------------------

using Matrix = std::vector<double>;  // 16 values by rows

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// `first` applied, then `second` (row vectors).
Matrix Then(const Matrix& first, const Matrix& second) {
    Matrix result(16, 0.0);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                // Values are added up, so the result has to start at zero. Element (r, c) sits at
                // r * 4 + c, which puts the translation at 12 to 14. Moving by 1 in x and then
                // scaling by 2 leaves 2 at index 12; scaling first leaves 1. The order of the
                // arguments matters.
                result[static_cast<size_t>(r * 4 + c)] +=
                    first[static_cast<size_t>(r * 4 + k)] * second[static_cast<size_t>(k * 4 + c)];
            }
        }
    }
    return result;
}

// A cluster's Transform group as a matrix.
Matrix TransformOf(const KFbxCluster& cluster) {
    KFbxMatrix matrix;
    const KFbxVector4 rotation = cluster.GetTransformRotation();
    const KFbxVector4 scaling = cluster.GetTransformScaling();
    const double angles[3] = {rotation[0], rotation[1], rotation[2]};
    const double scales[3] = {scaling[0], scaling[1], scaling[2]};
    // The angles give the rotation, whose rows are then scaled in place; the scaling needs the
    // rotation to be there already. The translation is not part of this matrix and is put in
    // below.
    KEulerVectorToMatrix(matrix, angles);
    KMatrixScaleRows3x3(matrix, matrix, scales);
    const KFbxVector4 translation = cluster.GetTransformTranslation();
    // Only the upper 3x3 part is taken from the matrix. The translation goes into the last row and
    // the last column is 0, 0, 0, 1, the row-vector layout that Then produces and the comparison
    // expects.
    return {matrix[0][0], matrix[0][1], matrix[0][2], 0.0, matrix[1][0], matrix[1][1], matrix[1][2], 0.0,
            matrix[2][0], matrix[2][1], matrix[2][2], 0.0, translation[0], translation[1], translation[2], 1.0};
}

void CompareClusters(KFbxManager& manager, const FileRecords& records, Compared& compared) {
    // Each cluster of a skinned geometry is matched with the first record of its geometry and
    // link not yet matched.
    std::map<std::string, int> taken;
    for (const testsupport::RecordedCluster& recorded : records.Clusters()) {
        if (recorded.m_geometry.empty()) {
            continue;  // skins nothing: no cluster is made
        }
        const std::string where = recorded.m_geometry + " " + recorded.m_name;
        ++compared.m_count;
        KFbxNode* node = manager.FindNode(recorded.m_geometry.c_str(), recorded.m_geometryOccurrence);
        KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
        // The record's link name has to be brought into the form that GetLinkName answers with, or
        // the comparison in the loop below would find no cluster.
        const KString link = KFbxManager::MakeObjectName("Model::", recorded.m_link.c_str());
        const std::string key = recorded.m_geometry + "|" + link.Buffer();
        const KFbxCluster* cluster = nullptr;
        // `seen` goes up only for clusters with the right link, because the link test comes first
        // in the condition. For the second record of a pair taken[key] is 1: the first such
        // cluster has seen 0 and is passed over, the second has seen 1 and is chosen.
        for (int i = 0, seen = 0; geometry && !cluster && i < geometry->GetClusterCount(); ++i) {
            const KFbxCluster* candidate = geometry->GetCluster(i);
            if (candidate && candidate->GetLinkName() == link && seen++ == taken[key]) {
                cluster = candidate;
            }
        }
        if (!cluster) {
            compared.Differ(where, "no cluster");
            continue;
        }
        // Counted only after a match, so a record without a cluster does not make the next record
        // of the same pair skip one.
        ++taken[key];
        auto matrix = [](const std::vector<double>& values) {
            // A matrix that is absent or has fewer than 16 values counts as the identity, which
            // leaves the product equal to the other matrix.
            return values.size() >= 16 ? Matrix(values.begin(), values.begin() + 16) : Identity();
        };
        // The record has two matrices where the cluster holds one transform, so their product is
        // what gets compared. Transform comes first; swapping the two would change the result.
        const Matrix product = Then(matrix(recorded.m_transform), matrix(recorded.m_transformLink));
        const Matrix read = TransformOf(*cluster);
        if (!Near(product, read, 1e-9)) {
            compared.Differ(where, "Transform then TransformLink " + Texts(product) + ", read " + Texts(read));
        }
    }
}

// ---- curves --------------------------------------------------------------------------------

// The curve of `path` in the take node named `take` of the object a take names; null when the
// object has none. Objects of one name are tried in turn.
const KFCurve* FindCurve(KFbxManager& manager, const testsupport::RecordedCurve& recorded) {
    std::vector<KFbxTakeNodeContainer*> objects;
    const char* name = recorded.m_object.c_str();
    // Asks for occurrence 0, 1, 2 and so on until a lookup gives null. Generic nodes are looked up
    // by name alone, so they are tried at 0 only; without that condition the same node would come
    // back each time and the loop would not end. An unknown kind ends at once with no objects.
    for (int i = 0;; ++i) {
        KFbxTakeNodeContainer* object = nullptr;
        if (recorded.m_kind == "Model") {
            object = manager.FindNode(name, i);
        } else if (recorded.m_kind == "Material") {
            object = manager.FindMaterial(name, i);
        } else if (recorded.m_kind == "Texture") {
            object = manager.FindTexture(name, i);
        } else if (recorded.m_kind == "GenericNode" && i == 0) {
            object = manager.FindGenericNode(name);
        }
        if (!object) {
            break;
        }
        objects.push_back(object);
    }
    // Version-5 files name a shape's channel "<shape> (Shape)"; the geometry's channel is the
    // shape's name.
    std::string path = recorded.m_path;
    const std::string suffix = " (Shape)";
    // "Smile (Shape)" becomes "Smile". The path must be longer than the suffix, so a path that is
    // nothing but the suffix is left alone instead of becoming empty.
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        path.resize(path.size() - suffix.size());
    }
    for (KFbxTakeNodeContainer* object : objects) {
        for (int t = 0; t < object->GetTakeNodeCount(); ++t) {
            KFbxTakeNode* take = object->GetTakeNode(t);
            const KFCurveNode* root = take && recorded.m_take == take->GetName() ? take->GetRootCurveNode() : nullptr;
            // The recorded path is tried before the shortened one, so a channel that really has
            // the suffix in its name wins. Without a suffix both are the same. A node that has no
            // curve is passed over and the search goes on to the next take node or object.
            for (const std::string& name : {recorded.m_path, path}) {
                const KFCurveNode* node = root ? root->Find(name.c_str()) : nullptr;
                if (node && node->GetCurve()) {
                    return node->GetCurve();
                }
            }
        }
    }
    return nullptr;
}

void CompareCurves(KFbxManager& manager, const FileRecords& records, Compared& compared) {
    for (const testsupport::RecordedCurve& recorded : records.Curves()) {
        const std::string where = recorded.m_take + " " + recorded.m_object + " " + recorded.m_path;
        ++compared.m_count;
        const KFCurve* curve = FindCurve(manager, recorded);
        // A missing curve counts as zero keys, so a record with no keys agrees with a scene that
        // has no curve for it. The message still tells "no curve" from a curve with the wrong
        // number of keys.
        const int keys = curve ? curve->GetKeyCount() : 0;
        if (keys != recorded.m_keyCount) {
            compared.Differ(where, std::to_string(recorded.m_keyCount) + " keys, read " +
                                       (curve ? std::to_string(keys) : std::string("no curve")));
        }
    }
}

// ---- every file ----------------------------------------------------------------------------

const char* const kKinds[] = {"user properties", "materials", "clusters", "curves"};

// Where the scene may differ from the records, by file and kind, and why.
const std::map<std::string, const char*> kKnownDifferences = {};

TEST(SceneAgainstRecordsTest, EveryFileHoldsWhatItsRecordsGive) {
    std::map<std::string, int> totals;
    std::string unexpected;
    std::string gone;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::TestDataDir())) {
        if (entry.path().extension() != ".fbx") {
            continue;
        }
        const std::string file = testsupport::ReferenceName(entry.path());
        const FileRecords records(entry.path());
        if (!records.IsOpen()) {
            continue;  // refused by the field file: the importer refuses it too (EveryFileTest)
        }
        // Each file gets a manager of its own. The lookups above go by name and occurrence across
        // the whole manager, so objects left from another file would shift the occurrences.
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxScene* scene = manager->CreateScene();
        KFbxImporter* importer = manager->CreateImporter();
        importer->SetFileFormat(KFbxImporter::kFormatFbxBinary);
        if (!importer->Initialize(entry.path().string().c_str()) || !importer->Import(scene)) {
            // A failed import is noted and the loop goes on, so one bad file does not hide the
            // results of the others.
            unexpected += file + ": does not import: " + importer->GetLastErrorString() + "\n";
            continue;
        }
        // One entry for each kind, in the order of kKinds: the indices 0 to 3 below and the names
        // there must be changed together.
        Compared compared[std::size(kKinds)];
        for (const auto& recorded : records.UserProperties()) {
            CompareUserProperty(*manager, records, recorded, compared[0]);
        }
        for (const auto& recorded : records.Materials()) {
            CompareMaterial(*manager, records, recorded, compared[1]);
        }
        CompareClusters(*manager, records, compared[2]);
        CompareCurves(*manager, records, compared[3]);
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            totals[kKinds[k]] += compared[k].m_count;
            // An entry in the list is the file's reference name, a space and the kind, and it
            // excuses all differences of that kind in that file, not a single one.
            const bool known = kKnownDifferences.count(file + " " + kKinds[k]) > 0;
            if (!compared[k].m_differences.empty() && !known) {
                unexpected += file + " " + kKinds[k] + ":\n" + compared[k].m_differences;
            } else if (compared[k].m_differences.empty() && known) {
                // A listed file that no longer differs fails the test as well, so that an outdated
                // entry cannot cover a later difference.
                gone += file + " " + kKinds[k] + "\n";
            }
        }
    }
    // Comparing with an empty text makes the failure message print every collected difference at
    // once.
    EXPECT_EQ("", unexpected);
    EXPECT_EQ("", gone) << "known differences that are gone: take them out of the list";
    // The comparisons are not empty ones.
    EXPECT_GT(totals["user properties"], 400);
    // These bounds are strict and hold for the sum over all files. Removing test files, or a
    // record parser that finds less, can bring a total below its bound even though no difference
    // was found.
    EXPECT_GT(totals["materials"], 100);
    EXPECT_GT(totals["clusters"], 50);
    EXPECT_GT(totals["curves"], 1000);
    // Printed on success too, so the totals can be seen next to the bounds above when test files
    // are added.
    for (const auto& total : totals) {
        std::printf("%s compared: %d\n", total.first.c_str(), total.second);
    }
}

}  // namespace
