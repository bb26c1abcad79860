// The renderer's "AudioMixingThread": one mix of the sources' sound every 70 ms while a recording runs.
#pragma once

#include <MediaRuntime/CThread.h>

class CRendering;

class CAudioMixingThread : public CThread {
 public:
  explicit CAudioMixingThread(CRendering* rendering);

 protected:
  void DoWork(LPVOID param) override;

 private:
  CRendering* m_rendering;
};
