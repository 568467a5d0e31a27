// KFbxReaderFbx, models: a Model block into a node (visibility, shading, targets, child names, attribute, limits, pivots, properties).
#include <cstring>
#include <string>
#include <string_view>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxReaderFbxArrays.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KArray.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxNodeLimits.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"

namespace {

// Flag index that ReadModel looks up in m_options before reading version-5 pivots. With no options
// object at all, the pivots are read as if the flag were set.
constexpr int kReadPivotsOption = 10;

// Asked for at every model: made once, not hashed at each call.
constexpr KFbxFieldName kLookAtModelField{"LookAtModel"};
constexpr KFbxFieldName kPostTargetRotationField{"PostTargetRotation"};
constexpr KFbxFieldName kUpTargetRotationField{"UpTargetRotation"};
constexpr KFbxFieldName kUpVectorModelField{"UpVectorModel"};
constexpr KFbxFieldName kHiddenField{"Hidden"};
constexpr KFbxFieldName kShadingField{"Shading"};
constexpr KFbxFieldName kCullingField{"Culling"};
constexpr KFbxFieldName kChildrenField{"Children"};
constexpr KFbxFieldName kTypeField{"Type"};
constexpr KFbxFieldName kPropertiesField{"Properties"};
constexpr KFbxFieldName kSizeField{"Size"};
constexpr KFbxFieldName kMultiLayerField{"MultiLayer"};
constexpr KFbxFieldName kMultiTakeField{"MultiTake"};
constexpr KFbxFieldName kChannelField{"Channel"};

// The "Limits" fields of each kind (translation, rotation, scaling): constants, not names put
// together and hashed for every model.
struct LimitFields {
    KFbxFieldName m_auto;
    KFbxFieldName m_enable;
    // Each array of three is in X, Y, Z order, because ReadLimits uses its axis counter both as
    // the index here and as the component of the vector it builds.
    KFbxFieldName m_default[3];
    KFbxFieldName m_min[3];
    KFbxFieldName m_max[3];
};
// The row number is the kind that ReadLimits hands to the limits accessor: 0 translation, 1
// rotation, 2 scaling. Reordering the rows would store one kind's limits under another, and would
// also move the scaling default of 1.
constexpr LimitFields kLimitFields[3] = {
    {KFbxFieldName{"TAuto"},
     KFbxFieldName{"TEnable"},
     {KFbxFieldName{"TXDefault"}, KFbxFieldName{"TYDefault"}, KFbxFieldName{"TZDefault"}},
     {KFbxFieldName{"TXMin"}, KFbxFieldName{"TYMin"}, KFbxFieldName{"TZMin"}},
     {KFbxFieldName{"TXMax"}, KFbxFieldName{"TYMax"}, KFbxFieldName{"TZMax"}}},
    {KFbxFieldName{"RAuto"},
     KFbxFieldName{"REnable"},
     {KFbxFieldName{"RXDefault"}, KFbxFieldName{"RYDefault"}, KFbxFieldName{"RZDefault"}},
     {KFbxFieldName{"RXMin"}, KFbxFieldName{"RYMin"}, KFbxFieldName{"RZMin"}},
     {KFbxFieldName{"RXMax"}, KFbxFieldName{"RYMax"}, KFbxFieldName{"RZMax"}}},
    {KFbxFieldName{"SAuto"},
     KFbxFieldName{"SEnable"},
     {KFbxFieldName{"SXDefault"}, KFbxFieldName{"SYDefault"}, KFbxFieldName{"SZDefault"}},
     {KFbxFieldName{"SXMin"}, KFbxFieldName{"SYMin"}, KFbxFieldName{"SZMin"}},
     {KFbxFieldName{"SXMax"}, KFbxFieldName{"SYMax"}, KFbxFieldName{"SZMax"}}},
};

// Three named doubles of the current block, each with its default.
KFbxVector4 ReadNamedVector(KFbxSceneFile& file, const char* x, const char* y, const char* z, double fallback) {
    return KFbxVector4(file.FieldReadDByName(x, fallback), file.FieldReadDByName(y, fallback),
                       file.FieldReadDByName(z, fallback), 0.0);
}

// A "Size" inside the entered block's "Properties" block; false when there is none.
bool ReadPropertiesSize(KFbxSceneFile& file, double& size) {
    // The size argument is written only when the field is found, so the caller must test the
    // result before using it.
    bool found = false;
    file.FieldReadBlock(kPropertiesField, [&] {
        // The search runs inside the block, so a "Size" placed directly in the model does not
        // count here. FieldReadEnd is paired with a successful FieldReadBegin only.
        if (file.FieldReadBegin(kSizeField)) {
            size = file.FieldReadD();
            found = true;
            file.FieldReadEnd();
        }
    });
    return found;
}

// Reads the optional size and colour of a limb. The hadBlock result tells whether a "Properties"
// block was entered, even one with neither field, which lets ReadNodeAttribute decide whether to
// look for a "Size" outside it.
void ReadLimbProperties(KFbxSceneFile& file, KFbxSkeleton& skeleton, bool& hadBlock) {
    hadBlock = false;
    file.FieldReadBlock("Properties", [&] {
        hadBlock = true;
        if (file.FieldReadBegin("Size")) {
            skeleton.SetLimbNodeSize(file.FieldReadD());
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("Color")) {
            const KFbxVector4 color = detail::ReadVector3(file);
            // The field supplies three components, so the fourth component of the colour is fixed
            // at 1.
            skeleton.SetLimbNodeColor(KFbxColor(color[0], color[1], color[2], 1.0));
            file.FieldReadEnd();
        }
    });
}

// The values of the three children's curves of `channel`; `fallback` for a child without one.
KFbxVector4 ChannelVector(const KFCurveNode& channel, double fallback) {
    // Starting from the fallback lets each axis be missing on its own: with a fallback of 1, a
    // curve on X worth 2 and no curves on Y and Z, the result is (2, 1, 1).
    KFbxVector4 value(fallback, fallback, fallback, 0.0);
    for (int axis = 0; axis < 3; ++axis) {
        const KFCurveNode* child = channel.Get(axis);
        if (const KFCurve* curve = child ? child->GetCurve() : nullptr) {
            value[axis] = curve->GetValue();
        }
    }
    return value;
}

}  // namespace

