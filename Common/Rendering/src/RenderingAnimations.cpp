// The renderer's animations: the list, the time line, key frame edits, mouse edits and undo.
#include <Rendering/Rendering.h>

#include <Rendering/Animation.h>
#include <Rendering/CameraNode.h>
#include <Rendering/VideoTextureStream.h>

#include <Capturing/CBaseFileWritterGraph.h>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreKeyFrame.h>
#include <OgreSceneNode.h>

#include <algorithm>

#include "LockGuard.h"

// The camera's own turns use its deprecated pose setters, as the camera keeps an offset of its own.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Name that marks the camera's own animation. Comparing a name with it decides whether an edit
// moves the camera's track node or some other node, so it has to stay the same everywhere.
const char kSceneAnimation[] = "Scene";
// Ogre keeps key frame times in seconds; this factor turns them into the renderer's time units.
const LONGLONG kUnitsPerSecond = 10000000;
// Fallback when GetDuration gives 0, equal to 0.1 second, so a new animation doesn't get a length
// of zero.
const LONGLONG kDefaultLength = 1000000;
const float kDegreesPerUnit = 0.13f;

// Copies the rotation in the order w, x, y, z. Redo builds its quaternion from the same four
// slots, so both places must keep this order. The key frame's scale is not part of the pose.
KeyFramePose PoseOf(const Ogre::TransformKeyFrame* key) {
  KeyFramePose pose;
  const Ogre::Quaternion& q = key->getRotation();
  const Ogre::Vector3& v = key->getTranslate();
  pose.rotation[0] = q.w;
  pose.rotation[1] = q.x;
  pose.rotation[2] = q.y;
  pose.rotation[3] = q.z;
  pose.position[0] = v.x;
  pose.position[1] = v.y;
  pose.position[2] = v.z;
  return pose;
}

// Tells a key frame at time zero with no move and no turn from a real edit. Callers treat such a
// key as if there were none.
bool IsNeutral(const Ogre::TransformKeyFrame* key) {
  return key->getTime() == 0 && key->getTranslate() == Ogre::Vector3::ZERO &&
         key->getRotation() == Ogre::Quaternion::IDENTITY;
}

LONGLONG KeyTimeUnits(const Ogre::TransformKeyFrame* key) {
  return static_cast<LONGLONG>(static_cast<double>(key->getTime()) * kUnitsPerSecond + 0.5);
}

}  // namespace

// The lock covers just the search. The returned pointer stays good until the animation is removed,
// as RemoveAnimation and RemoveAllAnimations delete it.
CAnimation* CRendering::FindAnimation(const char* name) {
  if (!name) return nullptr;
  CLockGuard animations(&m_locks[AnimationLock]);
  for (CAnimation* animation : m_animations)
    if (animation->GetName() == name) return animation;
  return nullptr;
}

CAnimation* CRendering::GetAnimationAt(int index) {
  CLockGuard animations(&m_locks[AnimationLock]);
  if (index < 0 || index >= int(m_animations.size())) return nullptr;
  // The list has no random access, so this walks from the front and costs more the higher the
  // index.
  return *std::next(m_animations.begin(), index);
}

// Asking again for a known name returns the existing animation, which keeps names unique in the
// list. For other names than the scene's, a stream of that name with a scene node must exist, else
// the result is null and nothing has been allocated.
CAnimation* CRendering::CreateAnimation(const char* name) {
  if (CAnimation* existing = FindAnimation(name)) return existing;
  LONGLONG length = GetDuration();
  if (length == 0) length = kDefaultLength;
  CAnimation* animation = nullptr;
  if (std::string(name) == kSceneAnimation) {
    // Without a camera node the animation starts with no node; CreateSceneAnimations hands it the
    // track node later.
    animation = new CAnimation(name, m_cameraNode ? m_cameraNode->GetTrackNode() : nullptr, length);
  } else {
    CVideoTextureStream* stream = FindStream(name);
    if (!stream || !stream->GetSceneNode()) return nullptr;
    animation = new CAnimation(name, stream->GetSceneNode(), length);
    animation->SetKeyScale(stream->GetScale());
    animation->SetKeyAtCurrentTime(m_animateVideoPlanes != FALSE);
  }
  AddAnimation(animation);
  return animation;
}

