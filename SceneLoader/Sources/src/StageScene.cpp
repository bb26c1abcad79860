/*
 * Loads an XML scene file into an OGRE scene manager and later releases what the scene object
 * holds. Load finds and parses the document, stores its arguments in members and hands the root
 * element to LoadScene, which handles the parts in order of dependency. Look and track targets
 * wait in lists until the nodes exist, as they may name nodes that come later. The finders add the
 * scene's name prefixes before asking the scene manager, while GetModel keeps loaded models for
 * reuse. Destroy takes things apart in an order that keeps planes, cameras and render targets from
 * pointing at deleted objects.
 */
#include <Stage/StageScene.h>

#include <Stage/StageModel.h>
#include <Stage/StageOneRenderWindow.h>
#include <Stage/StageSceneCallback.h>
#include <Stage/TerrainSceneManager.h>

#include <OgreAnimationState.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreLight.h>
#include <OgreMovablePlane.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreShadowCameraSetup.h>
#include <OgreTextureManager.h>
#include <OgreLogManager.h>

#include <tinyxml.h>

#include <filesystem>

namespace Stage {

using namespace StageUtilities;

namespace {

// The engine version that scene files are checked against.
const Version kEngineVersion(1, 6, 5);

// Without a log manager the message is dropped, so this can be called when the engine isn't up.
void LogMessage(const std::string& message)
{
  if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
    logs->logWarning("StageScene: " + message);
}

// Turns backslashes into slashes and cuts after the last one: "maps\town\a.scene" gives
// "maps/town/" and "a.scene". The directory keeps its final slash, and it is empty when the path
// has none.
void SplitFileName(const std::string& path, std::string& directory, std::string& fileName)
{
  std::string text = path;
  for (char& c : text) {
    if (c == '\\')
      c = '/';
  }
  size_t slash = text.rfind('/');
  if (slash == std::string::npos) {
    directory.clear();
    fileName = text;
  } else {
    directory = text.substr(0, slash + 1);
    fileName = text.substr(slash + 1);
  }
}

}  // namespace

StageScene::LoadSceneProgressCalculator::LoadSceneProgressCalculator()
{
  nodes = AddCalculator("nodes");
}

// A null stream tells OGRE to open the resource in its usual way.
Ogre::DataStreamPtr StageScene::ResourceLoadingListener::resourceLoading(const Ogre::String&, const Ogre::String&, Ogre::Resource*)
{
  return Ogre::DataStreamPtr();
}

void StageScene::ResourceLoadingListener::resourceStreamOpened(const Ogre::String&, const Ogre::String&, Ogre::Resource*,
                                                               Ogre::DataStreamPtr&)
{
}

bool StageScene::ResourceLoadingListener::resourceCollision(Ogre::Resource*, Ogre::ResourceManager*)
{
  // The engine treats a duplicate as it does without a listener when the answer is true.
  return true;
}

StageScene::StageScene() = default;

// Destroy checks whether the engine and the scene manager still exist, so the scene may outlive
// both.
StageScene::~StageScene()
{
  Destroy();
}

// The iterator lives on this stack frame. That works because the other Load sets renderWindows
// back to null before it returns or throws.
void StageScene::Load(const std::string& fileName, Ogre::RenderWindow* renderWindow, uint32_t options,
                      Ogre::SceneManager* manager, Ogre::SceneNode* root, StageSceneCallback* sceneCallback,
                      const std::string& resourceGroupName)
{
  StageOneRenderWindow windows(renderWindow);
  Load(fileName, &windows, options, manager, root, sceneCallback, resourceGroupName);
}

// Reads the document first and stores the arguments in members after that, so a file that can't be
// read or parsed leaves the previous manager, root node and callback in place. For the same reason
// LoadingSceneFile goes through the parameter and not the member.
void StageScene::Load(const std::string& path, StageRenderWindowIterator* windows, uint32_t options, Ogre::SceneManager* manager,
                      Ogre::SceneNode* root, StageSceneCallback* sceneCallback, const std::string& resourceGroupName)
{
  std::string directory;
  std::string fileName;
  SplitFileName(path, directory, fileName);
  // A bare file name leaves baseResourceLocation as it is, so a location set before still applies.
  if (!directory.empty())
    baseResourceLocation = directory;

  if (sceneCallback)
    sceneCallback->LoadingSceneFile(this, fileName, resourceGroupName);

  TiXmlDocument document;
  std::string absolutePath = JoinPath(fileName, baseResourceLocation);
  // With an error code, is_regular_file returns false for a path it can't examine instead of
  // throwing, and the fallback below gets its turn.
  std::error_code error;
  if (!std::filesystem::is_regular_file(absolutePath, error)) {
    // A missing "maps/a.scene" is an error because a directory was named. A missing "a.scene" with
    // no base location is looked up in the resource group instead.
    if (!baseResourceLocation.empty())
      OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Unable to read scene file: " + absolutePath, "StageScene::Load");
    LoadXmlDocument(fileName, document, resourceGroupName);
  } else {
    if (!document.LoadFile(absolutePath))
      OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, "Unable to load scene file: " + absolutePath, "StageScene::Load");
    // Resource locations are read from the file only when this is set, since they are resolved
    // against a directory on disk.
    loadedFromFileSystem = true;
  }

