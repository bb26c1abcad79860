/*
 * Writes a description of the machine as XML: system and display properties from DxDiag, then the
 * registered compressors and filters from the registry. WriteElement picks sections by the bits of
 * m_sections and hands each a parent element to fill. The DxDiag part is driven by two name
 * tables, while the codec part goes from category to instance key to the values of each key. Data
 * that cannot be read is mostly left out without stopping the rest, so WriteElement returns S_OK
 * even for a partial report.
 */
#include <Recovery/SystemInfo.h>

#include <Com/Com.h>
#include <Com/OleAuto.h>
#include <Recovery/FileOperations.h>
#include <Runtime/XmlHelpers.h>
#include <SysInfo/DxDiag.h>
#include <Win32/StringApi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Each ID names a key under HKEY_CLASSES_ROOT\CLSID whose Instance subkey lists the registered
// filters.
DEFINE_GUID(CLSID_VideoCompressorCategory, 0x33D9A760, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_AudioCompressorCategory, 0x33D9A761, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_LegacyAmFilterCategory, 0x083863F1, 0x70DE, 0x11D0, 0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);

// Lower bounds of the DirectShow merit classes as WriteFilter reports them; a merit below the
// second is shown as UNUSED.
const DWORD kMeritPreferred = 0x800000;
const DWORD kMeritNormal = 0x600000;

// Each row holds the DxDiag property name and the XML element name. ReadProp chooses the expected
// type from the prefix of the first, so it must be spelled as DxDiag has it.
const wchar_t* const kSystemProps[][2] = {
    {L"dwOSMajorVersion", L"OSMajorVersion"}, {L"dwOSMinorVersion", L"OSMinorVersion"},
    {L"dwOSBuildNumber", L"OSBuildNumber"}, {L"dwOSPlatformID", L"OSPlatformID"},
    {L"dwDirectXVersionMajor", L"DirectXVersionMajor"}, {L"dwDirectXVersionMinor", L"DirectXVersionMinor"},
    {L"szDirectXVersionLetter", L"DirectXVersionLetter"}, {L"bDebug", L"Debug"}, {L"bNECPC98", L"NECPC98"},
    {L"ullPhysicalMemory", L"PhysicalMemory"}, {L"ullUsedPageFile", L"UsedPageFile"},
    {L"ullAvailPageFile", L"AvailPageFile"}, {L"bNetMeetingRunning", L"NetMeetingRunning"},
    {L"bIsD3D8DebugRuntimeAvailable", L"IsD3D8DebugRuntimeAvailable"}, {L"bIsD3DDebugRuntime", L"IsD3DDebugRuntime"},
    {L"nD3DDebugLevel", L"D3DDebugLevel"}, {L"nDDrawDebugLevel", L"DDrawDebugLevel"},
    {L"nDShowDebugLevel", L"DShowDebugLevel"}, {L"szWindowsDir", L"WindowsDir"}, {L"szBuildLab", L"BuildLab"},
    {L"szDxDiagVersion", L"DxDiagVersion"}, {L"szSetupParamEnglish", L"SetupParam"},
    {L"szProcessorEnglish", L"Processor"}, {L"szSystemManufacturerEnglish", L"SystemManufacturer"},
    {L"szSystemModelEnglish", L"SystemModel"}, {L"szBIOSEnglish", L"BIOS"},
    {L"szPhysicalMemoryEnglish", L"PhysicalMemory"}, {L"szCSDVersion", L"CSDVersion"},
    {L"szDirectXVersionEnglish", L"DirectXVersion"}, {L"szDirectXVersionLongEnglish", L"DirectXVersionLong"},
    {L"szMachineNameEnglish", L"MachineName"}, {L"szOSEnglish", L"OS"}, {L"szOSExEnglish", L"OSEx"},
    {L"szOSExLongEnglish", L"OSExLong"}, {L"szLanguagesEnglish", L"Languages"}, {L"szPageFileEnglish", L"PageFile"},
    {L"szTimeEnglish", L"Time"}};

