// The recordings of a run, kept in its recovery session, and their repair when the run failed.
#pragma once

#include <Recovery/MattecraftRecovery.h>

// Names the file being recorded in the current session (once per file).
void NoteRecording(CMattecraftRecovery& recovery, LPCWSTR file);
// Rebuilds the index of each recording of the failed session that its writer left unfinished;
// the count of files repaired.
int RepairRecordings(const CRecoverySession& failed);