// On TRUE the list owns the animation and will delete it; on FALSE ownership stays with the
// caller. Duplicates are recognised by pointer and not by name, so callers look the name up with
// FindAnimation first.
BOOL CRendering::AddAnimation(CAnimation* animation) {
  if (!animation) return FALSE;
  CLockGuard animations(&m_locks[AnimationLock]);
  if (std::find(m_animations.begin(), m_animations.end(), animation) != m_animations.end()) return FALSE;
  animation->SetSceneManager(m_sceneManager);
  m_animations.push_back(animation);
  // If there is no camera node yet, registration is left to CreateSceneAnimations, which registers
  // the whole list once it has built one.
  if (m_cameraNode) m_cameraNode->GetAutoHandler()->Register(animation);
  return TRUE;
}

BOOL CRendering::RemoveAnimation(const char* name) {
  CAnimation* animation = FindAnimation(name);
  if (!animation) return FALSE;
  {
    // The selection is dropped before the delete, so that nobody picks up a dead pointer through
    // it. This lock is released before the cycle lock is requested, because the edit methods take
    // the cycle lock first and this one second; holding both in the opposite order could deadlock.
    CLockGuard current(&m_cameraAnimationLock);
    if (m_currentAnimation == animation) m_currentAnimation = nullptr;
  }
  {
    CLockGuard cycle(m_cycleLock);
    CLockGuard animations(&m_locks[AnimationLock]);
    m_animations.remove(animation);
    // Actions of the history point at the animation.
    m_history->Clear();
    // The lambda refers to a local variable, so this relies on Invoke having finished the work
    // before it returns.
    Invoke([&] { delete animation; });
  }
  return TRUE;
}

void CRendering::RemoveAllAnimations() {
  {
    CLockGuard current(&m_cameraAnimationLock);
    m_currentAnimation = nullptr;
  }
  CLockGuard cycle(m_cycleLock);
  CLockGuard animations(&m_locks[AnimationLock]);
  m_history->Clear();
  std::list<CAnimation*> all;
  // The swap empties the member list before the first delete, so it never holds pointers to
  // deleted animations.
  all.swap(m_animations);
  Invoke([&] {
    for (CAnimation* animation : all) delete animation;
  });
}

// Takes an absolute time and drives every animation to it. Both ends of the range count as inside:
// with start 0 and stop 1000000, time 1000000 is still applied, while 1000001 stops the animation
// if it is playing. A result of 1 from SetTime also stops it.
void CRendering::SetAnimationsTime(LONGLONG t) {
  CLockGuard cycle(m_cycleLock);
  CLockGuard animations(&m_locks[AnimationLock]);
  for (CAnimation* animation : m_animations) {
    if (t < animation->GetStart() || t > animation->GetStop()) {
      if (animation->IsPlaying()) animation->Stop();
      continue;
    }
    if (!animation->IsPlaying()) animation->Start();
    if (animation->SetTime(t) == 1) animation->Stop();
  }
}

// Null clears the selection and returns FALSE, so FALSE does not mean that nothing changed. Only a
// missing m_root leaves the selection alone.
BOOL CRendering::SetCurrentAnimation(CAnimation* animation) {
  if (!m_root) return FALSE;
  CLockGuard current(&m_cameraAnimationLock);
  m_currentAnimation = animation;
  return animation != nullptr;
}

// An unknown name clears the current selection, since FindAnimation then yields null.
BOOL CRendering::SelectAnimation(const char* name) { return SetCurrentAnimation(FindAnimation(name)); }

CAnimation* CRendering::GetCurrentAnimation() {
  CLockGuard current(&m_cameraAnimationLock);
  return m_currentAnimation;
}

void CRendering::SendKeyFrameMessage(UINT msg, CAnimation* animation, LONGLONG time) {
  // The message carries the address of this method's own parameter. The receiver must read the
  // value while handling the message and must not keep the pointer.
  Send(msg, reinterpret_cast<WPARAM>(animation), reinterpret_cast<LPARAM>(&time));
}

