/*
 * Puts a camera on a track node at the pose the camera had, and has the handler realign its
 * registered animations whenever that node is updated.
 */
#include <Rendering/CameraNode.h>

#include <OgreCamera.h>
#include <OgreSceneNode.h>

// The camera's own pose setters are deprecated, yet they are the only way to clear its own offset.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

CCameraNode::CCameraNode(Ogre::Camera* camera, Ogre::SceneNode* track)
    : m_camera(camera), m_track(track), m_handler(new CAnimationAutoHandler()) {
  m_startPosition = camera->getRealPosition();
  m_startOrientation = camera->getRealOrientation();
  track->setPosition(m_startPosition);
  track->setOrientation(m_startOrientation);
  // Makes this pose the base to which key frame offsets are added.
  track->setInitialState();
  if (camera->isAttached()) camera->detachFromParent();
  camera->setPosition(Ogre::Vector3::ZERO);
  camera->setOrientation(Ogre::Quaternion::IDENTITY);
  track->attachObject(camera);
  track->setListener(this);
  m_handler->ReferenceNode = track;
}

CCameraNode::~CCameraNode() {
  // A listener set by someone else in the meantime is left in place.
  if (m_track->getListener() == this) m_track->setListener(nullptr);
  delete m_handler;
}

void CCameraNode::nodeUpdated(const Ogre::Node*) { m_handler->UpdateAll(); }