  const TiXmlElement* sceneElement = document.FirstChildElement();
  if (!sceneElement)
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, "Unable to load scene file: " + absolutePath, "StageScene::Load");

  renderWindows = windows;
  sceneManager = manager;
  loadOptions = options;
  rootNode = root;
  callback = sceneCallback;
  defaultResourceGroupName = resourceGroupName;

  Ogre::ResourceGroupManager& resourceGroups = Ogre::ResourceGroupManager::getSingleton();
  bool listenerInstalled = false;
  // OGRE has room for one loading listener. An application's own listener is left installed, and
  // the guard below removes ours only if it was put in here.
  if (!resourceGroups.getLoadingListener()) {
    resourceGroups.setLoadingListener(&loadingListener);
    listenerInstalled = true;
  }
  // Both guards act on exceptions too. Otherwise OGRE would go on calling a listener that dies
  // with this scene, and renderWindows would point at an iterator the caller may have destroyed.
  struct ListenerGuard {
    bool installed;
    ~ListenerGuard()
    {
      if (installed)
        Ogre::ResourceGroupManager::getSingleton().setLoadingListener(nullptr);
    }
  } listenerGuard{listenerInstalled};
  struct WindowGuard {
    StageRenderWindowIterator*& windows;
    ~WindowGuard() { windows = nullptr; }
  } windowGuard{renderWindows};

  if (callback)
    callback->StartedLoad(this);
  // Once StartedLoad has returned, the callback gets a FinishedLoad for failure as well as
  // success. The exception then goes on to the caller; what was created up to that point is not
  // undone here.
  try {
    LoadScene(sceneElement);
  } catch (...) {
    if (callback)
      callback->FinishedLoad(this, false);
    throw;
  }
  if (callback)
    callback->FinishedLoad(this, true);
}

