/*
 * Checks CAnimation and CAnimationAutoHandler on real OGRE scene nodes without rendering anything.
 * Key frames reach an OGRE track either directly, through SetKeyFrame and the move and rotate
 * calls, or from project XML, where they wait as pending until a scene manager is set and
 * ApplyPendingKeyFrames is called. The tests then compare the track as text, or the project XML
 * written from it. No frame loop runs here, so a test that wants the node's pose resets the node
 * and applies the OGRE animation itself.
 */
#include <Rendering/Animation.h>

#include <Com/Com.h>
#include <Runtime/XmlHelpers.h>

#include <OgreAnimation.h>
#include <OgreAnimationState.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// CAnimation counts time in units of 100 ns, OGRE in float seconds, so 2 * kSecond shows up as 2
// in a track.
constexpr LONGLONG kSecond = 10000000;

// One OGRE root without a render system for the program; a fresh scene manager per test.
Ogre::Root* SharedRoot() {
  // The log manager has to exist before the root, which would otherwise create its own. As the
  // earlier static it is also destroyed after the root. The flags make this the default log and
  // suppress the debugger and file output.
  static std::unique_ptr<Ogre::LogManager> logs = [] {
    auto manager = std::make_unique<Ogre::LogManager>();
    manager->createLog("animation-test.log", true, false, true);
    return manager;
  }();
  static std::unique_ptr<Ogre::Root> root = std::make_unique<Ogre::Root>("", "", "");
  return root.get();
}

// Each test makes its animations as locals of the test body, so they are gone before TearDown
// destroys the scene manager that held their OGRE objects.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // Names must be unique within a scene manager; a new one per test lets tests reuse names such
    // as Scene and Animated.
    manager = SharedRoot()->createSceneManager();
    node = manager->getRootSceneNode()->createChildSceneNode("Animated");
  }
  void TearDown() override {
    SharedRoot()->destroySceneManager(manager);
    CoUninitialize();
  }

  // Returns the Project element with whatever WriteElement added to it, so two states of an
  // animation can be compared as text. It relies on the CoInitialize call in SetUp.
  static std::wstring Xml(CAnimation& animation) {
    IXMLDOMDocument* document = nullptr;
    CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                     reinterpret_cast<void**>(&document));
    IXMLDOMElement* root = AppendElement(document, L"Project", document);
    EXPECT_EQ(S_OK, animation.WriteElement(document, root));
    BSTR text = nullptr;
    root->get_xml(&text);
    std::wstring xml(text ? text : L"");
    SysFreeString(text);
    root->Release();
    document->Release();
    return xml;
  }

  // Reads the "Animation" element of a project text into the animation.
  static HRESULT Read(CAnimation& animation, const std::wstring& text) {
    IXMLDOMDocument* document = nullptr;
    CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                     reinterpret_cast<void**>(&document));
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR source = SysAllocString(text.c_str());
    document->loadXML(source, &ok);
    SysFreeString(source);
    IXMLDOMElement* root = nullptr;
    document->get_documentElement(&root);
    IXMLDOMElement* element = XmlFindChild(root, L"Animation");
    // Without an Animation child the root itself is passed on, which lets a test check that a
    // wrongly named element is refused.
    const HRESULT hr = animation.ReadElement(element ? element : root);
    if (element) element->Release();
    root->Release();
    document->Release();
    return hr;
  }

  // Prints each key as time:x,y,z with a space after it: a key at 2.5 s and (1, 2, 3) gives
  // "2.5:1,2,3 ". Rotation and scale are not shown, and an animation without a track gives an
  // empty text.
  static std::string Keys(const CAnimation& animation) {
    std::string out;
    const Ogre::NodeAnimationTrack* track = animation.GetTrack();
    for (unsigned short i = 0; track && i < track->getNumKeyFrames(); ++i) {
      const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(i);
      char line[128];
      std::snprintf(line, sizeof(line), "%g:%g,%g,%g ", key->getTime(), key->getTranslate().x,
                    key->getTranslate().y, key->getTranslate().z);
      out += line;
    }
    return out;
  }

  // Owned by the shared root; the node in turn belongs to this manager and goes with it.
  Ogre::SceneManager* manager = nullptr;
  Ogre::SceneNode* node = nullptr;
};

