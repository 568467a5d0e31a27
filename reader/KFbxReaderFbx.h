// KFbxReaderFbx: the reader of FBX files: open, version, read options, and the read of a file's sections into a scene.
#pragma once

#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "reader/KFbxReader.h"
#include "foundation/KArray.h"
#include "foundation/KStringMap.h"

class KFCurveNode;
class KProperty;
class KFbxFile;
class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxCharacter;
class KFbxCharacterParameters;
class KFbxCharacterPose;
class KFbxControlSet;
class KFbxCluster;
class KFbxDeformer;
class KFbxGeometry;
class KFbxGeometryBase;
class KFbxLight;
class KFbxMaterial;
class KFbxVideo;
class KFbxLayerElementColor;
class KFbxLayerElementMaterial;
class KFbxLayerElementNormal;
class KFbxLayerElementPolygonGroup;
class KFbxLayerElementTexture;
class KFbxLayerElementUV;
class KFbxMarker;
class KFbxMesh;
class KFbxNurb;
class KFbxPatch;
class KFbxTexture;
class KFbxGenericNode;
class KFbxImporter;
class KFbxNode;
class KFbxObject;
class KFbxPose;
class KFbxScene;
class KFbxSceneFile;
class KFbxSceneInfo;
class KFbxShape;
class KFbxTakeInfo;
class KFbxTakeNodeContainer;
class KFbxThumbnail;
class KStreamOptionsFbx;
class KString;

namespace detail {
struct TakeTimeWarps;
struct GoboRecord;
}  // namespace detail

/// Reads FBX files in all three forms (binary, ASCII, encrypted) and both layouts. The file is
/// opened for reading only: a read never changes it. `ReadFromFile` empties the scene and runs
/// the section readers in a fixed order (`ReadSections`), each gated by its read option.
///
/// The section readers are members spread over files named after what they read:
/// KFbxReaderFbxSummary.cpp (summary, take list, scene information, thumbnail),
/// KFbxReaderFbxLayout.cpp (which layout a file uses), KFbxReaderFbxPassword.cpp.
class KFbxReaderFbx : public KFbxReader {
public:
    /// File kinds of `GetFileKind`.
    static constexpr int kKindAscii = 0;
    static constexpr int kKindBinary = 1;
    static constexpr int kKindEncrypted = 2;

    /// No file, no options; `importer` (may be null, not owned) hears status reports.
    KFbxReaderFbx(KFbxManager* manager, KFbxImporter* importer);
    /// Closes the file when one is open.
    ~KFbxReaderFbx() override;

    /// Opens `fileName` (joined with the current folder) for reading, no section selected.
    /// False with the file layer's code 0 to 4 (else 7) and its message.
    bool FileOpen(const char* fileName) override;
    /// False with error 3 without a file, or 7 when the close fails; the file is gone after.
    bool FileClose() override;
    bool IsFileOpen() override { return m_file != nullptr; }
    /// `GetReadOptionsFromFile(null, parse)`.
    KStreamOptions* GetReadOptions(bool parse) override;
    /// `ReadFromFile(scene, options, null)`.
    bool Read(KFbxScene* scene, KStreamOptions* options) override;

    /// What the file holds: from its summary section, or, with `parse`, from a pass over its
    /// main section in memory (nothing is written to the file). `file` (may be null) is read
    /// instead of the own file, where it stands. The caller owns the result; null (error 3
    /// without a file) when nothing can be told.
    virtual KStreamOptionsFbx* GetReadOptionsFromFile(KFbxSceneFile* file, bool parse);
    /// `GetReadOptions(true)` for the importer's own take list: the pass over the main section
    /// leaves the content counts out (a summary still gives them).
    KStreamOptionsFbx* GetTakeListOptions() { return ReadOptions(nullptr, true, false); }
    /// Reads the file (or `file`, an external one read where it stands) into `scene`, which
    /// is emptied first. False with error 6 for options of another class, 3 without a file,
    /// 5 for a password-protected file, 0 when the main section does not parse, 7 when
    /// memory runs out; the scene keeps what was read before the failure.
    virtual bool ReadFromFile(KFbxScene* scene, KStreamOptions* options, KFbxSceneFile* file);

