// with_timer MILLISECONDS PROGRAM [ARGUMENT...]: runs PROGRAM with a real-time
// interval timer of MILLISECONDS already set (timers survive exec), whose
// SIGALRM ends it unless PROGRAM changed what the signal does.
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: with_timer MILLISECONDS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const long milliseconds = std::strtol(argv[1], nullptr, 10);
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  if (setitimer(ITIMER_REAL, &timer, nullptr) != 0) {
    std::perror("setitimer");
    return 2;
  }
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
