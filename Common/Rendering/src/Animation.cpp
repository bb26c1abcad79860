/*
 * Moves an Ogre node along timed key frames and keeps those frames in XML. CreateTrack builds the
 * Ogre animation, node track and state on demand, once a scene manager and a node are set; Start
 * enables the state and SetTime then moves it along. Callers pass times in 100-ns units, while
 * keys hold float seconds counted from m_start. Keys that cannot go onto a track yet wait in
 * m_pending until Start or ApplyPendingKeyFrames places them. CAnimationAutoHandler holds a list
 * of animations and turns their nodes after a reference node, with each side clearing its link to
 * the other on destruction.
 */
#include <Rendering/Animation.h>

#include "ElementHelpers.h"

#include <OgreAnimation.h>
#include <OgreAnimationState.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgreMatrix3.h>
#include <OgreNode.h>
#include <OgreSceneManager.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "LockGuard.h"

namespace {

// Times are in 100-ns units, so 15,000,000 units are 1.5 s. Being a double, it also keeps the
// divisions below from dropping the fraction of a second.
constexpr double kUnitsPerSecond = 1e7;

// Counts up from 1. The atomic counter gives different numbers to animations made on different
// threads at once.
unsigned NextAnimationNumber() {
  static std::atomic<unsigned> next{0};
  return ++next;
}

PendingKeyFrame FromKeyFrame(const Ogre::TransformKeyFrame* key) {
  PendingKeyFrame copy;
  copy.rotation = key->getRotation();
  copy.position = key->getTranslate();
  copy.scale = key->getScale();
  copy.time = key->getTime();
  return copy;
}

// A coordinate of a key frame: the fallback for a value no node can take (not a number, or beyond float).
float AttributeOr(IXMLDOMElement* element, LPCWSTR name, float fallback) {
  double value = 0;
  if (!element || !XmlGetAttributeDouble(name, &value, element)) return fallback;
  // The range is tested before the cast, because converting a double beyond float's range is
  // undefined: 1e39, for one, gives the fallback.
  return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value)
                                                                                       : fallback;
}

}  // namespace

CAnimation::CAnimation(const char* name, Ogre::Node* node, LONGLONG length)
    : m_name(name ? name : ""), m_stop(length), m_node(node), m_number(NextAnimationNumber()) {
  SetName(L"Animation");
  InitializeCriticalSection(&m_lock);
}

// The track goes while the manager is still known, and the handler is told to forget this object
// so that UpdateAll cannot reach it afterwards. The lock goes last because Stop takes it.
CAnimation::~CAnimation() {
  Stop();
  DestroyTrack();
  if (m_autoHandler) m_autoHandler->Unregister(this);
  m_pending.clear();
  DeleteCriticalSection(&m_lock);
}

// With m_start at 10,000,000 and t at 35,000,000 the result is 2.5. A float has 24 significant
// bits, so near 100 s its neighbouring values lie about 76 units apart, and times closer than that
// can fall on the same key.
float CAnimation::KeyTime(LONGLONG t) const {
  return static_cast<float>(static_cast<double>(t - m_start) / kUnitsPerSecond);
}

// Reverses KeyTime up to float rounding and cuts off the fraction of a unit, so the result can
// differ slightly from the time the key was set with.
LONGLONG CAnimation::KeyFrameTime(const Ogre::TransformKeyFrame* key) const {
  return m_start + static_cast<LONGLONG>(static_cast<double>(key->getTime()) * kUnitsPerSecond);
}

// A key scale of 2 gives (2, 2, 1), or (2, 2, 2) when the scale is uniform.
Ogre::Vector3 CAnimation::ScaleOfKeys() const {
  return Ogre::Vector3(m_keyScale, m_keyScale, m_uniformKeyScale ? m_keyScale : 1.0f);
}

