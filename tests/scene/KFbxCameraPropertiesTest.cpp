// Tests of KFbxCameraProperties: the 65 properties in order, their kinds and value names.
#include "scene/KFbxCameraProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "foundation/KDataType.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "tests/support/PropertiesAlike.h"

namespace {

// Spot checks at both ends and in the middle pin the order: a row inserted or dropped before index
// 46, say, shifts every later name and fails here. The last name sits at index 64, one below the
// count of 65. Names are compared letter by letter, so their spelling is part of what is expected.
TEST(CameraPropertiesTest, SixtyFivePropertiesInFileOrder) {
    KFbxCameraProperties set;
    ASSERT_EQ(set.GetPropertyCount(), KFbxCameraProperties::kPropertyCount);
    EXPECT_STREQ(set.GetProperty(0)->GetName(), "Roll");
    EXPECT_STREQ(set.GetProperty(2)->GetName(), "FieldOfViewX");
    EXPECT_STREQ(set.GetProperty(46)->GetName(), "BackgroundAlphaTreshold");
    EXPECT_STREQ(set.GetProperty(52)->GetName(), "2D Magnifier Zoom");
    EXPECT_STREQ(set.GetProperty(64)->GetName(), "FrameSamplingCount");
    // The two blur rows show that a similar name does not mean a similar kind: the intensity is an
    // animatable double that carries the marked flag, while the switch beside it is a bool that
    // cannot be animated.
    KProperty* blur = set.FindPropertyByName("Motion Blur Intensity");
    ASSERT_NE(blur, nullptr);
    EXPECT_TRUE(blur->IsAnimatable());
    EXPECT_EQ(blur->GetDataTypeCode(), KProperty::kTypeDouble);
    EXPECT_TRUE(blur->GetFlag(KProperty::kFlagMarked));
    KProperty* useBlur = set.FindPropertyByName("UseMotionBlur");
    ASSERT_NE(useBlur, nullptr);
    EXPECT_FALSE(useBlur->IsAnimatable());
    EXPECT_EQ(useBlur->GetDataTypeCode(), KProperty::kTypeBool);
    EXPECT_EQ(set.m_backgroundColor->GetDataTypeCode(), KProperty::kTypeColorRGB);
    // The type code alone would not tell this property from a plain real one, so the data type
    // itself is compared with the one registered under the name "FieldOfView".
    EXPECT_EQ(set.m_fieldOfViewX->GetDataType(), KDataType::FindByName("FieldOfView"));
    // Nothing meaningful until the camera sets its defaults.
    EXPECT_DOUBLE_EQ(set.m_focalLength.GetCachedValue(), 0.0);
    // The fourth component of the frame colour is 1 from the start, unlike the focal length above.
    // Writes through the property interface and camera copies leave it alone, so it has to begin
    // with a usable value.
    EXPECT_DOUBLE_EQ(set.m_frameColor.GetCachedValue()[3], 1.0);
}

// The camera formats have a gap: 10 has a name but 9 does not, and 11 is past the end. A value
// without a name gives null rather than an empty text, so a caller has to check before it uses the
// result as a string.
TEST(CameraPropertiesTest, EnumerationNames) {
    EXPECT_EQ(KFbxCameraProperties::CameraFormatName(9), nullptr);
    EXPECT_EQ(KFbxCameraProperties::CameraFormatName(11), nullptr);
    EXPECT_STREQ(KFbxCameraProperties::CameraFormatName(10), "Full Screen");
    EXPECT_STREQ(KFbxCameraProperties::FilmFormatName(0), "Custom");
    EXPECT_EQ(KFbxCameraProperties::FilmFormatName(12), nullptr);
    EXPECT_STREQ(KFbxCameraProperties::BackgroundModeName(2), "Background & Forground");
    EXPECT_STREQ(KFbxCameraProperties::ApertureModeName(0), "Horizontal & Vertical");
    // A row made a property names its values; another int row names none.
    KFbxCameraProperties set;
    // The lookup by name also makes the row into a property. The value names hang on the
    // definition of that property, as a function that turns a value into its name.
    KProperty* resolution = set.FindPropertyByName("ResolutionMode");
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetDataTypeCode(), KProperty::kTypeEnum);
    EXPECT_STREQ(resolution->GetDef().GetEnumName(4), "Fixed Height Resolution");
    EXPECT_STREQ(set.FindPropertyByName("FocusSource")->GetDef().GetEnumName(1), "Specific Distance");
    // FrameSamplingCount is a number rather than a choice, so its definition has no name function
    // at all. Code that lists value names must test for null before it calls one.
    EXPECT_EQ(set.FindPropertyByName("FrameSamplingCount")->GetDef().GetEnumNameFunction(), nullptr);
}