// Fills the node from the current Model block. The order matters: the attribute must be attached
// before the properties are read into it and before the channels are loaded, and channel values
// must be loaded before anything is copied from them. A missing field is not a failure, and the
// result is true on every path.
bool KFbxReaderFbx::ReadModel(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    ReadVisibilityAndShading(node);
    ReadCulling(node);
    ReadTargets(node);
    ReadChildren(node);
    ReadNodeAttribute(node);
    // The version-5 layout has separate "Limits" and "Pivots" blocks. In the other layout both
    // come from the properties, through UpdatePivotsAndLimitsFromProperties.
    if (file.IsLayout5()) {
        ReadLimits(node);
        if (!m_options || m_options->GetFlag(kReadPivotsOption)) {
            ReadPivots(node);
        }
    } else {
        ReadModelProperties(node);
    }
    ReadMultiLayerAndTake(node);
    ReadDefaultChannels(node);
    // ReadTransform copies curve values into user properties, so it has to come after the channels
    // have been read.
    if (file.IsLayout5()) {
        ReadTransform(node);
    }
    ConnectObjectReferences(node);
    if (file.IsLayout5()) {
        // Only nodes whose attribute is a geometry have shape channels to clean, and these exist
        // in the default take only once ReadDefaultChannels has run.
        if (KFbxGeometry* geometry = node.GetGeometry()) {
            geometry->CleanShapeChannels(node.GetDefaultTakeNode());
        }
    }
    return true;
}

void KFbxReaderFbx::ReadDefaultChannels(KFbxNode& node) {
    // A model without channels leaves its default take's channels as they are, unmade.
    if (File()->FieldGetInstanceCount(kChannelField) == 0) {
        return;
    }
    KFbxTakeNode* take = node.GetDefaultTakeNode();
    // A missing take node becomes a null root, which ReadChannels ignores.
    ReadChannels(take ? take->GetRootCurveNode() : nullptr, true);
}

// Same path as the default channels, but with defaultOnly off, and the caller chooses the root
// that receives the channels.
void KFbxReaderFbx::ReadTakeChannels(KFCurveNode* root) { ReadChannels(root, false); }

void KFbxReaderFbx::ReadChannels(KFCurveNode* root, bool defaultOnly) {
    // Without a root a channel would become a node nobody owns.
    if (!root) {
        return;
    }
    ReadChannelsFrom(*File(), root, defaultOnly);
}

