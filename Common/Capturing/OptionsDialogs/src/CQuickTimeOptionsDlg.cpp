/*
 * Offers the codecs that the QuickTime writer filter reports and stores the chosen FourCCs on OK.
 * OnInitDialog creates the writer, copies both codec lists out of it and releases it, so the
 * combos work from the copies afterwards. Item k is list entry k, with no "Default" item in front.
 * Without a writer the lists stay empty and OnOK leaves the stored codecs as they are.
 */
#include <OptionsDialogs/CQuickTimeOptionsDlg.h>

#include <Win32/StringApi.h>

CQuickTimeOptionsDlg::CQuickTimeOptionsDlg(CWnd* parent) : COptionsDlg(IDD, parent, new CQuickTimeOptions()) {}

IQuickTimeWriter* CQuickTimeOptionsDlg::CreateWriter() {
  IQuickTimeWriter* writer = nullptr;
  // Fails when the filter is not registered or COM is not initialised on this thread; the dialog
  // then opens with empty combos.
  if (FAILED(::CoCreateInstance(CLSID_QuickTimeWriter, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IQuickTimeWriter, reinterpret_cast<void**>(&writer))))
    return nullptr;
  return writer;
}

// Takes over the caller's reference to the enumerator and releases it at the end. Each entry is
// copied before its memory is freed.
void CQuickTimeOptionsDlg::Append(IEnumCodecs* codecs, CodecList* list) {
  if (!codecs) return;
  CODEC_INFO* info = nullptr;
  while (codecs->Next(1, &info, nullptr) == S_OK && info) {
    WCHAR name[200];
    lstrcpynW(name, info->name, 200);
    list->emplace_back(info->fourCC, AnsiText(name, 200));
    ::CoTaskMemFree(info);
    info = nullptr;
  }
  codecs->Release();
}

BOOL CQuickTimeOptionsDlg::OnInitDialog() {
  COptionsDlg::OnInitDialog();
  SetupLabel(m_lblVideo, 1155);
  SetupLabel(m_lblAudio, 1203);
  SetupGroup(m_grpOuter, 1200);
  SetupGroup(m_grpVideo, 1201);
  SetupGroup(m_grpAudio, 1202);
  m_cmbVideo.SubclassDlgItem(1154, this);
  m_cmbAudio.SubclassDlgItem(1204, this);
  if (IQuickTimeWriter* writer = CreateWriter()) {
    IEnumCodecs* codecs = nullptr;
    if (SUCCEEDED(writer->EnumAudioCodecs(&codecs))) Append(codecs, &m_audioCodecs);
    // Cleared because Append has released the audio enumerator, and the pointer must not be used
    // again.
    codecs = nullptr;
    if (SUCCEEDED(writer->EnumVideoCodecs(&codecs))) Append(codecs, &m_videoCodecs);
    CQuickTimeOptions* options = GetQuickTimeOptions();
    // A codec of 0 means none was chosen yet, so the writer's current one is put into the copy and
    // shown as selected.
    if (options->AudioCodec == 0) options->AudioCodec = static_cast<int>(writer->GetAudioCodec());
    if (options->VideoCodec == 0) options->VideoCodec = static_cast<int>(writer->GetVideoCodec());
    writer->Release();
  }
  for (const auto& codec : m_audioCodecs) m_cmbAudio.AddItem(codec.second.c_str());
  for (const auto& codec : m_videoCodecs) m_cmbVideo.AddItem(codec.second.c_str());
  UpdateControls();
  return TRUE;
}

int CQuickTimeOptionsDlg::PositionOf(const CodecList& list, DWORD fourCC) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].first == fourCC) return static_cast<int>(i);
  // An unlisted FourCC shows the first item, and OnOK then stores that item's codec.
  return 0;
}

void CQuickTimeOptionsDlg::UpdateControls() {
  m_cmbAudio.SetCurSel(PositionOf(m_audioCodecs, static_cast<DWORD>(GetQuickTimeOptions()->AudioCodec)));
  m_cmbVideo.SetCurSel(PositionOf(m_videoCodecs, static_cast<DWORD>(GetQuickTimeOptions()->VideoCodec)));
}

void CQuickTimeOptionsDlg::OnOK() {
  int audio = m_cmbAudio.GetCurSel(), video = m_cmbVideo.GetCurSel();
  // The check against the list size also covers an empty list, where there is no entry to store.
  if (audio >= 0 && audio < static_cast<int>(m_audioCodecs.size()))
    GetQuickTimeOptions()->AudioCodec = static_cast<int>(m_audioCodecs[audio].first);
  if (video >= 0 && video < static_cast<int>(m_videoCodecs.size()))
    GetQuickTimeOptions()->VideoCodec = static_cast<int>(m_videoCodecs[video].first);
  COptionsDlg::OnOK();
}