// Builds animation, track and state as one set, and returns at once when they exist. The stop time
// must lie after the start, and manager and node must be set; these checks precede any creation,
// so a failed call leaves nothing behind.
HRESULT CAnimation::CreateTrack() {
  if (m_animation) return S_OK;
  if (!m_manager) return E_POINTER;
  if (m_stop <= m_start) return E_UNEXPECTED;
  if (!m_node) return E_POINTER;
  char name[32];
  // Ogre refuses a second animation of the same name in one scene manager, hence the number.
  // Eleven letters, up to ten digits and the terminator take 22 of the 32 characters.
  std::snprintf(name, sizeof(name), "CameraTrack%u", m_number);
  m_animation = m_manager->createAnimation(name, static_cast<float>((m_stop - m_start) / kUnitsPerSecond));
  m_animation->setInterpolationMode(m_linear ? Ogre::Animation::IM_LINEAR : Ogre::Animation::IM_SPLINE);
  m_animation->setRotationInterpolationMode(m_spherical ? Ogre::Animation::RIM_SPHERICAL
                                                        : Ogre::Animation::RIM_LINEAR);
  m_track = m_animation->createNodeTrack(0, m_node);
  // The state is made from the animation's name and takes its length from it, so the animation has
  // to exist first.
  m_state = m_manager->createAnimationState(name);
  if (m_autoHandler && m_autoMode) UpdateAutoOrientation();
  // m_track is set by now, so SetKeyFrame does not call back into CreateTrack. This key at time 0
  // holds the node at its initial pose.
  return SetKeyFrame(m_start, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
}

// Removes the state first, then the keys and track, then the animation. m_manager must still be
// the manager that made them. With nothing built, it just clears the fields.
void CAnimation::DestroyTrack() {
  if (m_state) m_manager->destroyAnimationState(m_state->getAnimationName());
  if (m_animation) {
    if (m_track) {
      m_track->removeAllKeyFrames();
      m_animation->destroyNodeTrack(0);
    }
    m_manager->destroyAnimation(m_animation->getName());
  }
  m_state = nullptr;
  m_track = nullptr;
  m_animation = nullptr;
  // The state that mirrored the playing flag is gone: a later Start enables the new one.
  m_playing = false;
}

// The copies are values in track order, so they outlive the track they came from.
std::list<PendingKeyFrame> CAnimation::CopyKeyFrames() const {
  std::list<PendingKeyFrame> copies;
  if (!m_track) return copies;
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) copies.push_back(FromKeyFrame(m_track->getNodeKeyFrame(i)));
  return copies;
}

// Overwrites the key with exactly this time or makes a new one, so a copy at time 0 replaces the
// start key from CreateTrack instead of doubling it. The track must exist.
void CAnimation::PutKeyFrame(const PendingKeyFrame& key) {
  Ogre::TransformKeyFrame* frame = nullptr;
  for (unsigned short i = 0; i < m_track->getNumKeyFrames() && !frame; ++i) {
    if (m_track->getNodeKeyFrame(i)->getTime() == key.time) frame = m_track->getNodeKeyFrame(i);
  }
  if (!frame) frame = m_track->createNodeKeyFrame(key.time);
  frame->setRotation(key.rotation);
  frame->setTranslate(key.position);
  frame->setScale(key.scale);
}

// Runs change while no track exists, because the Ogre objects belong to one manager and the track
// to one node. Keys, playing state and position are saved before and put back after. Without an
// animation only change runs, and the track is left to be built on demand.
template <class Change>
void CAnimation::Rebind(Change change) {
  bool carried = false, wasPlaying = false;
  float position = 0;
  std::list<PendingKeyFrame> copies;
  if (m_animation) {
    carried = true;
    wasPlaying = m_playing;
    if (m_state) position = m_state->getTimePosition();
    m_playing = false;
    copies = CopyKeyFrames();
    // Must come before change(), since only the old manager can destroy what it made.
    DestroyTrack();
  }
  change();
  if (carried && SUCCEEDED(CreateTrack())) {
    // Drops the start key CreateTrack has just added, so that the track holds the copied keys.
    m_track->removeAllKeyFrames();
    for (const PendingKeyFrame& key : copies) PutKeyFrame(key);
    // The track keeps a key at time 0 in any case, so one is added when the copies bring none.
    if (!m_track->getNumKeyFrames() || m_track->getNodeKeyFrame(0)->getTime() != 0) {
      PendingKeyFrame start;
      start.scale = ScaleOfKeys();
      PutKeyFrame(start);
    }
    if (wasPlaying) {
      Start();
      // The rebuilt state begins at time 0, so the saved position is set once it is enabled.
      if (m_state) m_state->setTimePosition(position);
    }
  }
}

