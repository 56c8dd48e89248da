/*
 * Saves and loads the single in-memory project held in gProject. A file is a magic number, a zero
 * format version, a header carrying the project password, and then a body. The body holds the
 * project settings, the start and exit actions, a table of page entries, one object-name tree per
 * page, and then the page bodies. Saving copies each page body from its in-memory stream or from
 * the file being saved over, then rewrites the page table with the new offsets. Loading starts
 * from a reset project, and LoadProjectFile resets again on any failure.
 */
#include "autorun/project.h"

#include <random>

#include "autorun/globals.h"
#include "autorun/messages.h"
#include "platform/clock.h"

namespace autorun {
namespace {

MenuProject gProject;

// Writes a random count n from 1 to 50, then n random filler integers, then the password with a
// trailing 0x01 byte, each byte XORed with n. ReadScrambledHeader undoes these steps in the same
// order.
bool WriteScrambledHeader(Stream &stream, const std::string &password) {
  return Reported(kErrWriteHeader, [&] {
    // Reseeded at every save: two saves of one project differ in the header.
    std::mt19937 random(static_cast<uint32_t>(plat::CurrentClock().EpochMs()) ^ std::random_device{}());
    const int32_t n = std::uniform_int_distribution<int32_t>(1, 50)(random);
    stream.WriteI32(n);
    std::uniform_int_distribution<int32_t> filler(0, 2147483646);
    for (int32_t i = 0; i < n; ++i) stream.WriteI32(filler(random));
    std::string plain = password + '\x01';
    for (char &c : plain) c = static_cast<char>(static_cast<uint8_t>(c) ^ n);
    return WriteStreamStr(&stream, plain);
  });
}

bool ReadScrambledHeader(Stream &stream, std::string &password) {
  return Reported(kErrReadHeader, [&] {
    const int32_t n = stream.ReadI32();
    // A count of zero or less skips no filler. Otherwise Need is asked for the n*4 filler bytes
    // before the seek passes over them.
    if (n > 0) {
      stream.Need(static_cast<uint64_t>(n) * 4);
      stream.Seek(stream.Position() + static_cast<uint64_t>(n) * 4);
    }
    std::string text;
    if (!ReadStreamStr(&stream, text)) return false;
    for (char &c : text) c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(n));
    // Only the text before the first 0x01 is the password. With no 0x01, the whole text is taken.
    password = text.substr(0, text.find('\x01'));
    return true;
  });
}

// An entry's size depends only on its name: a zero version, the name, then the offset and size.
// That is what lets WriteProjectBody overwrite the table in place.
bool WritePageEntry(Stream &stream, const FormData &page) {
  return Reported(kErrWritePageEntry, [&] {
    stream.WriteI32(0);
    if (!WriteStreamStr(&stream, page.name)) return false;
    stream.WriteI32(page.offset);
    stream.WriteI32(page.size);
    return true;
  });
}

bool ReadPageEntry(Stream &stream, FormData &page) {
  return Reported(kErrReadPageEntry, [&] {
    if (stream.ReadI32() != 0) {
      ShowDataError();
      return false;
    }
    if (!ReadStreamStr(&stream, page.name)) return false;
    page.offset = stream.ReadI32();
    page.size = stream.ReadI32();
    return true;
  });
}

// A page body must lie inside the file, after the page table: an entry that points elsewhere (a
// cut or damaged file) would show half a page later and save less than the page held.
bool CheckPageEntry(const FormData &page, uint64_t bodiesStart, uint64_t fileSize) {
  return Reported(kErrReadPageEntry, [&] {
    // For example, with bodies starting at 1000 in a 5000-byte file, offset 4000 with size 1200
    // ends at 5200 and is refused.
    if (page.offset < 0 || page.size < 0 || static_cast<uint64_t>(page.offset) < bodiesStart ||
        static_cast<uint64_t>(page.offset) + static_cast<uint64_t>(page.size) > fileSize)
      throw StreamError(kShortReadError, "page body outside the file");
    return true;
  });
}

// Copies one page body to the end of target and points the entry at the copy. An edited page's own
// stream is copied whole; otherwise size bytes are copied from offset in source. Either way, the
// new offset is target's position before the copy, and the new size is how many bytes target grew
// by.
bool CopyPageBody(Stream &target, FormData &page, Stream *source) {
  if (!page.stream && !source) {
    ShowError("System Error, \"OrgStream\" Error!");
    return false;
  }
  return Reported(kErrCopyPageBody, [&] {
    const uint64_t start = target.Position();
    if (page.stream) {
      page.stream->Seek(0);
      target.CopyFrom(*page.stream, page.stream->Size());
    } else {
      if (page.offset < 0 || page.size < 0) throw StreamError(kShortReadError, "page outside the file");
      source->Seek(static_cast<uint64_t>(page.offset));
      target.CopyFrom(*source, static_cast<uint64_t>(page.size));
    }
    page.offset = static_cast<int32_t>(start);
    page.size = static_cast<int32_t>(target.Position() - start);
    return true;
  });
}

bool WriteProjectBody(Stream &stream, Stream *source) {
  MenuProject &p = gProject;
  Ui &ui = CurrentUi();
  return Reported(kErrWriteProjectBody, [&] {
    // Always writes body version 1. ReadProjectBody also accepts version 0, which lacks the
    // splash, exit-page and full-screen background fields.
    stream.WriteI32(1);
    if (!WriteStreamStr(&stream, p.splashScreen)) return false;
    stream.WriteI32(p.splashScreenTime);
    if (!WriteStreamStr(&stream, p.exitPage)) return false;
    stream.WriteI32(p.exitPageTime);
    for (const std::string *s : {&p.fullScreenBackground, &p.applicationTitle, &p.executableFile, &p.cdIcon,
                                 &p.cdLabel, &p.reserved, &p.dataFileName})
      if (!WriteStreamStr(&stream, *s)) return false;
    if (!WriteActions(&stream, p.onStart) || !WriteActions(&stream, p.onExit)) return false;

    const int32_t count = static_cast<int32_t>(p.pages.size());
    ui.ShowProgress("Save Project", count);
    struct Close {
      Ui &ui;
      ~Close() { ui.CloseProgress(); }
    } closeProgress{ui};
    stream.WriteI32(count);
    const uint64_t table = stream.Position();
    // This first table carries the old offsets and sizes only as placeholders; CopyPageBody
    // replaces them in the page records.
    for (const auto &page : p.pages)
      if (!WritePageEntry(stream, *page)) return false;
    for (const auto &page : p.pages)
      if (!WriteObjectInfo(&stream, *page->objectInfo)) return false;
    for (int32_t k = 0; k < count; ++k) {
      ui.SetProgress(k);
      if (!CopyPageBody(stream, *p.pages[k], source)) return false;
    }
    // The entries take the same bytes again: only offsets and sizes change.
    const uint64_t end = stream.Position();
    stream.Seek(table);
    for (const auto &page : p.pages)
      if (!WritePageEntry(stream, *page)) return false;
    stream.Seek(end);
    Globals().projectModified = false;
    return true;
  });
}

bool ReadProjectBody(Stream &stream) {
  MenuProject &p = gProject;
  return Reported(kErrReadProjectBody, [&] {
    const int32_t version = stream.ReadI32();
    if (version != 0 && version != 1) {
      ShowDataError();
      return false;
    }
    if (version == 1) {
      if (!ReadStreamStr(&stream, p.splashScreen)) return false;
      p.splashScreenTime = stream.ReadI32();
      if (!ReadStreamStr(&stream, p.exitPage)) return false;
      p.exitPageTime = stream.ReadI32();
      if (!ReadStreamStr(&stream, p.fullScreenBackground)) return false;
    }
    for (std::string *s : {&p.applicationTitle, &p.executableFile, &p.cdIcon, &p.cdLabel, &p.reserved,
                           &p.dataFileName})
      if (!ReadStreamStr(&stream, *s)) return false;
    if (!ReadActions(&stream, p.onStart) || !ReadActions(&stream, p.onExit)) return false;
    const int32_t count = ReadRecordCount(stream);
    for (int32_t k = 0; k < count; ++k) {
      p.pages.push_back(std::make_unique<FormData>());
      if (!ReadPageEntry(stream, *p.pages.back())) return false;
    }
    // Each entry is checked against the position right after the table, so a body may not start
    // inside the entries or before them.
    for (const auto &page : p.pages)
      if (!CheckPageEntry(*page, stream.Position(), stream.Size())) return false;
    if (!Globals().isDesigner) return true;  // the player needs no object-name trees
    for (auto &page : p.pages)
      if (!ReadObjectInfo(&stream, *page->objectInfo)) return false;
    return true;
  });
}

}  // namespace

