/*
 * Keeps the picture format as a number in memory and as a name in the file. Writing picks the name
 * by number, and reading compares names ignoring case and also accepts jpg for Jpeg.
 */
#include <Options/ImagesOptions.h>

#include <Runtime/XmlHelpers.h>

#include <Win32/Crt.h>

CImagesOptions::CImagesOptions(COptionsProvider* owner)
    : COptions(OutputTypeImages, L"Images", L".jpg;.png;.bmp", owner), Format(FormatJpeg) {}

HRESULT CImagesOptions::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToWrite(document, element);
  if (!options) return S_OK;
  LPCWSTR text = nullptr;
  switch (Format) {
    case FormatJpeg: text = L"Jpeg"; break;
    case FormatBmp: text = L"Bmp"; break;
    case FormatPng: text = L"Png"; break;
    // A number without a name leaves text null, so Options is written without a Format child.
    default: break;
  }
  if (text) AppendTextElement(document, L"Format", options, text);
  options->Release();
  return S_OK;
}

HRESULT CImagesOptions::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToRead(element);
  if (!options) return S_OK;
  BSTR text = nullptr;
  // An unknown name such as gif matches none of the branches and leaves Format as it was.
  if (XmlGetChildText(&text, options, L"Format") && text) {
    if (_wcsicmp(text, L"jpeg") == 0 || _wcsicmp(text, L"jpg") == 0)
      Format = FormatJpeg;
    else if (_wcsicmp(text, L"png") == 0)
      Format = FormatPng;
    else if (_wcsicmp(text, L"bmp") == 0)
      Format = FormatBmp;
  }
  SysFreeString(text);
  options->Release();
  return S_OK;
}

void CImagesOptions::Assign(const COptions* source, BOOL flag) {
  if (source && source != this && source->Type == Type) Format = static_cast<const CImagesOptions*>(source)->Format;
  COptions::Assign(source, flag);
}