TEST_F(AnimationTest, FirstKeyFrameMakesTheTrackWithTheIdentityStartKey) {
  CAnimation animation("Scene", node, 10 * kSecond);
  EXPECT_EQ(nullptr, animation.GetOgreAnimation());
  // A key frame needs a scene manager to hold the OGRE animation. The refused call must leave
  // nothing behind, so that the same call works once the manager is set.
  EXPECT_EQ(E_POINTER, animation.SetKeyFrame(2 * kSecond, {1, 2, 3}, Ogre::Quaternion::IDENTITY));
  animation.SetSceneManager(manager);
  ASSERT_EQ(S_OK, animation.SetKeyFrame(2 * kSecond, {1, 2, 3}, Ogre::Quaternion::IDENTITY));
  EXPECT_EQ("0:0,0,0 2:1,2,3 ", Keys(animation));
  EXPECT_EQ(1u, manager->getAnimations().size());

  // An animation of length 0 cannot take a key, and one without a node cannot make a track; the
  // two cases return different errors.
  CAnimation empty("Empty", node, 0);
  empty.SetSceneManager(manager);
  EXPECT_EQ(E_UNEXPECTED, empty.SetKeyFrame(kSecond, {1, 0, 0}, Ogre::Quaternion::IDENTITY));
  CAnimation nodeless("Nodeless", nullptr, kSecond);
  nodeless.SetSceneManager(manager);
  EXPECT_EQ(E_POINTER, nodeless.CreateTrack());
}

TEST_F(AnimationTest, KeyFramesPastTheEndLengthenTheAnimation) {
  CAnimation animation("Scene", node, 2 * kSecond);
  animation.SetSceneManager(manager);
  // A key at 5 s in a 2 s animation moves the end to 5 s. The length is kept in three places, the
  // stop time, the OGRE animation and its state, and they must agree.
  ASSERT_EQ(S_OK, animation.SetKeyFrame(5 * kSecond, {1, 0, 0}, Ogre::Quaternion::IDENTITY));
  EXPECT_EQ(5 * kSecond, animation.GetStop());
  EXPECT_FLOAT_EQ(5.0f, animation.GetOgreAnimation()->getLength());
  EXPECT_FLOAT_EQ(5.0f, animation.GetState()->getLength());
}

TEST_F(AnimationTest, LookUpsAndRemoval) {
  CAnimation animation("Scene", node, 10 * kSecond);
  animation.SetSceneManager(manager);
  // Replaces the start key that comes with the track; a second key at 0 would show in the lists
  // below.
  animation.SetKeyFrame(0, {4, 4, 4}, Ogre::Quaternion::IDENTITY);
  animation.SetKeyFrame(2 * kSecond, {1, 0, 0}, Ogre::Quaternion::IDENTITY);
  animation.SetKeyFrame(4 * kSecond, {2, 0, 0}, Ogre::Quaternion::IDENTITY);

  EXPECT_FLOAT_EQ(0.0f, animation.FindPrevKeyFrame(2 * kSecond)->getTime());  // not the key at 2 s itself
  EXPECT_FLOAT_EQ(4.0f, animation.FindNextKeyFrame(2 * kSecond)->getTime());
  // Searches are strict on both sides, so the last key has no next and the first no previous, and
  // an exact search between keys finds nothing.
  EXPECT_EQ(nullptr, animation.FindNextKeyFrame(4 * kSecond));
  EXPECT_EQ(nullptr, animation.FindPrevKeyFrame(0));
  EXPECT_EQ(nullptr, animation.FindKeyFrame(3 * kSecond));

  struct Row {
    LONGLONG time;
    bool found;
    const char* keys;
  };
  // The rows run in order on one animation, so each expected list builds on the removal before it.
  const Row rows[] = {
      {3 * kSecond, false, "0:4,4,4 2:1,0,0 4:2,0,0 "},
      {2 * kSecond, true, "0:4,4,4 4:2,0,0 "},
      {0, true, "0:0,0,0 4:2,0,0 "},  // the start key is reset, not removed
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.found, animation.RemoveKeyFrame(row.time)) << row.time;
    EXPECT_EQ(row.keys, Keys(animation)) << row.time;
  }

  // Keys are left at 0 and 4 s. With the option off an edit goes to the key before the given time,
  // even if the next is nearer: 3 s gives 0 and 5 s gives 4 s. With it on, the edit takes the
  // given time itself.
  animation.SetKeyAtCurrentTime(false);
  EXPECT_EQ(0, animation.GetEditTime(3 * kSecond));
  EXPECT_EQ(4 * kSecond, animation.GetEditTime(5 * kSecond));
  EXPECT_EQ(0, animation.GetEditTime(0));
  animation.SetKeyAtCurrentTime(true);
  EXPECT_EQ(3 * kSecond, animation.GetEditTime(3 * kSecond));
}