// Adds a key frame at the current position and records it for Undo. The position is read before
// the locks are taken, as in the other key frame edits.
BOOL CRendering::AddKeyFrame() {
  const LONGLONG p = GetPosition();
  CLockGuard cycle(m_cycleLock);
  CLockGuard current(&m_cameraAnimationLock);
  CAnimation* animation = m_currentAnimation;
  if (!animation) return FALSE;
  // A move by zero asks for a key frame at p without shifting anything; the lookup that follows
  // confirms it is there before the history is touched.
  animation->TranslateKeyFrame(p, Ogre::Vector3::ZERO);
  Ogre::TransformKeyFrame* key = animation->FindKeyFrame(p);
  if (!key) return FALSE;
  // The time is read back from the key, so the action holds an offset from the animation's start,
  // to which Undo and Redo add GetStart again.
  const LONGLONG time = KeyTimeUnits(key);
  auto* action = new CAnimationAction(animation, PoseOf(key), time);
  m_history->Add(action);
  // Gives up the reference that came with new; from here on the history keeps the action alive.
  action->Release();
  SendKeyFrameMessage(WM_KEYFRAME_CHANGED, animation, time);
  return TRUE;
}

BOOL CRendering::RemoveKeyFrame() {
  const LONGLONG p = GetPosition();
  CLockGuard cycle(m_cycleLock);
  CLockGuard current(&m_cameraAnimationLock);
  CAnimation* animation = m_currentAnimation;
  if (!animation) return FALSE;
  Ogre::TransformKeyFrame* key = animation->FindKeyFrame(p);
  if (!key) return FALSE;
  // The action has to be built before the removal, because the pose is read from the key frame
  // that is about to go.
  auto* action = new CRemoveAnimationAction(animation, PoseOf(key), p);
  m_history->Add(action);
  action->Release();
  animation->RemoveKeyFrame(p);
  SendKeyFrameMessage(WM_KEYFRAME_REMOVED, animation, p);
  return TRUE;
}

// MoveCamera and RotateCamera change key frames without writing history. This method records the
// pose they have reached, so several mouse steps followed by one call become a single undo step.
void CRendering::UpdateKeyFrame() {
  if (m_running) return;
  const LONGLONG p = GetPosition();
  CLockGuard cycle(m_cycleLock);
  CLockGuard current(&m_cameraAnimationLock);
  CAnimation* animation = m_currentAnimation;
  if (!animation) return;
  // The same GetEditTime mapping as in the mouse edits, so the key found is the one they changed.
  const LONGLONG t = animation->GetEditTime(p);
  Ogre::TransformKeyFrame* key = animation->FindKeyFrame(t);
  if (!key) return;
  const LONGLONG time = KeyTimeUnits(key);
  auto* action = new CAnimationAction(animation, PoseOf(key), time);
  m_history->Add(action);
  action->Release();
  SendKeyFrameMessage(WM_KEYFRAME_CHANGED, animation, time);
}

// mayAdd becomes TRUE only when an animation is selected, no key frame lies at the position and
// the position is above zero. A neutral key at the start reports FALSE for both answers.
BOOL CRendering::HasKeyFrameAtPosition(BOOL* mayAdd) {
  if (mayAdd) *mayAdd = FALSE;
  const LONGLONG p = GetPosition();
  CLockGuard current(&m_cameraAnimationLock);
  if (!m_currentAnimation) return FALSE;
  if (Ogre::TransformKeyFrame* key = m_currentAnimation->FindKeyFrame(p)) return !IsNeutral(key);
  if (mayAdd) *mayAdd = p > 0;
  return FALSE;
}

BOOL CRendering::HasNextKeyFrame() {
  const LONGLONG p = GetPosition();
  CLockGuard current(&m_cameraAnimationLock);
  return m_currentAnimation && m_currentAnimation->FindNextKeyFrame(p) != nullptr;
}

BOOL CRendering::HasPrevKeyFrame() {
  const LONGLONG p = GetPosition();
  CLockGuard current(&m_cameraAnimationLock);
  if (!m_currentAnimation) return FALSE;
  Ogre::TransformKeyFrame* key = m_currentAnimation->FindPrevKeyFrame(p);
  // The neutral key at time zero does not count as a previous key frame.
  return key && !IsNeutral(key);
}

