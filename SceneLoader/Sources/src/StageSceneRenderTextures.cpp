// Render textures: creation, cameras and viewports, hidden and exclusive objects, and the update listener.
#include <Stage/StageScene.h>

#include <Stage/StageSceneCallback.h>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgreMovablePlane.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <tinyxml.h>

#include <atomic>

namespace Stage {

using namespace StageUtilities;

namespace {

// Counter of cube-face cameras made without a camera to name them after; never reset.
std::atomic<unsigned> cubeFaceCameraCounter{0};

// Half of a 90-degree turn is 45 degrees, whose sine and cosine are both about 0.707107, so
// quaternions built from kS are quarter turns.
const float kS = 0.707107f;
// Components are in Ogre's w, x, y, z order and the index is the texture face. An Ogre camera
// looks along its local -Z, so the six entries look along +X, -X, +Y, -Y, -Z and +Z. Entry 0, for
// example, turns -90 degrees about Y and carries -Z to +X. Reordering the entries would draw views
// into the wrong faces.
const Ogre::Quaternion kCubeFaceOrientations[6] = {
    Ogre::Quaternion(kS, 0, -kS, 0), Ogre::Quaternion(-kS, 0, -kS, 0), Ogre::Quaternion(kS, kS, 0, 0),
    Ogre::Quaternion(kS, -kS, 0, 0), Ogre::Quaternion(1, 0, 0, 0),    Ogre::Quaternion(0, 0, -1, 0)};

// Each index is checked against its container before it is used, going from material to technique
// to pass to unit. A link that doesn't resolve gives null, and the callers then skip it, so one
// bad link doesn't stop the load.
Ogre::TextureUnitState* FindTextureUnit(const RenderTextureMaterial& link)
{
  Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(link.name);
  if (!material || link.technique >= material->getNumTechniques())
    return nullptr;
  Ogre::Technique* technique = material->getTechnique(link.technique);
  if (link.pass >= technique->getNumPasses())
    return nullptr;
  Ogre::Pass* pass = technique->getPass(link.pass);
  if (link.textureUnit >= pass->getNumTextureUnitStates())
    return nullptr;
  return pass->getTextureUnitState(link.textureUnit);
}

// Flat textures and cube faces both get their viewport here. Ogre accepts one viewport per Z-order
// on a target, and Z-order 0 is fixed, so call this once for a given target.
Ogre::Viewport* AddViewport(Ogre::RenderTarget* target, Ogre::Camera* camera, const RenderTextureParameters& parameters)
{
  Ogre::Viewport* viewport = target->addViewport(camera, 0);
  // Depth is cleared together with colour; depth values left from the previous frame would
  // otherwise reject new pixels.
  viewport->setClearEveryFrame(parameters.clearEveryFrame, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
  viewport->setBackgroundColour(parameters.backgroundColour);
  viewport->setMaterialScheme(parameters.scheme);
  return viewport;
}

}  // namespace

// Creates the textures and registers the listener, but leaves cameras, viewports and object nodes
// to FinishRenderTextures. Those are looked up by name there, so the objects named in the XML need
// not exist yet when this runs.
void StageScene::LoadRenderTextures(const TiXmlElement* element)
{
  // The default format follows the shallowest window: depths 32 and 16 give 16 and so PF_A4R4G4B4,
  // while 32 and 24 give PF_A8R8G8B8. With no windows the depth stays 32.
  unsigned depth = 32;
  for (Ogre::RenderWindow* window : GetRenderWindows())
    depth = std::min(depth, window->getColourDepth());
  const Ogre::PixelFormat defaultFormat = depth == 16 ? Ogre::PF_A4R4G4B4 : Ogre::PF_A8R8G8B8;

  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    // Entries are held by pointer so their addresses survive growth of the vector;
    // renderTextureByTarget keeps raw pointers to them.
    renderTextures.push_back(std::make_unique<RenderTextureParameters>());
    RenderTextureParameters& parameters = *renderTextures.back();
    // Scene-wide values go in first, so a backgroundColor child read below replaces the scene's
    // colour.
    parameters.backgroundColour = backgroundColour;
    parameters.resourceGroupName = defaultResourceGroupName;
    parameters.name = GetStringAttribute(child, "name");
    int width = GetIntAttribute(child, "width", 512);
    int height = GetIntAttribute(child, "height", 512);
    // The check runs while the sizes are still signed. After the casts below, -1 would read as
    // 4294967295 and pass for a positive size.
    if (width <= 0 || height <= 0) {
      OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                  "Invalid render texture size specified: " + std::to_string(width) + "x" + std::to_string(height),
                  "StageScene::LoadRenderTextures");
    }
    parameters.width = static_cast<uint32_t>(width);
    parameters.height = static_cast<uint32_t>(height);
    parameters.pixelFormat = GetPixelFormatAttribute(child, defaultFormat);
    // Passing the field's present value as the default keeps the structure's own default when the
    // attribute is absent. The Boolean attributes below use the same pattern.
    parameters.textureType = GetTextureTypeAttribute(child, parameters.textureType);
    parameters.cameraName = GetStringAttribute(child, "camera");
    parameters.scheme = GetStringAttribute(child, "scheme");
    parameters.clearEveryFrame = GetBoolAttribute(child, "clearEveryFrame", parameters.clearEveryFrame);
    parameters.autoUpdate = GetBoolAttribute(child, "autoUpdate", parameters.autoUpdate);
    parameters.hideRenderObject = GetBoolAttribute(child, "hideRenderObject", parameters.hideRenderObject);
    parameters.renderObjectName = GetStringAttribute(child, "renderObjectName");
    for (const TiXmlElement* item = child->FirstChildElement(); item; item = item->NextSiblingElement()) {
      const std::string& name = item->ValueStr();
      if (name == "backgroundColor")
        parameters.backgroundColour = LoadColour(item);
      else if (name == "materials")
        LoadRenderTextureMaterials(item, parameters.materials);
      else if (name == "hiddenObjects")
        LoadRenderTextureObjectNames("hiddenObject", item, parameters.hiddenObjects);
      else if (name == "exclusiveObjects")
        LoadRenderTextureObjectNames("exclusiveObject", item, parameters.exclusiveObjects);
      else if (name == "renderPlane")
        parameters.renderPlane = StageUtilities::LoadPlane(item);
    }

