// A reusable piece of a virtual set read from a model file: a tree of node and object records.
#pragma once

#include <Stage/Types.h>

#include <string>

class TiXmlElement;

namespace Ogre {
class SceneManager;
class SceneNode;
}

namespace Stage {

class StageModelInstanceCallback;
class StageScene;

class StageModel {
public:
  // Instance flags.
  enum {
    NO_ANIMATION_STATES = 0x1,
    NO_ROOT_TRANSFORM = 0x2
  };

  StageModel() = default;
  virtual ~StageModel();

  StageModel(const StageModel&) = delete;
  StageModel& operator=(const StageModel&) = delete;

  // Reads the file from the resource group; the root element is the root node, whatever its name.
  void Load(const std::string& fileName, const std::string& resourceGroupName);
  // Reads an element as the root node (what Load does after opening the file).
  void LoadRootElement(const TiXmlElement* element);

  // Creates the model's objects under parentNode (the root scene node when null), or in existingNode.
  // Nested model files are resolved through modelSource; a model that instances itself, directly or not, fails.
  Ogre::SceneNode* CreateInstance(Ogre::SceneNode* parentNode, Ogre::SceneManager* sceneManager, const std::string& namePrefix,
                                  StageModelInstanceCallback* callback, unsigned flags, const std::string& resourceGroupName,
                                  Ogre::SceneNode* existingNode, StageScene* modelSource);

  // Reports extra data that names a node or an object.
  static void HandleObjectExtraData(StageModelInstanceCallback* callback, const Types::ObjectExtraDataPtr& extraData);

  const Types::NodeParameters& GetRootNode() const { return rootNode; }
  const std::string& GetFileName() const { return fileName; }

private:
  std::string fileName;
  Types::NodeParameters rootNode;
};

}  // namespace Stage
