// Parameter records that the scene and model loaders fill before, while or after they create OGRE objects.
#pragma once

#include <OgreColourValue.h>
#include <OgreCommon.h>
#include <OgreHardwareBuffer.h>
#include <OgreMath.h>
#include <OgrePlane.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ogre {
class Entity;
class MovableObject;
class SceneNode;
}

namespace Stage {
namespace Types {

// Plain data: a time and its text, with nothing here to order or merge notes that share a time.
struct Note {
  float time = 0;
  std::string text;
};

struct NoteTrack {
  std::string name;
  std::vector<Note> notes;
};

// Held through a shared_ptr in ObjectExtraData, so changing one list changes it for each record
// that shares it.
typedef std::vector<NoteTrack> NoteTracks;

struct CustomParameter {
  int32_t id = 0;
  Ogre::Vector4 value = Ogre::Vector4(0, 0, 0, 0);
};

typedef std::vector<CustomParameter> CustomParameters;

enum BoundingVolumeType {
  BV_NONE = 0,
  BV_SPHERE = 1,
  BV_BOX = 2,
  BV_CYLINDER = 3,
  BV_CAPSULE = 4,
  BV_MESH = 5
};

// Value type that owns its faces. Each face is exactly three vectors, so a quad has to be stored
// as two faces.
struct BoundingVolume {
  typedef std::array<Ogre::Vector3, 3> Face;
  BoundingVolumeType type = BV_NONE;
  float radius = 0;
  Ogre::Vector3 size = Ogre::Vector3::ZERO;
  std::vector<Face> faces;
};

// User data of one node or object; copies share the note tracks and leave node and object empty.
struct ObjectExtraData {
  // Declaring the copy operations suppresses the implicit moves, so even a std::move of this
  // record goes through the copy constructor and leaves node and object empty in the new one.
  ObjectExtraData() = default;
  ObjectExtraData(const ObjectExtraData& other);
  ObjectExtraData& operator=(const ObjectExtraData& other);

  // Looks at the three strings only; receiveShadows and noteTracks don't count. The node loader
  // uses it to decide whether a node gets extra data at all, and an id alone is enough.
  bool HasUserData() const { return !id.empty() || !userDataReference.empty() || !userData.empty(); }

  // Non-owning pointers, null until something links the record to a live OGRE object.
  Ogre::SceneNode* node = nullptr;
  Ogre::MovableObject* object = nullptr;
  std::string id;
  std::string userDataReference;
  std::string userData;
  bool receiveShadows = false;
  // Null when no noteTracks element was read, which differs from a list that is present but empty.
  std::shared_ptr<NoteTracks> noteTracks;
};

typedef std::shared_ptr<ObjectExtraData> ObjectExtraDataPtr;

// The tag tells which derived record stands behind an ObjectParameters pointer; each derived
// constructor sets its own value.
enum ObjectType {
  OT_NONE = 0,
  OT_ENTITY = 1,
  OT_LIGHT = 2,
  OT_CAMERA = 3,
  OT_PARTICLE_SYSTEM = 4,
  OT_BILLBOARD_SET = 5,
  OT_PLANE = 6
};

// From the "visible" attribute.
enum VisibleState { VS_LEAVE = 0, VS_VISIBLE = 1, VS_HIDDEN = 2 };

// From the "visibility" attribute.
enum ObjectVisibility {
  OV_NONE = 0,
  OV_VISIBLE = 1,
  OV_HIDDEN = 2,
  OV_TREE_VISIBLE = 3,
  OV_TREE_HIDDEN = 4
};

struct ObjectParameters {
  // Loaded records are kept and deleted through unique_ptr to this base, so the destructor must be
  // virtual or the strings and vectors of the derived records would not be destroyed properly.
  virtual ~ObjectParameters() = default;

  std::string name;
  ObjectType objectType = OT_NONE;
  // Null in a fresh record. The model loader allocates one for each object it reads, so loaded
  // objects have it even without user data.
  ObjectExtraDataPtr extraData;
  uint32_t queryFlags = 0;
  uint32_t visibilityFlags = 0;
  // Holds a VisibleState, not an ObjectVisibility, although NodeParameters has a field of the same
  // name with the other meaning.
  int32_t visibility = VS_LEAVE;
  // 50 is OGRE's RENDER_QUEUE_MAIN.
  uint8_t renderQueue = 50;
  float renderingDistance = 0;
  CustomParameters customParameters;
};

// Declared early because entities list their attachments while an attachment owns an
// ObjectParameters, which may itself be an entity.
struct BoneAttachmentParameters;

struct EntityParameters : ObjectParameters {
  EntityParameters() { objectType = OT_ENTITY; }

  std::string meshFile;
  std::string materialFile;
  bool castShadows = true;
  Ogre::HardwareBuffer::Usage vertexBufferUsage = Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY;
  Ogre::HardwareBuffer::Usage indexBufferUsage = Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY;
  bool vertexBufferShadowed = true;
  bool indexBufferShadowed = true;
  std::string resourceGroupName;
  std::vector<std::string> subentities;
  std::vector<BoneAttachmentParameters> boneAttachments;
};

struct LightParameters : ObjectParameters {
  LightParameters() { objectType = OT_LIGHT; }

  // Stored as an integer but compared with the Ogre::Light type constants, so it must carry those
  // values.
  int32_t lightType = 0;
  bool castShadows = false;
  float power = 1.0f;
  Ogre::ColourValue diffuseColour = Ogre::ColourValue::White;
  Ogre::ColourValue specularColour = Ogre::ColourValue::Black;
  Ogre::Radian spotlightInnerAngle = Ogre::Degree(40);
  Ogre::Radian spotlightOuterAngle = Ogre::Degree(30);
  float spotlightFalloff = 1.0f;
  float attenuationRange = 100000;
  float attenuationConstant = 1.0f;
  float attenuationLinear = 0;
  float attenuationQuadric = 0;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Vector3 direction = Ogre::Vector3::UNIT_Z;
};

struct CameraParameters : ObjectParameters {
  CameraParameters() { objectType = OT_CAMERA; }

