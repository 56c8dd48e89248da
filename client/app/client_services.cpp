/*
 * Reports client services that do nothing yet: each MissingClientServices method names its step to
 * Missing, which writes a debug line the first time a step is seen and returns false. Each bool
 * method here therefore reports failure, the void ones only log, and Assignment returns an
 * unassigned window.
 */
#include "client_services.h"

#include "platform/debug_output.h"

namespace client::app {

// Each missing step is told once (some are asked every second or for every window).
bool MissingClientServices::Missing(const char *step) {
  // insert's second member is true only when the step was not yet in said_, so repeated calls,
  // some made every second, write nothing more.
  if (said_.insert(step).second) plat::DebugOutput(std::string("farview: ") + step + " is not built yet\n");
  return false;
}

bool MissingClientServices::LoadClientConfig() { return Missing("the client settings file (defaults in force)"); }
WindowAssignment MissingClientServices::Assignment(int) {
  Missing("the window assignment of the client settings");
  // Default WindowAssignment: station and channel both -1, the unassigned window.
  return {};
}
bool MissingClientServices::AppendClientLog(const std::string &) { return Missing("the client log"); }
bool MissingClientServices::RestartWindowRecordings() { return Missing("window recording"); }
void MissingClientServices::CheckRecordSegmentEnd(const plat::LocalDateTime &) { Missing("the record segment rotation"); }
bool MissingClientServices::StartAllRecordings() { return Missing("window recording"); }
bool MissingClientServices::StopAllRecordings() { return Missing("window recording"); }
bool MissingClientServices::StartWindowRecording(int) { return Missing("window recording"); }
bool MissingClientServices::StopWindowRecording(int) { return Missing("window recording"); }
void MissingClientServices::RunDiskManager() { Missing("the disk manager"); }
bool MissingClientServices::OpenSettings() { return Missing("the settings dialog"); }
bool MissingClientServices::StartRecordPlayer() { return Missing("starting the record player"); }
bool MissingClientServices::OpenHelp() { return Missing("the help file"); }
bool MissingClientServices::CaptureSnapshot(int) { return Missing("the snapshot"); }

}  // namespace client::app
