// A recording whose writer ended abnormally (the process was killed or crashed) still has its data
// in the file, but no index. A writer that puts the index at the end keeps a journal beside the
// file, "<file>.journal", whose header names the class that repairs such a file; the next start of
// the program asks that class to rebuild the index from the data and the journal.
#pragma once

#include <DirectShow/DShow.h>

#include <string>

// {5B1E7C3A-2F4D-4E8B-9A61-3C7D2E9F0B14}
MC_INTERFACE_IID(IRecordingRepair, 0x5B1E7C3A, 0x2F4D, 0x4E8B, 0x9A, 0x61, 0x3C, 0x7D, 0x2E, 0x9F, 0x0B, 0x14);
struct IRecordingRepair : public IUnknown {
  // Rebuilds the file's index from "<file>.journal" and removes the journal. S_FALSE when there is no
  // journal; the repaired length in 100 ns units comes back in *duration (may be null).
  STDMETHOD(RepairRecording)(LPCWSTR file, LONGLONG* duration) = 0;
};

// The journal's first bytes: this magic, then the CLSID of the class that repairs the file.
inline constexpr char kRecordingJournalMagic[4] = {'M', 'C', 'J', '1'};
inline std::wstring RecordingJournalPath(const std::wstring& file) { return file + L".journal"; }
