// Start-up of the menu program without its windows: the mode decision (designer, folder player
// or single-file player) from the program's own version texts and file name, the designer's
// search for its project folder, loading the data file, and the player's check that the data
// file did not change. The program body (src/app) calls these in order. User-interface thread.
#pragma once

#include <string>
#include <vector>

namespace autorun {

enum class RunMode { Designer, FolderPlayer, SingleFilePlayer };

// From the OriginalFilename version text and the program's file name (both trimmed): the designer
// when the text is exactly "Cantiva.exe" and the file name is the designer's Linux name
// ("cantiva") in any case; otherwise a player, the single-file player when the text is empty.
RunMode DecideMode(const std::string &originalFilename, const std::string &fileName);
// DecideMode from the program file's own version texts and name.
RunMode DecideModeOfProgram(const std::string &programPath);

// Steps before any window: clears the flags, sets ProjectFileName and AppDir (the program's
// folder), decides the mode and sets IsDesigner and IsSingleFileMode.
RunMode InitRuntime(const std::string &programPath);

// A value of a private profile file (section and key compared without regard to case); fallback
// when the file, section or key is missing.
std::string ReadIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &fallback);

// The designer's project folder: Cantiva.ini's START/DefaultPath, the command-line argument (a
// folder, or a file whose folder is taken), the documents folder's "Cantiva Studio Projects/CDROM",
// else the user is asked. Sets ProjectDir; false when the user picked no folder (the program ends).
// folderChosen tells whether the user was asked.
bool FindDesignerProjectDir(const std::vector<std::string> &args, bool &folderChosen);

// The player's project folder: AppDir, or for the single-file player the extraction's folder.
void SetPlayerProjectDir();
// The single-file player's extraction of its own project (ExtractPlayerToTemp of the running
// program, autorun/folder_package.h): the folder, or empty when it failed. The folder is removed
// at exit with RemoveExtractedFolder.
std::string ExtractSelfToTemp();

// Loads the data file when it exists (recording its age first); tells the user when it does not
// and the folder was not chosen at start. True when the project was loaded.
bool LoadStartupProject(bool folderChosenAtStart);

// The player's activation check: the data file's modification time differs from the one taken
// before it was loaded.
bool DataFileChanged();

}  // namespace autorun
