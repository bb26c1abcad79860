// Scene nodes, model instances, node animations, look and track targets, externals and flag aliases.
#include <Stage/StageScene.h>

#include <Stage/SceneModelInstanceCallback.h>
#include <Stage/StageModel.h>
#include <Stage/StageSceneCallback.h>

#include <OgreAnimation.h>
#include <OgreAnimationState.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <tinyxml.h>

namespace Stage {

using namespace StageUtilities;

// Only direct children are handled here; deeper nodes are reached through LoadNode calling itself.
// Position, rotation and scale found at this level move rootNode, which is also the parent of each
// top-level node, so they shift the whole loaded tree. NO_NODES skips that root transform too, not
// just the nodes.
void StageScene::LoadNodes(const TiXmlElement* element)
{
  if (loadOptions & NO_NODES)
    return;
  loadProgress.nodes->SetProgress(0);
  loadProgress.nodes->SetRange(static_cast<float>(CountElements(element, "node")));
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "node" || name == "modelInstance")
      LoadNode(child, rootNode);
    else if (name == "position")
      rootNode->setPosition(LoadXYZ(child));
    else if (name == "rotation")
      rootNode->setOrientation(LoadRotation(child));
    else if (name == "scale")
      rootNode->setScale(LoadXYZ(child));
  }
  // Ogre's setInitialState records the transform held at that moment, so it has to follow the loop
  // that may still move rootNode. Called earlier, a later reset would go back to the placement
  // from before the file was read.
  rootNode->setInitialState();
}

// Appends to externalItems, so items from an earlier call stay in front. With 2 items held and 3
// in the element, the list is resized to 5 at once and indexes 2, 3 and 4 are filled in file
// order. Sizing up front means the list is not regrown between items.
void StageScene::LoadExternals(const TiXmlElement* element)
{
  if (loadOptions & NO_EXTERNALS)
    return;
  const bool discard = (loadOptions & DISCARD_EXTERNALS) != 0;
  size_t next = externalItems.size();
  if (!discard)
    externalItems.resize(next + static_cast<size_t>(CountChildElements(element, "item")));
  for (const TiXmlElement* child = element->FirstChildElement("item"); child; child = child->NextSiblingElement("item")) {
    // Discarding differs from NO_EXTERNALS: each item still goes through LoadExternalItem, but
    // into a temporary that ends with the loop pass, so externalItems does not change.
    if (discard) {
      ExternalItem item;
      LoadExternalItem(child, item);
    } else {
      LoadExternalItem(child, externalItems[next++]);
    }
  }
}

void StageScene::LoadQueryFlagAliases(const TiXmlElement* element)
{
  if (!(loadOptions & NO_QUERY_FLAG_ALIASES))
    LoadFlagAliases(element, "queryFlag", queryFlagAliases);
}

void StageScene::LoadVisibilityFlagAliases(const TiXmlElement* element)
{
  if (!(loadOptions & NO_VISIBILITY_FLAG_ALIASES))
    LoadFlagAliases(element, "visibilityFlag", visibilityFlagAliases);
}

// Shared by the query and visibility loaders, which differ only in element name and target list.
// With 2 aliases held and 3 matching elements, one of them nested deeper, the list grows to 5,
// slots 2 and 3 are filled, and the final resize cuts it back to 4. Without that last step an
// empty alias with no name would remain at the end.
void StageScene::LoadFlagAliases(const TiXmlElement* element, const char* name, std::vector<FlagAlias>& aliases)
{
  // Counted at any depth but read from the direct children: the list keeps only what was read.
  size_t next = aliases.size();
  size_t end = next + static_cast<size_t>(CountElements(element, name));
  aliases.resize(end);
  for (const TiXmlElement* child = element->FirstChildElement(name); child && next < end; child = child->NextSiblingElement(name)) {
    aliases[next].name = GetStringAttribute(child, "name");
    aliases[next].bit = GetIntAttribute(child, "bit", 0);
    ++next;
  }
  aliases.resize(next);
}