    /// 0 ASCII, 1 binary, 2 encrypted; -1 without a file.
    int GetFileKind() const;
    /// The main section's version split in three; 0.0.0 without a file.
    void GetFileVersion(int& major, int& minor, int& revision) const;
    /// The camera resolution the header names, when it names one whole; false otherwise.
    bool GetDefaultRenderResolution(KString& cameraName, KString& mode, double& width, double& height) const {
        return m_renderResolution.CopyTo(cameraName, mode, width, height);
    }
    const detail::RenderResolution& GetRenderResolution() const { return m_renderResolution; }

    /// The scene file the readers read through (null without one).
    KFbxSceneFile* GetSceneFile() const { return m_file.get(); }

    // ---------------------------------------------------------------------------------------
    // Section readers: they read the file of the build or read under way (else the own one);
    // those that fill options do nothing outside a build or read.

    /// Sets the scene file's layout from the main section's version (and, for 5.8.0, from
    /// whether it has "Definitions"). With `selectItself` the main section is selected and
    /// closed again here; otherwise the caller has it selected.
    void DetectLayout(bool selectItself);
    /// False when the file holds a document password that `password` does not match and no
    /// listener of event 16 unlocks it; a match unlocks the file until its section is selected
    /// again.
    bool CheckPassword(const char* password);

    /// Finds the last extension section holding a "Summary" and reads it into the current
    /// options; its index among the extension sections through `index`. False when none.
    bool ReadSummary(int* index);
    /// The content pass over the current block: counts and template flag (with `counts`),
    /// password flag, takes and scene information.
    void ReadContentInformation(bool counts = true);
    /// The "Takes" block of the current block into the current options' take list.
    void ReadTakesInformation();
    /// A "SceneInfo" field of the current block; null when absent or not "UserData".
    KFbxSceneInfo* ReadSceneInfo();
    /// The content of an entered scene-information block of `type`; null unless "UserData".
    KFbxSceneInfo* ReadSceneInfoContent(const char* type);
    /// A "Thumbnail" field of the current block; null when absent or unusable.
    KFbxThumbnail* ReadThumbnail();

    /// Appends the type names of the "ObjectType" fields of "Definitions" to `types`, each
    /// once; nothing for the version-5 layout or without "Definitions".
    bool ReadDefinitions(std::vector<std::string>& types);
    /// Reads the objects of "Objects": the `types` in their order, then the known types they
    /// leave out. Objects without a block are skipped; always true.
    bool ReadObjects(KFbxScene& scene, const std::vector<std::string>& types);
    /// Creates and reads one object of the entered block; unknown types and subtypes read
    /// nothing. Always true.
    bool ReadObject(KFbxScene& scene, const char* type, const char* subtype, const char* name);
    /// The version-5 top-level "Model" fields as nodes. Always true.
    bool ReadModels5();
    /// Version 5: child names become the hierarchy, then look-at and up-vector target names
    /// become targets; names that match no node, or child names that would make a node its own
    /// ancestor, are skipped. Nothing for version 6. Always true.
    bool ResolveNameLinks(KFbxNode& root);
    bool ResolveChildren(KFbxNode& root);
    /// Version 5: the link and associate-model names of the clusters of `node` and its
    /// descendants become their nodes, found among the nodes read or else under `root`; names
    /// that find no node leave the cluster as it is. Always true.
    bool ResolveClusterLinks(KFbxNode& root, KFbxNode& node);
    /// Each camera given a background texture name (`AddCameraBackground`) gets every texture
    /// of the scene of that full name as a background. Always true.
    bool ConnectCameraBackgrounds(KFbxScene& scene);
    /// Records that `camera` uses the texture named `textureName` as its background; the
    /// camera reader calls it, `ConnectCameraBackgrounds` resolves it. Null arguments are
    /// ignored.
    void AddCameraBackground(const char* textureName, KFbxCamera* camera);
    /// "SceneGenericPersistence": its poses (character poses only with read option 8), then its
    /// scene information becomes the scene's (none when the block has none); nothing without
    /// the block.
    void ReadSceneGenericPersistence(KFbxScene& scene);

