/*
 * Keeps one codec's name, identity and two flags, and moves them to and from the attributes of a
 * "Codec" element. Matches and IsSameCodec decide whether two entries mean the same codec. The
 * texts are owned arrays, so an entry is duplicated through CopyFrom, which copies them too.
 */
#include <Settings/AviCodec.h>

#include <Settings/WideString.h>
#include <Runtime/XmlHelpers.h>

#include <Com/Com.h>
#include <Com/ComDef.h>
#include <Win32/Crt.h>

namespace {

const wchar_t kElementName[] = L"Codec";

// Null equals nothing, not even null, so two entries without an ID do not match by it.
bool SameText(LPCWSTR a, LPCWSTR b) { return a && b && _wcsicmp(a, b) == 0; }

// Reads a "true"/"false" attribute into flag when present.
void ReadFlag(IXMLDOMElement* element, LPCWSTR name, LONG& flag) {
  bool value = false;
  if (XmlGetAttributeBool(name, &value, element)) flag = value ? 1 : 0;
}

}  // namespace

CAviCodec::CAviCodec() : m_isSupported(0), m_isVideo(0), m_name(nullptr), m_id(nullptr) {
  // Named in full because CAviCodec::SetName hides the one of the base and would set the codec's
  // display name.
  CSeriallizeBase::SetName(kElementName);
}

CAviCodec::~CAviCodec() {
  delete[] m_name;
  delete[] m_id;
}

CAviCodec* CAviCodec::CopyFrom(const CAviCodec& other) {
  auto* codec = new CAviCodec();
  codec->m_isSupported = other.m_isSupported;
  codec->m_isVideo = other.m_isVideo;
  codec->SetName(other.m_name);
  codec->SetID(other.m_id);
  return codec;
}

void CAviCodec::SetName(LPCWSTR text) { AssignWideString(&m_name, text); }

void CAviCodec::SetID(LPCWSTR text) { AssignWideString(&m_id, text); }

BOOL CAviCodec::IsOwnEncoder() const {
  IID clsid;
  return m_id && SUCCEEDED(IIDFromString(m_id, &clsid));
}

BOOL CAviCodec::Matches(LPCWSTR text) const { return text && (SameText(text, m_id) || SameText(text, m_name)); }

BOOL CAviCodec::IsSameCodec(const CAviCodec& listed, const CAviCodec& probe) {
  if (listed.m_isVideo != probe.m_isVideo) return FALSE;
  // Either text of the probe may hit, so a compressor whose moniker changed but whose name did not
  // is still the same one.
  return listed.Matches(probe.m_id) || listed.Matches(probe.m_name);
}

HRESULT CAviCodec::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  bool own = !IsElementNamed(element, kElementName);
  IXMLDOMElement* codec = XmlOwnElement(document, element, kElementName);
  if (!codec) return S_OK;
  if (own) {
    _bstr_t lineFeed(L"\n");
    codec->put_text(lineFeed);
  }
  if (m_name) SetStringAttribute(document, codec, L"Name", m_name);
  if (m_id) SetStringAttribute(document, codec, L"ID", m_id);
  SetBoolAttribute(document, codec, L"IsVideo", m_isVideo == 1);
  SetBoolAttribute(document, codec, L"IsSupported", m_isSupported == 1);
  codec->Release();
  return S_OK;
}

HRESULT CAviCodec::ReadElement(IXMLDOMElement* element) {
  if (!IsElementNamed(element, kElementName)) return S_FALSE;
  // Freed first, since XmlGetAttribute stores new arrays straight into the members.
  SetName(nullptr);
  SetID(nullptr);
  XmlGetAttribute(element, L"Name", &m_name);
  XmlGetAttribute(element, L"ID", &m_id);
  ReadFlag(element, L"IsVideo", m_isVideo);
  ReadFlag(element, L"IsSupported", m_isSupported);
  return m_name ? S_OK : S_FALSE;
}
