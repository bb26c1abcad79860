// Readers for the scene and model XML: typed attributes, small elements, enumeration words, paths.
#pragma once

#include <Stage/Types.h>

#include <OgreCommon.h>
#include <OgreLight.h>
#include <OgreNode.h>
#include <OgrePixelFormat.h>
#include <OgreTexture.h>
#include <OgreAnimation.h>
#include <OgreBillboardSet.h>

#include <string>
#include <vector>

// Stateless helpers that turn scene and model XML into typed values and apply some of them to
// engine objects. LoadXmlDocument supplies the parsed tree, the attribute getters take text from
// one element, and the Parse functions convert words and numbers. The larger Load functions return
// or fill whole values such as colours, planes and bounding volumes. Since they depend only on
// their arguments, the scene and model loaders can share them.
class TiXmlDocument;
class TiXmlElement;

namespace Ogre {
class Entity;
class Renderable;
class SceneManager;
class SceneNode;
}

namespace Stage {

enum UpAxis { UP_AXIS_Y = 0, UP_AXIS_Z = 1 };

namespace StageUtilities {

// Decimal number readers: leading blanks, optional sign, digits; 0 for text without a leading number.
int ParseInt(const std::string& text);
unsigned ParseUInt(const std::string& text);
float ParseReal(const std::string& text);

// The default makes an optional attribute explicit at the call site, so each caller decides what
// its absence means.
std::string GetStringAttribute(const TiXmlElement* element, const char* name, const std::string& defaultValue = std::string());
float GetRealAttribute(const TiXmlElement* element, const char* name, float defaultValue = 0);
int GetIntAttribute(const TiXmlElement* element, const char* name, int defaultValue = 0);
unsigned GetUIntAttribute(const TiXmlElement* element, const char* name, unsigned defaultValue = 0);
bool GetBoolAttribute(const TiXmlElement* element, const char* name, bool defaultValue = false);
// A billboard set's "poolSize". The engine makes the whole pool at once: a pool larger than
// kMaxBillboardPoolSize fails with an engine exception instead of exhausting memory.
constexpr unsigned kMaxBillboardPoolSize = 1000000;
// The attribute name is fixed, so only the default is passed. The limit itself is still allowed:
// 1000000 passes and 1000001 raises the exception.
unsigned GetBillboardPoolSizeAttribute(const TiXmlElement* element, unsigned defaultValue);
Ogre::PixelFormat GetPixelFormatAttribute(const TiXmlElement* element, Ogre::PixelFormat defaultValue);
Ogre::TextureType GetTextureTypeAttribute(const TiXmlElement* element, Ogre::TextureType defaultValue);
int GetObjectVisibilityAttribute(const TiXmlElement* element);
int GetVisibleAttribute(const TiXmlElement* element);
std::string GetElementText(const TiXmlElement* element);

bool ParseBool(const std::string& text);

Ogre::Vector3 LoadXYZ(const TiXmlElement* element);
Ogre::ColourValue LoadColour(const TiXmlElement* element);
Ogre::Plane LoadPlane(const TiXmlElement* element);
// Ogre::Plane contains the points where normal · p + d = 0, so normal (0, 1, 0) with a stored d of
// -5 lies at y = 5. OGRE's constructor from a normal and a constant negates the constant, so take
// care which form is used.
Ogre::Plane LoadPlaneAttributes(const TiXmlElement* element, float defaultX, float defaultY, float defaultZ, float defaultD);
Ogre::Quaternion LoadRotation(const TiXmlElement* element);
Ogre::FloatRect LoadFloatRectangle(const TiXmlElement* element);
// Both results come back through references because OGRE takes the buffer usage and the shadow
// buffer flag as separate arguments when it loads a mesh.
void LoadBufferUsage(const TiXmlElement* element, Ogre::HardwareBuffer::Usage& usage, bool& shadowed);
Types::BoundingVolume LoadBoundingVolume(const TiXmlElement* element);
void LoadClipping(const TiXmlElement* element, float& nearClip, float& farClip);
std::string LoadUserDataReference(const TiXmlElement* element);
void LoadCustomParameters(const TiXmlElement* element, Types::CustomParameters& parameters);
void LoadSubentities(const TiXmlElement* element, std::vector<std::string>& materials);
void LoadNoteTracks(const TiXmlElement* element, Types::NoteTracks& noteTracks);

// Returns false (and mask 0) for a word that is no scene type name.
bool ParseSceneManagerType(const std::string& text, uint16_t& typeMask);
// Unlike ParseSceneManagerType, this parser and the ones after it return just the value, so the
// result alone does not show whether the word was recognised.
Ogre::Light::LightTypes ParseLightType(const std::string& text);
Ogre::ProjectionType ParseProjectionType(const std::string& text);
Ogre::BillboardType ParseBillboardType(const std::string& text);
Ogre::BillboardOrigin ParseBillboardOrigin(const std::string& text);
Ogre::BillboardRotationType ParseBillboardRotationType(const std::string& text);
Ogre::FogMode ParseFogMode(const std::string& text);
Ogre::HardwareBuffer::Usage ParseHardwareBufferUsage(const std::string& text);
Ogre::Node::TransformSpace ParseTransformSpace(const std::string& text);
Types::BoundingVolumeType ParseBoundingVolumeType(const std::string& text);
Ogre::ShadowTechnique ParseShadowTechnique(const std::string& text);
UpAxis ParseUpAxis(const std::string& text);
Ogre::Animation::InterpolationMode ParseAnimationInterpolationMode(const std::string& text);
Ogre::Animation::RotationInterpolationMode ParseAnimationRotationInterpolationMode(const std::string& text);
int ParseObjectVisibility(const std::string& text);
// OGRE numbers its render queue groups in eight bits, so a group has to lie between 0 and 255.
uint8_t ParseRenderQueue(const std::string& text);
Ogre::PixelFormat ParsePixelFormat(const std::string& text);
Ogre::TextureType ParseTextureType(const std::string& text);

// Opens the file from the resource groups (the given one first) and parses it.
void LoadXmlDocument(const std::string& fileName, TiXmlDocument& document, const std::string& resourceGroupName);

int CountElements(const TiXmlElement* element, const char* name);
int CountChildElements(const TiXmlElement* element, const char* name);
bool IsDigits(const std::string& text);
unsigned FloorPowerOfTwo(unsigned n);
const Ogre::Quaternion& GetUpAxisRotation(UpAxis upAxis);
const Ogre::Vector3& GetUpVector(UpAxis upAxis);
void SetNodeVisibility(int visibility, Ogre::SceneNode* node);
void SetCustomParameters(Ogre::Renderable* renderable, const Types::CustomParameters& parameters);
// An OGRE entity is not itself a Renderable; its sub-entities are. This overload is therefore
// needed to reach them, and the one above handles a single renderable.
void SetCustomParameters(Ogre::Entity* entity, const Types::CustomParameters& parameters);
// OGRE applies node animation on top of the initial state. With an identity state a keyframe at
// (0, 5, 0) puts the node at y = 5; with an initial position of (0, 2, 0) it would end at y = 7.
void SetIdentityInitialState(Ogre::Node* node);
Ogre::Entity* CreateEntity(Ogre::SceneManager* sceneManager, const std::string& entityName, const std::string& meshFile,
                           const std::vector<std::string>& subentityMaterials);

bool IsAbsolutePath(const std::string& path);
std::string MakeFullPath(const std::string& path);
// The path comes first and the base directory second. Both are strings, so swapped arguments
// compile without complaint.
std::string JoinPath(const std::string& path, const std::string& baseDirectory);

}  // namespace StageUtilities
}  // namespace Stage
