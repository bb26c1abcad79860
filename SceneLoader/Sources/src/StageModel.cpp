// Reading a model file into a tree of node and object records.
#include <Stage/StageModel.h>

#include <Stage/StageUtilities.h>

#include <tinyxml.h>

namespace Stage {

using namespace StageUtilities;
using namespace Types;

namespace {

// Needed ahead of its definition because loading is recursive: an entity loads its bone
// attachments, and each of those may load another object, including an entity.
std::unique_ptr<ObjectParameters> LoadObjectElement(const TiXmlElement* element);

// Shared children of every object element; false when the child is none of them.
bool LoadExtraDataChild(const TiXmlElement* child, ObjectExtraData& extraData)
{
  const std::string& name = child->ValueStr();
  if (name == "userDataReference") {
    extraData.userDataReference = LoadUserDataReference(child);
  } else if (name == "userData") {
    extraData.userData = GetElementText(child);
  } else if (name == "noteTracks") {
    // Allocates a new list each time, so a second noteTracks element replaces the first instead of
    // adding to it.
    extraData.noteTracks = std::make_shared<NoteTracks>();
    LoadNoteTracks(child, *extraData.noteTracks);
  } else {
    return false;
  }
  return true;
}

// Must run before anything else touches extraData, since it allocates the record that the object
// loaders then dereference without a check.
void LoadCommonAttributes(const TiXmlElement* element, ObjectParameters& parameters)
{
  parameters.extraData = std::make_shared<ObjectExtraData>();
  parameters.name = GetStringAttribute(element, "name");
  parameters.queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  parameters.visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  parameters.visibility = GetVisibleAttribute(element);
  parameters.extraData->id = GetStringAttribute(element, "id");
}

// Reads the transform and the attached object from the children in any order. Names that are
// neither a transform part nor a known object are ignored, because LoadObjectElement returns null
// for them.
void LoadBoneAttachment(const TiXmlElement* element, BoneAttachmentParameters& attachment)
{
  attachment.name = GetStringAttribute(element, "name");
  attachment.boneName = GetStringAttribute(element, "bone");
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "position")
      attachment.position = LoadXYZ(child);
    else if (name == "rotation")
      attachment.orientation = LoadRotation(child);
    else if (name == "scale")
      attachment.scale = LoadXYZ(child);
    else if (auto object = LoadObjectElement(child))
      attachment.object = std::move(object);  // the last object wins; the earlier one is freed
  }
}

// Reads attributes first, then children. Unknown children fall through to LoadExtraDataChild,
// whose false result is ignored, so they are skipped without an error.
std::unique_ptr<ObjectParameters> LoadEntityElement(const TiXmlElement* element)
{
  auto parameters = std::make_unique<EntityParameters>();
  LoadCommonAttributes(element, *parameters);
  parameters->meshFile = GetStringAttribute(element, "meshFile");
  parameters->materialFile = GetStringAttribute(element, "materialFile");
  parameters->castShadows = GetBoolAttribute(element, "castShadows", true);
  parameters->renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  parameters->renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  parameters->extraData->receiveShadows = GetBoolAttribute(element, "receiveShadows", false);
  // Only remembered during the loop and read afterwards; if the element occurs more than once, the
  // last one counts.
  const TiXmlElement* boneAttachments = nullptr;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "vertexBuffer")
      LoadBufferUsage(child, parameters->vertexBufferUsage, parameters->vertexBufferShadowed);
    else if (name == "indexBuffer")
      LoadBufferUsage(child, parameters->indexBufferUsage, parameters->indexBufferShadowed);
    else if (name == "customParameters")
      LoadCustomParameters(child, parameters->customParameters);
    else if (name == "subentities")
      LoadSubentities(child, parameters->subentities);
    else if (name == "boneAttachments")
      boneAttachments = child;
    else
      LoadExtraDataChild(child, *parameters->extraData);
  }
  if (boneAttachments) {
    // Sized up front and filled in place. The count and the loop below must use the same element
    // name, or the index would run past the end.
    parameters->boneAttachments.resize(static_cast<size_t>(CountChildElements(boneAttachments, "boneAttachment")));
    size_t index = 0;
    for (const TiXmlElement* child = boneAttachments->FirstChildElement("boneAttachment"); child;
         child = child->NextSiblingElement("boneAttachment"))
      LoadBoneAttachment(child, parameters->boneAttachments[index++]);
  }
  return parameters;
}

