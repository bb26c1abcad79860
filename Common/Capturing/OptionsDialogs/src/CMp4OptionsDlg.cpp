/*
 * Supplies the control ids and AAC choices for the bitrate dialog; a derived dialog can reuse both
 * with its own template and options through the protected constructor.
 */
#include <OptionsDialogs/CMp4OptionsDlg.h>

#include <Options/Mp4Options.h>

#include <cstdio>

const CBitrateOptionsDlg::Layout CMp4OptionsDlg::kLayout = {1145, 1150, 1151, 1156, 1157, 1153, 1152};

CMp4OptionsDlg::CMp4OptionsDlg(CWnd* parent) : CMp4OptionsDlg(IDD, parent, new CMp4Options()) {}

CMp4OptionsDlg::CMp4OptionsDlg(UINT templateId, CWnd* parent, CBitrateOptions* copy)
    : CBitrateOptionsDlg(templateId, parent, copy, kLayout, AacChoices()) {}

std::vector<CBitrateOptionsDlg::Choice> CMp4OptionsDlg::AacChoices() {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  std::vector<Choice> choices{{"Default", -1}};
  for (int rate : kRates) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f kbps / %d khz", rate * 4 / 1000.0, rate);
    // The stored bitrate is four times the sample rate: 48000 gives 192000, shown as 192.0 kbps.
    choices.push_back({text, rate * 4});
  }
  return choices;
}
