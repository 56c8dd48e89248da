// Starting a player the designer wrote (Save and Test, the single file's "launch it?") and telling
// the user when it cannot run. A player that dies before its first page (a library missing on this
// machine, a file that is not a program for it) says why only on its error output, which a user of
// the designer does not see: its error output is kept, and an unsuccessful end is shown in a
// message box with the end of that output.
//
// Threads: the user-interface thread only. The watch is a child of parent and ends with it; a
// player still running then goes on alone.
#pragma once

#include <sys/wait.h>

#include <string>

class QObject;

namespace autorun {

// Starts program (no arguments, this process's environment) and watches it. False, after a
// message box, when it could not be started at all.
bool StartWatchedPlayer(const std::string &program, QObject *parent);

// The message for a player that ended: empty for a successful end or an end the user asked for
// (SIGTERM, SIGINT, SIGHUP, SIGKILL); else the failure with the last lines of errorOutput.
// code and status as waitid gives them (si_code CLD_EXITED, CLD_KILLED or CLD_DUMPED, si_status).
std::string PlayerEndMessage(const std::string &program, int code, int status, const std::string &errorOutput);

}  // namespace autorun