    /// Every unread "Pose" field of the current block, character poses included, into the
    /// scene; fields of an unknown type are skipped, and poses that cannot be read are left out.
    /// Always true.
    bool ReadPoses(KFbxScene& scene);
    /// The same for the bind and rest poses only; the other "Pose" fields are passed over.
    void ReadBindAndRestPoses(KFbxScene& scene);
    /// The entered bind or rest pose block into `pose` (null: read and dropped): as many
    /// "PoseNode" entries as "NbPoseNodes" says and the block holds, each added by the pose's
    /// own rules; a "Matrix" of fewer than 16 values refuses its entry, none gives the
    /// identity. "Local" is read for rest poses only. Always true.
    bool ReadPose(KFbxPose* pose, bool bindPose);
    /// The entered block, a whole nested scene, into the pose's private scene through a
    /// temporary importer on the same file (no materials, textures, media, shapes, gobos,
    /// takes, settings or pivots). False when it cannot be read.
    bool ReadCharacterPose(KFbxCharacterPose& pose);
    /// A version-6 "Pose" object of `subtype` from its entered block: a character pose, or a
    /// bind or rest pose added to the scene; other subtypes and poses that fail are dropped.
    void ReadPoseObject(KFbxScene& scene, const char* subtype, const char* name);

    /// A top-level "Switcher" block fills the scene's camera switcher; nothing without one.
    void ReadCameraSwitcher(KFbxScene& scene);
    /// The current block's "CameraId" (default 0) becomes the default camera index; its
    /// "CameraIndexName" values replace the switcher's camera names.
    void ReadCameraSwitcherContent(KFbxCameraSwitcher& switcher);
    /// The switcher's "Camera Index" values (1-based positions in its camera names) become
    /// 1-based positions among the scene's cameras, depth-first; values outside the names or
    /// naming no camera stay as they are. Nothing without names.
    void RemapCameraSwitcherIndices(KFbxScene& scene);
    /// The current block's ambient colour, fog and shadow planes, over the defaults.
    void ReadGlobalLightSettings(KFbxScene& scene);
    /// "AmbientRenderSettings": its colour, white when the block gives none; nothing without it.
    void ReadAmbientRenderSettings(KFbxScene& scene);
    /// "FogOptions" through the setters (the start clamped by the end then current); the
    /// switch under "FlogEnable", else "FogEnable"; nothing without the block.
    void ReadFogOptions(KFbxScene& scene);
    /// At most as many planes as "Count" says and the block holds.
    void ReadShadowPlanes(KFbxScene& scene);
    /// Version 6: the current block's "Settings" (time mode, protocol, snapping, markers) over
    /// the defaults.
    void ReadTimeSettings(KFbxScene& scene);
    /// The current block's "RendererSetting": default camera and viewing mode.
    void ReadRendererSettings(KFbxScene& scene);
    /// Version 5: camera and time settings over their defaults, from the top level.
    void ReadGlobalSettings5(KFbxScene& scene);
    /// "Model::" taken off the producer camera names and "Camera Switcher"; any other name as
    /// given.
    static KString GetProducerCameraName(const char* name);
    /// A top-level "GoboManager" block: each "LightGobo" gives the named light the named
    /// gobo's path (a name only: nothing is opened) and projection flags. Pairs naming no
    /// light or no gobo change nothing.
    void ReadGoboManager(KFbxScene& scene);
    /// The entered "GoboManager" block: its "Gobo" records, then its "LightGobo" pairs.
    void ReadGobos(KFbxScene& scene);
    /// The current "Gobo" block into `gobo`.
    void ReadGobo(detail::GoboRecord& gobo);
    /// The index of `typeName` in `types`, or -1.
    static int FindObjectType(const char* typeName, const std::vector<std::string>& types);
    /// A node read so far by its name ("Model::" is put in front); null when none.
    KFbxNode* FindReadNode(const char* name) const;

    /// Reads the entered Model block into `node`. Never fails: absent fields keep defaults.
    bool ReadModel(KFbxNode& node);
    /// Links of version 6: "OO" object to object, "OP" object to a property; unknown names,
    /// an object linked to itself and other kinds are skipped. Always true.
    bool ReadConnections();
    /// Reads the entered GenericNode block: every property entry becomes a property of the node.
    void ReadGenericNode(KFbxGenericNode& generic);
    /// The entered Model block's "Channel" fields: their default values into the channels of
    /// the node's "Default" take node (channels the node lacks are added). Bad data is skipped.
    void ReadDefaultChannels(KFbxNode& node);
    /// The entered block's "Channel" fields, keys included, into `root` (the root channel of a
    /// node's take node); nothing for null. Bad data is skipped.
    void ReadTakeChannels(KFCurveNode* root);
    /// Version 5: the node's user properties take their defaults from the default channels of
    /// the same names (and "Lcl Translation", "Lcl Rotation", "Lcl Scaling" from "Transform").
    /// Nothing without a current take node or its channels.
    void ReadTransform(KFbxNode& node);
    /// Gives `object` a user property for each property of its handler it has none for.
    void ConnectObjectReferences(KFbxObject& object);

