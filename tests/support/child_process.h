// Checks run in a child process of the test: for a test that raises close
// signals, which stand until the process ends (a wait begun after one ends
// the process at once with 0). The child makes its own connection to the
// window system, so the test's process must not have one yet when it forks.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace test {

// The exit code of a child whose checks all ran and held: not 0, which a
// close signal's end of the process gives.
inline constexpr int kChildChecksHeld = 3;

// Runs `checks` (gtest assertions) in a child process, which ends when they
// do: with kChildChecksHeld when none failed, with 1 when one did. Its
// failures are printed as they come. Success when the child ended so.
inline testing::AssertionResult InChildProcess(const std::function<void()>& checks) {
  std::fflush(stdout);  // what the test printed so far, once and not again by the child
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    return testing::AssertionFailure() << "no child process";
  }
  if (child == 0) {
    checks();
    const bool held = !testing::Test::HasFailure();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(held ? kChildChecksHeld : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return testing::AssertionFailure() << "the child process was lost";
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildChecksHeld) {
    return testing::AssertionSuccess();
  }
  if (WIFEXITED(status)) {
    return testing::AssertionFailure() << "the child process ended with " << WEXITSTATUS(status)
                                       << (WEXITSTATUS(status) == 0 ? " before its checks were done" : "");
  }
  return testing::AssertionFailure() << "the child process ended by signal " << WTERMSIG(status);
}

}  // namespace test
