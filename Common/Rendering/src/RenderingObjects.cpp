// The renderer's scene objects: meshes added from files, each in a resource group of its own.
#include <Rendering/Rendering.h>

#include <Log/GlobalLog.h>
#include <Rendering/Animation.h>

#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "ElementHelpers.h"
#include "LockGuard.h"

namespace {

// Length for a new mesh animation when GetDuration gives 0.
const LONGLONG kDefaultLength = 1000000;

// A missing path reports INVALID_FILE_ATTRIBUTES, which has the directory bit set as well; a
// directory is refused too.
bool IsFile(LPCWSTR path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Loads a mesh file into the scene and gives it an animation. Returns null on a bad path or failed
// load, and then adds no animation.
Ogre::Entity* CRendering::LoadMeshEntity(LPCWSTR meshPath) {
  if (!m_sceneManager || !meshPath || !*meshPath || !IsFile(meshPath)) return nullptr;
  std::string path = rendering::Utf8FromWide(meshPath);
  // With one kind of slash a single search finds the folder: "C:\m\box.mesh" splits into "C:/m/"
  // and "box.mesh". A bare file name uses the folder ".".
  for (char& c : path)
    if (c == '\\') c = '/';
  const size_t slash = path.find_last_of('/');
  const std::string location = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string meshName = slash == std::string::npos ? path : path.substr(slash + 1);

  CLockGuard cycle(m_cycleLock);
  Ogre::Entity* entity = nullptr;
  Ogre::SceneNode* node = nullptr;
  Invoke([&] {
    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // A unique name: the file name, else the file name with a counter before its extension.
    std::string entityName = meshName;
    const size_t dot = meshName.find_last_of('.');
    const std::string stem = dot == std::string::npos ? meshName : meshName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : meshName.substr(dot);
    // The name must be free both as a mesh and as an entity, since the two share it. Adding
    // box.mesh three times gives box.mesh, box0.mesh and box1.mesh.
    for (int counter = 0; meshes.resourceExists(entityName) || m_sceneManager->hasEntity(entityName); ++counter)
      entityName = stem + std::to_string(counter) + extension;
    // DestroyMeshEntity rebuilds this group name from the entity's name, so the suffix must be the
    // same there.
    const std::string group = entityName + "_group";
    Ogre::MeshPtr mesh;
    try {
      groups.createResourceGroup(group);
      groups.addResourceLocation(location, "FileSystem", group, false);
      groups.initialiseResourceGroup(group);
      groups.loadResourceGroup(group);
      // The mesh takes the entity's name, so the same file can be added twice.
      mesh = meshes.createManual(entityName, group);
      mesh->setVertexBufferPolicy(Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
      mesh->setIndexBufferPolicy(Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
      // The file is opened under its real name, which differs from the entity's name once a
      // counter has been added.
      Ogre::DataStreamPtr stream = groups.openResource(meshName, group);
      Ogre::MeshSerializer().importMesh(stream, mesh.get());
      entity = m_sceneManager->createEntity(entityName, mesh);
      entity->setCastShadows(false);
      entity->setVisible(true);
      node = m_sceneManager->getRootSceneNode()->createChildSceneNode();
      node->attachObject(entity);
      node->setInheritScale(false);
      node->setInheritOrientation(false);
    } catch (const Ogre::Exception& e) {
      MC_LOG(LOGTYPE_ERROR, e.getFullDescription().c_str(), E_FAIL);
    }
    // Runs after success and failure alike. The folder is taken out of the group, while the group
    // itself stays for the mesh. An exception here is swallowed so that the clean-up below still
    // runs.
    try {
      if (groups.resourceGroupExists(group)) {
        groups.unloadUnreferencedResourcesInGroup(group);
        groups.removeResourceLocation(location, group);
      }
    } catch (const Ogre::Exception&) {
    }
    if (entity) return;
    // Nothing of a failed load stays behind: node, mesh and group go.
    if (node) m_sceneManager->destroySceneNode(node);
    if (mesh) meshes.remove(mesh);
    if (groups.resourceGroupExists(group)) groups.destroyResourceGroup(group);
  });
  if (!entity) return nullptr;

  CAnimation* animation = FindAnimation(entity->getName().c_str());
  if (animation) {
    // An animation that already has this name keeps its key frames and now drives the new node.
    animation->SetNode(node);
  } else {
    LONGLONG length = GetDuration();
    if (length == 0) length = kDefaultLength;
    animation = new CAnimation(entity->getName().c_str(), node, length);
    animation->SetUniformKeyScale(true);
    animation->SetKeyAtCurrentTime(false);
    // AddAnimation takes ownership only on success, so a refused animation is deleted here.
    if (AddAnimation(animation)) SetAnimationsTime(GetPosition());
    else delete animation;
  }
  return entity;
}

BOOL CRendering::DestroyMeshEntity(Ogre::Entity* entity) {
  if (!entity || !m_sceneManager) return FALSE;
  // RemoveAnimation takes the cycle lock again on the same thread, so this lock has to be
  // recursive.
  CLockGuard cycle(m_cycleLock);
  // A copy, because the name is still needed for the mesh and the group after the entity has been
  // destroyed.
  const std::string name = entity->getName();
  // The animation goes before the node it drives. This also clears the whole undo history.
  RemoveAnimation(name.c_str());
  Invoke([&] {
    try {
      if (Ogre::SceneNode* node = entity->getParentSceneNode()) {
        // The entity is detached before its node is destroyed, then destroyed itself, and only
        // then its mesh and group follow.
        node->detachAllObjects();
        m_sceneManager->destroySceneNode(node);
      }
      m_sceneManager->destroyEntity(entity);
      Ogre::MeshManager::getSingleton().remove(name, name + "_group");
      Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
      if (groups.resourceGroupExists(name + "_group")) groups.destroyResourceGroup(name + "_group");
    } catch (const Ogre::Exception& e) {
      MC_LOG(LOGTYPE_WARNING, e.getFullDescription().c_str(), E_FAIL);
    }
  });
  return TRUE;
}

BOOL CRendering::AddSceneObject(LPCWSTR meshPath) {
  Ogre::Entity* entity = LoadMeshEntity(meshPath);
  if (!entity) return FALSE;
  auto* object = new CSceneObject();
  // Named after the entity and not the file, so a second copy is listed as box0.mesh and lookups
  // by name reach the right entity and animation.
  object->SetName(rendering::WideFromUtf8(entity->getName()).c_str());
  object->Visible = entity->getVisible() ? 1 : 0;
  object->SetMeshPath(meshPath);
  object->Scale = 10.0;
  object->Entity = entity;
  {
    CLockGuard cycle(m_cycleLock);
    m_objects.AddTail(object);
  }
  // The same scale as in the object, so the list entry and the animation agree from the start.
  if (CAnimation* animation = FindAnimation(entity->getName().c_str())) animation->SetKeyScale(10.0f);
  return TRUE;
}

// Handles only objects that came from a mesh file; the scene's own objects have no MeshPath and
// give FALSE.
BOOL CRendering::RemoveSceneObject(LPCWSTR name) {
  CSceneObject* object = m_objects.Find(name);
  if (!object || !object->MeshPath) return FALSE;
  Ogre::Entity* entity = object->Entity;
  const std::string narrow = rendering::Utf8FromWide(name);
  // If the object holds no entity pointer, the entity is looked up by name. If that fails too,
  // DestroyMeshEntity refuses the null and the list entry is still removed.
  if (!entity && m_sceneManager && m_sceneManager->hasEntity(narrow)) entity = m_sceneManager->getEntity(narrow);
  DestroyMeshEntity(entity);
  CLockGuard cycle(m_cycleLock);
  m_objects.Remove(object);
  delete object;
  return TRUE;
}

void CRendering::CloseSceneObjects(BOOL fullClose) {
  // Added meshes are destroyed; the scene's own objects go with their animations, on a scene change too.
  std::vector<std::wstring> added;
  for (int i = 0; CSceneObject* object = m_objects.GetAt(i); ++i) {
    // Names are only collected in this loop, because RemoveSceneObject takes entries out of
    // m_objects and would shift the index under it.
    if (object->MeshPath) added.push_back(object->Name ? object->Name : L"");
    else if (!fullClose && object->Name) RemoveAnimation(rendering::Utf8FromWide(object->Name).c_str());
  }
  for (const std::wstring& name : added) RemoveSceneObject(name.c_str());
  CLockGuard cycle(m_cycleLock);
  // Drops the entries that are left, those without a mesh path.
  m_objects.Clear();
}