void CAnimation::SetSceneManager(Ogre::SceneManager* manager) {
  if (manager == m_manager) return;
  Rebind([&] { m_manager = manager; });
}

void CAnimation::SetNode(Ogre::Node* node) {
  if (node == m_node) return;
  Rebind([&] { m_node = node; });
}

// Parks the keys in m_pending and gives up the Ogre objects. A list already waiting is not
// overwritten. Playing ends here too, so Start has to be called again afterwards.
void CAnimation::SuspendKeyFrames() {
  CLockGuard lock(&m_lock);
  if (m_pending.empty() && m_track) m_pending = CopyKeyFrames();
  DestroyTrack();
}

// Leaves the list as it is when no track can be made, so a later call can try again.
void CAnimation::ApplyPendingKeyFrames() {
  CLockGuard lock(&m_lock);
  if (m_pending.empty()) return;
  if (FAILED(CreateTrack())) return;
  for (const PendingKeyFrame& key : m_pending) PutKeyFrame(key);
  m_pending.clear();
}

// A second call while playing changes nothing. Otherwise a missing track is built, and waiting
// keys are put on it before the state is enabled.
HRESULT CAnimation::Start() {
  CLockGuard lock(&m_lock);
  if (m_playing) return S_OK;
  if (!m_animation) {
    const HRESULT hr = CreateTrack();
    if (FAILED(hr)) return hr;
    // The lock is already held here; a critical section lets the same thread enter again.
    if (!m_pending.empty()) ApplyPendingKeyFrames();
  }
  m_state->setEnabled(true);
  // Without looping, the position stays at the end of the animation instead of wrapping round to
  // the first key.
  m_state->setLoop(false);
  m_playing = true;
  return S_OK;
}

HRESULT CAnimation::Stop() {
  CLockGuard lock(&m_lock);
  if (m_playing) {
    if (m_state) m_state->setEnabled(false);
    m_playing = false;
  }
  return S_OK;
}

// Returns 1 (S_FALSE, still a success code) when not playing or when t lies past the stop time,
// and leaves the position alone. With m_start at 10,000,000, a t of 25,000,000 sets the state to
// 1.5 s.
HRESULT CAnimation::SetTime(LONGLONG t) {
  CLockGuard lock(&m_lock);
  if (!m_playing || t > m_stop) return 1;
  if (!m_state) return E_POINTER;
  m_state->setTimePosition(static_cast<float>((t - m_start) / kUnitsPerSecond));
  return S_OK;
}

// Lengthens the animation and never shortens it: a t at or before the present stop is ignored.
// Without an animation the new stop is just stored, and CreateTrack uses it later.
void CAnimation::ExtendTo(LONGLONG t) {
  if (t <= m_start || t <= m_stop) return;
  m_stop = t;
  if (!m_animation) return;
  m_animation->setLength(static_cast<float>((t - m_start) / kUnitsPerSecond));
  if (m_state) {
    // Copied rather than referenced, because the state that holds the name is destroyed on the
    // next line. The state is made anew so that it takes the new length.
    const Ogre::String name = m_state->getAnimationName();
    m_manager->destroyAnimationState(name);
    m_state = m_manager->createAnimationState(name);
    m_state->setEnabled(true);
    m_state->setLoop(false);
    SetTime(m_stop);
  }
}

