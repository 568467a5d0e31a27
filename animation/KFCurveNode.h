// KFCurveNode: one node of an object's tree of animation channels for one take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/KSlabAllocator.h"
#include "foundation/KArray.h"
#include "foundation/KDispatchList.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"

class KDataType;
class KFCurve;
class KFCurveNode;
class KFbxFile;
class KIntMap;
class KProperty;

/// The naming part of a node, shared by a node and the copies made with its copy constructor.
/// The last node that lets go deletes it.
struct KFCurveNodeNameRecord {
    /// Named by copies of `name` (null counts as empty) and `userName` (see SetUserName).
    KFCurveNodeNameRecord(const char* name, const char* userName, KDataType* dataType);
    ~KFCurveNodeNameRecord();
    KFCurveNodeNameRecord(const KFCurveNodeNameRecord&) = delete;
    KFCurveNodeNameRecord& operator=(const KFCurveNodeNameRecord&) = delete;

    /// The name; never null, empty when memory ran out for a long one.
    const char* GetName() const { return m_nameIsLong ? m_longName : m_shortName; }
    /// The user name: equal to the name for nodes made by `KFCurveNode::Create`; invalid (reads
    /// as "") for time-warp nodes and after a null one is set.
    const char* GetUserName() const;
    bool IsUserNameOK() const;
    /// Sets the user name (null makes it invalid); invalid when memory runs out.
    void SetUserName(const char* userName);

    /// Almost every user name is the name itself: only one that differs has a string of its
    /// own (a string is 80 bytes, and a scene has thousands of curve nodes).
    enum class UserName : unsigned char { kSameAsName, kInvalid, kOwn };
    UserName m_userNameKind = UserName::kSameAsName;

private:
    bool m_nameIsLong = false;  // beside the kind, as the count: the record fits 48 bytes

public:
    int m_referenceCount = 1;
    std::unique_ptr<KString> m_ownUserName;
    /// May be null. Compared by identity.
    KDataType* m_dataType;
    /// When set, the node answers the property's name as its own. Not owned.
    KProperty* m_property = nullptr;

private:
    // Channel names are short ("T", "X", "Visibility", "Lcl Translation": nine in ten of a
    // scene's): held in place up to this many bytes with the zero, longer ones in a block of
    // their own (from malloc) whose pointer takes the room's place.
    static constexpr size_t kShortRoom = 16;
    union {
        char m_shortName[kShortRoom] = {};
        char* m_longName;
    };
};

struct KFCurveNodeChange;

/// A node change callback: the node, its change record (the mask holds the events gathered) and
/// the user value it was registered with.
using KFCurveNodeCallback = void (*)(KFCurveNode* node, KFCurveNodeChange* change, void* userValue);

/// A node's change record and callback list. A node has none until a client registers a
/// callback; until then notifications do nothing.
struct KFCurveNodeChange {
    /// One registration.
    struct Callback {
        KFCurveNodeCallback m_function;
        void* m_userValue;
    };

    /// OR of the events since the last dispatch.
    unsigned int m_eventMask = 0;
    int m_changeCount = 0;
    /// Cleared with the mask and the count.
    int m_reserved = 0;
    /// The registrations, oldest first.
    detail::KDispatchList<Callback> m_callbacks;
    /// While false, notifications only gather.
    bool m_enabled = true;
};

/// A node of a tree of animation channels ("Transform", its "T", "R" and "S" nodes and their "X",
/// "Y", "Z" leaves). A node has a shared name record, flags, ordered children, a parent and at most
/// one curve. A parent owns its children and a node owns its curve: deleting a node deletes its
/// subtree and its curves (each curve's destroy event reaches the curve's callbacks) and takes it
/// out of its parent's children. A reference-only node (flag 8) holds children it neither parents
/// nor deletes. Nothing throws and nothing is reported: look-ups answer null or -1 and index
/// operations out of range do nothing. Names compare ignoring the case of ASCII letters only.
class KFCurveNode final : public KSlabAllocated<KFCurveNode> {
public:
    /// Flag bits.
    static constexpr int kFlagKeptByClone = 0x02;
    static constexpr int kFlagReferenceOnly = 0x08;
    static constexpr int kFlagLayersEnabled = 0x40;
    static constexpr int kFlagCacheAnyTime = 0x80;
    /// Flags of a new node.
    static constexpr int kDefaultFlags = 0x60;