// Same layout for each display device. The 3D entries have the digit moved inward, as in
// Acceleration3DExists, because an XML name cannot begin with a digit.
const wchar_t* const kDeviceProps[][2] = {
    {L"szDeviceName", L"DeviceName"}, {L"szDescription", L"Description"}, {L"szKeyDeviceID", L"KeyDeviceID"},
    {L"szKeyDeviceKey", L"KeyDeviceKey"}, {L"szManufacturer", L"Manufacturer"}, {L"szChipType", L"ChipType"},
    {L"szDACType", L"DACType"}, {L"szRevision", L"Revision"}, {L"szDisplayMemoryEnglish", L"DisplayMemory"},
    {L"szDisplayModeEnglish", L"DisplayMode"}, {L"dwWidth", L"Width"}, {L"dwHeight", L"Height"}, {L"dwBpp", L"Bpp"},
    {L"dwRefreshRate", L"RefreshRate"}, {L"szMonitorName", L"MonitorName"}, {L"szMonitorMaxRes", L"MonitorMaxRes"},
    {L"szDriverName", L"DriverName"}, {L"szDriverVersion", L"DriverVersion"},
    {L"szDriverAttributes", L"DriverAttributes"}, {L"szDriverLanguageEnglish", L"DriverLanguage"},
    {L"szDriverDateEnglish", L"DriverDate"}, {L"lDriverSize", L"DriverSize"}, {L"szMiniVdd", L"MiniVdd"},
    {L"szMiniVddDateEnglish", L"MiniVddDateEnglish"}, {L"lMiniVddSize", L"MiniVddSize"}, {L"szVdd", L"Vdd"},
    {L"bCanRenderWindow", L"CanRenderWindow"}, {L"bDriverBeta", L"DriverBeta"}, {L"bDriverDebug", L"DriverDebug"},
    {L"bDriverSigned", L"DriverSigned"}, {L"bDriverSignedValid", L"DriverSignedValid"},
    {L"szDeviceIdentifier", L"DeviceIdentifier"}, {L"szDriverSignDate", L"DriverSignDate"},
    {L"dwDDIVersion", L"DDIVersion"}, {L"szDDIVersionEnglish", L"DDIVersionString"}, {L"iAdapter", L"Adapter"},
    {L"szVendorId", L"VendorId"}, {L"szDeviceId", L"DeviceId"}, {L"szSubSysId", L"SubSysId"},
    {L"szRevisionId", L"RevisionId"}, {L"dwWHQLLevel", L"WHQLLevel"}, {L"bNoHardware", L"NoHardware"},
    {L"bDDAccelerationEnabled", L"DDAccelerationEnabled"}, {L"b3DAccelerationExists", L"Acceleration3DExists"},
    {L"b3DAccelerationEnabled", L"Acceleration3DEnabled"}, {L"bAGPEnabled", L"AGPEnabled"},
    {L"bAGPExists", L"AGPExists"}, {L"bAGPExistenceValid", L"AGPExistenceValid"}, {L"szDXVAModes", L"DXVAModes"},
    {L"szDDStatusEnglish", L"DDStatus"}, {L"szD3DStatusEnglish", L"D3DStatus"}, {L"szAGPStatusEnglish", L"AGPStatus"},
    {L"szNotesEnglish", L"Notes"}, {L"szRegHelpText", L"RegHelpText"}};

// The property's text by the type its name announces; false when it cannot be read so.
bool ReadProp(IDxDiagContainer* container, LPCWSTR name, std::wstring& text) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(container->GetProp(name, &value))) return false;
  bool ok = true;
  // Names such as dwWidth and iAdapter must hold an unsigned 32-bit value; any other type makes
  // the read fail.
  if (wcsncmp(name, L"dw", 2) == 0 || name[0] == L'i') {
    ok = value.vt == VT_UI4;
    // Printed as signed: 0xFFFFFFFF comes out as -1.
    if (ok) text = std::to_wstring(static_cast<int>(value.ulVal));
  } else if (name[0] == L'n' || name[0] == L'l') {
    ok = value.vt == VT_I4;
    if (ok) text = std::to_wstring(value.lVal);
  } else if (name[0] == L'b') {
    ok = value.vt == VT_BOOL;
    if (ok) text = value.boolVal ? L"true" : L"false";
  } else if (wcsncmp(name, L"ull", 3) == 0) {
    // These 64-bit numbers arrive as decimal text. Parsing and printing them again drops leading
    // zeros and anything after the digits.
    ok = value.vt == VT_BSTR && value.bstrVal != nullptr;
    if (ok) text = std::to_wstring(wcstoull(value.bstrVal, nullptr, 10));
  } else {
    ok = value.vt == VT_BSTR;
    if (ok) text = value.bstrVal ? value.bstrVal : L"";
  }
  // Reached on a type mismatch as well, so a string is freed in either case; text already has its
  // own copy.
  VariantClear(&value);
  return ok;
}

// N is deduced from the table, so rows can be added without keeping a count.
template <size_t N>
void WriteProps(IXMLDOMDocument* document, IXMLDOMElement* element, IDxDiagContainer* container,
                const wchar_t* const (&props)[N][2]) {
  std::wstring text;
  // An unreadable property leaves out its own element only. ReadProp sets text whenever it returns
  // true, so no value carries over from the row before.
  for (const auto& prop : props)
    if (ReadProp(container, prop[0], text)) AppendTextElement(document, prop[1], element, text.c_str());
}

std::wstring GuidText(REFCLSID id) {
  WCHAR text[64] = {};
  StringFromGUID2(id, text, 64);
  return text;
}

}  // namespace