// Sets the pose of the key at t, making the key if there is none. Position and rotation are
// relative to the node's initial state, not to the scene.
HRESULT CAnimation::SetKeyFrame(LONGLONG t, const Ogre::Vector3& position, const Ogre::Quaternion& rotation) {
  if (!m_track) {
    const HRESULT hr = CreateTrack();
    if (FAILED(hr)) return hr;
  }
  Ogre::TransformKeyFrame* key = FindKeyFrame(t);
  bool restart = false;
  // An enabled state is stopped while its keys change and started again at the end.
  if (m_state && m_state->getEnabled()) {
    Stop();
    restart = true;
  }
  if (!key) {
    // The animation has to reach t before a key is put there.
    if (t > m_stop) ExtendTo(t);
    key = m_track->createNodeKeyFrame(KeyTime(t));
    // Only a new key gets the current scale; an existing one keeps its own.
    key->setScale(ScaleOfKeys());
  }
  key->setTranslate(position);
  key->setRotation(rotation);
  if (restart) Start();
  return S_OK;
}

// Adds to the pose at t instead of replacing it. Where no key exists, the starting point is the
// pose the track shows at that time, so the new key departs from the present path by just the
// given change.
HRESULT CAnimation::MoveKeyFrame(LONGLONG t, const Ogre::Vector3& offset, const Ogre::Quaternion& rotation) {
  if (!m_track) {
    const HRESULT hr = CreateTrack();
    if (FAILED(hr)) return hr;
  }
  Ogre::Quaternion current;
  Ogre::Vector3 translation;
  if (Ogre::TransformKeyFrame* key = FindKeyFrame(t)) {
    current = key->getRotation();
    translation = key->getTranslate();
  } else {
    // A scratch key that receives the interpolated pose; it is not added to the track.
    Ogre::TransformKeyFrame pose(m_track, KeyTime(t));
    m_track->getInterpolatedKeyFrame(Ogre::TimeIndex(KeyTime(t)), &pose);
    current = pose.getRotation();
    translation = pose.getTranslate();
  }
  // Multiplying on the right turns about the key's own axes, after its present rotation.
  return SetKeyFrame(t, translation + offset, current * rotation);
}

HRESULT CAnimation::TranslateKeyFrame(LONGLONG t, const Ogre::Vector3& offset) {
  return MoveKeyFrame(t, offset, Ogre::Quaternion::IDENTITY);
}

HRESULT CAnimation::RotateKeyFrame(LONGLONG t, const Ogre::Quaternion& rotation) {
  return MoveKeyFrame(t, Ogre::Vector3::ZERO, rotation);
}

// The angles are radians. The matrix is the product of the x, y and z turns in that order, so a
// vector is turned by c about z first.
HRESULT CAnimation::RotateKeyFrameEuler(LONGLONG t, float a, float b, float c) {
  Ogre::Matrix3 matrix;
  matrix.FromEulerAnglesXYZ(Ogre::Radian(a), Ogre::Radian(b), Ogre::Radian(c));
  Ogre::Quaternion rotation;
  rotation.FromRotationMatrix(matrix);
  return RotateKeyFrame(t, rotation);
}

// Exact float comparison works because keys made by SetKeyFrame got their time from the same
// KeyTime conversion.
Ogre::TransformKeyFrame* CAnimation::FindKeyFrame(LONGLONG t) const {
  if (!m_track) return nullptr;
  const float time = KeyTime(t);
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) {
    if (m_track->getNodeKeyFrame(i)->getTime() == time) return m_track->getNodeKeyFrame(i);
  }
  return nullptr;
}

// A key exactly at t does not count, and the search does not rely on the order of the keys. Null
// when nothing lies before t.
Ogre::TransformKeyFrame* CAnimation::FindPrevKeyFrame(LONGLONG t) const {
  if (!m_track) return nullptr;
  const float time = KeyTime(t);
  Ogre::TransformKeyFrame* best = nullptr;
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) {
    Ogre::TransformKeyFrame* key = m_track->getNodeKeyFrame(i);
    if (key->getTime() < time && (!best || key->getTime() > best->getTime())) best = key;
  }
  return best;
}

