/*
 * Exercises key-frame editing, undo and redo, scene changes, and starting and stopping, on a
 * renderer that has a marker scene, a main stream with a hand-set clock and "Scene" as its current
 * animation. The tests move the time line with SetPosition, edit through the renderer, and check
 * the key frames in the animation itself. Camera poses are read inside Invoke, and where they
 * depend on the time line the test first waits for frames, because the pose is applied while a
 * frame renders. What Start and Stop do to the source is read from the stream's own counters and
 * flags.
 */
#include "RenderingTestSupport.h"

#include <Rendering/Animation.h>
#include <Rendering/CameraNode.h>
#include <Rendering/RenderingThread.h>
#include <Rendering/VideoTextureStream.h>

#include <OgreCamera.h>
#include <OgreKeyFrame.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <gtest/gtest.h>

using namespace RenderingTest;

namespace {

// Stream times count units of 100 ns, so this is one second.
const LONGLONG kSecond = 10000000;

// A source whose clock the test sets; it may carry a plane node of its own.
class ClockStream : public CVideoTextureStream {
 public:
  // The node is only remembered, not owned; a stream made without one returns null from
  // GetSceneNode.
  ClockStream(const std::string& name, LONGLONG duration, Ogre::SceneNode* node = nullptr)
      : m_name(name), m_duration(duration), m_node(node) {}
  const std::string& GetName() const override { return m_name; }
  // Running does not advance this clock. It moves only through SetPosition, which lets the tests
  // compare positions exactly.
  LONGLONG GetPosition() override { return m_position; }
  LONGLONG GetDuration() override { return m_duration; }
  // 400000 units are 40 ms, or 25 pictures a second.
  LONGLONG GetSourceFrameDuration() override { return 400000; }
  void SetPosition(LONGLONG time) override { m_position = time; }
  Ogre::SceneNode* GetSceneNode() const override { return m_node; }
  HRESULT Run() override {
    ++runs;
    return S_OK;
  }
  HRESULT Pause() override {
    ++pauses;
    return S_OK;
  }
  void SetSynchronised(BOOL on) override { synchronised = on; }
  void SetMute(BOOL on) override { muted = on; }

  int runs = 0;
  int pauses = 0;
  BOOL synchronised = FALSE;
  BOOL muted = FALSE;

 private:
  std::string m_name;
  LONGLONG m_duration;
  LONGLONG m_position = 0;
  Ogre::SceneNode* m_node;
};

class AnimationControl : public ::testing::Test {
 protected:
  // The order matters: the scene must be loaded and the main stream set before "Scene" is
  // selected, because the tests rely on the camera's track node and the 20 second time line.
  void SetUp() override {
    WriteMarkerSet(dir);
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    main = new ClockStream("main", 20 * kSecond);
    ASSERT_TRUE(rendering.SetMainStream(main));
    ASSERT_TRUE(rendering.SelectAnimation("Scene"));
    scene = rendering.GetCurrentAnimation();
  }
  // Waits for a frame that began after this call.
  void RenderFrames() {
    CRenderingThread* thread = rendering.GetRenderingThread();
    // The cycle under way may have begun before the call, and its end raises the count by one.
    // Only the second increase proves that a whole cycle started afterwards.
    ASSERT_TRUE(thread->WaitForCycles(thread->GetCycles() + 2, 20000));
  }
  // A missing key frame gives NaN, which fails every comparison, so the test reports a failure
  // instead of reading through null.
  Ogre::Vector3 KeyPosition(LONGLONG t) {
    Ogre::TransformKeyFrame* key = scene->FindKeyFrame(t);
    return key ? key->getTranslate() : Ogre::Vector3(NAN, NAN, NAN);
  }
  // The count covers all messages since the fixture was set up; nothing resets it between steps.
  int CountMessages(UINT msg) {
    int count = 0;
    for (const auto& m : rendering.Messages()) count += m.first == msg;
    return count;
  }

  // Members are destroyed in reverse order, so the renderer goes before the folder holding its
  // scene files.
  TempDir dir;
  RecordingRendering rendering;
  CAnimation* scene = nullptr;
  ClockStream* main = nullptr;
};

}  // namespace