LPWSTR FormatHexBytes(const BYTE* data, DWORD size) {
  // Three characters per byte plus a terminator. The bytes 0A FF become "0A FF", with no space
  // after the last. The caller frees the text with delete[]; a size of 0 gives an empty string.
  LPWSTR text = new WCHAR[size * 3 + 1]();
  for (DWORD i = 0; i < size; ++i) swprintf(text + i * 3, 4, i + 1 < size ? L"%02X " : L"%02X", data[i]);
  return text;
}

// 7 is 1 + 2 + 4, which turns on all three sections. With m_filterData at 0 the raw FilterData
// bytes are not written.
CSystemInfo::CSystemInfo() : m_filterData(0), m_sections(7) { SetName(L"Info"); }

HRESULT CSystemInfo::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  if (document == nullptr || element == nullptr) return E_POINTER;
  if (m_sections & 1) {
    IXMLDOMElement* os = AppendElement(document, L"OSInfo", element);
    if (os != nullptr) {
      WriteDxDiagInfo(document, os);
      os->Release();
    }
  }
  if (m_sections & 2) {
    IXMLDOMElement* directX = AppendElement(document, L"DirectX", element);
    if (directX != nullptr) directX->Release();
  }
  if (m_sections & 4) {
    IXMLDOMElement* codecs = AppendElement(document, L"Codecs", element);
    if (codecs != nullptr) {
      WriteCodecs(document, codecs);
      codecs->Release();
    }
  }
  return S_OK;
}

void CSystemInfo::WriteDxDiagInfo(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IDxDiagProvider* provider = nullptr;
  // Without a provider the OSInfo element simply stays empty.
  if (FAILED(DxDiagCreateProvider(&provider))) return;
  // FALSE keeps DxDiag from checking WHQL driver signatures, which may need to go online for
  // certificates.
  DXDIAG_INIT_PARAMS params = {16, DXDIAG_DX9_SDK_VERSION, FALSE, nullptr};
  IDxDiagContainer* root = nullptr;
  // The provider must be initialized before it can give out its root container.
  if (SUCCEEDED(provider->Initialize(&params)) && SUCCEEDED(provider->GetRootContainer(&root))) {
    IDxDiagContainer* info = nullptr;
    if (SUCCEEDED(root->GetChildContainer(L"DxDiag_SystemInfo", &info))) {
      WriteProps(document, element, info, kSystemProps);
      info->Release();
    }
    IDxDiagContainer* devices = nullptr;
    if (SUCCEEDED(root->GetChildContainer(L"DxDiag_DisplayDevices", &devices))) {
      IXMLDOMElement* list = AppendElement(document, L"DisplayDevices", element);
      // Starts at 0 so that a failed count call leaves the loop with nothing to do.
      DWORD count = 0;
      devices->GetNumberOfChildContainers(&count);
      for (DWORD i = 0; list != nullptr && i < count; ++i) {
        WCHAR name[256];
        IDxDiagContainer* device = nullptr;
        // Children are opened by name, so the index is first turned into a name. If either call
        // fails there is no device to release, and the loop moves on.
        if (FAILED(devices->EnumChildContainerNames(i, name, 256)) ||
            FAILED(devices->GetChildContainer(name, &device)))
          continue;
        IXMLDOMElement* item = AppendElement(document, L"Device", list);
        if (item != nullptr) {
          WriteProps(document, item, device, kDeviceProps);
          item->Release();
        }
        device->Release();
      }
      if (list != nullptr) list->Release();
      devices->Release();
    }
    root->Release();
  }
  provider->Release();
}

void CSystemInfo::WriteCodecs(IXMLDOMDocument* document, IXMLDOMElement* element) {
  const std::pair<LPCWSTR, const GUID*> categories[] = {{L"VideoCompressors", &CLSID_VideoCompressorCategory},
                                                        {L"AudioCompressors", &CLSID_AudioCompressorCategory},
                                                        {L"LegacyFilters", &CLSID_LegacyAmFilterCategory}};
  for (const auto& category : categories) {
    IXMLDOMElement* list = AppendElement(document, category.first, element);
    if (list == nullptr) continue;
    WriteCategoryFilters(document, list, *category.second);
    list->Release();
  }
}

