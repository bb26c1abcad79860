// Environment (fog, sky, clipping, colours, shadows), terrain, external items and external user data.
#include <Stage/StageScene.h>

#include <Stage/StageSceneCallback.h>

#include <OgreBitwise.h>
#include <OgreMaterialManager.h>
#include <OgreMovablePlane.h>
#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreShadowCameraSetupFocused.h>
#include <OgreShadowCameraSetupLiSPSM.h>
#include <OgreShadowCameraSetupPlaneOptimal.h>
#include <OgreViewport.h>

#include <tinyxml.h>

#include <algorithm>
#include <climits>

namespace Stage {

using namespace StageUtilities;

namespace {

// Gives null when there is no Root or no render system, so callers must test the result.
// getSingletonPtr is used because it may return null, which the chain of checks relies on.
const Ogre::RenderSystemCapabilities* Capabilities()
{
  Ogre::Root* root = Ogre::Root::getSingletonPtr();
  Ogre::RenderSystem* renderSystem = root ? root->getRenderSystem() : nullptr;
  return renderSystem ? renderSystem->getCapabilities() : nullptr;
}

// Unknown capabilities count as a missing feature, so callers fall back to the more limited path
// when no render system is active.
bool HasCapability(Ogre::Capabilities capability)
{
  const Ogre::RenderSystemCapabilities* capabilities = Capabilities();
  return capabilities && capabilities->hasCapability(capability);
}

// Techniques are bit masks, so one test covers the whole texture family: modulative texture
// shadows are 0x22 and share bit 0x20, while additive stencil shadows are 0x11 and do not.
bool IsTextureShadowTechnique(Ogre::ShadowTechnique technique)
{
  return (technique & Ogre::SHADOWDETAILTYPE_TEXTURE) != 0;
}

Ogre::MaterialPtr FindMaterial(const std::string& name, const std::string& group)
{
  // An empty name means no material was asked for and skips the lookup.
  if (name.empty())
    return Ogre::MaterialPtr();
  return Ogre::MaterialManager::getSingleton().getByName(name, group);
}

}  // namespace

// Handles the children in document order, so a repeated element is applied again over the earlier
// one, and unknown names are ignored. NO_ENVIRONMENT skips the sky and shadow elements as well,
// before their own option flags are looked at.
void StageScene::LoadEnvironment(const TiXmlElement* element)
{
  if (loadOptions & NO_ENVIRONMENT)
    return;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "fog") {
      LoadFog(child);
    } else if (name == "skyBox") {
      LoadSkyBox(child);
    } else if (name == "skyDome") {
      LoadSkyDome(child);
    } else if (name == "skyPlane") {
      LoadSkyPlane(child);
    } else if (name == "clipping") {
      LoadClipping(child, nearClip, farClip);
    } else if (name == "colourAmbient") {
      sceneManager->setAmbientLight(LoadColour(child));
    } else if (name == "colourBackground") {
      // The colour is kept in a member as well as pushed to the viewports, because the loop
      // reaches just those viewports that exist at this moment.
      backgroundColour = LoadColour(child);
      for (Ogre::RenderWindow* window : GetRenderWindows()) {
        for (unsigned short i = 0; i < window->getNumViewports(); ++i)
          window->getViewport(i)->setBackgroundColour(backgroundColour);
      }
    } else if (name == "shadows") {
      LoadShadows(child);
    }
  }
}

// Only fills the fog members; nothing is sent to the scene manager here. A missing number keeps
// the value the member already had, but a missing mode is parsed as "none", so a second fog
// element without a mode keeps the old density and still resets the mode.
void StageScene::LoadFog(const TiXmlElement* element)
{
  fogExpDensity = GetRealAttribute(element, "expDensity", fogExpDensity);
  fogLinearStart = GetRealAttribute(element, "linearStart", fogLinearStart);
  fogLinearEnd = GetRealAttribute(element, "linearEnd", fogLinearEnd);
  fogMode = ParseFogMode(GetStringAttribute(element, "mode", "none"));
  if (const TiXmlElement* colour = element->FirstChildElement("colourDiffuse"))
    fogColour = LoadColour(colour);
}

namespace {

// Reads the children shared by the sky elements; returns the remembered "animations" element.
const TiXmlElement* LoadSkyChildren(const TiXmlElement* element, Ogre::Quaternion& orientation, Types::ObjectExtraData& extraData)
{
  // Animations need a scene node, which the callers fetch only after setting up the sky, so the
  // element is remembered instead of loaded. The pointer belongs to the XML document and must be
  // used while that document is alive. If the element is repeated, the last one wins.
  const TiXmlElement* animations = nullptr;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "rotation")
      orientation = LoadRotation(child);
    else if (name == "userDataReference")
      extraData.userDataReference = LoadUserDataReference(child);
    else if (name == "userData")
      extraData.userData = GetElementText(child);
    else if (name == "animations")
      animations = child;
  }
  return animations;
}

}  // namespace