    // The callback runs before the texture is created, and createManual then reads its arguments
    // from this same object.
    if (callback)
      callback->LoadingRenderTexture(this, parameters);

    // Textures come from the render system: an engine started without one has no texture manager.
    if (!Ogre::TextureManager::getSingletonPtr()) {
      OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, "Render texture '" + parameters.name + "' needs a render system",
                  "StageScene::LoadRenderTextures");
    }
    // The zero after the size asks for no extra mipmap levels, and the last two arguments turn off
    // gamma conversion and antialiasing.
    parameters.texture = Ogre::TextureManager::getSingleton().createManual(
        parameters.name, parameters.resourceGroupName, parameters.textureType, parameters.width, parameters.height, 0,
        parameters.pixelFormat, Ogre::TU_RENDERTARGET, nullptr, false, 0);
    // A cube map has six faces, each with its own render target, so six map entries lead to one
    // parameter object. The other texture types pass through this loop once.
    for (size_t face = 0; face < parameters.texture->getNumFaces(); ++face) {
      Ogre::RenderTarget* target = parameters.texture->getBuffer(face)->getRenderTarget();
      target->setAutoUpdated(parameters.autoUpdate);
      target->addListener(this);
      renderTextureByTarget[target] = &parameters;
    }
  }
}

// The element count sizes the list and also bounds the loop, so no write goes past the end.
void StageScene::LoadRenderTextureObjectNames(const char* childName, const TiXmlElement* element, std::vector<std::string>& names)
{
  names.resize(static_cast<size_t>(CountElements(element, childName)));
  size_t index = 0;
  for (const TiXmlElement* child = element->FirstChildElement(); child && index < names.size(); child = child->NextSiblingElement())
    names[index++] = GetStringAttribute(child, "name");
}

void StageScene::LoadRenderTextureMaterials(const TiXmlElement* element, std::vector<RenderTextureMaterial>& materials)
{
  materials.resize(static_cast<size_t>(CountElements(element, "material")));
  size_t index = 0;
  for (const TiXmlElement* child = element->FirstChildElement(); child && index < materials.size();
       child = child->NextSiblingElement()) {
    RenderTextureMaterial& material = materials[index++];
    material.name = GetStringAttribute(child, "name");
    // Narrowing turns a negative index into a large one, -1 becoming 65535, which the range checks
    // in FindTextureUnit then have to reject.
    material.technique = static_cast<uint16_t>(GetIntAttribute(child, "technique", 0));
    material.pass = static_cast<uint16_t>(GetIntAttribute(child, "pass", 0));
    material.textureUnit = static_cast<uint16_t>(GetIntAttribute(child, "textureUnit", 0));
  }
}

