// The camera's part in the animation "Scene". OGRE's node pose setters are not virtual, so animation
// tracks cannot be caught by overriding them: the camera rides on its track node (a child of the root
// scene node named the camera's name followed by "_track"), the animation moves that node, and the node's
// listener lets the auto-orientation handler turn every registered animation after each move.
#pragma once

#include <Rendering/Animation.h>

#include <OgreNode.h>

namespace Ogre {
class Camera;
class SceneNode;
}  // namespace Ogre

class CCameraNode : public Ogre::Node::Listener {
 public:
  // Moves the track node to the camera's real pose (the start pose) and hangs the camera on it.
  CCameraNode(Ogre::Camera* camera, Ogre::SceneNode* track);
  ~CCameraNode() override;
  CCameraNode(const CCameraNode&) = delete;
  CCameraNode& operator=(const CCameraNode&) = delete;

  void nodeUpdated(const Ogre::Node* node) override;

  Ogre::SceneNode* GetTrackNode() const { return m_track; }
  Ogre::Camera* GetCamera() const { return m_camera; }
  CAnimationAutoHandler* GetAutoHandler() const { return m_handler; }
  const Ogre::Vector3& GetStartPosition() const { return m_startPosition; }
  const Ogre::Quaternion& GetStartOrientation() const { return m_startOrientation; }

 private:
  Ogre::Camera* m_camera;    // not owned
  Ogre::SceneNode* m_track;  // not owned
  Ogre::Vector3 m_startPosition;
  Ogre::Quaternion m_startOrientation;
  CAnimationAutoHandler* m_handler;
};