    /// Layer elements of one kind read from the entered block, each with the number its block
    /// gave (the caller owns them). An element of values is made shared at once, object and
    /// count in one block, since several layers may hold it; a material or texture element is
    /// one layer's.
    template <typename T>
    using LayerElementHolder = std::conditional_t<std::is_same_v<T, KFbxLayerElementMaterial> ||
                                                      std::is_same_v<T, KFbxLayerElementTexture>,
                                                  std::unique_ptr<T>, std::shared_ptr<T>>;
    template <typename T>
    using LayerElementList = std::pmr::vector<std::pair<int, LayerElementHolder<T>>>;

    /// Version 6: the entered geometry block's layer element blocks and its "Layer" fields
    /// into `geometry`'s layers (read after its control points and polygons). Elements no layer
    /// names are discarded; layer numbers out of range and unknown element references are
    /// skipped. An IndexToDirect element whose block gave no index but one direct value per
    /// item of its mapping is read as Direct. Always true.
    bool ReadLayers(KFbxGeometry& geometry);
    /// Every block of that kind in the entered block, in file order, appended to `list`
    /// (texture elements only when they carry texture ids). Always true.
    bool ReadLayerElementMaterials(LayerElementList<KFbxLayerElementMaterial>& list);
    bool ReadLayerElementNormals(LayerElementList<KFbxLayerElementNormal>& list);
    bool ReadLayerElementColors(LayerElementList<KFbxLayerElementColor>& list);
    bool ReadLayerElementTextures(LayerElementList<KFbxLayerElementTexture>& list);
    bool ReadLayerElementUVs(LayerElementList<KFbxLayerElementUV>& list);
    bool ReadLayerElementPolygonGroups(LayerElementList<KFbxLayerElementPolygonGroup>& list);
    /// Version 5: materials, textures, links, shapes (each behind its read option), then the
    /// texture layers. Always true.
    bool ReadGeometryCommon(KFbxGeometry& geometry);
    bool ReadMaterials5(KFbxGeometry& geometry);
    bool ReadTextures5(KFbxGeometry& geometry);
    /// The "Link" fields (read option 4) into clusters of `geometry`; unreadable ones are
    /// destroyed. Always true.
    bool ReadLinks(KFbxGeometry& geometry);
    /// The "Shape" fields (read option 5) into shapes of `geometry`; shapes that cannot be read
    /// or added are destroyed. Always true.
    bool ReadShapes(KFbxGeometry& geometry);
    /// Version 5: each "GeometryLayer" with a "LayerTextureInfo" block becomes a new layer;
    /// without any, the version-5 textures go to layer 0 of a mesh. False when a layer's data
    /// was refused (the layer keeps what was sound).
    bool ReadGeometryLayers5(KFbxGeometry& geometry);
    /// The entered "LayerTextureInfo" block into layer `layer`'s texture and UV elements;
    /// false for modes the geometry cannot have or UV indices past the UVs.
    bool ReadLayerTextureInfo(KFbxGeometry& geometry, int layer);
    /// Old meshes with several texture layers: each IndexToDirect texture element's direct
    /// array is extended from the version-5 textures until every index names an entry.
    void FixTextureLayerIndices(KFbxMesh& mesh);
    /// Mapping, reference and blend mode keywords (case-sensitive); 0 for anything else or null.
    static int ParseMappingMode(const char* text);
    static int ParseReferenceMode(const char* text);
    static int ParseBlendMode(const char* text);

    /// The entered Model block's mesh, its layers and common parts into `mesh`. Bad data is
    /// skipped; always true.
    bool ReadMesh(KFbxMesh& mesh);
    /// The entered Model block's NURBS surface. False after a data error (the file's error then
    /// says which); the rest is read all the same.
    bool ReadNurb(KFbxNurb& nurb);
    /// The entered Model block's patch. Always true.
    bool ReadPatch(KFbxPatch& patch);