// Takes the file as an argument instead of using File(), so it can serve a caller reading from
// another KFbxFile. It repeats the null test because such a caller does not pass through
// ReadChannels.
void KFbxReaderFbx::ReadChannelsFrom(KFbxFile& file, KFCurveNode* root, bool defaultOnly) {
    if (!root) {
        return;
    }
    KFCurveNode::ReadFbxChannels(file, root, defaultOnly, true, false);
}

// Copies channel values of the node's current take into the defaults of its user properties. It
// first matches properties to channels by name, then handles the three local transform properties,
// whose channels have other names. Without a root curve node nothing changes.
void KFbxReaderFbx::ReadTransform(KFbxNode& node) {
    KFbxTakeNode* take = node.GetCurrentTakeNode();
    const KFCurveNode* root = take ? take->GetRootCurveNode() : nullptr;
    if (!root) {
        return;
    }
    for (int i = 0; i < node.GetUserPropertyCount(); ++i) {
        // Names are read in place: a user property is made only for a channel that is there.
        const KFbxUserPropertyView view = node.ViewUserProperty(i);
        // The cheap tests come first: an unlisted property skips the channel search, and a
        // property without a channel never reaches GetUserProperty.
        const KFCurveNode* channel = view.IsListed() ? node.FindChannel(take, view.GetName()) : nullptr;
        KFbxUserProperty* user = channel ? node.GetUserProperty(i) : nullptr;
        if (!user) {
            continue;
        }
        // Three children mean a vector, with 0 for an axis that has no curve. Any other channel is
        // read as a single number from its own curve, and one without a curve leaves the property
        // as it was.
        if (channel->GetCount() == 3) {
            const KFbxVector4 value = ChannelVector(*channel, 0.0);
            user->SetDefaultVector(value[0], value[1], value[2]);
        } else if (const KFCurve* curve = channel->GetCurve()) {
            user->SetDefaultReal(curve->GetValue());
        }
    }
    // The local transform's user properties follow the "Transform" channels (scaling defaults
    // to 1 where a channel has no curve).
    const KFCurveNode* transform = root->Find("Transform");
    KFbxPropertyHandler* handler = node.GetPropertyHandler();
    const char* const names[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    const char* const channels[] = {"T", "R", "S"};
    // names and channels are parallel: "Lcl Translation" goes with "T", "Lcl Rotation" with "R"
    // and "Lcl Scaling" with "S". Without a "Transform" node the loop does not run.
    for (int k = 0; k < 3 && transform; ++k) {
        KFbxUserProperty* user = node.FindUserProperty(names[k]);
        const KFCurveNode* channel = transform->Find(channels[k]);
        // The property must exist both as a user property and in the handler, and the channel must
        // have its three axes; otherwise the default already set is kept.
        if (user && handler && handler->FindPropertyByName(names[k]) && channel && channel->GetCount() == 3) {
            const KFbxVector4 value = ChannelVector(*channel, k == 2 ? 1.0 : 0.0);
            user->SetDefaultVector(value[0], value[1], value[2]);
        }
    }
}

void KFbxReaderFbx::ReadVisibilityAndShading(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    // A new node is visible already.
    if (file.FieldReadBegin(kHiddenField)) {
        // Upper-casing makes the test ignore case, so "True" and "true" both hide the node. Any
        // other text leaves the visibility unchanged.
        if (KString(file.FieldReadS()).Upper() == "TRUE") {
            node.SetVisibility(false);
        }
        file.FieldReadEnd();
    }
    // Set before the field is looked for, so a model without "Shading" gets mode 0.
    node.SetShadingMode(0);
    if (file.FieldReadBegin(kShadingField)) {
        static const char kLetters[] = "WFYTU";
        const char letter = file.FieldReadC();
        // strchr also matches the terminating zero of the string. Without the test for a zero
        // letter, an empty value would find position 5 and give mode 6 instead of 0.
        const char* at = letter ? std::strchr(kLetters, letter) : nullptr;
        // The mode is the letter's position counted from one: W gives 1, F 2, Y 3, T 4 and U 5. A
        // letter outside the list gives 0.
        node.SetShadingMode(at ? static_cast<int>(at - kLetters) + 1 : 0);
        file.FieldReadEnd();
    }
}

void KFbxReaderFbx::ReadCulling(KFbxNode& node) {
    const std::string culling = File()->FieldReadSByName(kCullingField, "");
    // The match is exact, case included. A missing field reads as an empty string and so gives
    // mode 0, like any unknown word.
    node.SetCullingMode(culling == "CullingOnCCW" ? 1 : culling == "CullingOnCW" ? 2 : 0);
}

void KFbxReaderFbx::ReadTargets(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    if (file.FieldReadBegin(kLookAtModelField)) {
        // Only the target's name is recorded, together with the node that looks at it; no node is
        // searched for here. The map holds the node's address, so the node must stay alive until
        // the entry is used.
        m_lookAtMap.Add(file.FieldReadS(), &node);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin(kPostTargetRotationField)) {
        node.SetPostTargetRotation(detail::ReadVector3(file));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin(kUpTargetRotationField)) {
        node.SetTargetUpVector(detail::ReadVector3(file));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin(kUpVectorModelField)) {
        // Recorded by name in its own map, in the same way as the look-at target.
        m_upVectorMap.Add(file.FieldReadS(), &node);
        file.FieldReadEnd();
    }
}

void KFbxReaderFbx::ReadChildren(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBegin(kChildrenField)) {
        return;
    }
    // One field holds all the names, so values are taken until none remain. Only names are stored
    // on the node; no child node is created or attached here.
    while (file.FieldReadGetRemain() > 0) {
        const char* name = file.FieldReadS();
        // An empty name ends the list: "A", "B", "", "C" adds A and B only. Leaving by break still
        // reaches FieldReadEnd, which closes the field.
        if (!name || !*name) {
            break;
        }
        node.AddChildName(name);
    }
    file.FieldReadEnd();
}

