// The process-wide updater, made by the first export that needs it.
#pragma once

#include "CMCUpdater.h"

class CMCConfigFactory : public CMCUpdater {
 public:
  ~CMCConfigFactory() override;
  static CMCConfigFactory* Instance();

 private:
  CMCConfigFactory() = default;
  LONG m_attachCount = 0;
};