  // In radians: PI * 0.5 is 90 degrees, the same fallback the model loader uses for a missing fov
  // attribute.
  Ogre::Radian fovy = Ogre::Radian(Ogre::Math::PI * 0.5f);
  float aspectRatio = 1.33f;
  int32_t projectionType = 1;
  float nearClipDistance = 100;
  float farClipDistance = 100000;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 direction = Ogre::Vector3::NEGATIVE_UNIT_Z;
};

struct ParticleSystemParameters : ObjectParameters {
  ParticleSystemParameters() { objectType = OT_PARTICLE_SYSTEM; }

  std::string file;
};

struct BillboardParameters {
  // Width and height stay 0 when the billboard element gives none; the set's own width and height
  // are separate fields.
  float width = 0;
  float height = 0;
  Ogre::FloatRect texCoordRectangle = Ogre::FloatRect(0, 0, 0, 0);
  Ogre::Radian rotation = Ogre::Radian(0);
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::ColourValue colour = Ogre::ColourValue::White;
};

struct BillboardSetParameters : ObjectParameters {
  BillboardSetParameters() { objectType = OT_BILLBOARD_SET; }

  std::string material;
  float width = 10;
  float height = 10;
  int32_t billboardType = 0;
  // 4 is OGRE's BBO_CENTER, in line with the "center" text the loader falls back to.
  int32_t origin = 4;
  int32_t rotationType = 1;
  Ogre::Vector3 commonDirection = Ogre::Vector3::UNIT_Z;
  Ogre::Vector3 commonUpVector = Ogre::Vector3::UNIT_Y;
  uint32_t poolSize = 0;
  bool autoExtendPool = true;
  bool cullIndividual = false;
  bool sort = false;
  bool accurateFacing = false;
  std::vector<BillboardParameters> billboards;
};

struct PlaneParameters : ObjectParameters {
  PlaneParameters() { objectType = OT_PLANE; }

  std::string planeName;
  float distance = 0;
  float width = 10;
  float height = 10;
  // A record built in code starts with 0 segments and 0 coordinate sets, while the model loader
  // fills in 1 for each missing attribute.
  int32_t xSegments = 0;
  int32_t ySegments = 0;
  int32_t numTexCoordSets = 0;
  float uTile = 0;
  float vTile = 0;
  std::string material;
  bool normals = true;
  bool movablePlane = true;
  bool castShadows = true;
  Ogre::Vector3 normal = Ogre::Vector3::ZERO;
  Ogre::Vector3 upVector = Ogre::Vector3::UNIT_Z;
  Ogre::HardwareBuffer::Usage vertexBufferUsage = Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY;
  Ogre::HardwareBuffer::Usage indexBufferUsage = Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY;
  bool vertexBufferShadowed = true;
  bool indexBufferShadowed = true;
  std::string resourceGroupName;
};

struct BoneAttachmentParameters {
  // The unique_ptr member makes the record move-only. The moves are noexcept so that a growing
  // vector can relocate its elements by moving them.
  BoneAttachmentParameters() = default;
  BoneAttachmentParameters(BoneAttachmentParameters&&) noexcept = default;
  BoneAttachmentParameters& operator=(BoneAttachmentParameters&&) noexcept = default;

  std::string name;
  std::string boneName;
  // Owns the attached object; stays null when the attachment names only a bone and a transform.
  std::unique_ptr<ObjectParameters> object;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
};

// The defaults are the identity transform, so a keyframe that leaves out a part contributes no
// movement, turn or scaling for it.
struct KeyframeParameters {
  float time = 0;
  Ogre::Vector3 translation = Ogre::Vector3::ZERO;
  Ogre::Quaternion rotation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
};

struct NodeAnimationParameters {
  std::string name;
  float length = 0;
  // In OGRE's enums 1 is IM_SPLINE and, for rotation, 0 is RIM_LINEAR. The loader keeps these when
  // the attributes are absent.
  int32_t interpolationMode = 1;
  int32_t rotationInterpolationMode = 0;
  bool enable = true;
  bool looping = true;
  std::vector<KeyframeParameters> keyframes;
};

// A node holds its children by value, so moving or destroying a node takes its whole subtree
// along. Copying is ruled out by the owned objects.
struct NodeParameters {
  NodeParameters() = default;
  NodeParameters(NodeParameters&&) noexcept = default;
  NodeParameters& operator=(NodeParameters&&) noexcept = default;

  // Null unless the node has an id, user data or a user data reference, so check it before use.
  ObjectExtraDataPtr extraData;
  std::string name;
  std::string modelFile;
  // Holds an ObjectVisibility, which has tree-wide values besides the plain ones.
  int32_t visibility = OV_NONE;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
  std::vector<NodeParameters> childNodes;
  std::vector<NodeAnimationParameters> animations;
  std::vector<std::unique_ptr<ObjectParameters>> objects;
};

// Where a new object goes: a node, or a bone of an entity with an offset.
struct ObjectOwner {
  Ogre::SceneNode* node = nullptr;
  Ogre::Entity* entity = nullptr;
  std::string boneName;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
};

// Attaches the object to the owner's node, else to the owner's bone; does nothing for an empty owner.
void AttachObjectToOwner(Ogre::MovableObject* object, const ObjectOwner& owner);

// Creates a bare tag point on the owner's bone with the owner's transform.
void CreateBoneTagPoint(const ObjectOwner& owner);

}  // namespace Types
}  // namespace Stage
