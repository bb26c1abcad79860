/*
 * Runs the MP4 dialog's layout and AAC choices on a CFLVOptions copy.
 */
#include <OptionsDialogs/CFLVOptionsDlg.h>

#include <Options/FLVOptions.h>

CFLVOptionsDlg::CFLVOptionsDlg(CWnd* parent) : CMp4OptionsDlg(IDD, parent, new CFLVOptions()) {}