void CSystemInfo::WriteCategoryFilters(IXMLDOMDocument* document, IXMLDOMElement* element, REFCLSID category) {
  // The path is built with a leading backslash, which the + 1 below skips because a registry
  // subkey must not start with one.
  std::wstring path = L"\\CLSID\\" + GuidText(category) + L"\\Instance\\";
  HKEY instances = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str() + 1, 0, KEY_READ, &instances) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    WCHAR name[MAX_PATH];
    // Reset on every pass, since RegEnumKeyExW overwrites it with the length of the name found.
    DWORD length = MAX_PATH;
    // Any error ends the list, not only the one that reports no more keys.
    if (RegEnumKeyExW(instances, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    // A key that cannot be opened is skipped and the index still advances.
    if (RegOpenKeyExW(instances, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    IXMLDOMElement* filter = AppendElement(document, L"Filter", element);
    if (filter != nullptr) {
      WriteFilter(document, key, filter);
      filter->Release();
    }
    RegCloseKey(key);
  }
  RegCloseKey(instances);
}

void CSystemInfo::WriteFilter(IXMLDOMDocument* document, HKEY key, IXMLDOMElement* element) {
  std::wstring clsid;
  bool hasClsid = false;
  for (DWORD index = 0;; ++index) {
    // A registry value name has at most 16383 characters, so this holds the longest one with its
    // terminator.
    WCHAR name[16384];
    DWORD nameLength = 16384, type = 0, size = 0;
    // Asks for the name, type and data size only; the data is read by a second call once a buffer
    // of that size exists.
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    // The key's default value has an empty name, which cannot name an XML element.
    if (name[0] == 0) continue;
    // Two zero bytes more than the data, so that a text without its terminator still ends.
    std::vector<BYTE> data(size + 2, 0);
    DWORD read = size;
    // The first call replaced this with the length of the name, so the full capacity is restored.
    nameLength = 16384;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &read) != ERROR_SUCCESS) continue;
    if (read > size) read = size;
    bool isFilterData = lstrcmpiW(name, L"FilterData") == 0;
    // An empty value still leaves an element, which shows that the value exists.
    if (read == 0) {
      AppendTextElement(document, name, element, nullptr);
    } else if (type == REG_SZ || type == REG_MULTI_SZ || type == REG_EXPAND_SZ) {
      // The text ends at the first null or after read / 2 characters, whichever comes first: 6
      // bytes without a terminator give 3 characters.
      std::wstring text(reinterpret_cast<const WCHAR*>(data.data()),
                        wcsnlen(reinterpret_cast<const WCHAR*>(data.data()), read / sizeof(WCHAR)));
      AppendTextElement(document, name, element, text.c_str());
      // Kept for the server lookup after the loop.
      if (lstrcmpiW(name, L"CLSID") == 0) {
        hasClsid = true;
        clsid = text;
      }
    } else if (type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) {
      // Only the bytes the value holds: a short value is not read past its end.
      DWORD value = 0;
      // The lowest byte comes first: a REG_DWORD stored as 2C 01 00 00 gives 0x2C + 0x100 = 300.
      for (DWORD i = 0; i < read && i < 4; ++i) value |= static_cast<DWORD>(data[i]) << (8 * i);
      AppendTextElement(document, name, element, std::to_wstring(static_cast<int>(value)).c_str());
    } else if (!isFilterData || m_filterData) {
      LPWSTR hex = FormatHexBytes(data.data(), read);
      AppendTextElement(document, name, element, hex);
      delete[] hex;
    }
    // Taken from FilterData even when its raw bytes are left out. The first four bytes are the
    // version and the next four the merit: 00 00 60 00 in the second group is 0x600000, printed as
    // 6291456 with usage NORMAL.
    if (isFilterData && read >= 8) {
      // The top byte is made unsigned before the shift, so a value of 0x80 or more does not run
      // into the sign bit of an int.
      DWORD version = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
      DWORD merit = data[4] | data[5] << 8 | data[6] << 16 | static_cast<DWORD>(data[7]) << 24;
      // Printed as signed, but the comparison below is unsigned: 0xFFFFFFFF shows as -1 and still
      // counts as PREFERRED.
      AppendTextElement(document, L"Merit", element, std::to_wstring(static_cast<int>(merit)).c_str());
      AppendTextElement(document, L"Usage", element,
                        merit >= kMeritPreferred ? L"PREFERRED" : merit >= kMeritNormal ? L"NORMAL" : L"UNUSED");
      AppendTextElement(document, L"Version", element, std::to_wstring(static_cast<int>(version)).c_str());
    }
  }
  // Without a CLSID there is no server key to look up, so Path and FileExists are left out.
  if (!hasClsid) return;
  std::wstring server = L"CLSID\\" + clsid + L"\\InprocServer32";
  WCHAR path[MAX_PATH] = {};
  // One character less than the zeroed buffer, so the path stays terminated even if the stored
  // text is not.
  DWORD size = sizeof(path) - sizeof(WCHAR);
  HKEY serverKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ, &serverKey) == ERROR_SUCCESS) {
    DWORD type = 0;
    // A failed read, such as a path too long for the buffer, is reported as an empty path.
    if (RegQueryValueExW(serverKey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS)
      path[0] = 0;
    RegCloseKey(serverKey);
  }
  AppendTextElement(document, L"Path", element, path);
  AppendTextElement(document, L"FileExists", element, FileExists(path) ? L"true" : L"false");
}
