/*
 * Lists the toolbox components of one type as records the caller owns. The only cursor is an
 * index: each call to Next walks the component chain again from its start to that index, so no
 * component is remembered between calls. The component count is taken once at construction and
 * serves only Skip, while Next stops where the chain really ends. The reference on the writer
 * keeps it alive for the constructor's and Clone's use of it.
 */
#include <QuickTimeWriter/CEnumCodecs.h>
#include <QuickTimeWriter/CQuickTimeWriter.h>

#include <Com/Com.h>
#include <Win32/StringApi.h>

#include <cstring>
#include <cwchar>

namespace {

// Zero-filled UTF-16 of at most 199 characters.
void PutName(const WCHAR* text, uint16_t* name) {
  std::memset(name, 0, 400);
  int at = 0;
  for (const WCHAR* c = text; *c && at < 199; ++c) {
    const uint32_t code = uint32_t(*c);
    // A character outside the 16-bit range becomes a surrogate pair, for example 0x1F600 becomes
    // 0xD83D 0xDE00. If only one unit is left the name ends here, so a pair is never split.
    if (code >= 0x10000) {
      if (at + 2 > 199) break;
      name[at++] = uint16_t(0xD800 + ((code - 0x10000) >> 10));
      name[at++] = uint16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      name[at++] = uint16_t(code);
    }
  }
}

}  // namespace

CEnumCodecs::CEnumCodecs(CQuickTimeWriter* writer, OSType type) : m_writer(writer), m_type(type) {
  m_writer->GetOwner()->AddRef();
  if (m_writer->EnsureQuickTime()) {
    ComponentDescription looking{type, 0, 0, 0, 0};
    m_count = LONG(CountComponents(&looking));
  }
  // Counts the uncompressed entry, which exists even when the toolbox could not be started.
  if (type == kAudioEncoderComponentType) ++m_count;
}

CEnumCodecs::~CEnumCodecs() { m_writer->GetOwner()->Release(); }

STDMETHODIMP CEnumCodecs::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IEnumCodecs) || IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IEnumCodecs*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumCodecs::AddRef() { return ULONG(InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) CEnumCodecs::Release() {
  const LONG count = InterlockedDecrement(&m_references);
  if (count == 0) delete this;
  return ULONG(count);
}

STDMETHODIMP CEnumCodecs::Next(ULONG count, CODEC_INFO** codecs, ULONG* fetched) {
  if (!codecs) return E_POINTER;
  // Without fetched the caller could not learn of a partial result, so only a single entry may be
  // asked for then.
  if (fetched) *fetched = 0;
  else if (count > 1) return E_INVALIDARG;
  const bool audio = m_type == kAudioEncoderComponentType;
  ComponentDescription looking{m_type, 0, 0, 0, 0};
  // The chain position of the next component (the audio list's first entry is not one).
  Component component = nullptr;
  // The audio list is one ahead of the chain: at position 3 the uncompressed entry and two
  // components have been passed, so two steps are walked.
  LONG steps = audio && m_position > 0 ? m_position - 1 : m_position;
  for (; steps > 0; --steps) {
    component = FindNextComponent(component, &looking);
    // Skip does not limit the position, so it may lie beyond the end of the chain.
    if (!component) return S_FALSE;
  }
  Handle name = NewHandle(0);
  ULONG done = 0;
  while (count > 0) {
    auto* entry = static_cast<CODEC_INFO*>(CoTaskMemAlloc(sizeof(CODEC_INFO)));
    if (audio && m_position == 0) {
      if (!entry) break;
      entry->dwCode = kCodecNone;
      PutName(L"Not Compressed", entry->szName);
    } else {
      Component next = FindNextComponent(component, &looking);
      ComponentDescription description{};
      // The end of the chain and a failure end the loop alike: the unused entry is freed, while
      // entries already handed out stay valid and counted.
      if (!next || !entry || !name || GetComponentInfo(next, &description, name, nullptr, nullptr) != noErr) {
        CoTaskMemFree(entry);
        break;
      }
      component = next;
      char text[256];
      // The name is a Pascal string with its length in the first byte. That is at most 255, so the
      // text and its terminator fit in 256.
      const size_t length = size_t(static_cast<unsigned char>((*name)[0]));
      std::memcpy(text, *name + 1, length);
      text[length] = 0;
      WCHAR wide[256] = {};
      MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256);
      PutName(wide, entry->szName);
      entry->dwCode = description.componentSubType;
    }
    codecs[done++] = entry;
    ++m_position;
    --count;
  }
  if (name) DisposeHandle(name);
  if (fetched) *fetched = done;
  return count > 0 ? S_FALSE : S_OK;
}

STDMETHODIMP CEnumCodecs::Skip(ULONG count) {
  m_position += LONG(count);
  return m_position >= m_count ? S_FALSE : S_OK;
}

STDMETHODIMP CEnumCodecs::Reset() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP CEnumCodecs::Clone(IEnumCodecs** clone) {
  if (!clone) return E_POINTER;
  auto* copy = new (std::nothrow) CEnumCodecs(m_writer, m_type);
  if (!copy) return E_OUTOFMEMORY;
  // The copy already holds its own writer reference and the one reference that passes to the
  // caller; only the position has to be carried over.
  copy->m_position = m_position;
  *clone = copy;
  return S_OK;
}