// Settles the scene manager and root node first, then resource locations, environment and render
// textures, then the remaining elements in document order. What depends on the finished scene
// comes last.
void StageScene::LoadScene(const TiXmlElement* sceneElement)
{
  sceneUserData.id = GetStringAttribute(sceneElement, "id");
  formatVersion.FromString(GetStringAttribute(sceneElement, "formatVersion"));
  minOgreVersion.FromString(GetStringAttribute(sceneElement, "minOgreVersion"));
  exporterVersion.FromString(GetStringAttribute(sceneElement, "exporterVersion"));
  author = GetStringAttribute(sceneElement, "author");
  application = GetStringAttribute(sceneElement, "application");
  std::string upAxisText = GetStringAttribute(sceneElement, "upAxis");
  // A missing attribute keeps the current axis.
  if (!upAxisText.empty())
    upAxis = ParseUpAxis(upAxisText);
  unitsPerMeter = GetRealAttribute(sceneElement, "unitsPerMeter", 0);
  unitType = GetStringAttribute(sceneElement, "unitType");

  // Stands before the scene manager is created, so a file that needs a newer engine, say 1.7.0
  // against 1.6.5, is turned down without touching the engine.
  if (minOgreVersion.IsNewerThan(kEngineVersion)) {
    OGRE_EXCEPT(Ogre::Exception::ERR_NOT_IMPLEMENTED,
                "The scene file's required Ogre version (" + minOgreVersion.ToString() +
                    ") is not supported by the Ogre version this viewer uses ( " + kEngineVersion.ToString() + ")",
                "StageScene::LoadScene");
  }

  // A manager given to Load wins, and the file's sceneManager attribute is then not read.
  if (!sceneManager) {
    std::string typeName = GetStringAttribute(sceneElement, "sceneManager", "generic");
    uint16_t typeMask = 0;
    // The exterior types take terrain world geometry; the others are OGRE's generic manager.
    if (ParseSceneManagerType(typeName, typeMask)) {
      // The mask 2 | 4 | 8 is 14: a type mask of 4 gives 4 & 14 = 4 and selects the terrain
      // manager, while 1 gives 0 and selects the generic one. A name that ParseSceneManagerType
      // rejects is passed to OGRE unchanged as a factory type.
      if (typeMask & (2 | 4 | 8)) {
        TerrainSceneManager::Register();
        typeName = TerrainSceneManager::kTypeName;
      } else {
        typeName = Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME;
      }
    }
    sceneManager = Ogre::Root::getSingleton().createSceneManager(typeName, sceneUserData.id);
    if (callback)
      callback->CreatedSceneManager(this, sceneManager);
  }
  // Kept so that Destroy can ask the engine for the manager by name without following a pointer
  // that may be stale.
  sceneManagerName = sceneManager->getName();
  if (!rootNode)
    rootNode = sceneManager->getRootSceneNode();

  const TiXmlElement* userDataReference = sceneElement->FirstChildElement("userDataReference");
  const TiXmlElement* userData = sceneElement->FirstChildElement("userData");
  if (userDataReference)
    sceneUserData.userDataReference = LoadUserDataReference(userDataReference);
  if (userData)
    sceneUserData.userData = GetElementText(userData);
  if ((userDataReference || userData) && callback)
    callback->LoadedUserData(this, sceneUserData.userDataReference, sceneUserData.userData);

  const TiXmlElement* resourceLocationsElement = sceneElement->FirstChildElement("resourceLocations");
  // A scene read from disk gets its own directory as a location even if the file lists none. All
  // this happens before anything that needs meshes or materials is loaded.
  if (!(loadOptions & NO_RESOURCE_LOCATIONS) && (resourceLocationsElement || loadedFromFileSystem)) {
    if (callback)
      callback->LoadingResourceLocations(this);
    LoadResourceLocations(resourceLocationsElement);
    if (loadedFromFileSystem) {
      ResourceLocation own;
      own.name = baseResourceLocation.empty() ? std::string("./") : baseResourceLocation;
      own.type = "FileSystem";
      AddResourceLocation(own);
    }
    RegisterResourceLocations();
    if (callback)
      callback->LoadedResourceLocations(this, resourceLocations);
  }

  const TiXmlElement* environment = sceneElement->FirstChildElement("environment");
  if (environment)
    LoadEnvironment(environment);
  if (const TiXmlElement* renderTexturesElement = sceneElement->FirstChildElement("renderTextures"))
    LoadRenderTextures(renderTexturesElement);

  // These two are remembered and loaded after the loop, so they may stand anywhere in the file. If
  // an element occurs more than once, the last one counts.
  const TiXmlElement* instancedGeometries = nullptr;
  const TiXmlElement* staticGeometries = nullptr;
  for (const TiXmlElement* child = sceneElement->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "nodes") {
      LoadNodes(child);
    } else if (name == "externals") {
      LoadExternals(child);
    } else if (name == "externalUserData") {
      LoadExternalUserData(child);
    } else if (name == "terrain") {
      LoadTerrain(child);
    } else if (name == "light") {
      LoadLight(child, Types::ObjectOwner());
    } else if (name == "camera") {
      LoadCamera(child, Types::ObjectOwner());
    } else if (name == "queryFlags") {
      LoadQueryFlagAliases(child);
    } else if (name == "visibilityFlags") {
      LoadVisibilityFlagAliases(child);
    } else if (name == "instancedGeometries") {
      instancedGeometries = child;
    } else if (name == "staticGeometries") {
      staticGeometries = child;
    }
  }

  // Runs after the file's environment has been read, because it looks at the ambient light already
  // set.
  if (loadOptions & SET_DEFAULT_LIGHTING)
    SetDefaultLighting();
  if (instancedGeometries)
    LoadInstancedGeometry(instancedGeometries);
  if (staticGeometries)
    LoadStaticGeometry(staticGeometries);
  // Targets refer to nodes by name, and with all child elements loaded the order of nodes in the
  // file no longer matters.
  FinishLookAndTrackTargets();
  FinishRenderTextures();

  // Linear fog distances are fractions of the far clip distance: a start of 0.5 with farClip 1000
  // begins the fog at 500.
  if (environment && !(loadOptions & NO_ENVIRONMENT))
    sceneManager->setFog(fogMode, fogColour, fogExpDensity, fogLinearStart * farClip, fogLinearEnd * farClip);
}