// Jumps to the neighbouring key frame. With a start of 20000000 and a key at 1.5 seconds, the
// target is 20000000 + 15000000 = 35000000. The value -1 stands for no key found, and the lock is
// released before SetPosition runs.
BOOL CRendering::GoToKeyFrame(bool next) {
  const LONGLONG p = GetPosition();
  LONGLONG target = -1;
  {
    CLockGuard current(&m_cameraAnimationLock);
    if (!m_currentAnimation) return FALSE;
    Ogre::TransformKeyFrame* key =
        next ? m_currentAnimation->FindNextKeyFrame(p) : m_currentAnimation->FindPrevKeyFrame(p);
    if (key) target = m_currentAnimation->GetStart() + KeyTimeUnits(key);
  }
  if (target < 0) return FALSE;
  SetPosition(target);
  return TRUE;
}

void CRendering::MoveCamera(int a, int b, int c) {
  if (m_running) return;
  const LONGLONG p = GetPosition();
  CLockGuard cycle(m_cycleLock);
  CLockGuard current(&m_cameraAnimationLock);
  // The input is mirrored on two axes and then turned from the camera's view into world space, so
  // a step follows what the user sees. Input (10, 5, 0) gives (-10, 5, 0) before the turn.
  Ogre::Vector3 v(Ogre::Real(-a), Ogre::Real(b), Ogre::Real(-c));
  if (m_camera) v = m_camera->getRealOrientation() * v;
  CAnimation* animation = m_currentAnimation;
  if (!animation) return;
  const LONGLONG t = animation->GetEditTime(p);
  // Moving an object one way looks like moving the camera the other way, so the step is reversed
  // for everything but the camera's animation.
  if (animation->GetName() != kSceneAnimation) v = -v;
  // The view lock comes last, after the cycle and current animation locks; RotateCamera keeps the
  // same order.
  CLockGuard view(&m_locks[ViewLock]);
  animation->TranslateKeyFrame(t, v);
  if (!animation->IsPlaying()) animation->Start();
}

void CRendering::RotateCamera(int a, int b, int c) {
  if (m_running) return;
  const LONGLONG p = GetPosition();
  CLockGuard cycle(m_cycleLock);
  CLockGuard current(&m_cameraAnimationLock);
  // An input of 100 units becomes a turn of -13 degrees.
  Ogre::Degree A(-a * kDegreesPerUnit), B(-b * kDegreesPerUnit), C(-c * kDegreesPerUnit);
  CAnimation* animation = m_currentAnimation;
  // With nothing selected the camera is turned directly, which leaves no key frame and nothing to
  // undo.
  if (!animation) {
    if (m_camera) {
      m_camera->yaw(A);
      m_camera->pitch(B);
      m_camera->roll(C);
    }
    return;
  }
  if (animation->GetAutoMode()) return;
  if (animation->GetName() != kSceneAnimation) {
    // Other nodes turn the opposite way and five times as far: an input of 100 gives -13 * -5 = 65
    // degrees.
    A = A * -5.0f;
    B = B * -5.0f;
    C = C * -5.0f;
  }
  const LONGLONG t = animation->GetEditTime(p);
  CLockGuard view(&m_locks[ViewLock]);
  // The angles are passed in radians with B, the pitch, ahead of A, the yaw.
  animation->RotateKeyFrameEuler(t, Ogre::Radian(B).valueRadians(), Ogre::Radian(A).valueRadians(),
                                 Ogre::Radian(C).valueRadians());
  if (!animation->IsPlaying()) animation->Start();
}

void CRendering::SetAnimationScale(CAnimation* animation, float scale) {
  if (!animation) return;
  // A stream of the same name takes precedence; SetStreamScale then updates both the stream and
  // its animation.
  if (CVideoTextureStream* stream = FindStream(animation->GetName().c_str())) {
    SetStreamScale(stream, scale);
    return;
  }
  CLockGuard cycle(m_cycleLock);
  animation->SetKeyScale(scale);
  if (CSceneObject* object = m_objects.FindByAnsiName(animation->GetName().c_str())) object->Scale = scale;
}