    /// The entered Model block's marker settings: its "Properties" block, else (version 5) the
    /// colour from the "Color" channel's defaults, the block's channels rewound afterwards; an
    /// IK effector also its reach defaults and the two reach properties, made once. Absent
    /// fields keep the marker's values; always true.
    bool ReadMarker(KFbxMarker& marker);
    /// The entered block's camera settings (a Model block, or a producer camera's block): in
    /// both layouts position, up vector, interest, a few display options and the audio colour;
    /// in the version-5 layout every other setting, chosen by the block's last "Version", and
    /// the background texture name for `ConnectCameraBackgrounds`. Absent fields take their
    /// defaults; out-of-range values go to the setters, which bound them. Always true.
    bool ReadCamera(KFbxCamera& camera);
    /// The entered Model block's light type and cast flag, and from "LightTypeVersion" 202 on
    /// its default colour, intensity, cone angle and fog. Always true.
    bool ReadLight(KFbxLight& light);

    /// Version 5: the entered "Link" field (its block) into `cluster`. False when it cannot
    /// be read; the caller then destroys the cluster.
    bool ReadLink5(KFbxCluster& cluster);
    /// The entered "Deformer" object block (a skin or a cluster) into `deformer`.
    bool ReadDeformer(KFbxDeformer& deformer);
    /// The entered "Shape" field (its block) into `shape`, a shape of `geometry`. False when
    /// it cannot be read; the caller then destroys the shape.
    bool ReadShape(KFbxShape& shape, KFbxGeometry& geometry);
    /// Version 5: the node's "UserProperty" fields become its user properties; nothing in
    /// the version-6 layout.
    bool ReadUserProperties(KFbxNode& node);

    /// A material: the entered 6.x object block, or (5.x) the "Material" field the caller has
    /// open, whose first value names it. Absent fields keep their defaults; always true.
    bool ReadMaterial(KFbxMaterial& material);
    /// A texture, as `ReadMaterial`. Always true.
    bool ReadTexture(KFbxTexture& texture);
    /// The entered 6.x video block: properties, flags and names; embedded "Content" is
    /// extracted (and converted when it holds a TIFF made from the media). True when the video
    /// ends with a file name; in the 5.x layout nothing is read and the result is true.
    bool ReadVideo(KFbxVideo& video);
    /// The 5.x "Media" clips (the first of each name wins), then every texture, camera
    /// background and light gobo naming a clip takes its path. Always true.
    bool ReadMedia5(KFbxScene& scene);
    /// One 5.x clip of the entered block: the path its media is at (extracted when embedded),
    /// else the resolved "Filename" / "RelativeFilename"; the empty text when it names none.
    KString ReadVideo5();
    /// Index of the first entry of `list` equal to `name` (case-sensitive), or -1.
    static int FindMediaName(const char* name, const std::vector<std::string>& list);
    /// The name joined with the file's folder when that file exists, else the relative name so
    /// joined when it exists, else the joined name, else (no name) the joined relative one.
    KString ResolveMediaPath(const char* fileName, const char* relativeFileName);
    /// A path whose extension is not TIF or TIFF (any case) gets ".tif" in place of its last
    /// extension; the file under the old path is removed only when this reader wrote it.
    void FixMediaExtension(KString& path);
    /// Textures (and materials) equal to an earlier one of the scene's lists are destroyed
    /// once every use of them (layers, connections, the names read) leads to the earlier one.
    /// Textures that name no file (neither a file name nor a clip) are never merged.
    void MergeDuplicateTextures(KFbxScene& scene);
    void MergeDuplicateMaterials(KFbxScene& scene);

    /// Every take of "Takes" that the options list with their import flag set: each animated
    /// object gets a take node named after the take's import name, with its channels and keys;
    /// the take's information goes to the scene and the options' current take becomes the
    /// scene's. Objects the scene lacks are skipped. False (the reader's error set) when a
    /// take file cannot be read; the other takes are read all the same.
    bool ReadTakes(KFbxScene& scene);
    /// The entered "Take" block: from its take file when it names one (only inside the file's
    /// folder), else, or for a file of version 2000 or later whose take file does not open,
    /// from the block itself. False with error 3 (or the take file's code 0, else 7, and its
    /// text) when an older file's take file does not open.
    bool ReadTakeFromFile(KFbxScene& scene, KFbxTakeInfo& take);
    /// The take content of the current block of `file` (the main file or a take file), with
    /// the take's time warps installed while it is read (and uninstalled on every way out).
    /// True.
    bool ReadTake(KFbxFile& file, KFbxScene& scene, KFbxTakeInfo& take);
    /// Moves the take's curves and local span by its import offset (offset type 1), or so that
    /// its animation starts at the offset (other types; nothing when the take has no keys).
    /// True.
    bool ComputeTakeTimeSpan(KFbxScene& scene, KFbxTakeInfo& take);
    /// Read option 11: bakes nodes with layers and channels under a time warp into plain keys,
    /// then runs the rotation filter and the constant key reducer on them. Spans too long to
    /// sample keep their channels as read. False for a node that needed nothing.
    static bool PostProcessTakeCurves(KFCurveNode* node, KFCurveNode* inherited);
    /// The node's layered value baked into its base curves every thirtieth of a second over the
    /// key span of `timeWarp` (else of the node); nothing for a span without keys or too long.
    static void PlotLayeredCurveNode(KFCurveNode* node, KFCurveNode* timeWarp);
    /// The node's curve resampled through `timeWarp`, which the node then lets go; a resampling
    /// refused for its size leaves the node as it is.
    static void ApplyTimeWarp(KFCurveNode* node, KFCurveNode* timeWarp);