// Mirrors FindPrevKeyFrame: the earliest key strictly after t, or null.
Ogre::TransformKeyFrame* CAnimation::FindNextKeyFrame(LONGLONG t) const {
  if (!m_track) return nullptr;
  const float time = KeyTime(t);
  Ogre::TransformKeyFrame* best = nullptr;
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) {
    Ogre::TransformKeyFrame* key = m_track->getNodeKeyFrame(i);
    if (key->getTime() > time && (!best || key->getTime() < best->getTime())) best = key;
  }
  return best;
}

// The key at time 0 is reset to no movement instead of being removed, so the track keeps its
// start. That counts as success too; false means no key lies at t.
bool CAnimation::RemoveKeyFrame(LONGLONG t) {
  if (!m_track) return false;
  const float time = KeyTime(t);
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) {
    if (m_track->getNodeKeyFrame(i)->getTime() != time) continue;
    if (time != 0)
      m_track->removeKeyFrame(i);
    else
      SetKeyFrame(t, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    return true;
  }
  return false;
}

// Either output may be null. While the state is enabled the pose is computed from the track at the
// state's position, so it does not depend on whether Ogre has already applied the animation to the
// node.
bool CAnimation::GetPose(Ogre::Vector3* position, Ogre::Quaternion* orientation) const {
  CLockGuard lock(&m_lock);
  if (!m_node) return false;
  Ogre::Vector3 p = m_node->getPosition();
  Ogre::Quaternion q = m_node->getOrientation();
  if (m_track && m_state && m_state->getEnabled()) {
    // As the track applies itself: translate in the parent's frame, rotate in the node's own.
    Ogre::TransformKeyFrame pose(m_track, 0);
    m_track->getInterpolatedKeyFrame(m_animation->_getTimeIndex(m_state->getTimePosition()), &pose);
    p = m_node->getInitialPosition() + pose.getTranslate();
    q = m_node->getInitialOrientation() * pose.getRotation();
  }
  if (position) *position = p;
  if (orientation) *orientation = q;
  return true;
}

// Picks the time an edit should go to: t itself, or the key before it. With m_start at 0 and keys
// at 0 and 2 s, a t of 30,000,000 gives 20,000,000, while a t of exactly 20,000,000 gives 0.
LONGLONG CAnimation::GetEditTime(LONGLONG t) const {
  if (m_keyAtCurrentTime) return t;
  const Ogre::TransformKeyFrame* previous = FindPrevKeyFrame(t);
  return previous ? KeyFrameTime(previous) : 0;
}

// With no animation yet, the stored flag is enough, as CreateTrack reads it.
void CAnimation::SetInterpolationMode(bool linear) {
  if (linear == m_linear) return;
  m_linear = linear;
  CLockGuard lock(&m_lock);
  const bool wasPlaying = m_playing;
  Stop();
  if (m_animation)
    m_animation->setInterpolationMode(linear ? Ogre::Animation::IM_LINEAR : Ogre::Animation::IM_SPLINE);
  if (wasPlaying) Start();
}

// Existing keys are rescaled at once; without a track the value waits for keys made later.
void CAnimation::SetKeyScale(float scale) {
  if (scale == m_keyScale) return;
  m_keyScale = scale;
  if (!m_track || !m_node) return;
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) m_track->getNodeKeyFrame(i)->setScale(ScaleOfKeys());
}

void CAnimation::SetUniformKeyScale(bool uniform) {
  if (uniform == m_uniformKeyScale) return;
  m_uniformKeyScale = uniform;
  if (!m_track || !m_node) return;
  for (unsigned short i = 0; i < m_track->getNumKeyFrames(); ++i) m_track->getNodeKeyFrame(i)->setScale(ScaleOfKeys());
}

void CAnimation::SetAutoMode(bool on) {
  m_autoMode = on;
  if (on && m_autoHandler) UpdateAutoOrientation();
}