// Passes the record's own defaults as fallbacks, so a missing attribute leaves the value from
// LightParameters unchanged.
std::unique_ptr<ObjectParameters> LoadLightElement(const TiXmlElement* element)
{
  auto parameters = std::make_unique<LightParameters>();
  LoadCommonAttributes(element, *parameters);
  std::string type = GetStringAttribute(element, "type", "point");
  // Has to be known before the children are read, since lightRange is interpreted according to it.
  parameters->lightType = ParseLightType(type);
  parameters->castShadows = GetBoolAttribute(element, "castShadows", parameters->castShadows);
  parameters->power = GetRealAttribute(element, "power", parameters->power);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "colourDiffuse") {
      parameters->diffuseColour = LoadColour(child);
    } else if (name == "colourSpecular") {
      parameters->specularColour = LoadColour(child);
    } else if (name == "lightRange") {
      // The cone settings apply to spotlights only; for other light types the element is
      // recognised but has no effect.
      if (parameters->lightType == Ogre::Light::LT_SPOTLIGHT) {
        // Testing for an empty text keeps the default when an attribute is missing. The angles are
        // in radians, so 0.7 is about 40 degrees.
        if (!GetStringAttribute(child, "inner").empty())
          parameters->spotlightInnerAngle = Ogre::Radian(GetRealAttribute(child, "inner"));
        if (!GetStringAttribute(child, "outer").empty())
          parameters->spotlightOuterAngle = Ogre::Radian(GetRealAttribute(child, "outer"));
        if (!GetStringAttribute(child, "falloff").empty())
          parameters->spotlightFalloff = GetRealAttribute(child, "falloff");
      }
    } else if (name == "lightAttenuation") {
      // Each attenuation value falls back separately, so an element that gives just a range keeps
      // the default constant, linear and quadric terms.
      parameters->attenuationRange = GetRealAttribute(child, "range", parameters->attenuationRange);
      parameters->attenuationConstant = GetRealAttribute(child, "constant", parameters->attenuationConstant);
      parameters->attenuationLinear = GetRealAttribute(child, "linear", parameters->attenuationLinear);
      parameters->attenuationQuadric = GetRealAttribute(child, "quadric", parameters->attenuationQuadric);
    } else if (name == "position") {
      parameters->position = LoadXYZ(child);
    } else if (name == "normal") {
      // A light's direction comes from the element named "normal"; there is no rotation element
      // for lights here.
      parameters->direction = LoadXYZ(child);
    } else {
      LoadExtraDataChild(child, *parameters->extraData);
    }
  }
  return parameters;
}

// Orientation and direction are read independently, and both are kept if a camera has a rotation
// and a normal; choosing between them is left to the code that uses the record.
std::unique_ptr<ObjectParameters> LoadCameraElement(const TiXmlElement* element)
{
  auto parameters = std::make_unique<CameraParameters>();
  LoadCommonAttributes(element, *parameters);
  // The field of view is in radians, with a quarter turn (90 degrees) when the attribute is
  // missing.
  parameters->fovy = Ogre::Radian(GetRealAttribute(element, "fov", Ogre::Math::PI * 0.5f));
  parameters->aspectRatio = GetRealAttribute(element, "aspectRatio", 1.33f);
  parameters->projectionType = ParseProjectionType(GetStringAttribute(element, "type", "perspective"));
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "clipping")
      LoadClipping(child, parameters->nearClipDistance, parameters->farClipDistance);
    else if (name == "position")
      parameters->position = LoadXYZ(child);
    else if (name == "rotation")
      parameters->orientation = LoadRotation(child);
    else if (name == "normal")
      parameters->direction = LoadXYZ(child);
    else
      LoadExtraDataChild(child, *parameters->extraData);
  }
  return parameters;
}

