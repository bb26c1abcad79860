/*
 * Walks the DxDiag interfaces as a client would, from provider to root container to its two
 * branches, against the real machine. Expected values come from uname at run time, and the device
 * checks accept any number of cards, including none.
 */
#include <SysInfo/DxDiag.h>
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

TEST(DxDiag, SystemInfoComesFromTheKernelAndAbsentPropertiesStayAbsent) {
  IDxDiagProvider* provider = nullptr;
  ASSERT_EQ(DxDiagCreateProvider(&provider), S_OK);
  DXDIAG_INIT_PARAMS params = {16, 110, FALSE, nullptr};
  // Only the header version differs between the two Initialize calls, so it alone must decide
  // between refusal and success.
  EXPECT_EQ(provider->Initialize(&params), E_INVALIDARG);
  params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
  ASSERT_EQ(provider->Initialize(&params), S_OK);
  IDxDiagContainer* root = nullptr;
  ASSERT_EQ(provider->GetRootContainer(&root), S_OK);
  IDxDiagContainer* info = nullptr;
  ASSERT_EQ(root->GetChildContainer(L"DxDiag_SystemInfo", &info), S_OK);

  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  unsigned major = 0;
  sscanf(names.release, "%u", &major);
  VARIANT value;
  ASSERT_EQ(info->GetProp(L"dwOSMajorVersion", &value), S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, major);
  ASSERT_EQ(info->GetProp(L"ullPhysicalMemory", &value), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  // The 64-bit byte count travels as a string property, so it is parsed before being compared.
  EXPECT_GT(std::stoull(std::wstring(value.bstrVal)), 0u);
  // The variant is reused for the next property, so its string has to be freed first.
  VariantClear(&value);
  ASSERT_EQ(info->GetProp(L"szMachineNameEnglish", &value), S_OK);
  EXPECT_EQ(std::wstring(value.bstrVal).size(), strlen(names.nodename));
  VariantClear(&value);
  // Windows-only properties are not invented.
  EXPECT_EQ(info->GetProp(L"szWindowsDir", &value), E_INVALIDARG);
  EXPECT_EQ(info->GetProp(L"dwDirectXVersionMajor", &value), E_INVALIDARG);

  IDxDiagContainer* devices = nullptr;
  ASSERT_EQ(root->GetChildContainer(L"DxDiag_DisplayDevices", &devices), S_OK);
  // A starting value that the call must overwrite; the check below would fail if count were left
  // alone.
  DWORD count = 99;
  EXPECT_EQ(devices->GetNumberOfChildContainers(&count), S_OK);
  EXPECT_LT(count, 99u);
  for (DWORD i = 0; i < count; ++i) {
    WCHAR name[256];
    ASSERT_EQ(devices->EnumChildContainerNames(i, name, 256), S_OK);
    IDxDiagContainer* device = nullptr;
    ASSERT_EQ(devices->GetChildContainer(name, &device), S_OK);
    VARIANT adapter;
    EXPECT_EQ(device->GetProp(L"iAdapter", &adapter), S_OK);
    // Optional, since the renderer is recorded on the first device only, and only when OpenGL
    // could be queried.
    if (device->GetProp(L"szDescription", &value) == S_OK) {
      EXPECT_EQ(value.vt, VT_BSTR);
      EXPECT_GT(SysStringLen(value.bstrVal), 0u) << "a renderer string is never empty";
      VariantClear(&value);
    }
    device->Release();
  }
  devices->Release();
  info->Release();
  root->Release();
  provider->Release();
}
