// "SystemInfo.xml": the computer's description and the registered compressors and filters.
#pragma once

#include <Registry/Registry.h>
#include <Runtime/SeriallizeBase.h>

class CSystemInfo : public CSeriallizeBase {
 public:
  CSystemInfo();
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;

  void WriteDxDiagInfo(IXMLDOMDocument* document, IXMLDOMElement* element);
  void WriteCodecs(IXMLDOMDocument* document, IXMLDOMElement* element);
  void WriteCategoryFilters(IXMLDOMDocument* document, IXMLDOMElement* element, REFCLSID category);
  void WriteFilter(IXMLDOMDocument* document, HKEY key, IXMLDOMElement* element);

  // 1 writes "FilterData" values as hexadecimal bytes.
  LONG m_filterData;
  // 1 "OSInfo", 2 "DirectX", 4 "Codecs".
  LONG m_sections;
};

class CMediaFilesInfo : public CSeriallizeBase {
 public:
  explicit CMediaFilesInfo(const class CStringsList* files) : m_files(files) { SetName(L"Media"); }

 private:
  const CStringsList* m_files;
};

// "%02X" bytes separated by blanks, in a new[] buffer.
LPWSTR FormatHexBytes(const BYTE* data, DWORD size);
