// hills_fps: frames per second of the real hills and of the serial floor
// (hills_floor: the picture's generation, then a shared-memory put and a
// round trip to the server, raw Xlib) in a private X server (Xvfb,
// 1024 x 768 x 24), against the compute floor (the generation alone, no
// display). Each run lets the program warm up, then reads which frame the
// window shows at the start and at the end of a timed stretch (the program
// stopped with SIGSTOP while the screen is read, that time left out); the
// generator says which frame it is. The X RECORD extension counts the image
// puts that reach the server meanwhile. Prints one table with the median,
// minimum and maximum of the runs, and the time of Paint on the software
// device against the generation alone. Given another build of hills
// (OTHER), each run measures it right after the first one, in the same
// server, and the table gains its row and the median of the pairs' ratios:
// two builds compared side by side, as this machine's speed drifts.
//
// Usage: hills_fps HILLS FLOOR [seconds per run, default 5] [runs, default 5] [OTHER]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frames_shown.h"
#include "hill/hill_image.h"
#include "hill/random.h"
#include "shades.h"
#include "support/memory_device.h"
#include "support/put_counter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Moves the search forward to the frame the image shows; -1 if none.
long FindFrame(reference::FrameSearch& search, const test::Image& image) {
  const long frame = search.Find([&image](int x, int y) { return image.At(x, y); });
  return frame > 0 ? frame : -1;
}

// Sleeps for `seconds`, reading the counter's records meanwhile.
void SleepCounting(double seconds, test::PutCounter& counter) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    counter.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  counter.Pump();
}

struct Sampler {
  test::Process& process;
  test::XClient& x;
  unsigned long window;

  std::optional<test::Image> Stopped() {
    process.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return x.Grab(window);
  }
};

struct Measure {
  double framesPerSecond = 0;
  double putsPerFrame = -1;  // -1 when the server does not record
};

Measure MeasureOnce(const std::string& binary, const std::string& title, double seconds, const test::VirtualX& server) {
  test::XClient x(server.display());
  test::Process process({binary}, server.Env());
  const unsigned long window = x.FindWindow(title, std::chrono::seconds(20));
  if (window == 0) {
    std::fprintf(stderr, "no window from %s\n", binary.c_str());
    return {};
  }
  test::PutCounter counter(server.display());
  SleepCounting(1.0, counter);  // warm-up
  Sampler sampler{process, x, window};
  reference::FrameSearch search;
  auto first = sampler.Stopped();
  const long from = first ? FindFrame(search, *first) : -1;
  counter.Pump();
  counter.puts = 0;
  process.Signal(SIGCONT);
  const auto start = Clock::now();
  SleepCounting(seconds, counter);
  process.Signal(SIGSTOP);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  SleepCounting(0.03, counter);  // what the program sent before it stopped reaches the server
  auto last = x.Grab(window);
  counter.Pump();
  const long puts = counter.puts;
  const long to = last ? FindFrame(search, *last) : -1;
  process.Signal(SIGCONT);
  process.Signal(SIGTERM);
  process.Wait(std::chrono::seconds(5));
  if (from < 0 || to < 0) {
    std::fprintf(stderr, "%s: a sample showed none of the generator's frames\n", binary.c_str());
    return {};
  }
  Measure m;
  m.framesPerSecond = static_cast<double>(to - from) / elapsed;
  if (counter.ok() && to > from) {
    m.putsPerFrame = static_cast<double>(puts) / static_cast<double>(to - from);
  }
  return m;
}

struct Figures {
  double median, min, max;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// Microseconds per frame of `f`, the median of several timed stretches.
template <class F>
double MicrosPerFrame(F f) {
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    constexpr int kFrames = 200;
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      f();
    }
    runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames);
  }
  return Summarise(runs).median;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HILLS FLOOR [seconds] [runs]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  if (!bench::ShadesMatchHillImage(20)) {
    std::fprintf(stderr, "the benchmark's shade generator disagrees with HillImage\n");
    return 1;
  }

  test::VirtualX server("1024x768x24");
  if (!server.ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const char* const other = argc > 5 ? argv[5] : nullptr;
  constexpr const char* kTitle = "Direct3D (DX9) - Full Screen";
  std::vector<double> program, floor, puts, others, pairs;
  for (int run = 0; run < runs; ++run) {
    const Measure m = MeasureOnce(argv[1], kTitle, seconds, server);
    program.push_back(m.framesPerSecond);
    puts.push_back(m.putsPerFrame);
    if (other != nullptr) {
      others.push_back(MeasureOnce(other, kTitle, seconds, server).framesPerSecond);
      pairs.push_back(program.back() > 0 ? others.back() / program.back() : 0.0);
    }
    floor.push_back(MeasureOnce(argv[2], "hills floor", seconds, server).framesPerSecond);
  }

  // Paint on the software device (presenting nowhere) against the generation alone.
  double paint = 0;
  {
    test::MemoryDevice device;
    hillImage.SetDevice(device.device);
    paint = MicrosPerFrame([] { hillImage.Paint(); });
  }
  std::uint32_t state = 1;
  bench::Shades shades{};
  const double alone = MicrosPerFrame([&] { bench::GenerateShades(state, shades); });
  const double compute = alone > 0 ? 1e6 / alone : 0.0;

  const Figures p = Summarise(program);
  const Figures f = Summarise(floor);
  const Figures u = Summarise(puts);
  std::printf("| figure | median | min | max |\n|---|---|---|---|\n");
  std::printf("| hills, frames/s | %.0f | %.0f | %.0f |\n", p.median, p.min, p.max);
  if (other != nullptr) {
    const Figures o = Summarise(others);
    const Figures r = Summarise(pairs);
    std::printf("| %s, frames/s | %.0f | %.0f | %.0f |\n", other, o.median, o.min, o.max);
    std::printf("| %s / hills, pair by pair | %.2f | %.2f | %.2f |\n", other, r.median, r.min, r.max);
  }
  std::printf("| serial floor, frames/s | %.0f | %.0f | %.0f |\n", f.median, f.min, f.max);
  std::printf("| compute floor, frames/s | %.0f | | |\n", compute);
  std::printf("| hills / serial floor | %.2f | | |\n", f.median > 0 ? p.median / f.median : 0.0);
  std::printf("| hills / compute floor | %.2f | | |\n", compute > 0 ? p.median / compute : 0.0);
  if (u.median >= 0) {
    std::printf("| image puts per frame of hills | %.3f | %.3f | %.3f |\n", u.median, u.min, u.max);
  } else {
    std::printf("| image puts per frame of hills | (the server has no RECORD) | | |\n");
  }
  std::printf("| Paint on the software device, us/frame | %.1f | | |\n", paint);
  std::printf("| generation alone, us/frame | %.1f | | |\n", alone);
  std::printf("| Paint / generation | %.2f | | |\n", alone > 0 ? paint / alone : 0.0);
  std::printf("(%d runs of %.1f s each, Xvfb 1024x768x24)\n", runs, seconds);
  return 0;
}
