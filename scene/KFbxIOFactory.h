// The factory by which the reading layer above the scene gives the manager its importers.
#pragma once

class KFbxExporter;
class KFbxImageHandlerRegistry;
class KFbxImporter;
class KFbxManager;

namespace detail {

/// The objects of the FBX reading layer that the manager makes and keeps. That layer sits
/// above the scene and installs this table; the scene never includes it. Without a table (or
/// with a null entry) the manager's matching New operations answer null.
///
/// The reading layer installs the table from a static initialiser of the file that defines
/// the importer, so that a program linking the importer links the table too. The table must
/// outlive every manager.
struct IOFactory {
    /// A new importer bound to the manager; null when memory runs out.
    KFbxImporter* (*m_newImporter)(KFbxManager* manager);
    /// Deletes an importer (its virtual destructor).
    void (*m_deleteImporter)(KFbxImporter* importer);
    /// A new exporter bound to the manager, owned by the caller; null when memory runs out.
    KFbxExporter* (*m_newExporter)(KFbxManager* manager);
    /// A new image handler registry owned by `owner`; null when memory runs out.
    KFbxImageHandlerRegistry* (*m_newImageHandlerRegistry)(KFbxManager* owner);
    /// Deletes an image handler registry.
    void (*m_deleteImageHandlerRegistry)(KFbxImageHandlerRegistry* registry);
};

/// Installs `factory` (null removes it); returns the one it replaces.
const IOFactory* SetIOFactory(const IOFactory* factory);
/// The installed factory, or null.
const IOFactory* GetIOFactory();

}  // namespace detail