    // ---- characters (KFbxReaderFbxCharacters.cpp) ----
    /// Version 5: each top-level "CHARACTER" block becomes a character of `scene` ("Character",
    /// "Character1" and on, or its "CONSTRAINT" name); character inputs then name the scene's
    /// character at their index (none out of range). Nothing for version 6.
    void ReadCharacters(KFbxScene& scene);
    /// Version 6: the entered "Constraint" object block of subtype "Character" as a new
    /// character named `name`, registered for the connections. Nothing when none can be made.
    void ReadCharacterObject(KFbxScene& scene, const char* name);
    /// The entered character block into `character`: version 6 its properties, both layouts
    /// its links; version 5 also its input (the index through `inputIndex`, untouched unless
    /// the input is an actor or a character), parameters and control set. Unknown names and
    /// nodes are skipped.
    void ReadCharacter(KFbxCharacter& character, int& inputIndex);
    /// The entered group block's "LINK" fields, named or by position, into links of `group`;
    /// names outside the group (or an earlier one found before) and surplus links are skipped.
    void ReadCharacterLinkGroup(KFbxCharacter& character, int group);
    /// The entered link block (node by "MODEL" in version 5, name, offsets) into link `id`.
    void ReadCharacterLink(KFbxCharacter& character, int id);
    /// The entered "FILTERSET" block's "PARAM" fields into `parameters`; unknown names are
    /// skipped, modes a row does not have are ignored.
    void ReadCharacterFilterSet(KFbxCharacterParameters& parameters);
    /// The entered control-set block: type, locks, links, effectors and auxiliary effectors.
    void ReadControlSet(KFbxControlSet& controlSet);
    void ReadControlSetLinkGroup(KFbxControlSet& controlSet, int group);
    /// Link `id` from the entered block, stored only when it names a node or a name.
    void ReadControlSetLink(KFbxControlSet& controlSet, int id);
    /// One effector (or auxiliary effector, always slot 1) of the entered block; unknown
    /// effector names and nodes change nothing.
    void ReadEffector(KFbxControlSet& controlSet);
    void ReadEffectorAux(KFbxControlSet& controlSet);

private:
    // A read node's full name, a copy in the read-node arena that its index entry shares.
    using ReadNode = std::pair<std::string_view, KFbxNode*>;

