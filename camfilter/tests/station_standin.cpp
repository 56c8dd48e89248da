// Plays the station program the camera starts: it runs until it is told to end, or until the test
// that started it ends, and never creates a slot.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main() {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return 0;  // the test is already gone
  for (;;) pause();
}
