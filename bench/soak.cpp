// hills_soak: the real hills in a private X server for a long run. Every few
// seconds it stops the program for a moment, reads its resident memory and
// the frame its window shows, and checks that frame against the generator
// (white outside the square, the square one of the generator's frames,
// later than the last). Reports the frames drawn, the memory at the start
// (after a warm-up) and at the end, and every sample that was not exact.
//
// Usage: hills_soak HILLS [seconds, default 600] [seconds between samples, default 3]
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "frames_shown.h"
#include "shades.h"

namespace {

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s HILLS [seconds] [seconds between samples]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 600.0;
  const double every = argc > 3 ? std::atof(argv[3]) : 3.0;
  if (!bench::ShadesMatchHillImage(20)) {
    std::fprintf(stderr, "the shade generator disagrees with HillImage\n");
    return 1;
  }
  test::VirtualX server("1024x768x24");
  test::XClient x(server.display());
  if (!server.ok() || !x.ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  test::Process program({argv[1]}, server.Env());
  const unsigned long window = x.FindWindow("Direct3D (DX9) - Full Screen", std::chrono::seconds(20));
  if (window == 0) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }

  reference::FrameSearch search;
  long frame = 0;
  long startKiB = -1, endKiB = -1, peakKiB = 0;
  int samples = 0, inexact = 0;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // warm-up
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds) && program.Running()) {
    program.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto image = x.Grab(window);
    const long kib = ResidentKiB(program.pid());
    program.Signal(SIGCONT);
    ++samples;
    startKiB = startKiB < 0 ? kib : startKiB;
    endKiB = kib;
    peakKiB = kib > peakKiB ? kib : peakKiB;

    bool exact = image.has_value() && image->width == 800 && bench::WhiteOutside(*image);
    if (exact) {
      // The generator runs ahead to the frame shown; it must be a later one.
      const long shown = search.Find([&image](int x, int y) { return image->At(x, y); });
      exact = shown > frame;
      frame = shown > frame ? shown : frame;
    }
    if (!exact) {
      ++inexact;
      const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("sample %d at %.0f s: not an exact frame\n", samples, at);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(every));
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool alive = program.Running();
  program.Signal(SIGTERM);
  const auto code = program.Wait(std::chrono::seconds(10));

  std::printf("run: %.0f s, %d samples, %d not exact\n", elapsed, samples, inexact);
  std::printf("frames drawn: %ld (%.0f a second)\n", frame, static_cast<double>(frame) / elapsed);
  std::printf("resident memory: %ld KiB after warm-up, %ld KiB at the end, %ld KiB at most, growth %ld KiB\n", startKiB,
              endKiB, peakKiB, endKiB - startKiB);
  std::printf("exit after SIGTERM: %d\n", code.value_or(-1000));
  const bool flat = endKiB - startKiB < 1024;
  return alive && inexact == 0 && flat && code == 0 ? 0 : 1;
}
