// Stands in for the record player the station starts: appends its process id to "started" beside
// its own program file and runs until a "stop" file appears there, or until the test that
// started it ends. A compiled program, so that the station recognises it by its program file.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>
#include <string>

int main() {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return 1;
  std::string folder(exe, static_cast<size_t>(n));
  folder.erase(folder.rfind('/'));
  std::ofstream(folder + "/started", std::ios::app) << getpid() << "\n";
  const std::string stop = folder + "/stop";
  while (access(stop.c_str(), F_OK) != 0 && getppid() != 1) usleep(20000);
  return 0;
}