void CRendering::SetStreamScale(CVideoTextureStream* stream, float scale) {
  if (!stream) return;
  CLockGuard cycle(m_cycleLock);
  if (stream->GetScale() != scale) stream->SetScale(scale);
  // The key scale is set even if the stream already had this scale, which brings an animation that
  // differs back in line.
  if (CAnimation* animation = FindAnimation(stream->GetName().c_str())) animation->SetKeyScale(scale);
}

void CRendering::SetStreamAspectMode(int mode, CVideoTextureStream* stream) {
  if (!stream) return;
  Invoke([&] {
    // Taken inside the lambda, so the lock belongs to the thread that does the work and the caller
    // doesn't hold it here while waiting.
    CLockGuard cycle(m_cycleLock);
    stream->SetAspectMode(mode);
  });
}

void CRendering::SetAnimateVideoPlanes(BOOL on) {
  CLockGuard animations(&m_locks[AnimationLock]);
  // Both values are compared as truth values, so 1 and 2 count as the same setting.
  if ((on != FALSE) == (m_animateVideoPlanes != FALSE)) return;
  m_animateVideoPlanes = on;
  for (CAnimation* animation : m_animations)
    if (animation->GetName() != kSceneAnimation) animation->SetKeyAtCurrentTime(on != FALSE);
}

void CRendering::ReapplyAction(CAnimationAction* action) {
  action->Apply();
  SendKeyFrameMessage(WM_KEYFRAME_CHANGED, action->GetAnimation(), action->GetTime());
}

// Takes back the latest action and moves the position to its time. The casts require that the
// history holds nothing but CAnimationAction and types derived from it.
BOOL CRendering::Undo() {
  IActionBase* taken = nullptr;
  if (FAILED(m_history->Undo(&taken)) || !taken) return FALSE;
  auto* action = static_cast<CAnimationAction*>(taken);
  CAnimation* animation = action->GetAnimation();
  const LONGLONG T = action->GetTime();
  {
    CLockGuard cycle(m_cycleLock);
    if (action->GetKind() != 0) {
      // It set a key frame: take it away, then bring back what the same key frame was before.
      animation->RemoveKeyFrame(animation->GetStart() + T);
      SendKeyFrameMessage(WM_KEYFRAME_REMOVED, animation, T);
      {
        CLockGuard animations(&m_locks[AnimationLock]);
        // The removal message is followed by a change message for the first animation that still
        // has a key frame at the same offset.
        for (CAnimation* other : m_animations) {
          if (other->FindKeyFrame(other->GetStart() + T)) {
            SendKeyFrameMessage(WM_KEYFRAME_CHANGED, other, T);
            break;
          }
        }
      }
      IActionsList* undo = nullptr;
      if (SUCCEEDED(m_history->GetUndoList(&undo)) && undo) {
        // Walks from the newest entry to the oldest, and the first one for the same animation and
        // time decides. After set A, set B, undoing B brings A back; after set A, remove, set B,
        // the removal is met first and the key frame stays away.
        for (int i = undo->GetCount() - 1; i >= 0; --i) {
          IActionBase* item = nullptr;
          if (FAILED(undo->GetAt(i, &item)) || !item) continue;
          auto* earlier = static_cast<CAnimationAction*>(item);
          const bool same = earlier->GetAnimation() == animation && earlier->GetTime() == T;
          if (same && earlier->GetKind() != 0) ReapplyAction(earlier);
          // Released before the break, so the reference is given back on the matching pass too.
          item->Release();
          if (same) break;
        }
        undo->Release();
      }
    } else {
      // Undoing a removal means putting the stored pose back.
      ReapplyAction(action);
    }
  }
  taken->Release();
  SetPosition(animation->GetStart() + T);
  return TRUE;
}

