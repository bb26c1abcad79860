// The external-sync face of the live sources on filters whose pins nobody has asked for yet.
#include <Sources/CBrixAudioSource.h>
#include <Sources/CBrixD3DVideoSource.h>
#include <gtest/gtest.h>

namespace {

struct Source {
  const char* name;
  CUnknown*(WINAPI* create)(LPUNKNOWN, HRESULT*);
};

TEST(LiveSources, ExternalSyncWorksOnAFreshFilter) {
  const Source sources[] = {{"video", &CBrixD3DVideoSource::CreateInstance},
                            {"audio", &CBrixAudioSource::CreateInstance}};
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    HRESULT hr = S_OK;
    CUnknown* object = source.create(nullptr, &hr);
    ASSERT_TRUE(object);
    ASSERT_EQ(hr, S_OK);
    object->NonDelegatingAddRef();
    IExternalSyncSupport* sync = nullptr;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IExternalSyncSupport, reinterpret_cast<void**>(&sync)), S_OK);
    LONG on = -1;
    EXPECT_EQ(sync->GetExternalSync(nullptr), E_POINTER);
    for (LONG value : {TRUE, FALSE, TRUE}) {
      EXPECT_EQ(sync->SetExternalSync(value), S_OK);
      EXPECT_EQ(sync->GetExternalSync(&on), S_OK);
      EXPECT_EQ(on, value);
    }
    // The setting lives on the one pin the filter then shows.
    auto* filter = static_cast<CBasePushSourceFilter*>(object);
    EXPECT_EQ(filter->GetPinCount(), 1);
    ASSERT_TRUE(filter->FindPinById(1));
    EXPECT_TRUE(filter->FindPinById(1)->GetExternalSync());
    EXPECT_EQ(filter->FindPinById(2), nullptr);
    sync->Release();
    object->NonDelegatingRelease();
  }
}

}  // namespace