TEST_F(AnimationTest, MovesStartFromThePoseTheAnimationHasThen) {
  CAnimation animation("Scene", node, 10 * kSecond);
  // Linear mode makes the halfway pose easy to predict: between 0 at 0 s and 10 at 2 s, x is 5 at
  // 1 s.
  animation.SetInterpolationMode(true);
  animation.SetSceneManager(manager);
  animation.SetKeyFrame(2 * kSecond, {10, 0, 0}, Ogre::Quaternion::IDENTITY);
  ASSERT_EQ(S_OK, animation.TranslateKeyFrame(kSecond, {0, 1, 0}));  // halfway: (5, 0, 0)
  EXPECT_EQ("0:0,0,0 1:5,1,0 2:10,0,0 ", Keys(animation));
  const Ogre::Quaternion quarter(Ogre::Degree(90), Ogre::Vector3::UNIT_Y);
  // Rotations add to what the key already holds: two quarter turns about y must give 180 degrees,
  // where a plain overwrite would leave 90.
  ASSERT_EQ(S_OK, animation.RotateKeyFrame(2 * kSecond, quarter));
  ASSERT_EQ(S_OK, animation.RotateKeyFrame(2 * kSecond, quarter));
  const Ogre::Quaternion half = animation.FindKeyFrame(2 * kSecond)->getRotation();
  EXPECT_TRUE(half.equals(Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_Y), Ogre::Degree(0.5f)));
  // The angles are in radians and the first turns about x. Time 0 edits the start key.
  ASSERT_EQ(S_OK, animation.RotateKeyFrameEuler(0, Ogre::Math::HALF_PI, 0, 0));
  EXPECT_TRUE(animation.FindKeyFrame(0)->getRotation().equals(
      Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_X), Ogre::Degree(0.5f)));
}

TEST_F(AnimationTest, LinearAndSplinePositionsBetweenKeys) {
  // The same three keys are played in both modes, so only the interpolation can make the results
  // differ.
  for (bool linear : {true, false}) {
    CAnimation animation(linear ? "Linear" : "Spline", node, 10 * kSecond);
    animation.SetInterpolationMode(linear);
    animation.SetSceneManager(manager);
    animation.SetKeyFrame(kSecond, {10, 0, 0}, Ogre::Quaternion::IDENTITY);
    animation.SetKeyFrame(2 * kSecond, {10, 10, 0}, Ogre::Quaternion::IDENTITY);
    ASSERT_EQ(S_OK, animation.Start());
    // Half a second lies midway between (0, 0, 0) and (10, 0, 0), so the linear result is (5, 0,
    // 0).
    ASSERT_EQ(S_OK, animation.SetTime(kSecond / 2));
    // OGRE applies a track on top of the node's current pose; without the reset, earlier movement
    // would be added in.
    node->resetToInitialState();
    animation.GetOgreAnimation()->apply(animation.GetState()->getTimePosition());
    const Ogre::Vector3 p = node->getPosition();
    if (linear) {
      EXPECT_NEAR(5.0f, p.x, 1e-4);
      EXPECT_NEAR(0.0f, p.y, 1e-4);
    } else {
      // The deviations of x and y are added up, so a bend along either axis counts.
      EXPECT_GT(std::abs(p.y) + std::abs(p.x - 5.0f), 0.1f) << "a spline bends toward the next key";
    }
    // A time that is not applied, past the end or while stopped, returns 1. That is a success
    // code, so a FAILED check would not notice it.
    EXPECT_EQ(1, animation.SetTime(11 * kSecond));  // past the end
    animation.Stop();
    EXPECT_EQ(1, animation.SetTime(kSecond));  // not playing
    EXPECT_FALSE(animation.GetState()->getEnabled());
  }
}