// Finds the word for the model's kind, creates the matching attribute, fills in what can be read
// without a node, attaches it, then reads the parts that need the node. An unknown word, or a
// manager that returns null, leaves the node without a new attribute and skips its user
// properties.
void KFbxReaderFbx::ReadNodeAttribute(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    KFbxManager& manager = *m_manager;
    // Version-6 Model blocks carry no "Type": the object's subtype names the kind instead.
    std::string type;
    // This is a view, not a copy: it points into type, m_subtype or a literal. The string behind
    // it must not be changed while the word is still compared, which goes on until after the
    // attribute is attached.
    std::string_view word;  // the kind, compared inline, not by a call per word
    bool absent = true;
    if (file.FieldReadBegin(kTypeField)) {
        // The text is copied into type first and the view is taken of that copy, so word does not
        // depend on the file's own buffer after FieldReadEnd.
        word = type = file.FieldReadS();
        absent = false;
        file.FieldReadEnd();
    } else if (!file.IsLayout5() && !m_subtype.empty() && m_subtype != "Mesh") {
        // "Mesh" is the kind an absent "Type" gives.
        word = m_subtype;
        absent = false;
    } else if (!file.IsLayout5() && m_subtype.empty() && node.GetNameWithoutPrefix() == "Camera Switcher") {
        // Version 6.0 writers gave the camera switcher no subtype: read as an absent "Type", it
        // would become an empty mesh and the scene would lose its switcher.
        word = "CameraSwitcher";
        absent = false;
    }
    KFbxNodeAttribute* attribute = nullptr;
    // Reached by a model with no "Type" in the version-5 layout, and in the other layout by the
    // subtype "Mesh" or by an empty subtype on a node not named "Camera Switcher".
    if (absent) {
        KFbxMesh* mesh = manager.CreateMesh();
        if (mesh) {
            ReadMesh(*mesh);
        }
        attribute = mesh;
    } else if (word == "Null") {
        KFbxNull* null = manager.CreateNull();
        double size = 0.0;
        // Without a "Size" in the properties, the new null keeps the size it was created with.
        if (null && ReadPropertiesSize(file, size)) {
            null->SetSize(size);
        }
        attribute = null;
    } else if (word == "Marker" || word == "OpticalMarker" || word == "IKEffector" || word == "FKEffector") {
        KFbxMarker* marker = manager.CreateMarker();
        if (marker) {
            // The final 3 stands for "FKEffector", the one word left after the enclosing test. A
            // word added to that test needs its own number here, or it would also become 3.
            marker->SetType(word == "Marker" ? 0 : word == "OpticalMarker" ? 1 : word == "IKEffector" ? 2 : 3);
        }
        attribute = marker;
    } else if (word == "Root" || word == "Limb" || word == "LimbNode" || word == "Effector") {
        KFbxSkeleton* skeleton = manager.CreateSkeleton();
        if (skeleton) {
            const int kind = word == "Root" ? 0 : word == "Limb" ? 1 : word == "LimbNode" ? 2 : 3;
            skeleton->SetSkeletonType(kind);
            // The kinds differ in what they read: a root takes only a size, a limb takes a length
            // and the limb properties, a limb node takes the limb properties, and an effector
            // takes nothing beyond its type.
            if (kind == 0) {
                double size = 0.0;
                if (ReadPropertiesSize(file, size)) {
                    skeleton->SetLimbNodeSize(size);
                }
            } else if (kind == 1 || kind == 2) {
                if (kind == 1 && file.FieldReadBegin("LimbLength")) {
                    skeleton->SetLimbLength(file.FieldReadD());
                    file.FieldReadEnd();
                }
                bool hadBlock = false;
                ReadLimbProperties(file, *skeleton, hadBlock);
                // Fallback for a limb node with no "Properties" block: a "Size" directly in the
                // model is multiplied by 100, so 0.5 becomes 50. A size inside the block is used
                // unscaled, and even an empty block turns this fallback off.
                if (kind == 2 && !hadBlock && file.FieldReadBegin("Size")) {
                    skeleton->SetLimbNodeSize(file.FieldReadD() * 100.0);
                    file.FieldReadEnd();
                }
            }
        }
        attribute = skeleton;
    } else if (word == "Nurb") {
        KFbxNurb* nurb = manager.CreateNurb();
        if (nurb) {
            ReadNurb(*nurb);
        }
        attribute = nurb;
    } else if (word == "Patch") {
        KFbxPatch* patch = manager.CreatePatch();
        if (patch) {
            ReadPatch(*patch);
        }
        attribute = patch;
    } else if (word == "Light") {
        // Only created here. ReadLight runs further down, once the light is attached to the node.
        attribute = manager.CreateLight();
    } else if (word == "Camera") {
        KFbxCamera* camera = manager.CreateCamera();
        // In this layout the camera is filled before it is attached; a version-5 camera waits
        // until after SetNodeAttribute. The two tests of the layout are opposites, so a camera is
        // read once.
        if (camera && !file.IsLayout5()) {
            ReadCamera(*camera);
        }
        attribute = camera;
    } else if (word == "CameraSwitcher") {
        attribute = manager.CreateCameraSwitcher();
    } else if (word == "Optical") {
        attribute = manager.CreateOpticalMarker();
    }
    if (attribute) {
        node.SetNodeAttribute(attribute);
        // These are read on their node: some of their settings are the node's (a version-5
        // camera's position, the default-take channels behind its background colour and the
        // light's and marker's defaults), and attaching resets the channels.
        const int kind = attribute->GetAttributeType();
        if (kind == KFbxNodeAttribute::kMarker) {
            ReadMarker(*static_cast<KFbxMarker*>(attribute));
        } else if (kind == KFbxNodeAttribute::kLight) {
            ReadLight(*static_cast<KFbxLight*>(attribute));
        } else if (kind == KFbxNodeAttribute::kCamera && file.IsLayout5()) {
            ReadCamera(*static_cast<KFbxCamera*>(attribute));
        }
        // The cast relies on the word, not on the attribute's type: "CameraSwitcher" is the only
        // word that creates a switcher. A switcher has its own content reader, and
        // ReadUserProperties is not called for it.
        if (word == "CameraSwitcher") {
            ReadCameraSwitcherContent(*static_cast<KFbxCameraSwitcher*>(attribute));
        } else {
            ReadUserProperties(node);
        }
    }
    // Done on every path, even when no attribute was made, so that no entry of this model is
    // carried over to the next one.
    m_textures5.clear();
}