// Shared last step of the three sky loaders. skyNode is overwritten on each call, so after several
// sky elements it refers to the node of the last one loaded, or is null if that one had no node.
void StageScene::FinishSkyNode(Ogre::SceneNode* node, const Ogre::Quaternion& orientation, const TiXmlElement* animations)
{
  skyNode = node;
  if (!node)
    return;
  // The orientation must be in place before the initial state is stored below.
  node->setOrientation(orientation);
  if (animations) {
    LoadNodeAnimations(node, animations);
    SetIdentityInitialState(node);
  } else {
    // Without animations the current orientation becomes the initial state, so a later reset of
    // the node returns to the rotation from the file.
    node->setInitialState();
  }
}

// Collects the attributes and children first, then calls the callback, then applies the result.
// The user data and the scene manager call both read the parameters after the callback has run, so
// that order has to stay.
void StageScene::LoadSkyBox(const TiXmlElement* element)
{
  if (loadOptions & NO_SKY)
    return;
  SkyBoxParameters parameters;
  parameters.enabled = GetBoolAttribute(element, "enable", true);
  parameters.material = GetStringAttribute(element, "material");
  parameters.distance = GetRealAttribute(element, "distance", 5000);
  parameters.drawFirst = GetBoolAttribute(element, "drawFirst", true);
  parameters.extraData.id = GetStringAttribute(element, "id");
  const TiXmlElement* animations = LoadSkyChildren(element, parameters.orientation, parameters.extraData);
  parameters.resourceGroupName = defaultResourceGroupName;
  if (callback)
    callback->LoadingSkyBox(this, parameters);
  skyBoxUserData = parameters.extraData;
  // Two rotations are involved: the up-axis correction is passed here and goes into the box
  // geometry, while the rotation from the file is put on the node by FinishSkyNode. Mixing them up
  // would lose the correction as soon as the node is reoriented or animated.
  sceneManager->setSkyBox(parameters.enabled, parameters.material, parameters.distance, parameters.drawFirst,
                          GetUpAxisRotation(upAxis), parameters.resourceGroupName);
  // The node is fetched after setSkyBox because that call is what creates it.
  FinishSkyNode(sceneManager->getSkyBoxNode(), parameters.orientation, animations);
}

// Follows the same sequence as LoadSkyBox, with curvature, tiling and segment counts added for the
// dome mesh.
void StageScene::LoadSkyDome(const TiXmlElement* element)
{
  if (loadOptions & NO_SKY)
    return;
  SkyDomeParameters parameters;
  parameters.enabled = GetBoolAttribute(element, "enable", true);
  parameters.material = GetStringAttribute(element, "material");
  parameters.curvature = GetRealAttribute(element, "curvature", 10);
  parameters.tiling = GetRealAttribute(element, "tiling", 8);
  parameters.distance = GetRealAttribute(element, "distance", 4000);
  parameters.drawFirst = GetBoolAttribute(element, "drawFirst", true);
  parameters.xSegments = GetIntAttribute(element, "xSegments", 16);
  parameters.ySegments = GetIntAttribute(element, "ySegments", 16);
  parameters.extraData.id = GetStringAttribute(element, "id");
  const TiXmlElement* animations = LoadSkyChildren(element, parameters.orientation, parameters.extraData);
  parameters.resourceGroupName = defaultResourceGroupName;
  if (callback)
    callback->LoadingSkyDome(this, parameters);
  skyDomeUserData = parameters.extraData;
  // The -1 is the number of vertical segments to keep, and it means that the whole dome is kept
  // rather than cut off below some height.
  sceneManager->setSkyDome(parameters.enabled, parameters.material, parameters.curvature, parameters.tiling, parameters.distance,
                           parameters.drawFirst, GetUpAxisRotation(upAxis), parameters.xSegments, parameters.ySegments, -1,
                           parameters.resourceGroupName);
  FinishSkyNode(sceneManager->getSkyDomeNode(), parameters.orientation, animations);
}

