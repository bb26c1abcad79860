// One key-framed animation of one OGRE scene node on the renderer's time line (the camera, the plane of a
// video-texture stream or a scene object), persisted as an "Animation" element; and the handler that turns
// animated nodes to follow a reference node.
//
// Times passed to and returned by the operations are absolute times of the time line in 100 ns units.
// Inside the OGRE track a key frame's time is a float of seconds from Start.
#pragma once

#include <Runtime/SeriallizeBase.h>
#include <SkinControls/CTimeHelper.h>
#include <Win32/Windows.h>

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <list>
#include <string>

namespace Ogre {
class Animation;
class AnimationState;
class Node;
class NodeAnimationTrack;
class SceneManager;
class TransformKeyFrame;
}  // namespace Ogre

class CAnimationAutoHandler;

// A key frame kept outside OGRE while no track exists.
struct PendingKeyFrame {
  Ogre::Quaternion rotation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
  float time = 0;  // seconds from Start
};

// The renderer's frames apply the animations on its own thread: another thread changes an animation the
// renderer holds only under the renderer's cycle lock (CRendering::GetCycleLock).
class CAnimation : public CSeriallizeBase, public CTimeHelper {
 public:
  CAnimation(const char* name, Ogre::Node* node, LONGLONG length);
  ~CAnimation() override;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;

  // Re-create the OGRE animation on the new manager or node, carrying the key frames over.
  void SetSceneManager(Ogre::SceneManager* manager);
  void SetNode(Ogre::Node* node);
  HRESULT CreateTrack();
  void DestroyTrack();
  // Key frames back into the pending list, then the OGRE objects go (a scene closes).
  void SuspendKeyFrames();
  // Pending key frames into a track (a scene has loaded).
  void ApplyPendingKeyFrames();

  HRESULT Start();
  HRESULT Stop();
  // 0 when the state was moved to t; 1 when not playing or t is past Stop (the caller stops the animation).
  HRESULT SetTime(LONGLONG t);
  void ExtendTo(LONGLONG t);

  HRESULT SetKeyFrame(LONGLONG t, const Ogre::Vector3& position, const Ogre::Quaternion& rotation);
  HRESULT MoveKeyFrame(LONGLONG t, const Ogre::Vector3& offset, const Ogre::Quaternion& rotation);
  HRESULT TranslateKeyFrame(LONGLONG t, const Ogre::Vector3& offset);
  HRESULT RotateKeyFrame(LONGLONG t, const Ogre::Quaternion& rotation);
  // Angles in radians: the rotation of Rx(a)·Ry(b)·Rz(c).
  HRESULT RotateKeyFrameEuler(LONGLONG t, float a, float b, float c);
  Ogre::TransformKeyFrame* FindKeyFrame(LONGLONG t) const;
  Ogre::TransformKeyFrame* FindPrevKeyFrame(LONGLONG t) const;
  Ogre::TransformKeyFrame* FindNextKeyFrame(LONGLONG t) const;
  // True when a key frame was found at t; the start key frame is reset instead of removed.
  bool RemoveKeyFrame(LONGLONG t);
  // The pose the node takes at the state's time once the scene applies the animation (the node's
  // initial pose moved by the interpolated key frame); the node's last pose while the state is off.
  // Read right after an edit, before a frame has moved the node.
  bool GetPose(Ogre::Vector3* position, Ogre::Quaternion* orientation) const;
  // The time edits apply to: t, or the key frame before t when edits do not make key frames at the current time.
  LONGLONG GetEditTime(LONGLONG t) const;
  // Absolute time of a key frame of the track.
  LONGLONG KeyFrameTime(const Ogre::TransformKeyFrame* key) const;

  void SetInterpolationMode(bool linear);
  void SetKeyScale(float scale);
  void SetUniformKeyScale(bool uniform);
  void SetKeyAtCurrentTime(bool on) { m_keyAtCurrentTime = on; }
  void SetAutoMode(bool on);
  void UpdateAutoOrientation();

  const std::string& GetName() const { return m_name; }
  LONGLONG GetStart() const { return m_start; }
  LONGLONG GetStop() const { return m_stop; }
  Ogre::Node* GetNode() const { return m_node; }
  Ogre::Animation* GetOgreAnimation() const { return m_animation; }
  Ogre::NodeAnimationTrack* GetTrack() const { return m_track; }
  Ogre::AnimationState* GetState() const { return m_state; }
  bool IsPlaying() const { return m_playing; }
  bool GetAutoMode() const { return m_autoMode; }
  bool GetLinear() const { return m_linear; }
  bool GetSpherical() const { return m_spherical; }
  float GetKeyScale() const { return m_keyScale; }
  bool GetKeyAtCurrentTime() const { return m_keyAtCurrentTime; }
  bool GetUniformKeyScale() const { return m_uniformKeyScale; }
  const std::list<PendingKeyFrame>& GetPendingKeyFrames() const { return m_pending; }
  CAnimationAutoHandler* GetAutoHandler() const { return m_autoHandler; }

 private:
  friend class CAnimationAutoHandler;

  float KeyTime(LONGLONG t) const;
  Ogre::Vector3 ScaleOfKeys() const;
  // Sets the key frame at time, or makes one: no two key frames of the track share a time.
  void PutKeyFrame(const PendingKeyFrame& key);
  std::list<PendingKeyFrame> CopyKeyFrames() const;
  template <class Change>
  void Rebind(Change change);

  std::list<PendingKeyFrame> m_pending;
  std::string m_name;
  LONGLONG m_start = 0;
  LONGLONG m_stop;
  Ogre::Node* m_node;
  Ogre::Animation* m_animation = nullptr;
  Ogre::NodeAnimationTrack* m_track = nullptr;
  Ogre::SceneManager* m_manager = nullptr;
  Ogre::AnimationState* m_state = nullptr;
  bool m_playing = false;
  mutable CRITICAL_SECTION m_lock;
  bool m_autoMode = false;
  CAnimationAutoHandler* m_autoHandler = nullptr;
  float m_keyScale = 1.0f;
  bool m_keyAtCurrentTime = true;
  bool m_linear = false;
  bool m_spherical = false;
  bool m_uniformKeyScale = false;
  const unsigned m_number;  // names the OGRE animation and state
};

class CAnimationAutoHandler {
 public:
  CAnimationAutoHandler();
  virtual ~CAnimationAutoHandler();
  bool Register(CAnimation* animation);
  bool Unregister(CAnimation* animation);
  void UpdateAll();

  Ogre::Node* ReferenceNode = nullptr;  // not owned

 private:
  CRITICAL_SECTION m_lock;
  std::list<CAnimation*> m_animations;  // not owned
};