// A plain row has a name, a type code and a value before any property object exists for it. The
// test first checks that naming a row does not make it, then follows one value through the row,
// the typed member and the property.
TEST(CameraPropertiesTest, PlainPropertiesAreRowsMadeWhenAskedFor) {
    KFbxCameraProperties set;
    const struct {
        int index;
        const char* name;
        int code;
    } rows[] = {{KFbxCameraProperties::kFrameColorIndex, "FrameColor", KProperty::kTypeColorRGB},
                {KFbxCameraProperties::kFilmAspectRatioIndex, "FilmAspectRatio", KProperty::kTypeDouble},
                {KFbxCameraProperties::kSafeAreaAspectRatioIndex, "SafeAreaAspectRatio", KProperty::kTypeDouble}};
    for (const auto& row : rows) {
        int code = 0;
        EXPECT_STREQ(set.GetPropertyName(row.index, &code), row.name);
        EXPECT_EQ(code, row.code);
        // Asked after GetPropertyName on purpose: reading the name and the type code must leave
        // the row without an object.
        EXPECT_EQ(set.GetPropertyIfMade(row.index), nullptr);
    }
    // A row's value written before and after its property is made: one store.
    set.SetRowValue(KFbxCameraProperties::kFilmAspectRatioIndex, 1.5);
    // The first step of the trace: 1.5 goes in by row index while no property exists, and the
    // typed member already reads it. The property made next must start from 1.5 and not from a
    // default.
    EXPECT_DOUBLE_EQ(set.m_filmAspectRatio.GetCachedValue(), 1.5);
    KProperty* ratio = set.GetProperty(KFbxCameraProperties::kFilmAspectRatioIndex);
    ASSERT_NE(ratio, nullptr);
    // A second request returns the same object, so a pointer from GetProperty stays the one for
    // that row and does not become one of several copies.
    EXPECT_EQ(set.GetProperty(KFbxCameraProperties::kFilmAspectRatioIndex), ratio);
    double value = 0.0;
    EXPECT_TRUE(ratio->Get(value));
    EXPECT_DOUBLE_EQ(value, 1.5);
    // With the property made, a write by row index must still reach the shared store: 2.5 is read
    // back through the typed member.
    EXPECT_TRUE(set.SetRowValue(KFbxCameraProperties::kFilmAspectRatioIndex, 2.5));
    EXPECT_DOUBLE_EQ(set.m_filmAspectRatio.GetCachedValue(), 2.5);
    // The opposite direction: 3.5 is written through the typed member and read through the
    // property, which would still say 2.5 if it kept a value of its own.
    set.m_filmAspectRatio.SetCachedValue(3.5);
    EXPECT_TRUE(ratio->Get(value));
    EXPECT_DOUBLE_EQ(value, 3.5);
    // The bound ones are objects from the start; the other animatable ones rows until asked for.
    EXPECT_EQ(set.GetPropertyIfMade(0), set.m_roll);
    // Being animatable is not enough to be an object from the start: this row is animatable too,
    // yet it stays unmade until it is asked for.
    EXPECT_EQ(set.GetPropertyIfMade(KFbxCameraProperties::kMotionBlurIntensityIndex), nullptr);
}