// Gives the node the reference's orientation but keeps the node's own up axis. It does nothing
// unless a handler, auto mode, a reference node and a node are all present.
void CAnimation::UpdateAutoOrientation() {
  if (!m_autoHandler || !m_autoMode || !m_autoHandler->ReferenceNode || !m_node) return;
  const Ogre::Quaternion reference = m_autoHandler->ReferenceNode->getOrientation();
  const Ogre::Vector3 up = m_node->getOrientation().yAxis();
  // The shortest turn from the reference's up to the node's. If the node differs only by 30
  // degrees about a shared up axis, the turn is identity and the node takes the reference's
  // orientation whole.
  const Ogre::Quaternion turn = reference.yAxis().getRotationTo(up, Ogre::Vector3::ZERO);
  m_node->setOrientation(turn * reference);
}

HRESULT CAnimation::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* element = rendering::OwnElement(document, parent, L"Animation");
  if (!element) return E_FAIL;
  SetStringAttribute(document, element, L"Name", rendering::WideFromUtf8(m_name).c_str());
  SetBoolAttribute(document, element, L"AutoMode", m_autoMode);
  SetBoolAttribute(document, element, L"Linear", m_linear);
  SetBoolAttribute(document, element, L"Spherical", m_spherical);
  SetDoubleAttribute(document, element, L"Start", m_start / kUnitsPerSecond);
  SetDoubleAttribute(document, element, L"Stop", m_stop / kUnitsPerSecond);
  // Keys are copied under the lock, and the XML is written from the copy after the lock is
  // released.
  std::list<PendingKeyFrame> keys;
  {
    CLockGuard lock(&m_lock);
    // Without a track the waiting keys are written, so saving before the first Start does not lose
    // them. Scale is not written.
    keys = m_track ? CopyKeyFrames() : m_pending;
  }
  if (IXMLDOMElement* frames = AppendElement(document, L"KeyFrames", element)) {
    for (const PendingKeyFrame& key : keys) {
      IXMLDOMElement* item = AppendElement(document, L"Key", frames);
      if (!item) continue;
      SetDoubleAttribute(document, item, L"Time", key.time);
      if (IXMLDOMElement* position = AppendElement(document, L"Position", item)) {
        SetDoubleAttribute(document, position, L"x", key.position.x);
        SetDoubleAttribute(document, position, L"y", key.position.y);
        SetDoubleAttribute(document, position, L"z", key.position.z);
        position->Release();
      }
      if (IXMLDOMElement* rotation = AppendElement(document, L"Rotation", item)) {
        SetDoubleAttribute(document, rotation, L"w", key.rotation.w);
        SetDoubleAttribute(document, rotation, L"x", key.rotation.x);
        SetDoubleAttribute(document, rotation, L"y", key.rotation.y);
        SetDoubleAttribute(document, rotation, L"z", key.rotation.z);
        rotation->Release();
      }
      item->Release();
    }
    frames->Release();
  }
  element->Release();
  return S_OK;
}