MenuProject &Project() { return gProject; }

// Frees the pages last to first and clears both action lists before the whole record is replaced
// by a default one. With withPage and a live page form, adds one page named Page1, resets the form
// to it and stores the form into that page. It then marks the project as modified, so a new
// project counts as unsaved.
void ResetProject(bool withPage, PageForm *livePage) {
  while (!gProject.pages.empty()) gProject.pages.pop_back();
  ClearActions(gProject.onStart);
  ClearActions(gProject.onExit);
  gProject = MenuProject{};
  if (withPage && livePage) {
    gProject.pages.push_back(std::make_unique<FormData>());
    FormData &page = *gProject.pages.back();
    page.name = "Page1";
    ResetPage(*livePage, page.name);
    StorePage(*livePage, page);
    livePage->pageModified = false;
    Globals().projectModified = true;
  }
}

// A non-empty source names the file the project was loaded from; page bodies not held in memory
// are copied from it. Any StreamError thrown while opening, writing or flushing is shown as a save
// error for target.
bool SaveProjectFile(const std::string &target, const std::string &source) {
  try {
    FileStream out(target, FileStream::Mode::Create);
    std::unique_ptr<FileStream> in;
    if (!source.empty()) in = std::make_unique<FileStream>(source, FileStream::Mode::Read);
    out.WriteU32(kDataFileMagic);
    out.WriteU32(0);
    if (!WriteScrambledHeader(out, gProject.projectPassword)) return false;
    if (!WriteProjectBody(out, in.get())) return false;
    out.Flush();
    return true;
  } catch (const StreamError &) {
    ShowPathError(kErrSaveProject, target);
    return false;
  }
}