TEST_F(AnimationControl, CameraFollowsTheSceneAnimationThroughItsTrackNode) {
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(rendering.GetCameraNode(), nullptr);
  EXPECT_EQ(rendering.GetCameraNode()->GetTrackNode()->getName(), "Cam_track");

  // The identity key frame at 0 is not removable, and no key frame may be added at 0.
  BOOL mayAdd = TRUE;
  // mayAdd starts as TRUE, so finding it FALSE afterwards shows that the call wrote it.
  EXPECT_FALSE(rendering.HasKeyFrameAtPosition(&mayAdd));
  EXPECT_FALSE(mayAdd);

  rendering.SetPosition(kSecond);
  EXPECT_EQ(rendering.GetPosition(), kSecond);
  EXPECT_FALSE(rendering.HasKeyFrameAtPosition(&mayAdd));
  EXPECT_TRUE(mayAdd);
  ASSERT_TRUE(rendering.AddKeyFrame());
  EXPECT_EQ(CountMessages(WM_KEYFRAME_CHANGED), 1);
  rendering.MoveCamera(10, 0, 4);
  // The key frame stores the move with x and z negated: (10, 0, 4) becomes (-10, 0, -4).
  EXPECT_TRUE(KeyPosition(kSecond).positionEquals(Ogre::Vector3(-10, 0, -4)));
  EXPECT_TRUE(rendering.HasKeyFrameAtPosition(&mayAdd));
  EXPECT_TRUE(rendering.HasPrevKeyFrame() == FALSE) << "the neutral key frame at 0 does not count";

  // Half way the camera is half way; the picture shows it because the frame applies the animation.
  rendering.SetPosition(kSecond / 2);
  RenderFrames();
  Ogre::Vector3 position;
  rendering.Invoke([&] { position = rendering.GetCamera()->getDerivedPosition(); });
  // Half way between the identity at 0 and (-10, 0, -4) at one second is (-5, 0, -2), added to the
  // camera's own z of 10.
  EXPECT_NEAR(position.x, -5, 0.01);
  EXPECT_NEAR(position.y, 0, 0.01);
  EXPECT_NEAR(position.z, 10 - 2, 0.01);

  EXPECT_TRUE(rendering.HasNextKeyFrame());
  ASSERT_TRUE(rendering.GoToNextKeyFrame());
  EXPECT_EQ(rendering.GetPosition(), kSecond);
  RenderFrames();
  rendering.Invoke([&] { position = rendering.GetCamera()->getDerivedPosition(); });
  EXPECT_NEAR(position.x, -10, 0.01);
  EXPECT_NEAR(position.z, 10 - 4, 0.01);
}

TEST_F(AnimationControl, RotationsTurnTheCameraOrTheCurrentKeyFrame) {
  // Without a current animation the camera itself yaws by -1.3 degrees.
  ASSERT_TRUE(rendering.SetCurrentAnimation(nullptr) == FALSE);
  rendering.RotateCamera(10, 0, 0);
  Ogre::Quaternion turned;
  rendering.Invoke([&] { turned = rendering.GetCamera()->getOrientation(); });
  EXPECT_NEAR(turned.getYaw().valueDegrees(), -1.3, 1e-3);

  // With "Scene" current the key frame turns by Y = -1.3 degrees; a source's animation by +6.5.
  Ogre::SceneNode* plane = nullptr;
  rendering.Invoke([&] { plane = rendering.GetSceneManager()->getRootSceneNode()->createChildSceneNode("Plane"); });
  // The stream has to be added first: CreateAnimation looks its name up and returns null for an
  // unknown one. A second call with the same name returns the existing animation.
  ASSERT_TRUE(rendering.AddStream(new ClockStream("clip", 2 * kSecond, plane)));
  CAnimation* clip = rendering.CreateAnimation("clip");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(rendering.CreateAnimation("clip"), clip);
  EXPECT_EQ(rendering.CreateAnimation("absent"), nullptr);
  const struct {
    CAnimation* animation;
    double degrees;
  } cases[] = {{scene, -1.3}, {clip, 6.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.animation->GetName());
    ASSERT_TRUE(rendering.SetCurrentAnimation(c.animation));
    // Away from 0, because no key frame may be added there. No AddKeyFrame follows: the rotation
    // itself creates the key frame at one second.
    rendering.SetPosition(kSecond);
    rendering.RotateCamera(10, 0, 0);
    Ogre::TransformKeyFrame* key = c.animation->FindKeyFrame(kSecond);
    ASSERT_NE(key, nullptr);
    EXPECT_NEAR(key->getRotation().getYaw().valueDegrees(), c.degrees, 1e-3);
  }
}

TEST_F(AnimationControl, UndoAndRedoWalkTheKeyFrameEdits) {
  rendering.SetPosition(kSecond);
  ASSERT_TRUE(rendering.AddKeyFrame());  // set at 0
  rendering.MoveCamera(10, 0, 0);
  // UpdateKeyFrame closes the move as a history entry of its own, so the history now holds three
  // edits: the addition, -10 and -20.
  rendering.UpdateKeyFrame();  // set at -10
  rendering.MoveCamera(10, 0, 0);
  rendering.UpdateKeyFrame();  // set at -20
  ASSERT_TRUE(KeyPosition(kSecond).positionEquals(Ogre::Vector3(-20, 0, 0)));

  // The steps depend on one another and must run in this order. Where present is false, x is not
  // looked at.
  struct Step {
    const char* what;
    BOOL (CRendering::*call)();
    bool present;
    float x;
  };
  const Step steps[] = {
      {"undo the second move", &CRendering::Undo, true, -10},
      {"undo the first move", &CRendering::Undo, true, 0},
      {"undo the addition", &CRendering::Undo, false, 0},
      {"redo the addition", &CRendering::Redo, true, 0},
      {"redo the first move", &CRendering::Redo, true, -10},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Going back to 0 before each step shows that the undo or redo itself moved the time line.
    rendering.SetPosition(0);
    ASSERT_TRUE((rendering.*step.call)());
    EXPECT_EQ(rendering.GetPosition(), kSecond) << "the time line goes to the key frame";
    Ogre::TransformKeyFrame* key = scene->FindKeyFrame(kSecond);
    EXPECT_EQ(key != nullptr, step.present);
    if (key && step.present) EXPECT_NEAR(key->getTranslate().x, step.x, 1e-4);
  }

  // A removal undone brings the key frame back with its pose.
  rendering.SetPosition(kSecond);
  ASSERT_TRUE(rendering.RemoveKeyFrame());
  EXPECT_EQ(scene->FindKeyFrame(kSecond), nullptr);
  EXPECT_GE(CountMessages(WM_KEYFRAME_REMOVED), 1);
  ASSERT_TRUE(rendering.Undo());
  // The last redo left the key frame at -10, so that is the pose the removal took away.
  EXPECT_NEAR(KeyPosition(kSecond).x, -10, 1e-4);

  // A cleared history has nothing to undo or redo.
  rendering.GetHistory()->Clear();
  EXPECT_FALSE(rendering.Undo());
  EXPECT_FALSE(rendering.Redo());
}