// Attributes that are missing leave the present values as they are. Keys go straight onto the
// track when one can be made, otherwise into m_pending.
HRESULT CAnimation::ReadElement(IXMLDOMElement* element) {
  if (!element || !IsElementNamed(element, L"Animation")) return E_FAIL;
  {
    CLockGuard lock(&m_lock);
    m_pending.clear();
  }
  LPWSTR name = nullptr;
  if (XmlGetAttribute(element, L"Name", &name) && name) m_name = rendering::Utf8FromWide(name);
  delete[] name;
  XmlGetAttributeBool(L"AutoMode", &m_autoMode, element);
  XmlGetAttributeBool(L"Linear", &m_linear, element);
  XmlGetAttributeBool(L"Spherical", &m_spherical, element);
  double seconds = 0;
  LONGLONG units = 0;
  // Times beyond any project's are left out.
  if (XmlGetAttributeDouble(L"Start", &seconds, element) && rendering::UnitsOfSeconds(seconds, &units)) m_start = units;
  if (XmlGetAttributeDouble(L"Stop", &seconds, element) && rendering::UnitsOfSeconds(seconds, &units)) m_stop = units;

  IXMLDOMElement* frames = XmlFindChild(element, L"KeyFrames");
  if (!frames) return S_OK;
  rendering::ForEachChildElement(frames, [&](IXMLDOMElement* key) {
    double time = 0;
    LONGLONG offset = 0;
    if (!IsElementNamed(key, L"Key") || !XmlGetAttributeDouble(L"Time", &time, key) ||
        !rendering::UnitsOfSeconds(time, &offset))
      return;
    IXMLDOMElement* position = XmlFindChild(key, L"Position");
    IXMLDOMElement* rotation = XmlFindChild(key, L"Rotation");
    PendingKeyFrame pose;
    pose.position = Ogre::Vector3(AttributeOr(position, L"x", 0), AttributeOr(position, L"y", 0),
                                  AttributeOr(position, L"z", 0));
    pose.rotation = Ogre::Quaternion(AttributeOr(rotation, L"w", 1), AttributeOr(rotation, L"x", 0),
                                     AttributeOr(rotation, L"y", 0), AttributeOr(rotation, L"z", 0));
    // A rotation of no length turns nothing into a node's axes: no rotation.
    if (!(pose.rotation.Norm() > 0) || !std::isfinite(pose.rotation.Norm())) pose.rotation = Ogre::Quaternion::IDENTITY;
    if (position) position->Release();
    if (rotation) rotation->Release();
    // Key times in the file count from the start, so m_start has to be read before this loop. A
    // Start of 2 and a Time of 1.5 give 35,000,000 units.
    const LONGLONG t = m_start + offset;
    // Fails while manager or node is missing, or the stop is not after the start; the key then
    // waits with its time and scale filled in.
    if (FAILED(SetKeyFrame(t, pose.position, pose.rotation))) {
      pose.time = KeyTime(t);
      pose.scale = ScaleOfKeys();
      CLockGuard lock(&m_lock);
      m_pending.push_back(pose);
    }
  });
  frames->Release();
  return S_OK;
}

// Auto handler

CAnimationAutoHandler::CAnimationAutoHandler() { InitializeCriticalSection(&m_lock); }

// Unregisters the animations one by one, so that none keeps a pointer to this handler.
CAnimationAutoHandler::~CAnimationAutoHandler() {
  for (;;) {
    CAnimation* head = nullptr;
    {
      CLockGuard lock(&m_lock);
      if (m_animations.empty()) break;
      head = m_animations.front();
    }
    // False means another thread has removed it since the lock was released; it is then dropped
    // only if it is still at the front.
    if (!Unregister(head)) {
      CLockGuard lock(&m_lock);
      if (!m_animations.empty() && m_animations.front() == head) m_animations.pop_front();
    }
  }
  DeleteCriticalSection(&m_lock);
}

// Registering twice leaves one entry and still returns true; only null gives false.
bool CAnimationAutoHandler::Register(CAnimation* animation) {
  CLockGuard lock(&m_lock);
  if (!animation) return false;
  // An animation on the reference node is accepted but not listed, as its node would be following
  // itself.
  if (animation->GetNode() == ReferenceNode) return true;
  for (CAnimation* registered : m_animations) {
    if (registered == animation) return true;
  }
  m_animations.push_back(animation);
  // Set before the update, which returns early without a handler.
  animation->m_autoHandler = this;
  if (animation->m_autoMode) animation->UpdateAutoOrientation();
  return true;
}

bool CAnimationAutoHandler::Unregister(CAnimation* animation) {
  CLockGuard lock(&m_lock);
  for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
    if (*it != animation) continue;
    m_animations.erase(it);
    animation->m_autoHandler = nullptr;
    return true;
  }
  return false;
}

// The list stays locked for the whole pass, so no animation can be unregistered by another thread
// midway.
void CAnimationAutoHandler::UpdateAll() {
  CLockGuard lock(&m_lock);
  for (CAnimation* animation : m_animations) animation->UpdateAutoOrientation();
}