void StageScene::LoadSkyPlane(const TiXmlElement* element)
{
  if (loadOptions & NO_SKY)
    return;
  SkyPlaneParameters parameters;
  parameters.enabled = GetBoolAttribute(element, "enable", true);
  parameters.material = GetStringAttribute(element, "material");
  // The default normal (0, -1, 0) faces down the y axis whatever upAxis is. Unlike the box and
  // dome calls, setSkyPlane takes no orientation, so no up-axis correction is passed with it.
  parameters.plane = LoadPlaneAttributes(element, 0, -1, 0, 5000);
  parameters.scale = GetRealAttribute(element, "scale", 1000);
  parameters.bow = GetRealAttribute(element, "bow", 0);
  parameters.tiling = GetRealAttribute(element, "tiling", 10);
  parameters.drawFirst = GetBoolAttribute(element, "drawFirst", true);
  parameters.xSegments = GetIntAttribute(element, "xSegments", 1);
  parameters.ySegments = GetIntAttribute(element, "ySegments", 1);
  parameters.extraData.id = GetStringAttribute(element, "id");
  const TiXmlElement* animations = LoadSkyChildren(element, parameters.orientation, parameters.extraData);
  parameters.resourceGroupName = defaultResourceGroupName;
  if (callback)
    callback->LoadingSkyPlane(this, parameters);
  skyPlaneUserData = parameters.extraData;
  sceneManager->setSkyPlane(parameters.enabled, parameters.plane, parameters.material, parameters.scale, parameters.tiling,
                            parameters.drawFirst, parameters.bow, parameters.xSegments, parameters.ySegments,
                            parameters.resourceGroupName);
  FinishSkyNode(sceneManager->getSkyPlaneNode(), parameters.orientation, animations);
}