bool LoadProject(Stream &in) {
  ResetProject(false);
  if (in.ReadU32() != kDataFileMagic) {
    ShowInformation("Invalid file format.", "File Format");
    return false;
  }
  if (in.ReadU32() != 0) {
    ShowInformation("The file is too new to read, maybe you need install newest version of the software.",
                    "Information");
    return false;
  }
  std::string password;
  if (!ReadScrambledHeader(in, password)) return false;
  // Only the designer asks for the password; the player loads a protected project without it. A
  // cancelled box gives no answer and is refused like a wrong one.
  if (Globals().isDesigner && !password.empty()) {
    std::optional<std::string> answer = CurrentUi().InputBox(
        "Password", "This project is protected by password, please input the password:", "");
    if (!answer || *answer != password) {
      ShowInformation("Invalid Password.", "Password");
      return false;
    }
  }
  if (!ReadProjectBody(in)) return false;
  // The password is kept so the next save writes it again.
  gProject.projectPassword = password;
  Globals().projectModified = false;
  return true;
}

bool LoadProjectFile(const std::string &path) {
  ResetProject(false);
  bool loaded = false;
  try {
    FileStream in(path, FileStream::Mode::Read);
    loaded = LoadProject(in);
  } catch (const StreamError &) {
    ShowPathError(kErrLoadProject, path);
  }
  // A refused file leaves nothing of what was read before the failure.
  if (!loaded) ResetProject(false);
  return loaded;
}

}  // namespace autorun