// The particle system itself is only named by its file; nothing is opened or checked at this
// point.
std::unique_ptr<ObjectParameters> LoadParticleSystemElement(const TiXmlElement* element)
{
  auto parameters = std::make_unique<ParticleSystemParameters>();
  LoadCommonAttributes(element, *parameters);
  parameters->file = GetStringAttribute(element, "file");
  parameters->renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  parameters->renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  parameters->extraData->receiveShadows = GetBoolAttribute(element, "receiveShadows", false);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "customParameters")
      LoadCustomParameters(child, parameters->customParameters);
    else
      LoadExtraDataChild(child, *parameters->extraData);
  }
  return parameters;
}

// Fills a record that already sits in the set's vector. Children that aren't listed are ignored,
// extra data included, because a single billboard has no such record.
void LoadBillboardElement(const TiXmlElement* element, BillboardParameters& billboard)
{
  billboard.width = GetRealAttribute(element, "width", 0);
  billboard.height = GetRealAttribute(element, "height", 0);
  // The attribute is an angle in radians. A rotation child, read later, overrides it.
  billboard.rotation = Ogre::Radian(GetRealAttribute(element, "rotation", 0));
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "position") {
      billboard.position = LoadXYZ(child);
    } else if (name == "rotation") {
      // A billboard turns by one angle only, so the child's rotation is split into angle and axis
      // and the axis is dropped.
      Ogre::Vector3 axis;
      LoadRotation(child).ToAngleAxis(billboard.rotation, axis);
    } else if (name == "colourDiffuse") {
      billboard.colour = LoadColour(child);
    } else if (name == "texCoordRectangle") {
      billboard.texCoordRectangle = LoadFloatRectangle(child);
    }
  }
}

std::unique_ptr<ObjectParameters> LoadBillboardSetElement(const TiXmlElement* element)
{
  auto parameters = std::make_unique<BillboardSetParameters>();
  LoadCommonAttributes(element, *parameters);
  parameters->material = GetStringAttribute(element, "material");
  parameters->width = GetRealAttribute(element, "width", 10);
  parameters->height = GetRealAttribute(element, "height", 10);
  parameters->billboardType = ParseBillboardType(GetStringAttribute(element, "type", "point"));
  parameters->origin = ParseBillboardOrigin(GetStringAttribute(element, "origin", "center"));
  parameters->rotationType = ParseBillboardRotationType(GetStringAttribute(element, "rotationType", "vertex"));
  // Goes through a special reader instead of the plain unsigned one, with the record's 0 as the
  // value for a missing attribute.
  parameters->poolSize = GetBillboardPoolSizeAttribute(element, parameters->poolSize);
  parameters->autoExtendPool = GetBoolAttribute(element, "autoExtendPool", parameters->autoExtendPool);
  parameters->cullIndividual = GetBoolAttribute(element, "cullIndividual", parameters->cullIndividual);
  parameters->sort = GetBoolAttribute(element, "sort", parameters->sort);
  parameters->accurateFacing = GetBoolAttribute(element, "accurateFacing", parameters->accurateFacing);
  parameters->renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  parameters->renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  parameters->extraData->receiveShadows = GetBoolAttribute(element, "receiveShadows", false);
  // One record per billboard child, created before the loop so that each can be filled in place.
  // The index advances only on billboard elements, so other children may stand between them.
  parameters->billboards.resize(static_cast<size_t>(CountChildElements(element, "billboard")));
  size_t billboardIndex = 0;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "billboard")
      LoadBillboardElement(child, parameters->billboards[billboardIndex++]);
    else if (name == "commonDirection")
      parameters->commonDirection = LoadXYZ(child);
    else if (name == "commonUpVector")
      parameters->commonUpVector = LoadXYZ(child);
    else if (name == "customParameters")
      LoadCustomParameters(child, parameters->customParameters);
    else
      LoadExtraDataChild(child, *parameters->extraData);
  }
  return parameters;
}