// The fixed light name makes this a one-time step per scene manager: if the light is there, the
// ambient colour is left alone too.
void StageScene::SetDefaultLighting()
{
  const char* name = "__defaultDirectionalLight";
  if (sceneManager->hasLight(name))
    return;
  Ogre::Light* light = sceneManager->createLight(name);
  light->setType(Ogre::Light::LT_DIRECTIONAL);
  light->setDiffuseColour(Ogre::ColourValue(0.9f, 0.9f, 0.9f, 1));
  light->setSpecularColour(Ogre::ColourValue(0.2f, 0.2f, 0.2f, 1));
  // With up as (0, 1, 0) the position is (-1, 1, 0) and the direction (1, -1, 0), so the light
  // falls at a slant from above whichever axis is up.
  Ogre::Vector3 position = GetUpVector() + Ogre::Vector3(-1, 0, 0);
  light->setPosition(position);
  light->setDirection(-position);
  Ogre::ColourValue ambient = sceneManager->getAmbientLight();
  // Exact black is raised to 0.2 and exact white lowered to 0.7; other ambient colours are taken
  // as the scene's own choice.
  if (ambient == Ogre::ColourValue::Black)
    sceneManager->setAmbientLight(Ogre::ColourValue(0.2f, 0.2f, 0.2f, 1));
  else if (ambient == Ogre::ColourValue::White)
    sceneManager->setAmbientLight(Ogre::ColourValue(0.7f, 0.7f, 0.7f, 1));
}

// Resolves the queued targets and empties both lists, so a later load doesn't apply them again. A
// name that isn't found is logged and skipped, and the load goes on.
void StageScene::FinishLookAndTrackTargets()
{
  for (const LookTarget& target : lookTargets) {
    Ogre::SceneNode* targetNode = GetSceneNode(target.nodeName);
    Ogre::Vector3 point;
    Ogre::Node::TransformSpace relativeTo = target.relativeTo;
    // A given position wins over a node name and keeps its own transform space. A node's derived
    // position is in world space, so the space is switched to match.
    if (target.positionGiven) {
      point = target.position;
    } else if (targetNode) {
      point = targetNode->_getDerivedPosition();
      relativeTo = Ogre::Node::TS_WORLD;
    } else {
      LogMessage("Look target node not found: " + target.nodeName);
      continue;
    }
    if (target.node)
      target.node->lookAt(point, relativeTo, target.localDirection);
    else if (target.camera)
      target.camera->lookAt(point);
  }
  lookTargets.clear();

  // Looking is done once, whereas auto tracking makes OGRE follow the target node from frame to
  // frame, so that node must stay alive while it is tracked.
  for (const TrackTarget& target : trackTargets) {
    Ogre::SceneNode* targetNode = GetSceneNode(target.nodeName);
    if (!targetNode) {
      LogMessage("Track target node not found: " + target.nodeName);
      continue;
    }
    if (target.node)
      target.node->setAutoTracking(true, targetNode, target.localDirection, target.offset);
    else if (target.camera)
      target.camera->setAutoTracking(true, targetNode, target.offset);
  }
  trackTargets.clear();
}

// Returns an empty list outside Load, where renderWindows is null. Start already stands on the
// first window, so the loop reads before it moves; null windows are left out.
std::vector<Ogre::RenderWindow*> StageScene::GetRenderWindows() const
{
  std::vector<Ogre::RenderWindow*> windows;
  if (renderWindows && renderWindows->Start()) {
    do {
      if (Ogre::RenderWindow* window = renderWindows->GetCurrent())
        windows.push_back(window);
    } while (renderWindows->MoveNext());
  }
  return windows;
}