// Reads the whole element before changing the scene manager, so the order of the children does not
// matter. The technique then decides how much of the result is used: nothing more for none, the
// texture block for texture techniques, and the camera setup for both stencil and texture
// techniques.
void StageScene::LoadShadows(const TiXmlElement* element)
{
  if (loadOptions & NO_SHADOWS)
    return;
  ShadowParameters parameters;
  parameters.technique = ParseShadowTechnique(GetStringAttribute(element, "technique", "none"));
  parameters.selfShadow = GetBoolAttribute(element, "selfShadow", true);
  parameters.farDistance = GetRealAttribute(element, "farDistance", 0);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "shadowTextures") {
      // These defaults apply when the shadowTextures element exists but lacks an attribute.
      // Without the element, the values ShadowParameters was constructed with stay in force.
      parameters.textureSize = GetIntAttribute(child, "size", 512);
      parameters.textureCount = GetIntAttribute(child, "count", 2);
      parameters.textureOffset = GetRealAttribute(child, "offset", 0.6f);
      parameters.textureFadeStart = GetRealAttribute(child, "fadeStart", 0.7f);
      parameters.textureFadeEnd = GetRealAttribute(child, "fadeEnd", 0.9f);
      parameters.textureShadowCasterMaterial = GetStringAttribute(child, "shadowCasterMaterial");
      parameters.textureShadowReceiverMaterial = GetStringAttribute(child, "shadowReceiverMaterial");
    } else if (name == "colourShadow") {
      parameters.shadowColour = LoadColour(child);
    } else if (name == "shadowCameraSetup") {
      // The "lispsm" default likewise needs the element to be present; with no shadowCameraSetup
      // child the string keeps its initial value, and an empty one selects the default setup
      // further down.
      parameters.cameraSetup = GetStringAttribute(child, "type", "lispsm");
      // The default plane has the scene's up vector as its normal and passes through the origin,
      // which makes it a ground plane for either choice of up axis.
      const Ogre::Vector3& up = GetUpVector();
      parameters.optimalPlane = LoadPlaneAttributes(child, up.x, up.y, up.z, 0);
    }
  }

  // Switching shadows off returns early, so colour, distances, textures and the camera setup keep
  // whatever values they had before.
  if (parameters.technique == Ogre::SHADOWTYPE_NONE) {
    sceneManager->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
    return;
  }
  // The engine asks the render system whether it can draw stencil shadows.
  if ((parameters.technique & Ogre::SHADOWDETAILTYPE_STENCIL) && !Ogre::Root::getSingleton().getRenderSystem()) {
    // Thrown before the first setter, so a failure here leaves the existing shadow settings
    // unchanged.
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, "Stencil shadows need a render system", "StageScene::LoadShadows");
  }
  sceneManager->setShadowTechnique(parameters.technique);
  sceneManager->setShadowTextureSelfShadow(parameters.selfShadow);
  sceneManager->setShadowColour(parameters.shadowColour);
  // Zero, the default, or a negative distance leaves the scene manager's own far distance alone.
  if (parameters.farDistance > 0)
    sceneManager->setShadowFarDistance(parameters.farDistance);

  if (IsTextureShadowTechnique(parameters.technique)) {
    int size = parameters.textureSize;
    // Without hardware render-to-texture, shadow textures are drawn through a window's buffer and
    // cannot be larger than it. A request for 1024 with an 800 by 600 window becomes 600. The loop
    // takes the smallest side over all windows, and the 4096 cap also holds when there are none.
    if (!HasCapability(Ogre::RSC_HWRENDER_TO_TEXTURE)) {
      for (Ogre::RenderWindow* window : GetRenderWindows())
        size = std::min<int>(size, static_cast<int>(std::min(window->getWidth(), window->getHeight())));
      size = std::min(size, 4096);
    }
    // The size test comes first because a negative size cast to unsigned would turn into a huge
    // number. A size of 600 from the step above is not a power of two, so it is reduced unless the
    // hardware reports support for such textures.
    if (size > 0 && !Ogre::Bitwise::isPO2(static_cast<unsigned>(size)) && !HasCapability(Ogre::RSC_NON_POWER_OF_2_TEXTURES))
      size = static_cast<int>(FloorPowerOfTwo(static_cast<unsigned>(size)));
    // The adjusted size is written back before the callback, which therefore sees the size that
    // fits the hardware. Whatever size stands in the parameters afterwards is used without another
    // reduction.
    parameters.textureSize = size;
    if (callback)
      callback->LoadingShadowTextures(this, parameters);
    // PF_UNKNOWN means no format has been chosen by now. A render system with "GL" in its name
    // gets a 16-bit float channel; others, and the case of no render system, get 32 bits.
    if (parameters.pixelFormat == Ogre::PF_UNKNOWN) {
      Ogre::RenderSystem* renderSystem = Ogre::Root::getSingleton().getRenderSystem();
      bool gl = renderSystem && renderSystem->getName().find("GL") != std::string::npos;
      parameters.pixelFormat = gl ? Ogre::PF_FLOAT16_R : Ogre::PF_FLOAT32_R;
    }
    // Negative values are raised to zero before the cast, since -1 would otherwise wrap to 65535
    // as an unsigned short.
    sceneManager->setShadowTextureSettings(static_cast<unsigned short>(std::max(parameters.textureSize, 0)),
                                           static_cast<unsigned short>(std::max(parameters.textureCount, 0)), parameters.pixelFormat);
    sceneManager->setShadowDirLightTextureOffset(parameters.textureOffset);
    sceneManager->setShadowTextureFadeStart(parameters.textureFadeStart);
    sceneManager->setShadowTextureFadeEnd(parameters.textureFadeEnd);
    // Materials are set by pointer in this engine; an empty or unknown name clears the material.
    sceneManager->setShadowTextureCasterMaterial(FindMaterial(parameters.textureShadowCasterMaterial, defaultResourceGroupName));
    sceneManager->setShadowTextureReceiverMaterial(FindMaterial(parameters.textureShadowReceiverMaterial, defaultResourceGroupName));
  }

  // The member shares ownership of the setup with the scene manager, and is replaced on each load
  // that enables shadows.
  shadowCameraSetup = parameters.cameraSetup.empty() ? Ogre::ShadowCameraSetupPtr(new Ogre::DefaultShadowCameraSetup())
                                                     : ParseShadowCameraSetup(parameters.cameraSetup, parameters.optimalPlane);
  sceneManager->setShadowCameraSetup(shadowCameraSetup);
}

// Matches the type without regard to case and returns a new setup on each call. An unknown word
// throws, quoting the spelling from the file rather than the lowered copy.
Ogre::ShadowCameraSetupPtr StageScene::ParseShadowCameraSetup(const std::string& type, const Ogre::Plane& plane)
{
  std::string word = type;
  // The lambda takes unsigned char because tolower is undefined for negative values, which plain
  // char can hold for non-ASCII text.
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (word == "uniform")
    return Ogre::ShadowCameraSetupPtr(new Ogre::DefaultShadowCameraSetup());
  if (word == "uniformfocused")
    return Ogre::ShadowCameraSetupPtr(new Ogre::FocusedShadowCameraSetup());
  if (word == "lispsm")
    return Ogre::ShadowCameraSetupPtr(new Ogre::LiSPSMShadowCameraSetup());
  if (word == "planeoptimal") {
    // The plane is created once and then reused. The setup keeps a raw pointer to it, so the plane
    // must outlive each setup built on it, and changing it here also affects an earlier setup that
    // still uses it.
    if (!shadowOptimalPlane)
      shadowOptimalPlane = new Ogre::MovablePlane("_shadowOptimalPlane");
    shadowOptimalPlane->normal = plane.normal;
    shadowOptimalPlane->d = plane.d;
    return Ogre::ShadowCameraSetupPtr(new Ogre::PlaneOptimalShadowCameraSetup(shadowOptimalPlane));
  }
  OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Invalid shadow camera setup specified: " + type,
              "StageScene::ParseShadowCameraSetup");
}