void KFbxReaderFbx::ReadLimits(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    file.FieldReadBlock("Limits", [&] {
        // The accessor is given the address of the node's own limits, so each setter below changes
        // the node directly. Without a "Limits" block this code does not run and the limits stay
        // as they were.
        KFbxLimitsAccessor limits(&node.GetLimitsRef());
        for (int kind = 0; kind < 3; ++kind) {
            // Missing flags have opposite defaults: the automatic flag is on when absent, while
            // the enable flag below is off.
            limits.SetAuto(kind, file.FieldReadIByName(kLimitFields[kind].m_auto, 1) != 0);
        }
        for (int kind = 0; kind < 3; ++kind) {
            limits.SetEnable(kind, file.FieldReadIByName(kLimitFields[kind].m_enable, 0) != 0);
        }
        // Scaling defaults to 1 where translation and rotation default to 0.
        auto vector = [&](int kind, const KFbxFieldName (&names)[3]) {
            const double fallback = kind == 2 ? 1.0 : 0.0;
            double values[3];
            for (int axis = 0; axis < 3; ++axis) {
                // Each axis falls back by itself: a scaling minimum with only "SXMin" at 0.5 is
                // stored as (0.5, 1, 1).
                values[axis] = file.FieldReadDByName(names[axis], fallback);
            }
            return KFbxVector4(values[0], values[1], values[2], 0.0);
        };
        for (int kind = 0; kind < 3; ++kind) {
            limits.SetDefault(kind, vector(kind, kLimitFields[kind].m_default));
        }
        for (int kind = 0; kind < 3; ++kind) {
            limits.SetMin(kind, vector(kind, kLimitFields[kind].m_min));
        }
        for (int kind = 0; kind < 3; ++kind) {
            limits.SetMax(kind, vector(kind, kLimitFields[kind].m_max));
        }
        limits.SetRotationType(file.FieldReadIByName("RType", 1));
        limits.SetRotationClampType(file.FieldReadIByName("RClampType", 0));
        limits.SetRotationAxis(ReadNamedVector(file, "RXAxis", "RYAxis", "RZAxis", 0.0));
        limits.SetAxisLength(file.FieldReadDByName("AxisLen", 1.0));
    });
}