// Builds one node and everything below it, depth first. CreatedNode fires while the node is still
// untransformed and empty; FinishedNode fires after its children, objects, visibility and user
// data are done. A nested node therefore reports finished before its parent does.
void StageScene::LoadNode(const TiXmlElement* element, Ogre::SceneNode* parent)
{
  std::string name = GetStringAttribute(element, "name");
  // The prefix is added only to a real name. Prefixing an empty one would give all unnamed nodes
  // the same name, which Ogre rejects as a duplicate, and would also defeat the later empty test
  // that lets Ogre generate a name.
  if (!name.empty())
    name = nodeNamePrefix + name;
  std::string modelFile = GetStringAttribute(element, "modelFile");
  if (modelFile.empty())
    modelFile = GetStringAttribute(element, "modelName");
  // A node without a model reference, or whose GetModel result is null, is still created and still
  // gets its children; only the instance step is left out.
  StageModel* model = modelFile.empty() ? nullptr : GetModel(modelFile);

  Types::ObjectExtraData extraData;
  extraData.id = GetStringAttribute(element, "id");

  Ogre::SceneNode* node = name.empty() ? parent->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY)
                                       : parent->createChildSceneNode(name, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
  if (callback)
    callback->CreatedNode(this, node);

  if (model) {
    // The model gets a child node of its own, while position, rotation and scale from the element
    // go to the outer node. The placement in the scene thus stays apart from whatever the model
    // does with modelNode.
    Ogre::SceneNode* modelNode = node->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    SceneModelInstanceCallback instanceCallback(this, callback);
    unsigned flags = StageModel::NO_ROOT_TRANSFORM;
    if (loadOptions & NO_ANIMATION_STATES)
      flags |= StageModel::NO_ANIMATION_STATES;
    model->CreateInstance(node, sceneManager, nodeNamePrefix + node->getName(), &instanceCallback, flags,
                          defaultResourceGroupName, modelNode, this);
  }

  bool animationsRead = false;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& childName = child->ValueStr();
    if (childName == "userDataReference") {
      extraData.userDataReference = LoadUserDataReference(child);
    } else if (childName == "userData") {
      extraData.userData = GetElementText(child);
    } else if (childName == "position") {
      node->setPosition(LoadXYZ(child));
    } else if (childName == "rotation") {
      node->setOrientation(LoadRotation(child));
    } else if (childName == "scale") {
      node->setScale(LoadXYZ(child));
    } else if (childName == "lookTarget") {
      LoadLookTarget(nullptr, child, node);
    } else if (childName == "trackTarget") {
      LoadTrackTarget(nullptr, child, node);
    } else if (childName == "node" || childName == "modelInstance") {
      LoadNode(child, node);
    } else if (childName == "animations") {
      LoadNodeAnimations(node, child);
      // Ogre applies node tracks relative to a node's initial state, so an animated node gets that
      // state here. The animationsRead flag then stops the setInitialState call after the loop
      // from replacing it with the node's current transform.
      SetIdentityInitialState(node);
      animationsRead = true;
    } else {
      // Anything not recognised above is offered to LoadObject with this node as owner. Its result
      // is ignored, so an unknown element is skipped without stopping the load.
      Types::ObjectOwner owner;
      owner.node = node;
      LoadObject(child, owner);
    }
  }
  if (!animationsRead)
    node->setInitialState();
  SetNodeVisibility(GetObjectVisibilityAttribute(element), node);

  // The extra data lives on the stack while children are read and is copied to shared storage only
  // if there is user data to keep. The node pointer is set on the copy before it is registered.
  if (extraData.HasUserData()) {
    auto copy = std::make_shared<Types::ObjectExtraData>(extraData);
    copy->node = node;
    AddExtraData(copy);
  }
  if (callback)
    callback->FinishedNode(this, node);
  loadProgress.nodes->Update(1);
  if (callback)
    callback->UpdatedLoadProgress(this, loadProgress.GetProgress());
}

// Serves both nodes and cameras: the caller passes one and null for the other. The target is
// queued by node name and not looked up here, so it may name a node that comes later in the file.
// An absent relativeTo leaves the default of LookTarget in place.
void StageScene::LoadLookTarget(Ogre::Camera* camera, const TiXmlElement* element, Ogre::SceneNode* node)
{
  LookTarget target;
  target.node = node;
  target.camera = camera;
  target.nodeName = GetStringAttribute(element, "nodeName");
  std::string relativeTo = GetStringAttribute(element, "relativeTo");
  if (!relativeTo.empty())
    target.relativeTo = ParseTransformSpace(relativeTo);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "position") {
      target.position = LoadXYZ(child);
      // Records that a position was read, which keeps an explicit 0, 0, 0 distinct from no
      // position at all.
      target.positionGiven = true;
    } else if (child->ValueStr() == "localDirection") {
      target.localDirection = LoadXYZ(child);
    }
  }
  lookTargets.push_back(target);
}