// Each animatable row answers, made, as the free property a set creates for it (name, data type
// and its code, flags, values), in its place; asking for it again gives the same one.
TEST(CameraPropertiesTest, AnimatableRowsAnswerAsCreatedProperties) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxCamera* camera = manager->CreateCamera();
    ASSERT_NE(camera, nullptr);
    KFbxCameraProperties* set = camera->GetProperties();
    // An ordinary object without rows, used only to own a property created in the usual way. That
    // property is the reference the row is compared with.
    struct Probe : KObject {};
    for (const int index : {KFbxCameraProperties::kMotionBlurIntensityIndex, KFbxCameraProperties::kMagnifierZoomIndex,
                            KFbxCameraProperties::kMagnifierXIndex, KFbxCameraProperties::kMagnifierYIndex}) {
        const char* name = set->GetPropertyName(index);
        ASSERT_NE(name, nullptr);
        EXPECT_NE(set->GetPropertyDefFlags(index) & KPropertyDef::kAnimatable, 0u) << name;
        auto* reference = new Probe;
        KProperty* created = reference->CreateProperty(name, KProperty::kTypeDouble, KDataType::DTReal(), true, false);
        ASSERT_NE(created, nullptr);
        // The reference has to carry the marked flag like the set's rows, or the comparison of
        // flags below would differ for a reason that has nothing to do with how rows are made.
        created->SetFlag(KProperty::kFlagMarked, true);
        double value = 0.0;
        // The value is read by index while the row is still unmade, and copied to the reference so
        // that both sides hold the same number. The call reports how many values it wrote, which
        // is 1 for a double.
        ASSERT_EQ(set->GetPropertyValues(index, &value, 1), 1);
        created->Set(value);
        // This has to hold right before GetProperty. If an earlier step had made the row, the
        // comparison would no longer test the object that GetProperty makes.
        ASSERT_EQ(set->GetPropertyIfMade(index), nullptr) << name;
        KProperty* row = set->GetProperty(index);
        testsupport::ExpectPropertiesAlike(created, row);
        // Lookup by index and lookup by name must both lead to the object just made, so neither
        // path can create a second property for the row.
        EXPECT_EQ(set->GetProperty(index), row);
        EXPECT_EQ(set->FindPropertyByName(name), row);
        reference->Destroy();
    }
    // Their values are the camera's defaults.
    EXPECT_DOUBLE_EQ(set->m_motionBlurIntensity.GetCachedValue(), 1.0);
    EXPECT_DOUBLE_EQ(set->m_magnifierZoom.GetCachedValue(), 100.0);
    EXPECT_DOUBLE_EQ(set->m_magnifierY.GetCachedValue(), 50.0);
    manager->DestroyNodeAttribute(camera);
}

// Counting, naming, finding and reading a producer camera's properties makes none of its rows.
TEST(CameraPropertiesTest, ReadingTheSetMakesNoRow) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    ASSERT_NE(scene, nullptr);
    KFbxCameraProperties* set = scene->GetGlobalCameraSettings().GetCameraProducerTop()->GetProperties();
    ASSERT_EQ(set->GetPropertyCount(), KFbxCameraProperties::kPropertyCount);
    // The loop uses each read-only way into the set once per row. An index that goes out as a name
    // must come back as the same index, which also shows that no two rows share a name.
    for (int i = 0; i < set->GetPropertyCount(); ++i) {
        const char* name = set->GetPropertyName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(set->FindPropertyIndex(name), i);
        double values[4] = {};
        EXPECT_GT(set->GetPropertyValues(i, values, 4), 0) << name;
        // The result is dropped on purpose. The call is here because asking for the flags must not
        // make a row either, which the checks after the loop would reveal.
        set->GetPropertyDefFlags(i);
    }
    // Only rows that start without an object can show this. Bound properties such as the roll
    // exist from the beginning, so they are left out.
    for (const int index : {KFbxCameraProperties::kMotionBlurIntensityIndex, KFbxCameraProperties::kMagnifierZoomIndex,
                            KFbxCameraProperties::kMagnifierXIndex, KFbxCameraProperties::kMagnifierYIndex,
                            KFbxCameraProperties::kFilmAspectRatioIndex}) {
        EXPECT_EQ(set->GetPropertyIfMade(index), nullptr) << set->GetPropertyName(index);
    }
}

// Notes the properties whose writes it hears end (value event 21), as a set's peer or as the
// plug that owns the set.
class WriteJournal : public KObject, public KObjectPeer {
public:
    // The result travels as void*, which loses its type, so the cast has to pick out the
    // KObjectPeer part of this object first. With two base classes, returning plain this could
    // hand out the address of the wrong one.
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KObject::QueryInterface(id, extra);
    }
    // The path used when the journal owns the set. The event is noted and then passed on to
    // KObject, whose answer is returned, so listening does not change how the event is handled.
    bool NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1, const void* word2,
                     const void* word3) override {
        Write(event, plug);
        return KObject::NotifyValue(chain, event, plug, word1, word2, word3);
    }
    // The path used when the journal is the set's peer. Both paths end in Write, so the test can
    // make the same checks for either kind of listener.
    void OnPeerValueEvent(const KPlugChain*, int event, KPlug* plug, const void*, const void*, const void*) override {
        Write(event, plug);
    }
    void OnPeerStateEvent(const KPlugChain*, int, KPlug*, const void*, const void*, const void*) override {}
    bool OnPeerConnectionEvent(const KPlugChain*, int, KPlug*, int, KPlug*, uint32_t, KPlug*) override { return true; }
    void OnPeerObjectEvent(const KPlugHandle&, int, const KPlugHandle&, const char*, int) override {}

    // The pointers serve only as identities and are not followed. Being sets, they hold a property
    // once however often it is written, so a count of 1 means "heard at least once".
    std::set<const KPlug*> m_changing;
    std::set<const KPlug*> m_changed;