    /// Layer types.
    static constexpr int kLayerTypePlain = 0;
    static constexpr int kLayerTypeTranslation = 1;
    static constexpr int kLayerTypeRotation = 2;
    static constexpr int kLayerTypeScaling = 3;
    static constexpr int kLayerTypeQuaternion = 4;

    /// Change events.
    static constexpr unsigned int kEventNodeDestroyed = 2;
    static constexpr unsigned int kEventCurveChanged = 4;
    static constexpr unsigned int kEventTimeWarpChanged = 8;
    static constexpr unsigned int kEventLayersChanged = 16;

    /// A new node of that name and data type (may be null) with no curve and no children; its
    /// user name is the name, except for the "TimeWarp" data type, which leaves it unset. A null
    /// name gives an empty one. Null only when memory runs out.
    static KFCurveNode* Create(const char* name, KDataType* dataType, int layerType, int layerId);

    /// A node with its own new name record; null texts give empty names. If the record cannot be
    /// allocated the node answers "" and no data type (`Create` returns null instead).
    KFCurveNode(const char* name, const char* userName, KDataType* dataType, int layerType, int layerId);
    /// A node sharing the source's name record, with the source's layer type, rotation order,
    /// quaternion flag and evaluation cache, but default flags, layer id 0, and no children,
    /// curve, parent, layers, time warp or change record.
    explicit KFCurveNode(const KFCurveNode& source);
    KFCurveNode& operator=(const KFCurveNode&) = delete;
    /// Notifies the destroyed event, deletes the change record, clears the node (children,
    /// curve, layers, time warp), takes the node out of its parent's children and lets go of
    /// the name record.
    virtual ~KFCurveNode();

    /// Takes every child off (last first): a reference-only node only removes them, any other
    /// deletes them. Then deletes the curve and lets go of the next layer and the time warp.
    virtual void Clear();
    /// Appends `child` and, unless this node is reference-only, makes this node its parent.
    /// Returns the child's index; -1 for a null child or when the array cannot grow.
    virtual int Add(KFCurveNode* child);
    /// Takes the child at `index` out of the children without deleting it (clearing its parent
    /// unless this node is reference-only). Returns the new count; out of range changes nothing.
    virtual int Remove(int index);
    /// Takes the child at `index` out (clearing its parent unless this node is reference-only)
    /// and deletes it, also for a reference-only node. Out of range does nothing.
    virtual void Delete(int index);
    virtual int GetCount() const;
    /// The child at `index`; null outside 0 to count - 1.
    virtual KFCurveNode* Get(int index) const;
    /// True when `node` is a child; with `recursive`, also when it is a descendant.
    virtual bool IsChild(const KFCurveNode* node, bool recursive) const;
    /// The first child whose data type is `dataType` (by identity); null when none.
    virtual KFCurveNode* FindByDataType(const KDataType* dataType) const;
    /// Index of the first child equal to `node`; -1 when none.
    virtual int GetChildIndex(const KFCurveNode* node) const;
    /// Index of the first child whose name equals `name` ignoring ASCII case; -1 when none or
    /// for a null name.
    virtual int FindIndex(const char* name) const;
    /// Stores the parent pointer (the parent's children are not changed).
    virtual void SetParent(KFCurveNode* parent);
    /// The parent, or null.
    virtual KFCurveNode* GetParent() const;
    /// Inserts `child` before the first child whose name is not below its name (ASCII case
    /// folded to lower case), else appends. Does not set the parent. Returns the index; -1 for a
    /// null child or when the array cannot grow.
    virtual int AddSorted(KFCurveNode* child);

    /// Deletes `child`: when it is among the children it is taken out as by `Delete`. A node that
    /// is not a child is deleted all the same (it leaves its own parent). Null does nothing.
    void DeleteChild(KFCurveNode* child);

    /// The descendant reached by a '/'-separated path. Each segment is looked for among the
    /// children in order (name ignoring ASCII case; "T", "R" and "S" exactly also match the
    /// local translation, rotation and scaling data types) and, for a child that does not match,
    /// inside its subtree; the first child that matches or yields a node is taken, without
    /// backtracking. The caller's text is never written. Null when a segment finds nothing or
    /// for a null path.
    KFCurveNode* Find(const char* path) const;
    /// The first descendant, depth-first in child order, whose data type is `dataType`; null.
    KFCurveNode* FindRecursiveByDataType(const KDataType* dataType) const;
    /// The child named `name` (as by `FindIndex`), else a new child of that name (no data type,
    /// layer type 0, layer id 0) appended. With `createCurve`, a child without a curve gets a new
    /// empty one. Null only when memory runs out (or for a null name).
    KFCurveNode* FindOrCreate(const char* name, bool createCurve);
    /// Gives every leaf of the subtree that has no curve a new empty curve.
    void CreateCurvesOnLeaves();

