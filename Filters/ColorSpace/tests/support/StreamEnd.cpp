/*
 * Ends one filter's stream by stopping it or by draining it, where only the drain path needs
 * IDrainOutput and releases it after both calls.
 */
#include "StreamEnd.h"

#include <Interfaces/IDrainOutput.h>
#include <gtest/gtest.h>

namespace filtertest {

void EndStreamWithoutEndOfStream(IBaseFilter* filter, bool drain) {
  if (!drain) {
    EXPECT_EQ(S_OK, filter->Stop());
    return;
  }
  IDrainOutput* drainOutput = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IDrainOutput, reinterpret_cast<void**>(&drainOutput)));
  EXPECT_EQ(S_OK, drainOutput->DrainOutput());
  EXPECT_EQ(S_FALSE, drainOutput->DrainOutput());
  drainOutput->Release();
}

}  // namespace filtertest
