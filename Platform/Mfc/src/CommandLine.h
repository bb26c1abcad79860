// The program's arguments joined into one command line that the system's command-line parser reads
// back as the same arguments.
#pragma once

#include <string>

std::wstring AfxJoinCommandLine(int argc, char** argv);