    KFCurve* GetCurve() const { return m_curve.get(); }
    /// Stores `curve` (null allowed; the node then owns it) and notifies the curve-changed event.
    /// With `deleteOld` the present curve is deleted and null returned, otherwise the present curve
    /// is returned to the caller, who then owns it. The present curve itself changes nothing and returns null.
    KFCurve* SetCurve(KFCurve* curve, bool deleteOld);
    /// SetCurve with the old curve deleted.
    void ReplaceCurve(KFCurve* curve);

    /// A copy of the subtree with copies of its curves (keys included); layers are not cloned.
    /// With `useCopyConstructor` every copied node shares its source's name record. Null only
    /// when memory runs out.
    KFCurveNode* Clone(bool useCopyConstructor) const;
    /// A copy of the subtree. `copyCurves`: each curve is copied with its keys; else
    /// `newEmptyCurves`: each node with a curve gets a new empty one; else no curves. `layerId`
    /// -1 keeps each source node's layer id (ignored with the copy constructor, which gives 0).
    /// Null only when memory runs out; a child that cannot be copied is left out.
    KFCurveNode* CloneTree(bool useCopyConstructor, bool copyCurves, bool newEmptyCurves, int layerId) const;
    /// Copies the source's evaluation cache, its curve (with `moveCurves` the curve is taken from
    /// the source, which is left without one, and this node's old curve is deleted; otherwise it
    /// is copied with its keys) and its layer type, then each child from the source's child of
    /// the same index; children are neither created nor removed. Then the chain of layers after
    /// this node is made like the source's: layers the source lacks are deleted, missing ones
    /// inserted (with layers enabled), and each copies from the source's layer of its id. A null
    /// source or the node itself changes nothing.
    void CopyFrom(KFCurveNode* source, bool moveCurves);

    /// Sum of the key counts of the curves of the subtree; with `includeLayers`, plus the next
    /// layer's count with its layers.
    int GetKeyCount(bool includeLayers) const;
    /// Widens start and stop to the first and last key times of the curves of the subtree (and
    /// of the layers of every node visited). False, both left as they were, when no curve has
    /// keys.
    bool GetKeyTimeSpan(KTime& start, KTime& stop) const;

    /// The layer type (0 plain, 1 translation, 2 Euler rotation, 3 scaling, 4 quaternion).
    int GetLayerType() const { return m_layerType; }
    /// Stores the layer type (0 to 4; another type changes nothing). A node with three children going to type 4 first gains a fourth
    /// child "W" ("Number" data type, this node's layer id, a new empty curve, `layerRoot` as its
    /// layer root when given); a node with four children going from type 4 to type 2 loses its
    /// fourth child. The same type changes nothing.
    void SetLayerType(int layerType, KFCurveNode* layerRoot);
    /// The layer id (0 for the base layer).
    int GetLayerId() const { return m_layerId; }
    /// The base-layer node this node belongs to (itself for a base node).
    KFCurveNode* GetLayerRoot() const { return m_extras != nullptr ? m_extras->m_layerRoot : const_cast<KFCurveNode*>(this); }
    /// Cache states.
    static constexpr int kCacheInvalid = 1;
    static constexpr int kCacheValid = 2;

    /// The rotation order (0 to 11 Euler orders, 12 the half-angle form).
    int GetRotationOrder() const { return m_rotationOrder; }
    bool GetQuaternionInterpolation() const { return m_quaternionInterpolation; }

    // ---- layers, rotation settings and time warp (KFCurveNodeLayers.cpp) ----------------------