TEST_F(AnimationControl, KeyFramesSurviveASceneChangeAndGoWithAFullClose) {
  rendering.SetPosition(kSecond);
  ASSERT_TRUE(rendering.AddKeyFrame());
  // Unlike x and z, y keeps its sign: the key frame holds +6.
  rendering.MoveCamera(0, 6, 0);
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  CAnimation* again = rendering.FindAnimation("Scene");
  ASSERT_EQ(again, scene) << "animations survive a scene change";
  // The animation survives but is no longer current, so it must be selected again before further
  // edits.
  EXPECT_EQ(rendering.GetCurrentAnimation(), nullptr);
  ASSERT_NE(again->FindKeyFrame(kSecond), nullptr);
  EXPECT_TRUE(again->FindKeyFrame(kSecond)->getTranslate().positionEquals(Ogre::Vector3(0, 6, 0)));
  // The surviving animation is bound to the track node of the newly loaded scene.
  EXPECT_EQ(again->GetNode(), rendering.GetCameraNode()->GetTrackNode());

  // A full close also drops the animations and streams, so the fixture's scene and main pointers
  // are not used after it.
  rendering.CloseScene(TRUE);
  EXPECT_EQ(rendering.FindAnimation("Scene"), nullptr);
  EXPECT_EQ(rendering.GetMainStream(), nullptr);
}

TEST_F(AnimationControl, StartAndStopDriveTheStreamsAndTheOutputFrames) {
  // A preview runs the streams unsynchronised; frames then reach the render texture.
  ASSERT_TRUE(rendering.Start(0));
  EXPECT_TRUE(rendering.IsRunning());
  EXPECT_EQ(main->runs, 1);
  EXPECT_FALSE(main->synchronised);
  RenderFrames();
  EXPECT_GT(rendering.GetFramesRendered(), 0u);
  EXPECT_TRUE(rendering.Start(1)) << "a start while running changes nothing";
  EXPECT_EQ(main->runs, 1);

  // The stop goes back a quarter of a second, never before 0.
  const struct {
    // From 10 s the stop goes back to 9.75 s; from 0.1 s it would reach -0.15 s and is held at 0.
    LONGLONG at, after;
  } stops[] = {{10 * kSecond, 10 * kSecond - 2500000}, {1000000, 0}, {0, 0}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.at);
    // The position is set on the stream, not the renderer: Stop takes the time from the main
    // source's clock.
    main->SetPosition(stop.at);
    ASSERT_TRUE(rendering.Stop());
    EXPECT_FALSE(rendering.IsRunning());
    EXPECT_EQ(rendering.GetPosition(), stop.after);
    // Restarted so that the next pass has something to stop; the last restart is ended after the
    // loop.
    ASSERT_TRUE(rendering.Start(0));
  }
  ASSERT_TRUE(rendering.Stop());
  EXPECT_EQ(WaitForSingleObject(rendering.GetStopEvent(), 0), WAIT_OBJECT_0) << "no recording: the stop event stays set";

  // A recording at "Auto" rate synchronises and mutes the streams and starts at the range start; at 25 it does not.
  const struct {
    int rate;
    BOOL synchronised;
  } recordings[] = {{0, TRUE}, {25, FALSE}};
  rendering.SetRenderStop(15 * kSecond);
  rendering.SetRenderStart(3 * kSecond);
  for (const auto& recording : recordings) {
    SCOPED_TRACE(recording.rate);
    rendering.SetFrameRate(recording.rate);
    ASSERT_TRUE(rendering.Start(1));
    EXPECT_EQ(main->synchronised, recording.synchronised);
    // Mute follows the same rule as synchronisation. The second pass also shows that the mute from
    // the first does not remain.
    EXPECT_EQ(main->muted, recording.synchronised);
    EXPECT_EQ(rendering.GetPosition(), 3 * kSecond);
    EXPECT_EQ(WaitForSingleObject(rendering.GetStopEvent(), 0), WAIT_OBJECT_0) << "without an output nothing records";
    ASSERT_TRUE(rendering.Stop());
    EXPECT_FALSE(main->synchronised);
  }
}