// The position is kept in a member, so a later call carries on with textures added since. Starting
// again from zero would add second viewports and create cameras under names already taken.
void StageScene::FinishRenderTextures()
{
  for (; firstUnfinishedRenderTexture < renderTextures.size(); ++firstUnfinishedRenderTexture) {
    RenderTextureParameters& parameters = *renderTextures[firstUnfinishedRenderTexture];
    // Asking Ogre for the index registers a scheme name it doesn't know yet, before a viewport or
    // the listener uses it.
    if (!parameters.scheme.empty())
      Ogre::MaterialManager::getSingleton()._getSchemeIndex(parameters.scheme);

    // The callback's camera wins over the one named in the XML. The result may still be null: a 2D
    // texture then gets no viewport, while a cube map still gets its own face cameras.
    Ogre::Camera* camera = callback ? callback->GetRenderTextureCamera(this, parameters) : nullptr;
    if (!camera && !parameters.cameraName.empty())
      camera = GetCamera(parameters.cameraName);
    parameters.camera = camera;

    if (parameters.textureType == Ogre::TEX_TYPE_2D) {
      if (camera) {
        Ogre::RenderTarget* target = parameters.texture->getBuffer()->getRenderTarget();
        parameters.viewports[0] = AddViewport(target, camera, parameters);
        if (!parameters.renderObjectName.empty()) {
          // Planes are shared by name: an object called "water" uses "water_movable". A plane
          // found in the map also supplies the node to hide during updates.
          std::string planeName = parameters.renderObjectName + "_movable";
          auto found = movablePlanes.find(planeName);
          if (found != movablePlanes.end()) {
            parameters.renderObjectPlane = found->second;
            parameters.renderObjectNode = found->second->getParentSceneNode();
          } else {
            // A new plane is recorded in movablePlanes so that a later texture for the same object
            // finds it. It has no parent node yet, so renderObjectNode is not set on this branch.
            auto* plane = new Ogre::MovablePlane(planeName);
            movablePlanes[planeName] = plane;
            plane->normal = parameters.renderPlane.normal;
            plane->d = parameters.renderPlane.d;
            parameters.renderObjectPlane = plane;
          }
          for (const RenderTextureMaterial& link : parameters.materials) {
            // The texture is projected from the camera that drew it, which lines the reflected
            // image up with the surface on screen.
            if (Ogre::TextureUnitState* unit = FindTextureUnit(link))
              unit->setProjectiveTexturing(true, camera);
          }
          // The camera is mirrored in the plane, and its near clip plane is laid on the same plane
          // so that geometry behind the mirror doesn't show up in the reflection. Handing Ogre the
          // plane object lets it follow the plane when that moves.
          camera->enableReflection(parameters.renderObjectPlane);
          camera->enableCustomNearClipPlane(parameters.renderObjectPlane);
        }
      }
    } else if (parameters.textureType == Ogre::TEX_TYPE_CUBE_MAP) {
      if (!parameters.renderObjectName.empty()) {
        if (Ogre::Entity* entity = GetEntity(parameters.renderObjectName))
          parameters.renderObjectNode = entity->getParentSceneNode();
      }
      // The centre is the object's world position, else the camera's, else the origin.
      // preRenderTargetUpdate repeats this choice, so the two must stay alike.
      Ogre::Vector3 centre = Ogre::Vector3::ZERO;
      if (parameters.renderObjectNode)
        centre = parameters.renderObjectNode->_getDerivedPosition();
      else if (camera)
        centre = camera->getDerivedPosition();
      for (int face = 0; face < 6; ++face) {
        // Camera names must be unique within a scene manager. A camera "Main" gives
        // "Main_CubeFaceCamera0" to "Main_CubeFaceCamera5". Without one the counter advances per
        // face, so the first cube starts with "CubeFaceCamera0_0", "CubeFaceCamera1_1" and the
        // second with "CubeFaceCamera6_0".
        std::string name = camera ? camera->getName() + "_CubeFaceCamera" + std::to_string(face)
                                  : "CubeFaceCamera" + std::to_string(cubeFaceCameraCounter++) + "_" + std::to_string(face);
        Ogre::Camera* faceCamera = sceneManager->createCamera(name);
        faceCamera->setAspectRatio(1);
        // Six square views of 90 degrees meet exactly at the cube's edges; another angle or aspect
        // ratio would leave gaps or overlaps.
        faceCamera->setFOVy(Ogre::Degree(90));
        faceCamera->setPosition(centre);
        faceCamera->setOrientation(kCubeFaceOrientations[face]);
        faceCamera->setNearClipDistance(camera ? camera->getNearClipDistance() : 0.1f);
        faceCamera->setFarClipDistance(camera ? camera->getFarClipDistance() : 10000);
        parameters.cubeFaceCameras[face] = faceCamera;
        Ogre::RenderTarget* target = parameters.texture->getBuffer(static_cast<size_t>(face))->getRenderTarget();
        parameters.viewports[face] = AddViewport(target, faceCamera, parameters);
      }
      for (const RenderTextureMaterial& link : parameters.materials) {
        if (Ogre::TextureUnitState* unit = FindTextureUnit(link))
          unit->setEnvironmentMap(true, Ogre::TextureUnitState::ENV_REFLECTION);
      }
    }

    ResolveRenderTextureObjects(parameters);
    if (callback)
      callback->FinishedRenderTexture(this, parameters);
  }
}