    /// The next layer of the chain (owned), or null.
    KFCurveNode* GetNextLayer() const { return m_nextLayer; }
    /// Links `layer` as the next layer and notifies event 16 on the layer root. The present next
    /// layer is deleted with `deleteOld` (null returned), else handed back to the caller, who then
    /// owns it. The present layer itself, or this node, changes nothing and returns null.
    KFCurveNode* SetNextLayer(KFCurveNode* layer, bool deleteOld);
    /// Stores the layer root (the base-layer node of the chain); not owned. Nothing changes when
    /// memory runs out for another node than this one.
    void SetLayerRoot(KFCurveNode* root);
    /// The node of the chain, from this one on, whose layer id is `layerId`; null when the chain
    /// ends or passes that id.
    KFCurveNode* FindLayer(int layerId) const;
    /// With layers enabled, adds a layer with `layerId` to the chain in id order (nothing when it
    /// is there already, when it is this node's id, or for id 0 on a node without layers).
    /// Returns the new layer; null when none was made or memory ran out.
    KFCurveNode* CreateLayer(int layerId);
    /// With layers enabled, makes a copy of this subtree (new empty curves where it has curves,
    /// each holding the layer type's neutral value and its source curve's colour) with
    /// `layerId` and links it as the next layer (the present one deleted with `deleteOld`, else
    /// linked after the new one). Null with layers disabled or when memory runs out.
    KFCurveNode* InsertLayerAfter(int layerId, bool deleteOld);
    /// Writes the layer type's neutral value for each channel (one per child, or one for a
    /// childless node with a curve): 1 for scaling, (0, 0, 0, 1) for a quaternion, else 0.
    /// Returns how many were written; `values` must hold GetChannelCount() doubles.
    int GetNeutralValues(double* values) const;
    /// The number of children, or 1 for a childless node with a curve.
    int GetChannelCount() const;
    /// Stores the rotation order in this node and its following layers. False, nothing changed,
    /// for an order outside 0 to 12.
    bool SetRotationOrder(int order);
    /// Stores the flag in this node and its following layers, invalidates the caches of the chain
    /// and notifies event 16 on the layer root.
    void SetQuaternionInterpolation(bool on);
    /// Holds `timeWarp` (a node whose value is a time in seconds; counted, shared) in place of the
    /// present one, which is let go, and notifies event 8. The same node, or this node itself,
    /// changes nothing; nor does a warp when memory runs out for holding it.
    void SetTimeWarp(KFCurveNode* timeWarp);
    KFCurveNode* GetTimeWarp() const { return m_extras != nullptr ? m_extras->m_timeWarp : nullptr; }

    // ---- evaluation and cache (KFCurveNodeLayers.cpp) --------------------------------------------

    /// How many doubles EvaluateLayered writes: 1 for the node's own curve, then 3 for a rotation
    /// node and for a base-layer quaternion node, 4 for a quaternion layer, else what the
    /// children write.
    int GetValueCount() const;
    /// How many doubles EvaluateCurves writes: one per curve of the subtree.
    int GetCurveCount() const;
    /// How many doubles EvaluateLayer writes for `layerId` (0 when the chain has no such layer).
    int GetLayerValueCount(int layerId) const;
    /// EvaluateLayered with the cache on.
    double* Evaluate(double* values, KTime time, int* hint = nullptr);
    /// The node's values at `time` (after its time warp), combined with the values of its layers
    /// by layer type, written at `values` (which must hold GetValueCount() doubles). `hint`, the
    /// key index where curve searches start, is updated; null uses a local one from key 0. With
    /// `useCache`, a base-layer node of at most four values answers from its cache when it holds
    /// that time and stores what it wrote. Returns the position after the values written.
    double* EvaluateLayered(double* values, KTime time, int* hint, bool useCache);
    /// The values of the one layer `layerId` (0 with layers disabled) without time warps, layers
    /// or cache; nothing written when the chain has no such layer. Returns the position after
    /// the values written.
    double* EvaluateLayer(double* values, KTime time, int layerId, int* hint = nullptr);
    /// Every curve of the subtree at `time`, depth-first (own curve first), through plain curve
    /// evaluation. Returns the position after the values written.
    double* EvaluateCurves(double* values, KTime time, int* hint = nullptr);
    /// The X, Y and Z angles of a rotation node (three doubles): between two keys of X with the
    /// quaternion flag set, interpolated as a rotation; otherwise the children's values. Returns
    /// the position after the three values.
    double* EvaluateQuaternionRotation(double* values, KTime time, int* hint, bool useCache);
    bool IsCacheValid() const { return m_cacheState == kCacheValid; }
    /// Invalidates the cache (and its curve's held value) of the layer `layerId` of the chain and
    /// of its subtree, and with `followingLayers` those of every later layer too. With layers
    /// disabled the id is taken as 0.
    void InvalidateCache(int layerId, bool followingLayers);