    KFbxNode* CreateReadNode(const char* name);
    // Room for `count` (> 0) more read nodes at once: the index grows through no smaller tables, whose
    // room the arena would keep till the read ends.
    void ReserveReadNodes(int count);
    // Registers a version-6 object for the connections under `written`, the name its object
    // field gives, and under its full name when that differs (a texture renamed by its block)
    // and is not one the manager made up for an empty name ("Texture::" is "Texture::Name").
    void RegisterReadObject(const char* written, KFbxObject& object);
    // A node about to be destroyed leaves the read nodes.
    void ForgetReadNode(KFbxNode* node);
    // The read nodes `keep` accepts (every one for null) by full name in byte order (equal
    // names in the order read); valid until a node is read or the read nodes are emptied.
    std::vector<const ReadNode*> SortedReadNodes(bool (*keep)(const KFbxNode&) = nullptr) const;
    // A node by name: the read nodes, else a walk under `root`.
    KFbxNode* FindNodeFrom(const KFbxNode& root, const char* name) const;
    // "Version" and a property block whose entries all become properties of `object`.
    void ReadUnknownProperties(KFbxObject& object);
    // Every "Channel" of the entered block into `root` (null: nothing), defaults only or whole.
    void ReadChannels(KFCurveNode* root, bool defaultOnly);
    static void ReadChannelsFrom(KFbxFile& file, KFCurveNode* root, bool defaultOnly);
    // The take file the current "Take" block names, opened when it lies inside the file's
    // folder (open, its main section selected from its root; else closed, with the error of
    // its refusal): one file of the reader's own per path, kept until the read ends, so that
    // the take list and the read take a take file from one read of it. Throws std::bad_alloc.
    KFbxFile& OpenTakeFile();
    // The time warps of the current block of `file` into `warps`.
    static void ReadTimeWarps(KFbxFile& file, detail::TakeTimeWarps& warps);
    // The node a take's "Model" names ("Camera Switcher" the scene's switcher); null when none.
    KFbxNode* FindTakeModel(KFbxScene& scene, const char* name);
    // The entered object field of a take into `object`'s take node `takeName` (null: skipped).
    void ReadTakeObject(KFbxFile& file, KFbxTakeNodeContainer* object, const char* takeName, bool cleanShapes,
                        bool postProcess);
    // A status report through the importer (step 0, no detail).
    void ReportStatus(const char* text, float percent);
    // Version 5: each (target name, node) pair gives the node the named node through `set`;
    // names that find no node are left.
    void ResolveTargets(KStringMap& targets, bool (KFbxNode::*set)(KFbxNode*));
    void ReadVisibilityAndShading(KFbxNode& node);
    void ReadCulling(KFbxNode& node);
    void ReadTargets(KFbxNode& node);
    void ReadChildren(KFbxNode& node);
    void ReadNodeAttribute(KFbxNode& node);
    void ReadLimits(KFbxNode& node);
    void ReadPivots(KFbxNode& node);
    void ReadModelProperties(KFbxNode& node);
    void ReadMultiLayerAndTake(KFbxNode& node);
    // The camera settings only version-5 blocks carry, from "Roll" to "DisplaySafeAreaOnRender".
    void ReadCameraSettings5(KFbxCamera& camera, int version);
    // Steps of the mesh reader (version 5 after the polygons).
    void ReadVertices(KFbxGeometryBase& geometry);
    void ReadPolygonVertexIndex(KFbxMesh& mesh);
    void ReadNormals5(KFbxMesh& mesh);
    void ReadPolygonGroups5(KFbxMesh& mesh);
    bool ReadVertexColors5(KFbxMesh& mesh);
    void ReadMeshMappings5(KFbxMesh& mesh);
    void ReadMaterialIndices5(KFbxMesh& mesh);
    void ReadTextureIndices5(KFbxMesh& mesh);
    void ReadSurfaceGrid5(KFbxMesh& mesh);
    void ReadUVMapping5(KFbxMesh& mesh);
    void ReadUVs5(KFbxMesh& mesh);
    void ReadUVIndices5(KFbxMesh& mesh);
    // Layers and common parts after a NURBS or patch's own fields, by layout.
    void ReadSurfaceLayers(KFbxGeometry& geometry);
    // The next value of the open field as a patch type, 0 to 4.
    int ReadPatchType();
    bool OptionOn(int flag) const;
    // The unread "Pose" fields of the current block; character poses only with `characterPoses`.
    void ReadPoseFields(KFbxScene& scene, bool characterPoses);
    // A new character pose or bind or rest pose of the scene read from the entered block
    // (a character pose from its nested scene block); left out when it cannot be read.
    void ReadNewCharacterPose(KFbxScene& scene, const char* name);
    void ReadNewPose(KFbxScene& scene, const char* name, bool bindPose);
    // The "LINK" fields of the entered group block: `readLink` with the link id, inside the
    // block of each link taken (defined where read).
    template <typename ReadLink>
    void ReadLinkGroup(int group, ReadLink readLink);
    // The effector number "NAME" gives (-1 when unknown) and the node "MODEL" names, in the
    // entered block; null when either is unknown.
    KFbxNode* ReadEffectorNode(int& number);

