// KFbxGlobalCameraSettings: a scene's seven producer cameras, default camera and viewing mode.
#pragma once

#include "foundation/KError.h"
#include "foundation/KString.h"

class KFbxCamera;
class KFbxManager;
class KFbxNode;
class KFbxScene;

/// The standard views of a scene: seven cameras made through the manager, each on a node of
/// its own ("Producer Perspective", "Producer Top", "Producer Bottom", "Producer Front",
/// "Producer Back", "Producer Right", "Producer Left") outside the scene's hierarchy, handed
/// back to the manager when the settings go; the name of the camera that views the scene by
/// default and the viewing mode (0 standard, 1 x-ray, 2 models only).
///
/// Making a camera is dear and most scenes never look at theirs: each is made, with its view's
/// defaults, when first reached (a getter, or the manager's lists, which hold its places).
///
/// Errors: code 0 "Null parameter." and 1 "Unknown camera name." from SetDefaultCamera.
class KFbxGlobalCameraSettings {
public:
    static constexpr int kNullParameter = 0;
    static constexpr int kUnknownCameraName = 1;
    /// The views, in the order of the producer cameras.
    enum View { kPerspective, kTop, kBottom, kFront, kBack, kRight, kLeft, kViewCount };

    /// Restores the defaults and keeps the cameras' places in `manager`'s lists. A camera or
    /// node that memory did not allow stays null.
    KFbxGlobalCameraSettings(KFbxManager* manager, KFbxScene* scene);
    /// Destroys the nodes made with their cameras through the manager.
    ~KFbxGlobalCameraSettings();
    KFbxGlobalCameraSettings(const KFbxGlobalCameraSettings&) = delete;
    KFbxGlobalCameraSettings& operator=(const KFbxGlobalCameraSettings&) = delete;

    /// Default camera "Producer Perspective", viewing mode 0, and each producer camera made back
    /// to its defaults, angle of view 40, and its view's projection, planes, position and up
    /// vector.
    void RestoreDefaultSettings();

    /// A producer name, "Camera Switcher", or the name of a node under the scene's root (at
    /// any depth) becomes the default camera. Null: code 0; another name: code 1; false.
    bool SetDefaultCamera(const char* name);
    const char* GetDefaultCamera() const { return m_defaultCamera.Buffer(); }
    void SetDefaultViewingMode(int mode) { m_viewingMode = mode; }
    int GetDefaultViewingMode() const { return m_viewingMode; }

    KFbxCamera* GetCameraProducerPerspective() const { return Made(kPerspective).m_camera; }
    KFbxCamera* GetCameraProducerTop() const { return Made(kTop).m_camera; }
    KFbxCamera* GetCameraProducerBottom() const { return Made(kBottom).m_camera; }
    KFbxCamera* GetCameraProducerFront() const { return Made(kFront).m_camera; }
    KFbxCamera* GetCameraProducerBack() const { return Made(kBack).m_camera; }
    KFbxCamera* GetCameraProducerRight() const { return Made(kRight).m_camera; }
    KFbxCamera* GetCameraProducerLeft() const { return Made(kLeft).m_camera; }
    /// The node carrying a view's camera; null outside the views.
    KFbxNode* GetProducerNode(int view) const;
    /// A view's camera to read: the one made, or, while it is not, a stand-in that reads as it
    /// would (on no node, outside the manager's lists; one for all views, kept till the end).
    const KFbxCamera* GetProducerToRead(int view) const;

    /// The producer camera of that name takes `camera`'s settings (KFbxCamera::Copy); an
    /// empty name, a null camera or another name does nothing.
    void CopyProducerCamera(const KString& name, const KFbxCamera* camera);

    KError& GetError() { return m_error; }

private:
    friend class KFbxManager;
    // One view's camera and node; while `m_placed`, nothing is made and the manager's lists
    // hold the view's places, whose value is this record's address plus one.
    struct Producer {
        const KFbxGlobalCameraSettings* m_settings = nullptr;
        KFbxCamera* m_camera = nullptr;
        KFbxNode* m_node = nullptr;
        bool m_placed = false;
    };
    const void* PlaceOf(int view) const { return reinterpret_cast<const char*>(&m_producers[view]) + 1; }
    // Makes the view of a place the manager's lists reached, which fills or drops the place.
    static void MakeAt(const void* place) {
        Producer& producer = *const_cast<Producer*>(reinterpret_cast<const Producer*>(static_cast<const char*>(place) - 1));
        producer.m_settings->Made(producer);
    }
    // The view made, in its places, with its defaults.
    const Producer& Made(int view) const { return Made(m_producers[view]); }
    const Producer& Made(Producer& producer) const;
    void RestoreView(int view, KFbxCamera* camera) const;
    // What tells the views apart: projection, planes and up vector.
    static void SetViewValues(int view, KFbxCamera* camera);

    KFbxManager* m_manager;
    KFbxScene* m_scene;
    KString m_defaultCamera;
    int m_viewingMode = 0;
    mutable Producer m_producers[kViewCount];
    mutable KFbxCamera* m_standIn = nullptr;
    KError m_error;
};