    // ---- rotation continuity and key writing (KFCurveNodeRotation.cpp) -------------------------

    /// Writes to `result` (by axis X, Y, Z) the triple nearest `reference` among `candidate` and
    /// its flipped equivalent, each moved by whole turns, with the first and third angles evened
    /// out at the gimbal poles. `axes` is the (i, j, k) of an order without a repeated axis (with
    /// one, the flipped triple is not the same rotation). True when the flipped form was chosen
    /// (also on a tie). `result` may be `candidate`.
    static bool MakeEulerContinuous(double result[3], const double candidate[3], const double reference[3],
                                    const int axes[3]);
    /// The latest key time strictly before `time` among the curves of the subtree; `time` itself
    /// when there is none. `childMask` (null: every child) holds a flag per child; child i is
    /// searched only when its flag is set, with the mask handed on from flag i.
    KTime GetPreviousKeyTime(KTime time, const bool* childMask = nullptr) const;
    /// Appends a cubic auto key at `time` to each curve of the subtree, depth-first, taking the
    /// values in order from `values` (which must hold GetCurveCount() doubles). With
    /// `continuity`, a three-channel rotation node first makes its triple continuous with the
    /// values at its previous key. Returns the position after the values used.
    const double* KeyAppendFast(KTime time, const double* values, bool continuity);
    /// Replaces the keys from `start` to `stop` by those `source` has there: a rotation node
    /// keeps its angles continuous with what lies before and after the span, a quaternion node
    /// scales the copied keys between its lengths at the ends, any other node copies its curve
    /// and its children's. See KFCurve::Replace for the two options.
    void ReplaceKeys(KFCurveNode* source, KTime start, KTime stop, bool exactSpan, bool keyWhenEmpty);

    // ---- layer value arithmetic and plotting (KFCurveLayerArithmetic.cpp, KFCurvePlot.cpp) ---------

    /// How many doubles a layer value of this node's chain needs: the channel count, at least
    /// four, and at least what EvaluateLayer writes for any layer of the chain.
    int GetLayerValueCapacity() const;
    /// out = a (+) b by the node's layer type over its channels: sums, products, XYZ rotations
    /// composed (b's applied after a's) or quaternions multiplied. An unknown type, or a rotation
    /// node with too few channels, copies a. `out` may be `a`.
    static void CombineLayerValue(const KFCurveNode* node, double* out, const double* a, const double* b);
    /// out = the inverse of a by the node's layer type; an unknown type leaves out as it is.
    static void InvertLayerValue(const KFCurveNode* node, double* out, const double* a);
    /// Combines into `accumulator` the value of each layer of the chain from `node` on at `time`,
    /// or only of the layers whose ids `layerIds` lists (ascending) from `position` on.
    /// `accumulator` holds GetLayerValueCapacity() doubles. `hints` (may be null) holds one key
    /// search hint per layer of the chain, kept between calls at increasing times. False when
    /// memory runs out.
    static bool AccumulateLayers(KFCurveNode* node, double* accumulator, KTime time, const KArray<int>* layerIds,
                                 int position, int* hints = nullptr);
    /// Splits the chain from `node` (or the listed layers) around `layerId`: layers below it go
    /// to `below`, layers above it (up to the first with id 0) to `above`. False when memory runs
    /// out (the lists then hold what was gathered).
    static bool CollectLayersAround(KFCurveNode* node, const KArray<int>* layerIds, int layerId,
                                    KArray<KFCurveNode*>& below, KArray<KFCurveNode*>& above);
    /// The value the node's layer must take at `time` for the chain to give `target`; a rotation
    /// is made continuous with `previous` (three angles). False when memory runs out.
    static bool SolveLayerValue(KFCurveNode* node, double* out, const double* target, KTime time,
                                const KArray<KFCurveNode*>& below, const KArray<KFCurveNode*>& above,
                                const double* previous);