bool StageScene::LoadResourceLocations(const TiXmlElement* element)
{
  if (!element || !loadedFromFileSystem)
    return false;
  bool added = false;
  for (const TiXmlElement* child = element->FirstChildElement("resourceLocation"); child;
       child = child->NextSiblingElement("resourceLocation")) {
    ResourceLocation location;
    location.name = GetStringAttribute(child, "name");
    if (!baseResourceLocation.empty())
      location.name = JoinPath(location.name, baseResourceLocation);
    location.type = GetStringAttribute(child, "type");
    location.recursive = GetBoolAttribute(child, "recursive", false);
    // The |= calls AddResourceLocation for each element, where a short-circuiting || would stop
    // adding after the first success.
    added |= AddResourceLocation(location);
  }
  return added;
}

// Returns false if the set already holds the location. The earlier entry then stays, with its own
// recursive and initialised values.
bool StageScene::AddResourceLocation(const ResourceLocation& location)
{
  ResourceLocation copy = location;
  copy.name = MakeFullPath(copy.name);
  return resourceLocations.insert(copy).second;
}

// Adds the locations that haven't been registered yet, so repeated calls don't add them twice.
// Initialising the groups makes OGRE parse their scripts and is skipped when nothing is new.
void StageScene::RegisterResourceLocations()
{
  bool registered = false;
  Ogre::ResourceGroupManager& resourceGroups = Ogre::ResourceGroupManager::getSingleton();
  for (auto it = resourceLocations.begin(); it != resourceLocations.end(); ++it) {
    if (it->initialised)
      continue;
    resourceGroups.addResourceLocation(it->name, it->type, defaultResourceGroupName, it->recursive);
    // The name orders the set; the flag may change in place.
    const_cast<ResourceLocation&>(*it).initialised = true;
    registered = true;
  }
  if (registered)
    resourceGroups.initialiseAllResourceGroups();
}

// Asks hasSceneNode first because getSceneNode throws for an unknown name; callers get null
// instead.
Ogre::SceneNode* StageScene::GetSceneNode(const std::string& name) const
{
  std::string fullName = nodeNamePrefix + name;
  if (!sceneManager || fullName.empty() || !sceneManager->hasSceneNode(fullName))
    return nullptr;
  return sceneManager->getSceneNode(fullName);
}

Ogre::Entity* StageScene::GetEntity(const std::string& name) const
{
  std::string fullName = objectNamePrefix + name;
  if (!sceneManager || !sceneManager->hasEntity(fullName))
    return nullptr;
  return sceneManager->getEntity(fullName);
}

Ogre::Camera* StageScene::GetCamera(const std::string& name) const
{
  std::string fullName = objectNamePrefix + name;
  if (!sceneManager || !sceneManager->hasCamera(fullName))
    return nullptr;
  return sceneManager->getCamera(fullName);
}

// Looks in the scene's own map under the name as given, with no prefix added.
Ogre::AnimationState* StageScene::GetAnimationState(const std::string& name) const
{
  auto found = animationStates.find(name);
  return found == animationStates.end() ? nullptr : found->second;
}

// An unnamed object takes its node's name: with prefix "p_" and node "lamp" the result is
// "p_lamp". A second unnamed object on that node would get the same name and throws once the first
// is in loadedObjects. The name is only checked here, not entered.
std::string StageScene::GetNewObjectName(const TiXmlElement* element, Ogre::SceneNode* node) const
{
  std::string name = GetStringAttribute(element, "name");
  if (name.empty() && node)
    name = node->getName();
  name = objectNamePrefix + name;
  if (loadedObjects.count(name))
    OGRE_EXCEPT(Ogre::Exception::ERR_DUPLICATE_ITEM, "Duplicate object name: " + name, "StageScene::GetNewObjectName");
  return name;
}

