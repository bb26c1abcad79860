/*
 * Offers the video and audio codecs of the Windows Media runtime, with a format list that follows
 * the audio codec. LoadCodecs copies names, FourCCs and format descriptions into two vectors, and
 * the combos are filled from those. Codec combos start with "Default", stored as FourCC 0, and the
 * format combo with "Auto", stored as -1, so item k stands for entry k - 1. UpdateControls and the
 * audio codec handler both go through AudioCodecSelected, whose flag tells a user's choice from a
 * mere display.
 */
#include <OptionsDialogs/CWMVOptionsDlg.h>

#include <Win32/ModuleApi.h>
#include <WindowsMedia/WmSdk.h>

#include <cwchar>

BEGIN_MESSAGE_MAP(CWMVOptionsDlg, COptionsDlg)
  ON_CBN_SELCHANGE(1153, &CWMVOptionsDlg::OnVideoCodecChanged)
  ON_CBN_SELCHANGE(1155, &CWMVOptionsDlg::OnAudioCodecChanged)
  ON_CBN_SELCHANGE(1159, &CWMVOptionsDlg::OnAudioFormatChanged)
END_MESSAGE_MAP()

CWMVOptionsDlg::CWMVOptionsDlg(CWnd* parent) : COptionsDlg(IDD, parent, new CWMVOptions()) {}

namespace {

// Text the runtime writes into a buffer it sizes first.
template <typename Fill>
std::wstring RuntimeText(Fill fill) {
  // The first call passes no buffer and gets the length, the second fills the text.
  DWORD length = 0;
  if (FAILED(fill(nullptr, &length)) || length == 0) return std::wstring();
  std::wstring text(length, L'\0');
  if (FAILED(fill(text.data(), &length))) return std::wstring();
  // Cuts the string at its first null, so the terminator and unused space do not count as text.
  text.resize(wcslen(text.c_str()));
  return text;
}

// The codecs of the major type that have formats, with their formats' descriptions.
void ReadCodecs(IWMCodecInfo3* info, REFGUID type, std::vector<CWMVOptionsDlg::Codec>* codecs) {
  DWORD count = 0;
  if (FAILED(info->GetCodecInfoCount(type, &count))) return;
  for (DWORD i = 0; i < count; ++i) {
    DWORD formats = 0;
    IWMStreamConfig* first = nullptr;
    // Codecs without a readable first format are left out, so a position in the vector can differ
    // from the runtime's codec index i.
    if (FAILED(info->GetCodecFormatCount(type, i, &formats)) || formats == 0 ||
        FAILED(info->GetCodecFormat(type, i, 0, &first)) || !first)
      continue;
    CWMVOptionsDlg::Codec codec{};
    IWMMediaProps* props = nullptr;
    // The media type varies in length, so its size is asked for first and a byte buffer of that
    // size receives it.
    DWORD size = 0;
    if (SUCCEEDED(first->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props))) &&
        SUCCEEDED(props->GetMediaType(nullptr, &size))) {
      std::vector<BYTE> buffer(size);
      // For subtypes built from a FourCC, the first field of the GUID holds that code. If the
      // media type cannot be read, fourCC stays 0.
      if (SUCCEEDED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size)))
        codec.fourCC = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data())->subtype.Data1;
    }
    if (props) props->Release();
    first->Release();
    codec.name = COptionsDlg::AnsiText(
        RuntimeText([&](WCHAR* text, DWORD* length) { return info->GetCodecName(type, i, text, length); }).c_str());
    // One entry is added per format, even if its description comes back empty, so the position in
    // formats equals the runtime's format index.
    for (DWORD f = 0; f < formats; ++f)
      codec.formats.push_back(COptionsDlg::AnsiText(RuntimeText([&](WCHAR* text, DWORD* length) {
                                                      return info->GetCodecFormatDesc(type, i, f, nullptr, text, length);
                                                    }).c_str()));
    codecs->push_back(std::move(codec));
  }
}

}  // namespace

BOOL CWMVOptionsDlg::LoadCodecs(std::vector<Codec>* video, std::vector<Codec>* audio) {
  // Loaded at run time so that the dialog still opens on a system without the Windows Media
  // runtime, with just its "Default" and "Auto" items.
  HMODULE runtime = LoadLibraryA("wmvcore.dll");
  if (!runtime) return FALSE;
  auto create = reinterpret_cast<PFN_WMCreateProfileManager>(GetProcAddress(runtime, "WMCreateProfileManager"));
  IWMProfileManager* manager = nullptr;
  IWMCodecInfo3* info = nullptr;
  if (create && SUCCEEDED(create(&manager)) && manager) {
    manager->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(&info));
    manager->Release();
  }
  // The lists are copied out, so the runtime goes again at once.
  if (info) {
    ReadCodecs(info, WMMEDIATYPE_Video, video);
    ReadCodecs(info, WMMEDIATYPE_Audio, audio);
    info->Release();
  }
  // The runtime's interfaces are implemented in this library, so manager and info must be released
  // before it is unloaded.
  FreeLibrary(runtime);
  // Just compares the pointer, which is already released here, to tell whether the codec interface
  // was found.
  return info != nullptr;
}