    /// Refinements of a plot; off unless `m_enabled`.
    struct PlotOptions {
        bool m_enabled = false;
        bool m_fitTangents = false;
        double m_tangentTolerance = 0.0;
        KTime m_keyOffset;
        bool m_refine = false;
        double m_refineTolerance = 0.0;
        bool m_fitRefinedKeys = false;
        int m_subdivisions = 0;
        bool m_keepDenseSamples = false;
    };
    /// Plot flags.
    static constexpr int kPlotResetLayers = 4;
    static constexpr int kPlotRemoveLayers = 2;
    static constexpr int kPlotMergeIntoLayer = 8;
    static constexpr int kPlotReplaceLayerCurves = 16;
    /// The most samples one plot takes; a span and period that need more are refused.
    static constexpr int64_t kMaxPlotSamples = 50000000;
    /// Evaluates the node's layers (all, or the listed ids, ascending) every `period` from `start`
    /// until a sample has passed `stop`, through the time warp with `useTimeWarp`, and writes the
    /// values as cubic auto keys into new curves, one per channel; with `reference`, the layer
    /// `layerId` is solved so that the chain gives the reference's value. The flags then reset
    /// (4) or remove (2) layers, and the new curves go to `destination`'s channels, or are merged
    /// over the span into layer `layerId` (8), or replace its curves (16); otherwise they are
    /// freed. False, nothing changed, for a period of 0 or less, more than kMaxPlotSamples
    /// samples (or a last sample past the largest time) or a node without channels; false when
    /// memory runs out, the plotted curves then freed.
    bool SampleToKeys(const KArray<int>* layerIds, int layerId, int flags, KTime start, KTime stop, KTime period,
                      KFCurveNode* destination, KFCurveNode* reference, bool useTimeWarp,
                      const PlotOptions* options);
    /// The most keys one resampling through a time warp makes (over 18 hours at 30 a second).
    static constexpr int64_t kMaxTimeWarpSamples = 2000000;
    /// Replaces this node's curve keys by samples every `period` from the first key time of
    /// `timeWarp` until before its last: at each time t the warp's value (seconds) gives a time w
    /// and the key at t takes the curve's value at w (a standard cubic auto key); the curve keeps
    /// its colour, its other settings are those of a new curve. A node or warp curve of fewer than
    /// two keys is left as it is (true). False, nothing changed, for a period of 0 or less, a warp
    /// whose keys span no time, more than kMaxTimeWarpSamples samples, or when memory runs out.
    bool ResampleThroughTimeWarp(KFCurveNode* timeWarp, KTime period);
    /// One frame at 30 frames per second.
    static KTime GetDefaultSamplePeriod() { return KTime(1539538600); }
    /// The rotation filter of the library: 2, the unroll filter.
    static int GetRotationFilter() { return 2; }
    static double GetUnrollQuality() { return 0.25; }
    static bool GetUnrollFlag() { return false; }
    static bool GetReduceAfterPlot() { return true; }
    /// Runs the library's rotation filter on `node` over the span. False when the filter fails
    /// on the node (not a rotation node, no keys) or cannot be made.
    static bool ApplyRotationFilter(KFCurveNode* node, KTime start, KTime stop);

    // ---- reading from FBX fields (KFCurveNodeRead.cpp) -------------------------------------------

    /// Reads the next "Channel" of the current block of `file` into a node and returns it; null
    /// when the block has no further "Channel". Under `parent` the channel reads into the
    /// matching child ("R", "S", "T" by data type, then by name, then by the name cut before a
    /// '('); a channel that matches nothing is skipped (and the next one read in its place) when
    /// the parent holds a curve or `create` is clear, else it becomes a new child (a new
    /// parentless node without a parent). `defaultOnly` reads only each curve's default value;
    /// `readColor` reads each curve's "Color". Nothing is reported: bad data is skipped.
    static KFCurveNode* ReadFbxChannel(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                       bool readColor);
    /// ReadFbxChannel repeated until the block has no further "Channel", under `parent` (null
    /// reads nothing): the same nodes as that loop, each found without a pass over the siblings
    /// read before it. Returns the number of channels read.
    static int ReadFbxChannels(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create, bool readColor);
    /// ReadFbxChannel without a parent, creating: the channel becomes a new parentless node
    /// (which the caller owns). Null when the block has no "Channel".
    static KFCurveNode* ReadFbxChannelFromRoot(KFbxFile& file, bool defaultOnly, bool readColor);
    /// With a "Channel" field open: reads its block into this node (user name, curve, layer id
    /// and type, child channels, the next layer, the time warp by id), then sets the layer type
    /// from the name and data type. A field without a block reads nothing. Returns 0.
    int ReadFbx(KFbxFile& file, bool defaultOnly, bool create, bool readColor);
    /// Reads the block's first "LayerChannel" into a new next layer of `node` (a layer already
    /// linked stays, after the new one) and returns it; null when there is none or memory runs
    /// out.
    static KFCurveNode* ReadFbxLayerChannel(KFbxFile& file, KFCurveNode* node, bool defaultOnly);