// Loads a model on first use and returns the same pointer for that file name afterwards, which the
// check for self-nesting models depends on. The scene owns the model, so the pointer is valid
// until Destroy.
StageModel* StageScene::GetModel(const std::string& fileName)
{
  auto found = models.find(fileName);
  if (found != models.end())
    return found->second.get();
  auto model = std::make_unique<StageModel>();
  // Loading comes before the map entry, so a load that throws leaves no half-filled model to be
  // found next time.
  model->Load(fileName, defaultResourceGroupName);
  StageModel* result = model.get();
  models[fileName] = std::move(model);
  return result;
}

// Files the data under its object, or under its node if there is no object. A later entry for the
// same key replaces the earlier one, and data with neither is ignored.
void StageScene::AddExtraData(const Types::ObjectExtraDataPtr& extraData)
{
  if (!extraData || (!extraData->object && !extraData->node))
    return;
  if (callback)
    callback->CreatedExtraData(this, extraData);
  if (extraData->object)
    objectExtraData[extraData->object] = extraData;
  else
    nodeExtraData[extraData->node] = extraData;
}

// Releases what the scene holds but doesn't destroy the scene manager or its nodes. Pointers to
// the planes are cleared first, then the planes are deleted, then render targets are let go, and
// the containers are emptied last.
void StageScene::Destroy()
{
  // The scene manager may already be gone when its owner closed the engine first.
  Ogre::Root* root = Ogre::Root::getSingletonPtr();
  // The pointer is compared as well as the name, because a different manager may have taken the
  // name since. The stored pointer isn't followed until this holds.
  bool managerAlive = sceneManager && root && !sceneManagerName.empty() && root->hasSceneManager(sceneManagerName) &&
                      root->getSceneManager(sceneManagerName) == sceneManager;
  if (shadowCameraSetup) {
    // The manager's setup may point at the shadow-optimal plane, which goes below.
    if (managerAlive)
      sceneManager->setShadowCameraSetup(Ogre::ShadowCameraSetupPtr(new Ogre::DefaultShadowCameraSetup()));
    shadowCameraSetup.reset();
  }
  if (managerAlive) {
    // Cameras of render textures must not keep reflecting about planes that are deleted below.
    const Ogre::SceneManager::CameraList& cameras = sceneManager->getCameras();
    for (auto& parameters : renderTextures) {
      if (!parameters->renderObjectPlane || !parameters->camera)
        continue;
      // The camera may have been destroyed already, so it is searched by address in the manager's
      // list and used only if it is found there.
      for (const auto& entry : cameras) {
        if (entry.second == parameters->camera) {
          parameters->camera->disableReflection();
          parameters->camera->disableCustomNearClipPlane();
        }
      }
    }
  }
  for (auto& entry : movablePlanes) {
    // Detaching first keeps the parent node from holding a pointer to the deleted plane.
    if (entry.second->isAttached())
      entry.second->detachFromParent();
    delete entry.second;
  }
  movablePlanes.clear();
  if (shadowOptimalPlane) {
    if (shadowOptimalPlane->isAttached())
      shadowOptimalPlane->detachFromParent();
    delete shadowOptimalPlane;
    shadowOptimalPlane = nullptr;
  }
  for (auto& parameters : renderTextures) {
    // Render targets are gone once the engine is shut down.
    if (parameters->texture && root && Ogre::TextureManager::getSingletonPtr()) {
      // A cube texture has six faces, each with its own render target. This scene must be taken
      // off as listener, or the target would call into it after its end.
      size_t faces = parameters->texture->getNumFaces();
      for (size_t face = 0; face < faces; ++face) {
        Ogre::RenderTarget* target = parameters->texture->getBuffer(face)->getRenderTarget();
        target->removeListener(this);
        target->removeAllViewports();
      }
    }
  }
  renderTextures.clear();
  models.clear();
  externalItems.clear();
  loadedObjects.clear();
  animationStates.clear();
  renderTextureByTarget.clear();
  queryFlagAliases.clear();
  visibilityFlagAliases.clear();
  resourceLocations.clear();
  objectExtraData.clear();
  nodeExtraData.clear();
  lookTargets.clear();
  trackTargets.clear();
  // Goes back to zero together with the cleared renderTextures list, into which it is an index.
  firstUnfinishedRenderTexture = 0;
  baseResourceLocation.clear();
  loadedFromFileSystem = false;
}

}  // namespace Stage