// Turns object names into scene nodes once, so the listener doesn't search by name during
// rendering. Names without an entity, and entities not attached to a node, are passed over.
void StageScene::ResolveRenderTextureObjects(RenderTextureParameters& parameters)
{
  for (const std::string& name : parameters.hiddenObjects) {
    if (Ogre::Entity* entity = GetEntity(name)) {
      if (Ogre::SceneNode* node = entity->getParentSceneNode())
        parameters.hiddenNodes.push_back(node);
    }
  }
  for (Ogre::SceneNode* node : parameters.hiddenNodes)
    node->setVisible(false, false);
  for (const std::string& name : parameters.exclusiveObjects) {
    if (Ogre::Entity* entity = GetEntity(name)) {
      if (Ogre::SceneNode* node = entity->getParentSceneNode())
        parameters.exclusiveNodes.push_back(node);
    }
  }
  // Exclusive objects stay out of ordinary views; preRenderTargetUpdate shows them just for this
  // texture's own update.
  for (Ogre::SceneNode* node : parameters.exclusiveNodes)
    node->setVisible(false, false);
}

// Ogre calls this before it draws a target, and postRenderTargetUpdate after it. For a cube map
// the pair runs per face, since each face is a target of its own. Targets not in the map are left
// alone.
void StageScene::preRenderTargetUpdate(const Ogre::RenderTargetEvent& event)
{
  auto found = renderTextureByTarget.find(event.source);
  if (found == renderTextureByTarget.end())
    return;
  RenderTextureParameters& parameters = *found->second;
  Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
  // There is a single saved scheme, so a pre call must be followed by its post call before the
  // next pre call begins.
  savedMaterialScheme = materials.getActiveScheme();
  materials.setActiveScheme(parameters.scheme.empty() ? Ogre::MaterialManager::DEFAULT_SCHEME_NAME : parameters.scheme);
  // The object would otherwise block or appear in its own reflection. The second argument, false,
  // leaves child nodes as they are.
  if (parameters.renderObjectNode && parameters.hideRenderObject)
    parameters.renderObjectNode->setVisible(false, false);
  for (Ogre::SceneNode* node : parameters.hiddenNodes)
    node->setVisible(false, false);
  for (Ogre::SceneNode* node : parameters.exclusiveNodes)
    node->setVisible(true, false);
  if (parameters.textureType == Ogre::TEX_TYPE_CUBE_MAP) {
    // The face cameras are moved again before drawing, so the reflection follows an object or
    // camera that has moved since the last update.
    Ogre::Vector3 centre = Ogre::Vector3::ZERO;
    if (parameters.renderObjectNode)
      centre = parameters.renderObjectNode->_getDerivedPosition();
    else if (parameters.camera)
      centre = parameters.camera->getDerivedPosition();
    size_t faces = parameters.texture ? parameters.texture->getNumFaces() : 0;
    for (size_t face = 0; face < faces && face < parameters.cubeFaceCameras.size(); ++face) {
      if (parameters.cubeFaceCameras[face])
        parameters.cubeFaceCameras[face]->setPosition(centre);
    }
  }
}

// Undoes the pre-update step for the same target. Visibility is set to fixed values, not restored
// from saved ones: hidden nodes end visible and exclusive nodes end hidden.
void StageScene::postRenderTargetUpdate(const Ogre::RenderTargetEvent& event)
{
  auto found = renderTextureByTarget.find(event.source);
  if (found == renderTextureByTarget.end())
    return;
  RenderTextureParameters& parameters = *found->second;
  Ogre::MaterialManager::getSingleton().setActiveScheme(savedMaterialScheme);
  if (parameters.renderObjectNode && parameters.hideRenderObject)
    parameters.renderObjectNode->setVisible(true, false);
  for (Ogre::SceneNode* node : parameters.hiddenNodes)
    node->setVisible(true, false);
  for (Ogre::SceneNode* node : parameters.exclusiveNodes)
    node->setVisible(false, false);
}

}  // namespace Stage