    /// Installs the table of the take's time warps by id (not owned; null uninstalls). The
    /// table is process-wide: install it only for the time one take is read.
    static void SetTimeWarpSet(KIntMap* set);
    static KIntMap* GetTimeWarpSet();
    /// The time-warp node of the installed table whose id is `id` (the first of its ids in key
    /// order); null without a table or when the id is unknown.
    static KFCurveNode* FindTimeWarp(int id);
    /// Installs a time-warp table for its lifetime and puts back the one before on every path out.
    class TimeWarpSetScope {
    public:
        explicit TimeWarpSetScope(KIntMap* set);
        ~TimeWarpSetScope();
        TimeWarpSetScope(const TimeWarpSetScope&) = delete;
        TimeWarpSetScope& operator=(const TimeWarpSetScope&) = delete;

    private:
        KIntMap* m_previous;
    };

    /// The bound property's name when one is bound, else the node's name; never null.
    const char* GetName() const;
    /// The user name; "" when unset.
    const char* GetUserName() const;
    /// Replaces the user name in the shared name record (null: unset).
    void SetUserName(const char* userName);
    /// The data type, or null.
    KDataType* GetDataType() const;
    /// Binds a property whose name the node answers as its own (null unbinds). Not owned.
    void SetProperty(KProperty* property);
    /// The bound property, or null.
    KProperty* GetProperty() const;
    /// The shared name record (null only when it could not be allocated).
    const KFCurveNodeNameRecord* GetNameRecord() const { return m_nameRecord; }

    /// The flag bits (0x60 for a new node).
    int GetFlags() const { return m_flags; }
    /// Replaces the flag bits; for clients that make reference-only nodes.
    void SetFlags(int flags) { m_flags = flags; }
    bool IsReferenceOnly() const { return (m_flags & kFlagReferenceOnly) != 0; }
    /// How many holders keep the node as their time warp.
    int GetReferenceCount() const { return m_referenceCount; }
    /// Raised by each notification that finds a change record.
    int GetChangeCounter() const { return m_extras != nullptr ? m_extras->m_changeCounter : 0; }

    /// Registers a change callback, creating the change record on first use. False when memory
    /// runs out or for a null function.
    bool AddCallback(KFCurveNodeCallback function, void* userValue);
    /// Unregisters the latest registration with this function and user value; false when none.
    bool RemoveCallback(KFCurveNodeCallback function, void* userValue);
    /// The change record, or null when no callback was ever registered.
    KFCurveNodeChange* GetChangeRecord() const { return m_extras != nullptr ? m_extras->m_change.get() : nullptr; }
    /// Without a change record nothing happens. Otherwise ORs `event` into the record, raises
    /// its count and the node's change counter and, when the record is enabled, calls the
    /// callbacks registered at that moment, the last registered first (one removed meanwhile is
    /// skipped), then clears the record's mask and counts. A callback may delete the node (no
    /// further callback then runs), except from the destroy event 2, which the deletion raises.
    void NotifyChange(unsigned int event);

private:
    // ReadFbxChannel into `parent` (null: none), the channels that match nothing stepped over.
    static KFCurveNode* ReadChannelInto(KFbxFile& file, KFCurveNode* parent, bool defaultOnly, bool create,
                                        bool readColor);
    // The layer type that the name and data type of a node read from a file call for.
    void CorrectLayerType(int sectionVersion);
    // Lets go of this node's name record and shares `other`'s.
    void ShareNameRecord(const KFCurveNode& other);
    // Lowers a counted reference and deletes the node when no holder is left.
    static void Release(KFCurveNode* node);
    // A one-segment search among the children and their subtrees; `transformType` is the data
    // type a one-letter "T", "R" or "S" also matches, else null; `bits` the segment's bits among
    // m_names (none: nothing is ruled out).
    KFCurveNode* FindSegment(const char* segment, size_t length, const KDataType* transformType, uint64_t bits) const;
    // The bits of this node's own name and of the "T", "R" or "S" its data type answers to.
    uint64_t OwnNameBits() const;
    // Adds `bits` to m_names of this node and of its parents.
    void NoteNames(uint64_t bits);
    struct ChildIndex;
    // The index's block (made or not), and the index when made; null when none.
    ChildIndex* IndexBlock() const { return m_extras != nullptr ? m_extras->m_index.get() : nullptr; }
    ChildIndex* MadeIndex() const;
    // The index of the children's names, made when first asked for; null for a node of few
    // children, one that cannot hear of every change below them, or while a property is bound.
    ChildIndex* Index() const;
    // Drops the index of this node and of every node above it: positions or names changed.
    void ForgetIndexes();
    // Takes the child at `at` out of this node's index (forgotten unless it is the last) and
    // forgets those above it.
    void IndexRemoving(int at);
    // Notes `child`, appended at `at`, in this node's index and in those above it.
    void IndexAdded(const KFCurveNode& child, int at);
    // Widens earliest and latest over the key times of the subtree and of each visited node's layers.
    void CollectKeyTimeSpan(bool& found, KTime& earliest, KTime& latest) const;
    // Appends a copy of `source`'s curve according to the clone options.
    void CloneCurveFrom(const KFCurveNode& source, bool copyCurves, bool newEmptyCurves);
    // The layer-chain step of CopyFrom: the chain after this node made like the source's.
    void CopyLayersFrom(KFCurveNode* source, bool moveCurves);
    // Sets the new curves of this node and its channels (a fresh layer) to the neutral value of
    // the layer type, in the colours of the corresponding curves of `model`.
    void SetNeutralCurves(const KFCurveNode& model);
    // The values of this node's own layer alone (EvaluateLayer on the node found).
    double* EvaluateLayerNode(double* values, KTime time, int* hint);
    int LayerNodeValueCount() const;
    // The children's values evaluated into exactly `count` doubles (missing ones from `fill`).
    double* EvaluateChildrenInto(double* values, int count, const double* fill, KTime time, int* hint, bool useCache);
    // Combines this node's values with those of its next layer.
    void CombineWithLayer(double* values, int valueCount, double* quaternion, KTime time, bool useCache);
    // Sets the cache of a child of a rotation node to its interpolated angle.
    void StoreChannelCache(KTime time, double value);
    // Stores `count` values (at most four) and their time as the valid cache; without room for
    // the cache the node stays uncached.
    void StoreCache(KTime time, const double* values, int count);
    // The cache made like `source`'s (state, time, values).
    void CopyCacheFrom(const KFCurveNode& source);

