// The process-wide MCSamples engine, made by the first export that needs it.
#pragma once

#include "CSamplesDownloader.h"

class CMCSamplesFactory : public CSamplesDownloader {
 public:
  ~CMCSamplesFactory() override;
  static CMCSamplesFactory* Instance();

 private:
  CMCSamplesFactory() = default;
  LONG m_attachCount = 0;
};