BOOL CWMVOptionsDlg::OnInitDialog() {
  COptionsDlg::OnInitDialog();
  SetupLabel(m_lblVideoCodec, 1156);
  SetupLabel(m_lblVideoBitrate, 1154);
  SetupLabel(m_lblAudioCodec, 1157);
  SetupLabel(m_lblAudioFormat, 1160);
  SetupGroup(m_grpOuter, 1146);
  SetupGroup(m_grpVideo, 1151);
  SetupGroup(m_grpAudio, 1152);
  m_cmbVideoCodec.SubclassDlgItem(1153, this);
  m_cmbAudioCodec.SubclassDlgItem(1155, this);
  m_cmbAudioFormat.SubclassDlgItem(1159, this);
  m_edtVideoBitrate.SubclassDlgItem(1158, this);
  // The runtime is asked once per dialog object, also when that fails. Clearing the vectors on
  // failure keeps a partly filled list out of the combos.
  if (!m_bLoaded) {
    m_bLoaded = true;
    if (!LoadCodecs(&m_videoCodecs, &m_audioCodecs)) {
      m_videoCodecs.clear();
      m_audioCodecs.clear();
    }
  }
  m_cmbVideoCodec.AddItem("Default");
  for (const Codec& codec : m_videoCodecs) m_cmbVideoCodec.AddItem(codec.name.c_str());
  m_cmbAudioCodec.AddItem("Default");
  for (const Codec& codec : m_audioCodecs) m_cmbAudioCodec.AddItem(codec.name.c_str());
  UpdateControls();
  return TRUE;
}

// Gives the combo item, not the vector index: entry 2 is item 3. FourCC 0 and unlisted codes give
// item 0, and the first of several entries with the same code wins.
int CWMVOptionsDlg::PositionOf(const std::vector<Codec>& codecs, DWORD fourCC) {
  if (fourCC == 0) return 0;
  for (size_t i = 0; i < codecs.size(); ++i)
    if (codecs[i].fourCC == fourCC) return static_cast<int>(i) + 1;
  return 0;
}

void CWMVOptionsDlg::UpdateControls() {
  CWMVOptions* options = GetWMVOptions();
  m_edtVideoBitrate.SetWindowText(FormatBitrate(options->VideoBitrate));
  m_cmbVideoCodec.SetCurSel(PositionOf(m_videoCodecs, static_cast<DWORD>(options->VideoCodec)));
  m_cmbAudioCodec.SetCurSel(PositionOf(m_audioCodecs, static_cast<DWORD>(options->AudioCodec)));
  // Must come before the format is selected, because it fills the format combo. Passing false
  // leaves the stored codec and format untouched.
  AudioCodecSelected(static_cast<DWORD>(options->AudioCodec), false);
  int format = options->AudioFormat;
  m_cmbAudioFormat.SetCurSel(format >= 0 && format < m_cmbAudioFormat.GetCount() ? format + 1 : 0);
}

void CWMVOptionsDlg::AudioCodecSelected(DWORD fourCC, bool chosen) {
  CWMVOptions* options = GetWMVOptions();
  // A stored codec the runtime does not offer stays stored.
  if (chosen) options->AudioCodec = static_cast<int>(fourCC);
  const bool had = m_cmbAudioFormat.GetCount() > 0;
  // Keeps the list and its selection when the codec is unchanged. The count is needed as well,
  // since m_dwListedAudioCodec starts at 0 and would otherwise match "Default" before "Auto" was
  // ever added.
  if (fourCC == m_dwListedAudioCodec && had) return;
  m_cmbAudioFormat.ResetContent();
  m_cmbAudioFormat.AddItem("Auto");
  m_cmbAudioFormat.SetCurSel(0);
  m_dwListedAudioCodec = fourCC;
  // "Default" and a codec the runtime does not list end up with "Auto" alone.
  if (fourCC != 0)
    for (const Codec& codec : m_audioCodecs)
      if (codec.fourCC == fourCC) {
        for (const std::string& format : codec.formats) m_cmbAudioFormat.AddItem(format.c_str());
        break;
      }
  // A format number belongs to one codec's list, so it loses its meaning when the user picks
  // another codec; -1 agrees with the "Auto" item selected above.
  if (had && chosen) options->AudioFormat = -1;
}

void CWMVOptionsDlg::OnVideoCodecChanged() {
  int item = m_cmbVideoCodec.GetCurSel();
  if (item < 0) return;
  GetWMVOptions()->VideoCodec = item == 0 ? 0 : static_cast<int>(m_videoCodecs[item - 1].fourCC);
}

void CWMVOptionsDlg::OnAudioCodecChanged() {
  int item = m_cmbAudioCodec.GetCurSel();
  if (item < 0) return;
  AudioCodecSelected(item == 0 ? 0 : m_audioCodecs[item - 1].fourCC, true);
}

void CWMVOptionsDlg::OnAudioFormatChanged() {
  int item = m_cmbAudioFormat.GetCurSel();
  // "Auto" is item 0 and stores -1; item 3 stores format 2.
  if (item >= 0) GetWMVOptions()->AudioFormat = item - 1;
}

void CWMVOptionsDlg::OnOK() {
  GetWMVOptions()->VideoBitrate = ReadBitrate(1158);
  COptionsDlg::OnOK();
}
