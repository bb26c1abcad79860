// Finding loaded modules: by address, by name, and the program itself.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

namespace mc::win32 {

// The base address of the module that contains the address, null when none does.
HMODULE ModuleOfAddress(const void* address);
HMODULE ProgramModule();
// The full path of a loaded module (the program for null); empty when unknown.
std::string ModulePath(HMODULE module);

}  // namespace mc::win32
