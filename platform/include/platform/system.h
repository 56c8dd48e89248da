// The program folder, run-time library loading and the mapping from the Windows names of the
// suite's programs and libraries to their Linux names.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Folder of the running executable, without a trailing '/'.
std::string ProgramFolder();
// ProgramFolder() + "/" + name.
std::string ProgramFile(std::string_view name);
// Tests may pretend the executable lives elsewhere; an empty folder restores the real one.
void OverrideProgramFolder(const std::string &folder);

// "Castora.exe" -> "castora", "NivoPlayer.exe" -> "nivoplayer".
std::string LinuxProgramName(std::string_view windowsName);
// "VexoPlayer.dll" -> "libvexoplayer.so". "usbflib.dll", the USB bridge driver, maps to the value
// of VEXO_USBFLIB when that is set (the device simulator is "libdevsim.so").
// Data files that merely end in ".dll" ("devicehw.dll", "bk.dll") are not libraries and keep their
// names: never pass them here.
std::string LinuxLibraryName(std::string_view windowsName);

// Run-time loading of a shared library; a handle of nullptr means failure.
using LibraryHandle = void *;
LibraryHandle LoadLibraryFile(const std::string &path);
void *LibrarySymbol(LibraryHandle library, const char *name);
void FreeLibraryFile(LibraryHandle library);
std::string LastLibraryError();

// Raises the soft limit of open descriptors to the hard limit, so that a server holding many
// connections leaves descriptors for the record files (a desktop session starts programs at 1024).
// The soft limit afterwards.
unsigned long RaiseDescriptorLimit();

// Gives the pages of freed heap memory back to the system. The C library keeps what a program
// frees for its next allocations, fragmented over one pool per thread family; after a burst of
// large short-lived buffers (each connection of a flood) that stays resident for good unless it
// is handed back.
void ReturnFreeMemory();

}  // namespace plat