BOOL CRendering::Redo() {
  IActionBase* taken = nullptr;
  if (FAILED(m_history->Redo(&taken)) || !taken) return FALSE;
  auto* action = static_cast<CAnimationAction*>(taken);
  CAnimation* animation = action->GetAnimation();
  const LONGLONG T = action->GetTime();
  const LONGLONG at = animation->GetStart() + T;
  {
    CLockGuard cycle(m_cycleLock);
    // Whatever sits at this time goes first. For a removal that is the whole redo; for a set
    // action the stored pose is then written into the free place.
    if (animation->RemoveKeyFrame(at)) SendKeyFrameMessage(WM_KEYFRAME_REMOVED, animation, T);
    if (action->GetKind() != 0) {
      const KeyFramePose& pose = action->GetPose();
      animation->SetKeyFrame(at, Ogre::Vector3(pose.position[0], pose.position[1], pose.position[2]),
                             Ogre::Quaternion(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]));
      SendKeyFrameMessage(WM_KEYFRAME_CHANGED, animation, T);
    }
  }
  taken->Release();
  if (action->GetKind() != 0) SetPosition(at);
  return TRUE;
}

void CRendering::CreateSceneAnimations() {
  // Scene entities on nodes of their own get an animation of the entity's name.
  for (const auto& entry : m_sceneManager->getMovableObjects(Ogre::EntityFactory::FACTORY_TYPE_NAME)) {
    Ogre::MovableObject* entity = entry.second;
    Ogre::SceneNode* node = entity->getParentSceneNode();
    // An entity directly on the root node has no node of its own to animate. The rfind call with
    // position 0 tests for a name prefix, which leaves out the video planes' nodes.
    if (!node || node == m_sceneManager->getRootSceneNode() || node->getName().rfind("VideoASource", 0) == 0) continue;
    if (CAnimation* existing = FindAnimation(entity->getName().c_str())) {
      // An animation kept over a scene change is bound to the new scene's node instead of being
      // made again.
      existing->SetNode(node);
      continue;
    }
    auto* animation = new CAnimation(entity->getName().c_str(), node, kUnitsPerSecond);
    animation->SetUniformKeyScale(false);
    animation->SetKeyAtCurrentTime(false);
    if (!AddAnimation(animation)) delete animation;
  }
  Ogre::SceneNode* track =
      m_sceneManager->getRootSceneNode()->createChildSceneNode(m_camera->getName() + "_track");
  // Must exist before the scene animation is created, as CreateAnimation takes the track node from
  // it.
  m_cameraNode = new CCameraNode(m_camera, track);
  CreateAnimation(kSceneAnimation);
  {
    CLockGuard animations(&m_locks[AnimationLock]);
    for (CAnimation* animation : m_animations) {
      animation->SetSceneManager(m_sceneManager);
      // CreateAnimation returns a kept scene animation untouched, so its node is replaced here.
      if (animation->GetName() == kSceneAnimation) animation->SetNode(track);
      // Counterpart of SuspendKeyFrames in CloseAnimationsAndStreams; it runs after the nodes have
      // been set.
      animation->ApplyPendingKeyFrames();
      m_cameraNode->GetAutoHandler()->Register(animation);
    }
  }
  SetAnimationsTime(GetPosition());
}

// A full close deletes animations and streams. Otherwise the animations stay in the list with
// suspended key frames, ready for CreateSceneAnimations to bind them to the next scene.
void CRendering::CloseAnimationsAndStreams(BOOL fullClose) {
  StopStreams();
  if (fullClose) {
    RemoveAllAnimations();
    RemoveAllStreams();
    CLockGuard output(&m_locks[OutputLock]);
    // The output graph is parked rather than deleted at once; the one parked by an earlier full
    // close goes now, so at most one is held.
    delete m_closedGraph;
    m_closedGraph = m_outputGraph;
    m_outputGraph = nullptr;
    m_graphListening = false;
  } else {
    CLockGuard cycle(m_cycleLock);
    CLockGuard animations(&m_locks[AnimationLock]);
    for (CAnimation* animation : m_animations) {
      animation->Stop();
      animation->SuspendKeyFrames();
    }
  }
  {
    CLockGuard current(&m_cameraAnimationLock);
    m_currentAnimation = nullptr;
  }
  if (m_cameraNode) {
    CLockGuard animations(&m_locks[AnimationLock]);
    // The auto handler is reached through the camera node, so animations must be unregistered
    // before that node is deleted.
    for (CAnimation* animation : m_animations) m_cameraNode->GetAutoHandler()->Unregister(animation);
    delete m_cameraNode;
    m_cameraNode = nullptr;
  }
}