// The pose read right after an edit is the one the node takes with the next frame, from a node whose
// initial pose is not the identity (the camera's track node starts at the scene's camera pose).
TEST_F(AnimationTest, PoseAfterAnEditIsWhatTheNextFrameGivesTheNode) {
  node->setPosition(1, 2, 3);
  node->setOrientation(Ogre::Quaternion(Ogre::Degree(-8), Ogre::Vector3::UNIT_X));
  // Makes the tilted, shifted pose the one that resetToInitialState returns to. Keys are offsets
  // from it, so a GetPose that left it out would show here.
  node->setInitialState();
  CAnimation animation("Scene", node, 10 * kSecond);
  animation.SetSceneManager(manager);
  ASSERT_EQ(S_OK, animation.Start());
  ASSERT_EQ(S_OK, animation.SetTime(kSecond));
  ASSERT_EQ(S_OK, animation.TranslateKeyFrame(kSecond, {0, 0, -3}));
  ASSERT_EQ(S_OK, animation.RotateKeyFrameEuler(kSecond, 0, Ogre::Degree(30).valueRadians(), 0));
  Ogre::Vector3 position;
  Ogre::Quaternion orientation;
  // GetPose works out the pose without moving the node, which the next check confirms: the node
  // still stands at (1, 2, 3).
  ASSERT_TRUE(animation.GetPose(&position, &orientation));
  EXPECT_TRUE(node->getPosition().positionEquals({1, 2, 3})) << "the node has not moved yet";
  // Does by hand what a frame does, reset first and then apply, so that both ways to the pose can
  // be compared.
  node->resetToInitialState();
  animation.GetOgreAnimation()->apply(animation.GetState()->getTimePosition());
  EXPECT_TRUE(position.positionEquals(node->getPosition(), 1e-4f)) << position << " " << node->getPosition();
  EXPECT_TRUE(orientation.equals(node->getOrientation(), Ogre::Degree(0.01f)));
  // The tolerance leaves room for the initial tilt: a 30 degree turn inside a tilt of 8 degrees
  // measures as a yaw of about 30.24.
  EXPECT_NEAR(30.0, orientation.getYaw().valueDegrees(), 0.5);
  // With the state off the node keeps the pose it last had.
  animation.Stop();
  node->setPosition(7, 7, 7);
  // Once stopped, the pose comes from the node and not from the keys. The orientation may be null
  // when only the position is wanted.
  ASSERT_TRUE(animation.GetPose(&position, nullptr));
  EXPECT_TRUE(position.positionEquals({7, 7, 7}));
}

TEST_F(AnimationTest, KeyScaleRewritesEveryKey) {
  CAnimation animation("Stream", node, 10 * kSecond);
  animation.SetSceneManager(manager);
  animation.SetKeyFrame(kSecond, {1, 0, 0}, Ogre::Quaternion::IDENTITY);
  // The scale applies to keys that already exist, the start key included. Without uniform scaling
  // z stays 1; switching it on rewrites the same keys with z at 2.
  animation.SetKeyScale(2);
  for (unsigned short i = 0; i < animation.GetTrack()->getNumKeyFrames(); ++i)
    EXPECT_EQ(Ogre::Vector3(2, 2, 1), animation.GetTrack()->getNodeKeyFrame(i)->getScale());
  animation.SetUniformKeyScale(true);
  for (unsigned short i = 0; i < animation.GetTrack()->getNumKeyFrames(); ++i)
    EXPECT_EQ(Ogre::Vector3(2, 2, 2), animation.GetTrack()->getNodeKeyFrame(i)->getScale());
}

TEST_F(AnimationTest, ProjectReadBeforeASceneKeepsItsKeyFramesAndWritesThemBack) {
  const std::wstring project =
      L"<Project><Animation Name=\"Scene\" AutoMode=\"false\" Linear=\"false\" Spherical=\"true\" "
      L"Start=\"0.000000\" Stop=\"8.000000\"><KeyFrames>"
      L"<Key Time=\"0.000000\"><Position x=\"0.000000\" y=\"0.000000\" z=\"0.000000\"/>"
      L"<Rotation w=\"1.000000\" x=\"0.000000\" y=\"0.000000\" z=\"0.000000\"/></Key>"
      L"<Key Time=\"2.500000\"><Position x=\"1.000000\" y=\"2.000000\" z=\"3.000000\"/>"
      L"<Rotation w=\"0.000000\" x=\"0.000000\" y=\"1.000000\" z=\"0.000000\"/></Key>"
      L"<Other/></KeyFrames></Animation></Project>";
  // The name and length given here differ from the project's, so the checks show that reading
  // replaces both.
  CAnimation animation("x", node, kSecond);
  ASSERT_EQ(S_OK, Read(animation, project));
  EXPECT_EQ("Scene", animation.GetName());
  EXPECT_TRUE(animation.GetSpherical());
  EXPECT_EQ(8 * kSecond, animation.GetStop());
  ASSERT_EQ(2u, animation.GetPendingKeyFrames().size());
  // This text is written while the keys are still pending. It must equal the one written later
  // from the OGRE track, so saving a project does not depend on a scene being loaded.
  const std::wstring pending = Xml(animation);

  animation.SetSceneManager(manager);  // a scene loads
  animation.ApplyPendingKeyFrames();
  EXPECT_TRUE(animation.GetPendingKeyFrames().empty());
  EXPECT_EQ("0:0,0,0 2.5:1,2,3 ", Keys(animation));
  EXPECT_EQ(Ogre::Animation::RIM_SPHERICAL, animation.GetOgreAnimation()->getRotationInterpolationMode());
  EXPECT_EQ(Ogre::Animation::IM_SPLINE, animation.GetOgreAnimation()->getInterpolationMode());
  EXPECT_EQ(pending, Xml(animation));
  EXPECT_NE(std::wstring::npos, pending.find(L"Time=\"2.500000\"")) << pending;

  CAnimation other("y", node, kSecond);
  // The text has no Animation element, so Read passes the Project root. The failed read must leave
  // the name alone.
  EXPECT_EQ(E_FAIL, Read(other, L"<Project><Camera/></Project>"));
  EXPECT_EQ("y", other.GetName());
}