// Fills the plane's geometry, material and buffer settings. Missing segment and coordinate set
// counts become 1 and missing tiling becomes 1.0, not the zeros the record starts with.
std::unique_ptr<ObjectParameters> LoadPlaneElement(const TiXmlElement* element)
{
  auto parameters = std::make_unique<PlaneParameters>();
  LoadCommonAttributes(element, *parameters);
  // The plane takes over the object's name, so both fields are equal after loading.
  parameters->planeName = parameters->name;
  parameters->distance = GetRealAttribute(element, "distance", 0);
  parameters->width = GetRealAttribute(element, "width", 10);
  parameters->height = GetRealAttribute(element, "height", 10);
  parameters->xSegments = GetIntAttribute(element, "xSegments", 1);
  parameters->ySegments = GetIntAttribute(element, "ySegments", 1);
  parameters->numTexCoordSets = GetIntAttribute(element, "numTexCoordSets", 1);
  parameters->uTile = GetRealAttribute(element, "uTile", 1.0f);
  parameters->vTile = GetRealAttribute(element, "vTile", 1.0f);
  parameters->material = GetStringAttribute(element, "material");
  parameters->normals = GetBoolAttribute(element, "normals", true);
  parameters->movablePlane = GetBoolAttribute(element, "movablePlane", true);
  parameters->castShadows = GetBoolAttribute(element, "castShadows", true);
  parameters->renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  parameters->renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  parameters->extraData->receiveShadows = GetBoolAttribute(element, "receiveShadows", false);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "normal")
      parameters->normal = LoadXYZ(child);
    else if (name == "upVector")
      parameters->upVector = LoadXYZ(child);
    else if (name == "vertexBuffer")
      LoadBufferUsage(child, parameters->vertexBufferUsage, parameters->vertexBufferShadowed);
    else if (name == "indexBuffer")
      LoadBufferUsage(child, parameters->indexBufferUsage, parameters->indexBufferShadowed);
    else if (name == "customParameters")
      LoadCustomParameters(child, parameters->customParameters);
    else
      LoadExtraDataChild(child, *parameters->extraData);
  }
  return parameters;
}

// Maps an element name to its loader; the match is exact and case-sensitive. Callers can try it on
// any child, because null means that the element isn't an object. A new object type needs a branch
// here to be usable both in nodes and in bone attachments.
std::unique_ptr<ObjectParameters> LoadObjectElement(const TiXmlElement* element)
{
  const std::string& name = element->ValueStr();
  if (name == "entity")
    return LoadEntityElement(element);
  if (name == "light")
    return LoadLightElement(element);
  if (name == "camera")
    return LoadCameraElement(element);
  if (name == "particleSystem")
    return LoadParticleSystemElement(element);
  if (name == "billboardSet")
    return LoadBillboardSetElement(element);
  if (name == "plane")
    return LoadPlaneElement(element);
  return nullptr;
}

// Reads animations and their keyframes in document order. Keyframes are not sorted by time here,
// so their order in the file is the order in the record.
void LoadAnimations(const TiXmlElement* element, std::vector<NodeAnimationParameters>& animations)
{
  // The vector gets its final size before the loop, so the reference taken to each animation stays
  // valid while it is filled.
  animations.resize(static_cast<size_t>(CountChildElements(element, "animation")));
  size_t index = 0;
  for (const TiXmlElement* child = element->FirstChildElement("animation"); child; child = child->NextSiblingElement("animation")) {
    NodeAnimationParameters& animation = animations[index++];
    animation.name = GetStringAttribute(child, "name");
    animation.length = GetRealAttribute(child, "length", 0);
    // Parsed only when present; otherwise the mode from NodeAnimationParameters stays, and the
    // parser never sees an empty text.
    std::string text = GetStringAttribute(child, "interpolationMode");
    if (!text.empty())
      animation.interpolationMode = ParseAnimationInterpolationMode(text);
    text = GetStringAttribute(child, "rotationInterpolationMode");
    if (!text.empty())
      animation.rotationInterpolationMode = ParseAnimationRotationInterpolationMode(text);
    animation.enable = GetBoolAttribute(child, "enable", true);
    animation.looping = GetBoolAttribute(child, "loop", true);
    // Same scheme as for the animations: count, resize, then fill by index. An animation without
    // keyframes ends up with an empty vector.
    animation.keyframes.resize(static_cast<size_t>(CountChildElements(child, "keyframe")));
    size_t keyIndex = 0;
    for (const TiXmlElement* key = child->FirstChildElement("keyframe"); key; key = key->NextSiblingElement("keyframe")) {
      KeyframeParameters& keyframe = animation.keyframes[keyIndex++];
      keyframe.time = GetRealAttribute(key, "time", 0);
      // A keyframe may hold any subset of the three parts. One with only a translation keeps the
      // identity rotation and a scale of 1.
      for (const TiXmlElement* part = key->FirstChildElement(); part; part = part->NextSiblingElement()) {
        if (part->ValueStr() == "translation")
          keyframe.translation = LoadXYZ(part);
        else if (part->ValueStr() == "rotation")
          keyframe.rotation = LoadRotation(part);
        else if (part->ValueStr() == "scale")
          keyframe.scale = LoadXYZ(part);
      }
    }
  }
}

