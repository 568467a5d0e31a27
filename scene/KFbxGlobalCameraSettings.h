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
/// "Producer Back", "Producer Right", "Producer Left") outside the scene's hierarchy, made
/// with the settings and handed back to the manager when the settings go; the name of the
/// camera that views the scene by default and the viewing mode (0 standard, 1 x-ray, 2 models
/// only).
///
/// Errors: code 0 "Null parameter." and 1 "Unknown camera name." from SetDefaultCamera.
class KFbxGlobalCameraSettings {
public:
    static constexpr int kNullParameter = 0;
    static constexpr int kUnknownCameraName = 1;
    /// The views, in the order of the producer cameras.
    enum View { kPerspective, kTop, kBottom, kFront, kBack, kRight, kLeft, kViewCount };

    /// Makes the seven cameras and their nodes through `manager` and restores the defaults. A
    /// camera or node that memory did not allow stays null.
    KFbxGlobalCameraSettings(KFbxManager* manager, KFbxScene* scene);
    /// Destroys the nodes made with their cameras through the manager.
    ~KFbxGlobalCameraSettings();
    KFbxGlobalCameraSettings(const KFbxGlobalCameraSettings&) = delete;
    KFbxGlobalCameraSettings& operator=(const KFbxGlobalCameraSettings&) = delete;

    /// Default camera "Producer Perspective", viewing mode 0, and each producer camera back to
    /// its defaults, angle of view 40, and its view's projection, planes, position and up
    /// vector.
    void RestoreDefaultSettings();

    /// A producer name, "Camera Switcher", or the name of a node under the scene's root (at
    /// any depth) becomes the default camera. Null: code 0; another name: code 1; false.
    bool SetDefaultCamera(const char* name);
    const char* GetDefaultCamera() const { return m_defaultCamera.Buffer(); }
    void SetDefaultViewingMode(int mode) { m_viewingMode = mode; }
    int GetDefaultViewingMode() const { return m_viewingMode; }

    KFbxCamera* GetCameraProducerPerspective() const { return m_producers[kPerspective].m_camera; }
    KFbxCamera* GetCameraProducerTop() const { return m_producers[kTop].m_camera; }
    KFbxCamera* GetCameraProducerBottom() const { return m_producers[kBottom].m_camera; }
    KFbxCamera* GetCameraProducerFront() const { return m_producers[kFront].m_camera; }
    KFbxCamera* GetCameraProducerBack() const { return m_producers[kBack].m_camera; }
    KFbxCamera* GetCameraProducerRight() const { return m_producers[kRight].m_camera; }
    KFbxCamera* GetCameraProducerLeft() const { return m_producers[kLeft].m_camera; }
    /// The node carrying a view's camera; null outside the views.
    KFbxNode* GetProducerNode(int view) const;
    /// A view's camera, to read; null outside the views.
    const KFbxCamera* GetProducerToRead(int view) const;

    /// The producer camera of that name takes `camera`'s settings (KFbxCamera::Copy); an
    /// empty name, a null camera or another name does nothing.
    void CopyProducerCamera(const KString& name, const KFbxCamera* camera);

    KError& GetError() { return m_error; }

private:
    // One view's camera and the node that carries it.
    struct Producer {
        KFbxCamera* m_camera = nullptr;
        KFbxNode* m_node = nullptr;
    };
    void RestoreView(int view, KFbxCamera* camera) const;
    // What a view sets over a camera's defaults: angle of view, projection, planes and up vector.
    static void SetViewValues(int view, KFbxCamera* camera);

    KFbxManager* m_manager;
    KFbxScene* m_scene;
    KString m_defaultCamera;
    int m_viewingMode = 0;
    Producer m_producers[kViewCount];
    KError m_error;
};