TEST_F(AnimationTest, TimesBeyondAnyProjectAreLeftOut) {
  CAnimation animation("Scene", node, 4 * kSecond);
  // A 64-bit count of 100 ns units ends near 9.2e11 seconds, so 1e300 cannot be stored, and nan is
  // no time at all. Start stays 0, Stop keeps the 4 s from the constructor, and of the four keys
  // only the one at 2 s remains.
  ASSERT_EQ(S_OK, Read(animation, L"<Project><Animation Name=\"Scene\" Start=\"1e300\" Stop=\"nan\"><KeyFrames>"
                                  L"<Key Time=\"1e300\"/><Key Time=\"-1e300\"/><Key Time=\"nan\"/>"
                                  L"<Key Time=\"2\"><Position x=\"1\"/></Key></KeyFrames></Animation></Project>"));
  EXPECT_EQ(0, animation.GetStart());
  EXPECT_EQ(4 * kSecond, animation.GetStop());
  ASSERT_EQ(1u, animation.GetPendingKeyFrames().size());
  animation.SetSceneManager(manager);
  animation.ApplyPendingKeyFrames();
  // The file's remaining key is not at 0, so the track adds its identity start key. The
  // coordinates missing from the Position read as 0.
  EXPECT_EQ("0:0,0,0 2:1,0,0 ", Keys(animation));
}

TEST_F(AnimationTest, KeyFramesNoNodeCanTakeReadAsNeutral) {
  CAnimation animation("Scene", node, 4 * kSecond);
  // Each bad number is replaced on its own: x and y become 0 while z keeps its 2. A rotation of
  // all zeros describes no turn and becomes the identity.
  ASSERT_EQ(S_OK, Read(animation, L"<Project><Animation Name=\"Scene\"><KeyFrames>"
                                  L"<Key Time=\"1\"><Position x=\"nan\" y=\"1e300\" z=\"2\"/>"
                                  L"<Rotation w=\"0\" x=\"0\" y=\"0\" z=\"0\"/></Key>"
                                  L"<Key Time=\"2\"><Rotation w=\"inf\" x=\"0\" y=\"1\" z=\"0\"/></Key>"
                                  L"</KeyFrames></Animation></Project>"));
  animation.SetSceneManager(manager);
  animation.ApplyPendingKeyFrames();
  EXPECT_EQ("0:0,0,0 1:0,0,2 2:0,0,0 ", Keys(animation));
  const Ogre::NodeAnimationTrack* track = animation.GetTrack();
  ASSERT_NE(nullptr, track);
  // Index 0 is the start key the track added, so the keys from the file sit at 1 and 2.
  EXPECT_EQ(Ogre::Quaternion::IDENTITY, track->getNodeKeyFrame(1)->getRotation());
  // inf is refused as a coordinate: its fallback takes its place.
  EXPECT_EQ(Ogre::Quaternion(1, 0, 1, 0), track->getNodeKeyFrame(2)->getRotation());
  // The node takes the keys without its bounds turning into NaN.
  animation.SetTime(kSecond);
  node->_update(true, false);
  EXPECT_FALSE(node->_getDerivedOrientation().isNaN());
}