    KFCurveNodeNameRecord* m_nameRecord;
    int m_flags = kDefaultFlags;
    int m_referenceCount = 0;
    // Two bits for each name of this node and of the channels below it (a 64-bit summary; bits set
    // may stand for several names, and for channels gone since), so that a search skips the
    // subtrees that lack one of its name's bits. All bits where the node cannot hear of every name below it
    // (a reference-only holder, a holder of a child whose parent is elsewhere).
    uint64_t m_names;
    // Most nodes have no child or three: room is made three at a time, then doubled (sixteen
    // at a time gave every parent of a scene's thousands of channels 128 bytes).
    KArray<KFCurveNode*> m_children{3};
    std::unique_ptr<KFCurve> m_curve;
    KFCurveNode* m_nextLayer = nullptr;
    KFCurveNode* m_parent = nullptr;
    int m_layerId = 0;
    // A byte each, as their setters keep them (0 to 4, 0 to 12, 1 or 2): the node fits 96 bytes.
    signed char m_layerType = 0;
    signed char m_rotationOrder = 0;
    signed char m_cacheState = kCacheInvalid;
    bool m_quaternionInterpolation = false;
    // What few nodes use, in a block made at its first use: the evaluation cache (an import
    // evaluates no node), the change record and its counter (few clients hear nodes), the time
    // warp and a layer root other than the node itself (few files have either). Held in each of
    // a scene's thousands of nodes they were 40 bytes each for nothing. The cache is valid only
    // with a block.
    struct Cache {
        double m_values[4] = {0.0, 0.0, 0.0, 0.0};
        KTime m_time = KTime::PlusInfinity();
    };
    struct Extras {
        Cache m_cache;
        int m_changeCounter = 0;
        std::unique_ptr<KFCurveNodeChange> m_change;
        KFCurveNode* m_timeWarp = nullptr;
        KFCurveNode* m_layerRoot = nullptr;  // the node itself until set
        std::unique_ptr<ChildIndex> m_index;  // a node of many children searched by name
        Extras();
        ~Extras();  // both where the index is a whole type
    };
    // The block (its layer root this node), made when missing; null when memory runs out.
    Extras* MakeExtras();
    std::unique_ptr<Extras> m_extras;
};