// Fills one node and calls itself for each nested node, so the recursion is as deep as the nesting
// in the file. Children may come in any order; unknown ones are skipped. For single values such as
// position, a repeated element overwrites the earlier one.
void LoadNodeElement(const TiXmlElement* element, NodeParameters& node)
{
  // Collected in a local record first, because the node gets a shared one only if there is
  // something to keep.
  ObjectExtraData extraData;
  node.name = GetStringAttribute(element, "name");
  node.modelFile = GetStringAttribute(element, "modelFile");
  // modelName is accepted as a second spelling and is read only when modelFile is missing or
  // empty.
  if (node.modelFile.empty())
    node.modelFile = GetStringAttribute(element, "modelName");
  node.visibility = GetObjectVisibilityAttribute(element);
  extraData.id = GetStringAttribute(element, "id");

  // Sizing before the loop matters: each recursive call writes into an element of this vector, and
  // growing it meanwhile would move the elements. With three node children it has three slots,
  // filled as childIndex goes from 0 to 2.
  node.childNodes.resize(static_cast<size_t>(CountChildElements(element, "node")));
  size_t childIndex = 0;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "userDataReference")
      extraData.userDataReference = LoadUserDataReference(child);
    else if (name == "userData")
      extraData.userData = GetElementText(child);
    else if (name == "position")
      node.position = LoadXYZ(child);
    else if (name == "rotation")
      node.orientation = LoadRotation(child);
    else if (name == "scale")
      node.scale = LoadXYZ(child);
    else if (name == "node")
      LoadNodeElement(child, node.childNodes[childIndex++]);
    else if (name == "animations")
      LoadAnimations(child, node.animations);
    else if (auto object = LoadObjectElement(child))
      node.objects.push_back(std::move(object));
  }
  // Copies the local record to the heap. Without an id or user data the pointer stays null, unlike
  // for objects, which get a record in every case.
  if (extraData.HasUserData())
    node.extraData = std::make_shared<ObjectExtraData>(extraData);
}

}  // namespace

StageModel::~StageModel() = default;

// Parses the file into a document that lives only during this call. The records copy what they
// need from it, so the tree stays usable after the document is gone.
void StageModel::Load(const std::string& modelFileName, const std::string& resourceGroupName)
{
  // Set before the file is read, while rootNode keeps any earlier tree until LoadRootElement runs.
  fileName = modelFileName;
  TiXmlDocument document;
  LoadXmlDocument(modelFileName, document, resourceGroupName);
  LoadRootElement(document.RootElement());
}

// Treats the given element itself as the root node whatever its tag name, so its own attributes
// and transform become those of the root.
void StageModel::LoadRootElement(const TiXmlElement* element)
{
  // Resetting first frees the tree of an earlier load and prevents its children and objects from
  // mixing with the new ones. With a null element, as for an empty document, the model is left
  // with a blank root node.
  rootNode = NodeParameters();
  if (element)
    LoadNodeElement(element, rootNode);
}

}  // namespace Stage
