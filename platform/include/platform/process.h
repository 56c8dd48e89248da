// Processes by program name and starting programs, over /proc and posix_spawn: what the
// station's launchers (the record player, the updater) ask of the system.
//
// Threads: any. Only the document opener is kept between calls (under a lock).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The id of the first running process whose program name is name exactly (the file name of the
// program it runs, as the platform's name mapping gives it: "nivoplayer", "rewebrenew"), or 0.
// A name merely containing name, or contained in it, does not match. Processes this user may not
// read, and ended ones not yet reaped, are passed over.
pid_t FindProcessByName(std::string_view name);

// The id of the first running process whose executable is the file at path (the full path as
// /proc/<pid>/exe gives it, links resolved), or 0. A process whose program file was replaced or
// deleted since it started runs another file and does not match; processes this user may not
// read, and ended ones not yet reaped, are passed over.
pid_t FindProcessByProgram(const std::string &path);

// Starts the program at path with no arguments beyond its own path, with this process's
// environment, current folder and open descriptors. Does not wait for it: a thread of its own
// reaps it when it ends, so a finished program leaves no process behind under its name. The new
// process id, or -errno when it could not be started.
pid_t StartProgram(const std::string &path);

// Starts program with the argument vector args (args[0] is the name the program sees; each entry
// arrives as one argument, never through a shell), in folder (empty: this process's current
// folder), with this process's environment. A program without a '/' is looked up in PATH. The
// process is not reaped: the caller waits for it (waitpid) or hands it to ReapInBackground. The
// new process id, or -errno when it could not be started (ENOENT also for a missing folder).
pid_t SpawnProgram(const std::string &program, const std::vector<std::string> &args, const std::string &folder);
// A thread of its own reaps the process when it ends.
void ReapInBackground(pid_t pid);

// The first file called name in the folders of PATH that this user may execute, or empty.
std::string FindInPath(const std::string &name);

// The desktop's opener, which opens a document, folder or address with its associated program:
// by default "xdg-open" found in PATH (looked up on first use), empty when this system has none.
// SetDocumentOpener names another program to use in its place (tests name a script of theirs).
std::string DocumentOpener();
void SetDocumentOpener(const std::string &program);  // "" none; "default" the PATH lookup again

}  // namespace plat