void KFbxReaderFbx::ReadPivots(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    file.FieldReadBlock("Pivots", [&] {
        file.FieldReadIByName("Version", 0);
        const char* const sets[] = {"Package", "File"};
        // The loop counter is also the node's pivot set number: "Package" fills set 0 and "File"
        // fills set 1. A set that is absent leaves the node's values for it untouched.
        for (int set = 0; set < 2; ++set) {
            if (!file.FieldReadBegin(sets[set])) {
                continue;
            }
            // The field and its block are closed separately: the block only if it could be
            // entered, the field in either case, so the next set is searched from the right level.
            if (file.FieldReadBlockBegin()) {
                if (file.FieldReadBegin("PivotEnabled")) {
                    // The stored state is the reverse of the flag: a nonzero "PivotEnabled" gives
                    // state 0, and zero gives state 1.
                    node.SetPivotState(set, file.FieldReadI() != 0 ? 0 : 1);
                    file.FieldReadEnd();
                }
                // The fourth component of each vector stays as it is.
                auto readInto = [&](const char* name, KFbxVector4& target) {
                    if (file.FieldReadBegin(name)) {
                        // target refers to the node's own vector, so its present fourth component
                        // is passed in to be kept and the assignment updates the node. If the
                        // field is missing, the whole vector stays unchanged.
                        const KFbxVector4 value = detail::ReadVector3(file, target[3]);
                        target = value;
                        file.FieldReadEnd();
                    }
                };
                // The file's "TranslationOffset" goes into the node's rotation offset; the four
                // names after it match their getters.
                readInto("TranslationOffset", node.GetRotationOffset(set));
                readInto("RotationPivot", node.GetRotationPivot(set));
                readInto("PreRotation", node.GetPreRotation(set));
                readInto("PostRotation", node.GetPostRotation(set));
                readInto("ScalingPivot", node.GetScalingPivot(set));
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    });
}

void KFbxReaderFbx::ReadModelProperties(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    // The node's set is asked first, then its attribute's, each through its own search (which
    // makes none of its rows); with it as owner, entries that neither the node nor its attribute
    // knows (the user's own, flagged "U", and the exporters' others) become properties of the node.
    KFbxPropertyHandler* handler = node.GetPropertyHandler();
    // Must follow ReadNodeAttribute, because the attached properties passed here are those of the
    // attribute set there.
    file.ReadProperties(handler, handler, node.GetAttachedProperties());
    // Both calls work from the values just read: the first copies them to the default channels,
    // the second to the node's pivots and limits. ReadModel reads the model's own channels after
    // this.
    node.PushPropertiesToDefaultChannels();
    node.UpdatePivotsAndLimitsFromProperties();
}

void KFbxReaderFbx::ReadMultiLayerAndTake(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    // A missing "MultiLayer" counts as on, while a missing "MultiTake" gives mode 0.
    node.SetMultiLayer(file.FieldReadIByName(kMultiLayerField, 1) != 0);
    node.SetMultiTakeMode(file.FieldReadIByName(kMultiTakeField, 0));
}
