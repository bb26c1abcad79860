// What the renderer asks of a video-texture stream: a source of the composite with its own clock,
// picture and scene node. The streams themselves (video, chroma key, overlay) derive from it.
#pragma once

#include <Win32/Windows.h>

#include <string>

namespace Ogre {
class SceneNode;
}

class CVideoTextureStream {
 public:
  virtual ~CVideoTextureStream() = default;

  virtual const std::string& GetName() const = 0;
  // Times in 100 ns units; a negative value means unknown.
  virtual LONGLONG GetPosition() = 0;
  virtual LONGLONG GetDuration() = 0;
  virtual LONGLONG GetSourceFrameDuration() = 0;
  virtual HRESULT SetPosition(LONGLONG time) = 0;
  virtual BOOL IsLooping() const { return FALSE; }
  // Runs the stream's graph; the renderer calls it while it runs.
  virtual HRESULT Run() { return S_OK; }
  virtual HRESULT Pause() { return S_OK; }
  virtual HRESULT Stop() { return S_OK; }
  // A synchronised stream hands over one picture per rendered frame (an "Auto" rate recording).
  virtual void SetSynchronised(BOOL) {}
  // Mutes the stream's own sound output.
  virtual void SetMute(BOOL) {}
  // Copies the stream's next picture into its texture; on the rendering thread.
  virtual void UpdateTexture() {}
  // The node the stream's plane hangs on; null before the stream is in a scene.
  virtual Ogre::SceneNode* GetSceneNode() const { return nullptr; }
  virtual float GetScale() const { return 1.0f; }
  // Stores the scale and applies it to the node.
  virtual void SetScale(float) {}
};