    // Reads a "Material", "Texture" or "Video" object of the entered block and registers it.
    void ReadShadingObject(std::string_view kind, const char* name);
    // Textures connected to a listed material or texture, or to one of its properties, join the
    // scene's lists (in turn, so maps feeding maps do too), and every listed texture's video.
    void ListConnectedTextures(KFbxScene& scene);
    // Known properties, the block's "Properties60" (entries it lacks made on the object), then
    // `completeBlock` when given, the defaults pushed to the "Default" channels, user properties
    // for them.
    void ReadObjectProperties(KFbxTakeNodeContainer& object, const std::function<void()>& completeBlock = {});
    // A media file extracted by this read holding a TIFF image made from the media: turned into
    // a ".tif" file beside it when its name says otherwise. `name` follows; false when it did not.
    bool ConvertExtractedTiff(KString& name, const char* description, bool writeTiff);
    // Merges each object of `merges` (first of a pair) into the one kept (second), in their
    // order: every use of it (layers of the scene's geometry, connections, names read) led to
    // the one kept, then the merged ones destroyed.
    void MergeInto(KFbxScene& scene, const std::vector<std::pair<KFbxObject*, KFbxObject*>>& merges);

    // The read's sections in their order, each behind its gate; false when one that may end
    // the read fails.
    bool ReadSections(KFbxScene& scene);
    // Nodes read that carry a camera feed the producer cameras; the last camera-switcher node
    // becomes the scene's.
    void AdoptCameras(KFbxScene& scene);
    bool ReadFromFileBody(KFbxScene* scene, KStreamOptions* options, KFbxSceneFile* file);
    // Notes, as damage at the record, a top-level "Objects" or "Connections" block of the main
    // section (selected) when the file's version chose the version-5 layout, which reads neither.
    void NoteUnreadBody();
    KStreamOptionsFbx* ReadOptions(KFbxSceneFile* file, bool parse, bool counts);
    KStreamOptionsFbx* GetReadOptionsBody(KFbxSceneFile* file, bool parse, bool counts);
    // The file the section readers read now (the external one during such a read).
    KFbxSceneFile* File() const { return m_current ? m_current : m_file.get(); }
    // The reader's error `code` with `message` (the table's when null); false.
    bool Fail(int code, const char* message = nullptr);
    // The reader's error `code` with `file`'s last error message and, when it has one, its
    // detail in parentheses ("File is corrupted (byte 1,234: ...)"); false.
    bool FailWithFileError(int code, KFbxFile& file);
    // Error 0 ("File is corrupted") with `file`'s first damage in parentheses; false.
    bool FailWithDamage(KFbxFile& file);

    std::unique_ptr<KFbxSceneFile> m_file;
    KFbxSceneFile* m_current = nullptr;
    KFbxImporter* m_importer;
    KStreamOptionsFbx* m_options = nullptr;

    // Names met during a read (case-sensitive, emptied at the start of each read): model full
    // names to nodes, look-at and up-vector target names to nodes, background texture names
    // to cameras.
    // Their names and the index by name live in one arena, released with them at each read: a
    // model costs no allocation of its own here.
    std::pmr::monotonic_buffer_resource m_readNodeArena;
    std::vector<ReadNode> m_readNodes;
    std::optional<std::pmr::unordered_map<std::string_view, KFbxNode*>> m_readNodeIndex{std::in_place,
                                                                                        &m_readNodeArena};
    // The subtype of the version-6 Model object under way (a view of the object reader's text).
    std::string_view m_subtype;
    KStringMap m_lookAtMap{20, true};
    KStringMap m_upVectorMap{20, true};
    KStringMap m_backgroundMap{20, true};
    // The nodes under the root while takes are read (built on first use): by full name less
    // "Model::", sorted by name and then depth-first order, the names copied into one text.
    std::vector<std::pair<std::string_view, KFbxNode*>> m_takeModels;
    std::string m_takeModelNames;
    // The take files opened (or refused) since the file was opened, by full path (OpenTakeFile).
    std::unordered_map<std::string, std::unique_ptr<KFbxFile>> m_takeFiles;

    detail::RenderResolution m_renderResolution;
    // Media files this reader wrote (the only ones it may remove), and extracted paths that
    // became ".tif" files.
    std::unordered_set<std::string> m_writtenMedia;
    std::unordered_map<std::string, std::string> m_convertedMedia;
    // The textures of the version-5 geometry under way ("Texture" fields), in file order; not
    // owned (the layers and scene hold them). Emptied after each node attribute.
    std::vector<KFbxTexture*> m_textures5;
    // What ReadLayers gathers of one geometry, emptied after each and kept for the next: its
    // lists live in a room of their own, so a geometry of a few elements costs no allocation
    // but the elements (defined with ReadLayers).
    struct LayerRead;
    struct LayerReadEnd {
        void operator()(LayerRead* read) const;
    };
    std::unique_ptr<LayerRead, LayerReadEnd> m_layerRead;
};