// Works like LoadLookTarget, with the target queued by name for either a node or a camera, but
// takes an offset in place of a position and has no relativeTo.
void StageScene::LoadTrackTarget(Ogre::Camera* camera, const TiXmlElement* element, Ogre::SceneNode* node)
{
  TrackTarget target;
  target.node = node;
  target.camera = camera;
  target.nodeName = GetStringAttribute(element, "nodeName");
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "offset")
      target.offset = LoadXYZ(child);
    else if (child->ValueStr() == "localDirection")
      target.localDirection = LoadXYZ(child);
  }
  trackTargets.push_back(target);
}

void StageScene::LoadNodeAnimations(Ogre::SceneNode* node, const TiXmlElement* element)
{
  for (const TiXmlElement* child = element->FirstChildElement("animation"); child; child = child->NextSiblingElement("animation"))
    LoadNodeAnimation(child, node);
}

// Elements with the same name on different nodes share one animation. The first creates it and
// fixes its length and interpolation modes; later ones only add a track, and their own values for
// these are not read.
void StageScene::LoadNodeAnimation(const TiXmlElement* element, Ogre::SceneNode* node)
{
  bool enable = GetBoolAttribute(element, "enable", true);
  bool loop = GetBoolAttribute(element, "loop", true);
  std::string name = nodeAnimationNamePrefix + GetStringAttribute(element, "name");

  Ogre::Animation* animation = nullptr;
  if (sceneManager->hasAnimation(name)) {
    animation = sceneManager->getAnimation(name);
  } else {
    float length = GetRealAttribute(element, "length", 0);
    Ogre::Animation::InterpolationMode interpolation = Ogre::Animation::IM_SPLINE;
    Ogre::Animation::RotationInterpolationMode rotationInterpolation = Ogre::Animation::RIM_LINEAR;
    std::string text = GetStringAttribute(element, "interpolationMode");
    if (!text.empty())
      interpolation = ParseAnimationInterpolationMode(text);
    text = GetStringAttribute(element, "rotationInterpolationMode");
    if (!text.empty())
      rotationInterpolation = ParseAnimationRotationInterpolationMode(text);
    if (callback)
      callback->CreatingNodeAnimation(this, name);
    animation = sceneManager->createAnimation(name, length);
    animation->setInterpolationMode(interpolation);
    animation->setRotationInterpolationMode(rotationInterpolation);
    if (callback)
      callback->CreatedNodeAnimation(this, node, animation);
  }

  // Track handles must be unique within an animation, so they are numbered from the current count:
  // the first node gets 1, the second 2. This holds as long as no track is removed in between.
  Ogre::NodeAnimationTrack* track =
      animation->createNodeTrack(static_cast<unsigned short>(animation->getNumNodeTracks() + 1), node);
  for (const TiXmlElement* child = element->FirstChildElement("keyframe"); child; child = child->NextSiblingElement("keyframe"))
    LoadNodeKeyframe(track, child);
  if (callback)
    callback->CreatedNodeAnimationTrack(this, node, track, enable, loop);

  // There is one state per animation name, so the enable and loop values of the first element to
  // get here decide it. Later elements still report their own values through
  // CreatedNodeAnimationTrack. The check also avoids a second createAnimationState under the same
  // name, which Ogre refuses.
  if (!(loadOptions & NO_ANIMATION_STATES) && !GetAnimationState(name)) {
    Ogre::AnimationState* state = sceneManager->createAnimationState(name);
    animationStates[name] = state;
    state->setEnabled(enable);
    state->setLoop(loop);
    if (callback)
      callback->CreatedNodeAnimationState(this, node, state);
  }
}

void StageScene::LoadNodeKeyframe(Ogre::NodeAnimationTrack* track, const TiXmlElement* element)
{
  // Ogre inserts keyframes by time, so the file need not list them in order. Parts that are not
  // given keep the keyframe defaults: no translation, identity rotation and a scale of one.
  Ogre::TransformKeyFrame* keyframe = track->createNodeKeyFrame(GetRealAttribute(element, "time", 0));
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "translation")
      keyframe->setTranslate(LoadXYZ(child));
    else if (child->ValueStr() == "rotation")
      keyframe->setRotation(LoadRotation(child));
    else if (child->ValueStr() == "scale")
      keyframe->setScale(LoadXYZ(child));
  }
}

}  // namespace Stage
