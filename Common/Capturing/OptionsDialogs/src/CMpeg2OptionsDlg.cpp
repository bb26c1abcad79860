/*
 * Supplies the control ids and MPEG audio choices for the bitrate dialog, which does the rest.
 * "Default" stores -1 and must stay first, because item 0 is also what the base shows for an
 * unlisted bitrate.
 */
#include <OptionsDialogs/CMpeg2OptionsDlg.h>

#include <Options/Mpeg2Options.h>

#include <cstdio>

CMpeg2OptionsDlg::CMpeg2OptionsDlg(CWnd* parent)
    : CBitrateOptionsDlg(IDD, parent, new CMpeg2Options(), Layout{1248, 1249, 1250, 1252, 1251, 1254, 1253},
                         AudioChoices()) {}

std::vector<CBitrateOptionsDlg::Choice> CMpeg2OptionsDlg::AudioChoices() {
  static const int kBitrates[] = {384000, 320000, 256000, 224000, 192000, 160000, 128000,
                                  112000, 96000,  80000,  64000,  56000,  48000,  32000};
  std::vector<Choice> choices{{"Default", -1}};
  for (int bitrate : kBitrates) {
    char text[32];
    // The text is in kbit/s, the stored value in bit/s: 384000 reads 384.0 kbps.
    std::snprintf(text, sizeof(text), "%4.1f kbps", bitrate / 1000.0);
    choices.push_back({text, bitrate});
  }
  return choices;
}
