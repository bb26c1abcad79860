// The scene loader's observer plus the steps of a project load around it.
#pragma once

#include <Stage/StageSceneCallback.h>

class CProjectLoadingCallback : public Stage::StageSceneCallback {
 public:
  virtual void InitializingGraphicsEngine() {}
  virtual void StartedProjectLoad() {}
  virtual void LoadingVideoStreams() {}
  virtual void LoadingOutputSettings() {}
  virtual void LoadingAnimationSettings() {}
  virtual void FinishedProjectLoad() {}
};
