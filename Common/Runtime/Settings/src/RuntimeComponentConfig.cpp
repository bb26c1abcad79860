/*
 * Builds the list of codecs the program may record with and keeps it in step with the machine.
 * EnumerateCodecs checks the program's own encoders first and then, per switch, the installed
 * compressors; GetCodecList hands out copies of the supported ones. ReadElement loads a stored
 * list and runs the same enumeration over it, so the results of earlier tests are reused.
 * m_enumerated prevents repeated scans, and m_changed tells the settings that a save is due.
 */
#include <Settings/RuntimeComponentConfig.h>

#include <Settings/QuickTimeRuntime.h>

#include <Capturing/CAVICompressorCheckingGraph.h>
#include <Capturing/DSCategory.h>
#include <Log/GlobalLog.h>
#include <Runtime/XmlHelpers.h>

#include <Com/Com.h>

#include <memory>
#include <string>

namespace {

const wchar_t kElementName[] = L"Configuration";

struct OwnEncoder {
  const wchar_t* name;
  CLSID clsid;
  BOOL video;
};

// The program's own encoders, in the order they are checked (each is put at the head of the list).
const OwnEncoder kOwnEncoders[] = {
    {L"MPEG4 Encoder (Mattecraft)",
     {0x92B767AA, 0x4A7F, 0x47E6, {0x99, 0xD9, 0x9D, 0x36, 0x71, 0x26, 0xA6, 0x44}}, TRUE},
    {L"WMV9 Encoder (Mattecraft)",
     {0x371207AB, 0xEF84, 0x4138, {0x82, 0x5D, 0x2E, 0xF9, 0xB9, 0xB2, 0x01, 0x35}}, TRUE},
    {L"H264 Encoder (Mattecraft)",
     {0x75C1A125, 0x9A53, 0x437F, {0xA5, 0x7C, 0x2C, 0xB0, 0x1B, 0xCF, 0xDD, 0xAB}}, TRUE},
    {L"VC-1 Encoder (Mattecraft)",
     {0x85180566, 0x5281, 0x4D7A, {0xB6, 0xE1, 0x92, 0x88, 0x73, 0xAE, 0x91, 0xA4}}, TRUE},
    {L"AAC Encoder (Mattecraft)",
     {0x26DB343F, 0xD09D, 0x442E, {0x83, 0x66, 0x63, 0x14, 0x79, 0x55, 0xCC, 0x7D}}, FALSE},
    {L"AC3 Encoder (Mattecraft)",
     {0xA1174EE6, 0x7A48, 0x4BBA, {0xA7, 0x10, 0x75, 0xDB, 0x3A, 0xDC, 0x58, 0xDE}}, FALSE},
    {L"MP3 Encoder (Mattecraft)",
     {0xB26CAA44, 0x74D8, 0x4389, {0xBD, 0xEA, 0xFD, 0xF8, 0xF1, 0x55, 0x24, 0xC1}}, FALSE},
};

// Whether COM can create the class in process (its server is registered or its class object is).
bool IsClassRegistered(REFCLSID clsid) {
  IUnknown* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (factory) factory->Release();
  return SUCCEEDED(hr) && factory;
}

// The index-th entry's friendly or display name; empty when it cannot be read.
std::wstring ReadName(DSCategory& category, int index, bool friendly) {
  LPWSTR name = nullptr;
  HRESULT hr = friendly ? category.GetFriendlyName(index, &name) : category.GetDisplayName(index, &name);
  std::wstring text = SUCCEEDED(hr) && name ? name : L"";
  delete[] name;
  return text;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  // The log text is narrow, so a character from 0x80 up becomes '?'.
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

CRuntimeComponentConfig::CRuntimeComponentConfig()
    : m_enumerated(FALSE),
      m_changed(FALSE),
      m_quickTimePresent(FALSE),
      m_useInstalledVideo(TRUE),
      m_useInstalledAudio(TRUE) {
  SetName(kElementName);
}

CRuntimeComponentConfig::~CRuntimeComponentConfig() = default;

void CRuntimeComponentConfig::SetSwitches(BOOL useInstalledVideo, BOOL useInstalledAudio) {
  m_useInstalledVideo = useInstalledVideo ? TRUE : FALSE;
  m_useInstalledAudio = useInstalledAudio ? TRUE : FALSE;
}

HRESULT CRuntimeComponentConfig::EnumerateCodecs(BOOL useInstalledVideo, BOOL useInstalledAudio) {
  SetSwitches(useInstalledVideo, useInstalledAudio);
  // The switches are stored before this return, so a later call still changes what GetCodecList
  // gives but scans nothing; only ReadElement clears the flag again.
  if (m_enumerated) return S_OK;
  m_quickTimePresent = IsQuickTimeRuntimePresent() ? TRUE : FALSE;
  EnumerateOwnEncoders();
  if (m_useInstalledVideo) EnumerateInstalled(TRUE);
  if (m_useInstalledAudio) EnumerateInstalled(FALSE);
  m_enumerated = TRUE;
  return S_OK;
}

void CRuntimeComponentConfig::EnumerateOwnEncoders() {
  for (const OwnEncoder& encoder : kOwnEncoders) {
    LPOLESTR text = nullptr;
    if (FAILED(StringFromIID(encoder.clsid, &text)) || !text) continue;
    // StringFromIID gives the brace form that is kept as the ID, so an entry from the file is
    // found here and, when registered, keeps its place and flags.
    int index = m_codecs.Find(text);
    // An encoder whose library is not installed is not offered: choosing it could not record.
    if (!IsClassRegistered(encoder.clsid)) {
      if (index >= 0) {
        m_codecs.RemoveAt(index);
        m_changed = TRUE;
      }
      MC_LOG(LOGTYPE_WARNING, ("Encoder not registered: " + Narrow(encoder.name)).c_str(), REGDB_E_CLASSNOTREG);
    } else if (index < 0) {
      // Own encoders count as supported once registered, without a test graph. Each new one goes
      // to the head: on an empty list with all seven registered, the MP3 encoder, checked last,
      // ends up first and the MPEG4 encoder last of the seven.
      auto* codec = new CAviCodec();
      codec->SetSupported(TRUE);
      codec->SetVideo(encoder.video);
      codec->SetID(text);
      codec->SetName(encoder.name);
      m_codecs.AddHead(codec);
    }
    CoTaskMemFree(text);
  }
}

// video must be exactly TRUE or FALSE, because it is compared with IsVideo() below; another
// non-zero value would match no entry.
void CRuntimeComponentConfig::EnumerateInstalled(BOOL video) {
  std::unique_ptr<DSCategory> category;
  try {
    if (video)
      category.reset(new DSVideoCompressorCategory());
    else
      category.reset(new DSAudioCompressorCategory());
  } catch (...) {
    // Without the category nothing can be compared, so the list stays as it is instead of losing
    // its installed compressors.
    MC_LOG(LOGTYPE_ERROR, "Compressor category could not be opened", E_FAIL);
    return;
  }
  int count = category->GetCount();

  // Entries of compressors that are gone are dropped; own encoders, the other kind and entries that
  // failed their test stay.
  for (int i = 0; i < m_codecs.GetCount();) {
    CAviCodec* codec = m_codecs.GetAt(i);
    if (!codec || !codec->GetID()) {
      m_codecs.RemoveAt(i);
      m_changed = TRUE;
      continue;
    }
    // Entries that failed have to stay, or those still installed would look new below and be
    // tested again at each enumeration.
    if (codec->IsOwnEncoder() || codec->IsVideo() != video || !codec->IsSupported()) {
      ++i;
      continue;
    }
    bool installed = false;
    for (int j = 0; j < count && !installed; ++j) {
      std::wstring name = ReadName(*category, j, false);
      installed = !name.empty() && codec->Matches(name.c_str());
    }
    if (installed) {
      ++i;
    } else {
      // i is not advanced, because the next entry has moved to this position.
      m_codecs.RemoveAt(i);
      m_changed = TRUE;
    }
  }

  // New compressors are listed and tested once; known ones keep their result.
  for (int i = 0; i < count; ++i) {
    // The try block is inside the loop, so a compressor that throws does not keep the others from
    // being checked.
    try {
      auto probe = std::make_unique<CAviCodec>();
      probe->SetVideo(video);
      std::wstring name = ReadName(*category, i, true);
      if (name.empty()) continue;
      std::wstring id = ReadName(*category, i, false);
      if (id.empty()) continue;
      probe->SetName(name.c_str());
      probe->SetID(id.c_str());
      // A name match is enough, so of two compressors of one kind with the same friendly name only
      // the first is listed.
      if (m_codecs.IndexOf(*probe) >= 0) continue;
      // Listed before the test, still marked unsupported: if creating or testing the filter
      // throws, the entry remains and is not tried again.
      CAviCodec* codec = probe.release();
      m_codecs.AddTail(codec);
      m_changed = TRUE;
      IBaseFilter* filter = nullptr;
      if (SUCCEEDED(category->CreateFilter(i, &filter)) && filter) {
        // The holder owns the reference the binding gave.
        DSFilterBase compressor(filter, true);
        HRESULT hr = video ? CAVICompressorCheckingGraph::TryVideoCompressor(&compressor)
                           : CAVICompressorCheckingGraph::TryAudioCompressor(&compressor);
        if (hr == S_OK) codec->SetSupported(TRUE);
      }
    } catch (...) {
      MC_LOG(LOGTYPE_ERROR, "Compressor could not be checked", E_FAIL);
    }
  }
}

CAviCodecsList* CRuntimeComponentConfig::GetCodecList(BOOL video) const {
  auto* list = new CAviCodecsList();
  BOOL useInstalled = video ? m_useInstalledVideo : m_useInstalledAudio;
  for (int i = 0; i < m_codecs.GetCount(); ++i) {
    const CAviCodec* codec = m_codecs.GetAt(i);
    if (codec->IsVideo() != (video ? TRUE : FALSE) || !codec->IsSupported()) continue;
    // An installed compressor already listed stays in m_codecs while its switch is off and is only
    // held back here, so its test result is kept for when the switch comes on again.
    if (!useInstalled && !codec->IsOwnEncoder()) continue;
    list->AddTail(CAviCodec::CopyFrom(*codec));
  }
  return list;
}

HRESULT CRuntimeComponentConfig::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* config = XmlOwnElement(document, element, kElementName);
  if (config) {
    m_codecs.WriteElement(document, config);
    config->Release();
  }
  m_changed = FALSE;
  return S_OK;
}

HRESULT CRuntimeComponentConfig::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* config = XmlFindOwnElement(element, kElementName);
  if (!config) return S_OK;
  // Cleared so that the enumeration at the end runs in full against the entries just read;
  // m_changed starts afresh for that pass.
  m_enumerated = FALSE;
  m_changed = FALSE;
  m_codecs.ReadElement(config);
  config->Release();
  // A stored list is refreshed with the switches as they are: a compressor family switched off stays off.
  return EnumerateCodecs(m_useInstalledVideo, m_useInstalledAudio);
}
