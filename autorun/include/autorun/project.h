// The menu project and its data file "autorun.aru": magic and format version, the scrambled
// header with the project password, the project record with its start and exit action lists, the
// page table, the object-name trees and the page bodies. Loading reads everything but the page
// bodies, which a page window reads from the page table's offset the first time it shows a page.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "autorun/page.h"
#include "autorun/records.h"

namespace autorun {

inline constexpr uint32_t kDataFileMagic = 21384;  // 0x5388

struct FormData {
  std::string name = "Unknown";
  int32_t offset = 0;  // of the page body in the data file; 0 for a page never saved
  int32_t size = 0;
  std::unique_ptr<ObjectInfo> objectInfo = std::make_unique<ObjectInfo>();
  std::unique_ptr<MemoryStream> stream;  // the page body once loaded or edited
};

struct MenuProject {
  std::string applicationTitle = "AutoRun CD";
  std::string executableFile = "autorun.exe";
  std::string cdIcon = "autorun.ico";
  std::string cdLabel = "CDROM";
  std::string reserved;
  std::string dataFileName = "autorun.aru";
  std::string splashScreen;
  int32_t splashScreenTime = 3000;
  std::string exitPage;
  int32_t exitPageTime = 3000;
  std::string fullScreenBackground;
  AuActions onStart, onExit;
  std::vector<std::unique_ptr<FormData>> pages;
  std::string projectPassword;
};

enum ProjectError {
  kErrSaveProject = 104, kErrLoadProject = 105,
  kErrWriteHeader = 5515, kErrReadHeader = 5516, kErrWritePageEntry = 5519, kErrReadPageEntry = 5520,
  kErrCopyPageBody = 5521, kErrWriteProjectBody = 5522, kErrReadProjectBody = 5523,
};

MenuProject &Project();

// Frees the pages, clears the lists and password and sets the defaults. With a page it also makes
// page "Page1" from livePage reset as a new page, and marks the project modified.
void ResetProject(bool withPage, PageForm *livePage = nullptr);
// Writes the whole data file to target; bodies of pages without a memory stream are copied from
// source (the data file as last loaded or saved; empty for none).
bool SaveProjectFile(const std::string &target, const std::string &source);
// Refuses a file that does not hold what it claims (every page entry's body must lie inside the
// file, after the page table) with the failed step's message; a refused file leaves the project
// empty.
bool LoadProjectFile(const std::string &path);
// LoadProjectFile's reading from the stream's position; a stream failure outside the steps that
// report their own throws StreamError (the file's caller shows it with the path).
bool LoadProject(Stream &in);

}  // namespace autorun