private:
    // Any event other than kEventValueChanging lands in m_changed, so this journal relies on
    // receiving only the two write events during the test.
    void Write(int event, const KPlug* plug) {
        (event == KProperty::kEventValueChanging ? m_changing : m_changed).insert(plug);
    }
};

// A set that nothing listens to writes its values without events; a peer or an owner plug added
// later hears every write of its animatable properties, before and after it is stored.
TEST(CameraPropertiesTest, WritesAreHeardByAPeerAndByAnOwnerPlug) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    for (const bool peer : {true, false}) {
        KFbxCamera* camera = manager->CreateCamera();
        ASSERT_NE(camera, nullptr);
        KFbxCameraProperties* set = camera->GetProperties();
        // Leaves 12 in the property so that the 40 read at the end must come from SetDefaults,
        // after the listener was attached.
        set->m_fieldOfView->Set(12.0);  // nobody to hear it yet
        auto* journal = new WriteJournal;
        if (peer) {
            set->SetPeer(journal->GetHandle());
        } else {
            ASSERT_TRUE(set->SetOwner(journal));
        }
        // This writes all the animatable properties again, now with the journal attached. The list
        // below has to be built after it: rows looked up too early could still be unmade and give
        // null.
        camera->SetDefaults();
        // The rows an owner plug hears are made to be heard.
        KProperty* const animatables[] = {set->m_roll,           set->m_fieldOfView,     set->m_fieldOfViewX,
                                          set->m_fieldOfViewY,   set->m_opticalCenterX,  set->m_opticalCenterY,
                                          set->m_backgroundColor, set->m_turnTable,
                                          set->GetPropertyIfMade(KFbxCameraProperties::kMotionBlurIntensityIndex),
                                          set->GetPropertyIfMade(KFbxCameraProperties::kMagnifierZoomIndex),
                                          set->GetPropertyIfMade(KFbxCameraProperties::kMagnifierXIndex),
                                          set->GetPropertyIfMade(KFbxCameraProperties::kMagnifierYIndex)};
        for (const KProperty* property : animatables) {
            ASSERT_NE(property, nullptr);
            // Both halves are required for each property: one event before the value is stored and
            // one after it. The text after the name tells which kind of listener missed it.
            EXPECT_EQ(journal->m_changing.count(property), 1u) << property->GetName() << (peer ? " peer" : " owner");
            EXPECT_EQ(journal->m_changed.count(property), 1u) << property->GetName() << (peer ? " peer" : " owner");
        }
        double value = 0.0;
        EXPECT_TRUE(set->m_fieldOfView->Get(value));
        EXPECT_DOUBLE_EQ(value, 40.0);
        if (!peer) {
            // The owner link is cut before the camera is destroyed. The journal is destroyed last
            // in both rounds, so it still exists while the camera and its properties end.
            set->SetOwner(nullptr);
        }
        manager->DestroyNodeAttribute(camera);
        journal->Destroy();
    }
}

// The animatable properties live in the set's memory: one removed early, and the rest with the
// set, each end once.
TEST(CameraPropertiesTest, AnimatablePropertiesEndOnceWhereverTheyEnd) {
    auto set = std::make_unique<KFbxCameraProperties>();
    // Handles are taken while both properties exist, because a handle can be asked later whether
    // its plug is still there, whereas a raw pointer to an ended property could not be used.
    const KPlugHandle roll = set->m_roll->GetHandle();
    const KPlugHandle color = set->m_backgroundColor->GetHandle();
    // Removal answers 0 on success, ends the property at once and lowers the count from 65 to 64.
    // The colour's handle shows that its neighbours are untouched.
    EXPECT_EQ(set->RemoveProperty(set->m_roll), 0);
    EXPECT_EQ(roll.GetPlug(), nullptr);
    EXPECT_EQ(set->GetPropertyCount(), KFbxCameraProperties::kPropertyCount - 1);
    EXPECT_NE(color.GetPlug(), nullptr);
    // Ending the set has to end the remaining properties but pass over the roll, whose memory is
    // still inside the set although it has already ended.
    set.reset();
    EXPECT_EQ(color.GetPlug(), nullptr);
}

}  // namespace
