#include "client_services.h"

#include "platform/debug_output.h"

namespace client::app {

namespace {

bool Missing(const char *step) {
  plat::DebugOutput(std::string("farview: ") + step + " is not built yet\n");
  return false;
}

}  // namespace

bool MissingClientServices::LoadClientConfig() { return Missing("the client settings file (defaults in force)"); }
WindowAssignment MissingClientServices::Assignment(int) {
  Missing("the window assignment of the client settings");
  return {};
}
bool MissingClientServices::AppendClientLog(const std::string &) { return Missing("the client log"); }
bool MissingClientServices::RestartWindowRecordings() { return Missing("window recording"); }
// Called every second: said once.
void MissingClientServices::CheckRecordSegmentEnd(const plat::LocalDateTime &) {
  if (!segmentLogged_) Missing("the record segment rotation");
  segmentLogged_ = true;
}
bool MissingClientServices::StartAllRecordings() { return Missing("window recording"); }
bool MissingClientServices::StopAllRecordings() { return Missing("window recording"); }
bool MissingClientServices::StartWindowRecording(int) { return Missing("window recording"); }
bool MissingClientServices::StopWindowRecording(int) { return Missing("window recording"); }
bool MissingClientServices::RunDiskManager() { return Missing("the disk manager"); }
bool MissingClientServices::OpenSettings() { return Missing("the settings dialog"); }
bool MissingClientServices::StartRecordPlayer() { return Missing("starting the record player"); }
bool MissingClientServices::OpenHelp() { return Missing("the help file"); }
bool MissingClientServices::CaptureSnapshot(int) { return Missing("the snapshot"); }

}  // namespace client::app