// Loads world geometry if a data file is named, then the user data, the orientation and the
// callback, which run with or without a file.
void StageScene::LoadTerrain(const TiXmlElement* element)
{
  if (loadOptions & NO_TERRAIN)
    return;
  std::string renderQueue = GetStringAttribute(element, "renderQueue");
  std::string dataFile = GetStringAttribute(element, "dataFile");
  if (!dataFile.empty()) {
    try {
      // Scene managers without world geometry support throw here. The error is raised again with
      // the scene manager type and file name added, and any Ogre failure in this call ends up with
      // the same not-implemented code.
      sceneManager->setWorldGeometry(dataFile);
    } catch (const Ogre::Exception& error) {
      OGRE_EXCEPT(Ogre::Exception::ERR_NOT_IMPLEMENTED,
                  "The scene manager \"" + sceneManager->getTypeName() + "\" cannot load the terrain \"" + dataFile +
                      "\": " + error.getDescription(),
                  "StageScene::LoadTerrain");
    }
    // The render queue is applied only after geometry was loaded; without a data file the
    // attribute has no effect.
    if (!renderQueue.empty())
      sceneManager->setWorldGeometryRenderQueue(ParseRenderQueue(renderQueue));
  }
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "userDataReference")
      terrainUserDataReference = LoadUserDataReference(child);
    else if (child->ValueStr() == "userData")
      terrainUserData = GetElementText(child);
  }
  // The check is needed because getSceneNode throws for an unknown name, and not every scene
  // manager creates a node called "Terrain".
  if (sceneManager->hasSceneNode("Terrain"))
    sceneManager->getSceneNode("Terrain")->setOrientation(GetUpAxisRotation(upAxis));
  if (callback)
    callback->CreatedTerrain(this, dataFile);
}

// Fills an item owned by the caller. Name and type are overwritten each time, while a field whose
// child element is absent keeps what the item already held. The callback comes last so that it
// sees the finished item.
void StageScene::LoadExternalItem(const TiXmlElement* element, ExternalItem& item)
{
  item.name = GetStringAttribute(element, "name");
  item.type = GetStringAttribute(element, "type");
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "file")
      item.file = GetStringAttribute(child, "name");
    else if (name == "position")
      item.position = LoadXYZ(child);
    else if (name == "rotation")
      item.orientation = LoadRotation(child);
    else if (name == "scale")
      item.scale = LoadXYZ(child);
    else if (name == "boundingVolume")
      item.boundingVolume = LoadBoundingVolume(child);
    else if (name == "userDataReference")
      item.userDataReference = LoadUserDataReference(child);
    else if (name == "userData")
      item.userData = GetElementText(child);
    else if (name == "noteTracks")
      LoadNoteTracks(child, item.noteTracks);
  }
  if (callback)
    callback->LoadedExternal(this, item);
}

void StageScene::LoadExternalUserData(const TiXmlElement* element)
{
  // New records are appended after existing ones: with 3 records and 2 userData children, the
  // container grows to 5 and the loop fills indexes 3 and 4. Growing once up front keeps each
  // record reference valid during its callback. The count must cover the same children as the
  // loop, or the index would run past the end.
  size_t next = externalUserData.size();
  externalUserData.resize(next + static_cast<size_t>(CountChildElements(element, "userData")));
  for (const TiXmlElement* child = element->FirstChildElement("userData"); child; child = child->NextSiblingElement("userData")) {
    ExternalUserData& record = externalUserData[next++];
    LoadExternalUserDataItem(record, child);
    if (callback)
      callback->LoadedExternalUserData(this, record);
  }
}

// Here the user data reference is an attribute of the element itself, unlike the child element
// that external items and terrain use, so LoadUserDataReference is not involved.
void StageScene::LoadExternalUserDataItem(ExternalUserData& record, const TiXmlElement* element)
{
  record.type = GetStringAttribute(element, "type");
  record.name = GetStringAttribute(element, "name");
  record.id = GetStringAttribute(element, "id");
  record.userDataReference = GetStringAttribute(element, "userDataReference");
  record.userData = GetElementText(element);
}

}  // namespace Stage