TEST_F(AnimationTest, ClosingAndReloadingASceneKeepsEveryKeyOnce) {
  CAnimation animation("Scene", node, 10 * kSecond);
  animation.SetSceneManager(manager);
  // The start key is changed from the identity, so a reload that added a fresh one, or kept both,
  // would show in the list.
  animation.SetKeyFrame(0, {7, 0, 0}, Ogre::Quaternion::IDENTITY);
  animation.SetKeyFrame(3 * kSecond, {1, 2, 3}, Ogre::Quaternion::IDENTITY);
  ASSERT_EQ(S_OK, animation.Start());

  // Suspending moves the keys back to the pending list and removes the OGRE animation from the
  // manager, so none of it depends on the scene that closes.
  animation.SuspendKeyFrames();  // the scene closes
  EXPECT_EQ(nullptr, animation.GetOgreAnimation());
  EXPECT_TRUE(manager->getAnimations().empty());
  EXPECT_EQ(2u, animation.GetPendingKeyFrames().size());

  Ogre::SceneManager* next = SharedRoot()->createSceneManager();
  Ogre::SceneNode* nextNode = next->getRootSceneNode()->createChildSceneNode();
  // The manager and node are set before the pending keys are applied, since a track needs both.
  animation.SetSceneManager(next);
  animation.SetNode(nextNode);
  animation.ApplyPendingKeyFrames();
  EXPECT_EQ("0:7,0,0 3:1,2,3 ", Keys(animation));
  EXPECT_EQ(S_OK, animation.Start());
  EXPECT_TRUE(animation.GetState()->getEnabled());

  // A node change carries the track over, playing and at its time.
  ASSERT_EQ(S_OK, animation.SetTime(2 * kSecond));
  animation.SetNode(next->getRootSceneNode()->createChildSceneNode());
  EXPECT_EQ("0:7,0,0 3:1,2,3 ", Keys(animation));
  EXPECT_TRUE(animation.IsPlaying());
  EXPECT_FLOAT_EQ(2.0f, animation.GetState()->getTimePosition());
  // This animation lives until the test ends, but its manager goes on the next line, so the track
  // has to be destroyed first.
  animation.DestroyTrack();
  SharedRoot()->destroySceneManager(next);
}

TEST_F(AnimationTest, AutoModeTurnsTheNodeToTheReferenceKeepingItsUpAxis) {
  Ogre::SceneNode* camera = manager->getRootSceneNode()->createChildSceneNode("Camera");
  camera->setOrientation(Ogre::Quaternion(Ogre::Degree(40), Ogre::Vector3::UNIT_Y));
  CAnimationAutoHandler handler;
  handler.ReferenceNode = camera;
  CAnimation animation("Stream", node, kSecond);
  CAnimation ownCamera("Scene", camera, kSecond);
  // Register reports success here although the animation is not taken in: turning the reference
  // node towards itself would have no meaning. The missing handler pointer tells the two cases
  // apart.
  EXPECT_TRUE(handler.Register(&ownCamera));  // the reference node's own animation is not listed
  EXPECT_EQ(nullptr, ownCamera.GetAutoHandler());
  EXPECT_TRUE(handler.Register(&animation));
  EXPECT_EQ(Ogre::Quaternion::IDENTITY, node->getOrientation());  // AutoMode is off
  // Switching the mode on turns the node at once, without waiting for UpdateAll.
  animation.SetAutoMode(true);
  EXPECT_TRUE(node->getOrientation().equals(camera->getOrientation(), Ogre::Degree(0.5f)));
  // The camera turns from 40 to -25 degrees, so the node can only match again if UpdateAll really
  // turns it.
  camera->setOrientation(Ogre::Quaternion(Ogre::Degree(-25), Ogre::Vector3::UNIT_Y));
  handler.UpdateAll();
  EXPECT_TRUE(node->getOrientation().equals(camera->getOrientation(), Ogre::Degree(0.5f)));
  EXPECT_TRUE(node->getOrientation().yAxis().positionEquals(Ogre::Vector3::UNIT_Y, 1e-4f));
  EXPECT_TRUE(handler.Unregister(&animation));
  // A second removal finds nothing and says so.
  EXPECT_FALSE(handler.Unregister(&animation));
  {
    CAnimation scoped("Scoped", node, kSecond);
    handler.Register(&scoped);
  }  // leaves the handler as it goes
  // The scoped animation no longer exists; had it stayed listed, this call would reach a destroyed
  // object.
  handler.UpdateAll();
}

}  // namespace
