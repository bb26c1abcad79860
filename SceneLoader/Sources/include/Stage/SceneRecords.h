// Records of scene-level items: externals, sky, shadows, render textures, resource locations, flags.
#pragma once

#include <Stage/Types.h>

#include <OgrePixelFormat.h>
#include <OgreSharedPtr.h>
#include <OgrePrerequisites.h>
#include <OgreShadowCameraSetup.h>
#include <OgreTexture.h>

namespace Ogre {
// Plain value records that carry what a scene load reads between the XML readers, the scene and
// its observer. Members with an initialiser keep that value until something assigns another.
// StageSceneCallback receives several of these records by non-const reference, so an observer can
// alter them in place. RenderTextureParameters also holds engine pointers next to the names they
// are found by.
class Camera;
class MovablePlane;
class Viewport;
}

namespace Stage {

struct ExternalItem {
  std::string name;
  std::string type;
  std::string file;
  std::string userDataReference;
  std::string userData;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
  Types::BoundingVolume boundingVolume;
  Types::NoteTracks noteTracks;
};

struct ExternalUserData {
  std::string type;
  std::string name;
  std::string id;
  std::string userDataReference;
  std::string userData;
};

struct SkyBoxParameters {
  bool enabled = true;
  std::string material;
  float distance = 0;
  bool drawFirst = true;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  std::string resourceGroupName;
  Types::ObjectExtraData extraData;
};

struct SkyDomeParameters {
  bool enabled = true;
  std::string material;
  float curvature = 0;
  float tiling = 0;
  float distance = 0;
  bool drawFirst = true;
  int32_t xSegments = 0;
  int32_t ySegments = 0;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  std::string resourceGroupName;
  Types::ObjectExtraData extraData;
};

struct SkyPlaneParameters {
  bool enabled = true;
  std::string material;
  Ogre::Plane plane;
  float scale = 1.0f;
  float bow = 0;
  float tiling = 10;
  bool drawFirst = true;
  int32_t xSegments = 1;
  int32_t ySegments = 1;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  std::string resourceGroupName;
  Types::ObjectExtraData extraData;
};

struct ShadowParameters {
  Ogre::ShadowTechnique technique = Ogre::SHADOWTYPE_NONE;
  bool selfShadow = true;
  float farDistance = 0;
  int32_t textureSize = 512;
  int32_t textureCount = 2;
  float textureOffset = 0.6f;
  // OGRE takes the fade limits as fractions of the shadow far distance: at a distance of 1000,
  // these defaults fade texture shadows out between 700 and 900.
  float textureFadeStart = 0.7f;
  float textureFadeEnd = 0.9f;
  std::string textureShadowCasterMaterial;
  std::string textureShadowReceiverMaterial;
  Ogre::PixelFormat pixelFormat = Ogre::PF_UNKNOWN;
  Ogre::ColourValue shadowColour = Ogre::ColourValue::Black;
  std::string cameraSetup;
  Ogre::Plane optimalPlane;
};

struct RenderTextureMaterial {
  std::string name;
  uint16_t technique = 0;
  uint16_t pass = 0;
  uint16_t textureUnit = 0;
};

struct RenderTextureParameters {
  std::string name;
  uint32_t width = 512;
  uint32_t height = 512;
  Ogre::PixelFormat pixelFormat = Ogre::PF_A8R8G8B8;
  Ogre::TextureType textureType = Ogre::TEX_TYPE_2D;
  std::string cameraName;
  std::string scheme;
  Ogre::ColourValue backgroundColour = Ogre::ColourValue::White;
  bool clearEveryFrame = true;
  bool autoUpdate = true;
  bool hideRenderObject = true;
  std::string renderObjectName;
  Ogre::Plane renderPlane;
  std::vector<std::string> hiddenObjects;
  std::vector<std::string> exclusiveObjects;
  std::string resourceGroupName;
  std::vector<RenderTextureMaterial> materials;
  Ogre::TexturePtr texture;
  // The engine pointers start as null because the record first holds names only; check them before
  // use until the render texture has been finished.
  Ogre::SceneNode* renderObjectNode = nullptr;
  Ogre::MovablePlane* renderObjectPlane = nullptr;
  Ogre::Camera* camera = nullptr;
  // One slot per cube face. The empty braces value-initialise the array, so all six pointers start
  // as null instead of indeterminate.
  std::array<Ogre::Camera*, 6> cubeFaceCameras{};
  std::array<Ogre::Viewport*, 6> viewports{};
  std::vector<Ogre::SceneNode*> hiddenNodes;
  std::vector<Ogre::SceneNode*> exclusiveNodes;
};

struct ResourceLocation {
  std::string name;
  std::string type;
  bool recursive = false;
  // Elements of a std::set are const, so changing this flag on a stored location means erasing it
  // and inserting a changed copy.
  bool initialised = false;

  // Only the name takes part in the order. In a std::set, two locations named "media" are equal
  // even if their type or recursive flag differs, and the second insert leaves the first in place.
  bool operator<(const ResourceLocation& other) const { return name < other.name; }
};

struct FlagAlias {
  std::string name;
  int bit = 0;
};

}  // namespace Stage
