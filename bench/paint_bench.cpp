// Google Benchmarks of a frame's parts on the software runtime: Paint, the
// clear, one-pixel fills, the present (into an in-memory window, so the
// window system's share is left out), and the shades with no device at all.
#include <benchmark/benchmark.h>

#include <d3d9.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hill/hill_image.h"
#include "hill/paint_path.h"
#include "hill/sine.h"
#include "shades.h"
#include "support/memory_device.h"
#include "support/reference_picture.h"

namespace {

using Device = test::MemoryDevice;

void BM_Paint(benchmark::State& state) {
  Device d;
  hillImage.SetDevice(d.device);
  for (auto _ : state) {
    hillImage.Paint();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMicrosecond);

// Paint with glibc's sines, whatever the processor offers: what the vector
// sines give a frame.
void BM_PaintPlainSines(benchmark::State& state) {
  const VectorPath active = ActiveSinePath();
  UseSinePath(VectorPath::kPlain);
  Device d;
  hillImage.SetDevice(d.device);
  for (auto _ : state) {
    hillImage.Paint();
  }
  UseSinePath(active);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintPlainSines)->Unit(benchmark::kMicrosecond);

void BM_Shades(benchmark::State& state) {
  std::uint32_t random = 1;
  bench::Shades shades{};
  for (auto _ : state) {
    bench::GenerateShades(random, shades);
    benchmark::DoNotOptimize(shades);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Shades)->Unit(benchmark::kMicrosecond);

// The tests' independent reference of the picture (every step stored before
// the next): the figure Paint is held against.
void BM_Reference(benchmark::State& state) {
  std::uint32_t random = 1;
  reference::Shades shades{};
  for (auto _ : state) {
    reference::Generate(random, shades);
    benchmark::DoNotOptimize(shades);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMicrosecond);

// A frame's worth of the picture's phases (about 4,000 a
// frame): every phase the picture can give, widths 6 to 38 and heights 6 to
// 31, over and over.
std::vector<float> FramePhases() {
  std::vector<float> each;
  for (int extent = 6; extent <= 38; ++extent) {
    for (int offset = 0; offset <= extent; ++offset) {
      each.push_back(static_cast<float>(offset) * (3.1415925f / static_cast<float>(extent)));
    }
  }
  std::vector<float> phases(4000);
  for (std::size_t i = 0; i < phases.size(); ++i) {
    phases[i] = each[i % each.size()];
  }
  return phases;
}

// Those sines as glibc takes them, one at a time.
void BM_FrameOfSines(benchmark::State& state) {
  const std::vector<float> phases = FramePhases();
  for (auto _ : state) {
    double sum = 0.0;
    for (const float phase : phases) {
      sum += std::sin(static_cast<double>(phase));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(phases.size()));
}
BENCHMARK(BM_FrameOfSines)->Unit(benchmark::kMicrosecond);

// The same through the path Paint takes on this processor, a row's worth
// (forty) a call, as Paint asks for them.
void BM_FrameOfPicturesSines(benchmark::State& state) {
  const std::vector<float> phases = FramePhases();
  std::vector<double> sines(phases.size());
  constexpr std::size_t kRow = 40;
  for (auto _ : state) {
    for (std::size_t i = 0; i + kRow <= phases.size(); i += kRow) {
      Sines(phases.data() + i, sines.data() + i, static_cast<int>(kRow));
    }
    benchmark::DoNotOptimize(sines.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(phases.size()));
}
BENCHMARK(BM_FrameOfPicturesSines)->Unit(benchmark::kMicrosecond);

// The picture's square filled, outside the timing: what a frame's Paint
// leaves for the clear and the present.
void FillSquareUntimed(benchmark::State& state, Device& d) {
  const RECT square{50, 50, 178, 178};
  state.PauseTiming();
  d.device->ColorFill(d.backBuffer, &square, 0xFF404040u);
  state.ResumeTiming();
}

// The program's clear: the picture's square was filled since the last one.
void BM_ClearAfterPicture(benchmark::State& state) {
  Device d;
  for (auto _ : state) {
    FillSquareUntimed(state, d);
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  }
}
BENCHMARK(BM_ClearAfterPicture)->Unit(benchmark::kMicrosecond);

// A clear that must rewrite every pixel: the colour changes each time.
void BM_ClearWhole(benchmark::State& state) {
  Device d;
  D3DCOLOR colour = 0xFF000000u;
  for (auto _ : state) {
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    colour ^= 0x00FFFFFFu;
  }
}
BENCHMARK(BM_ClearWhole)->Unit(benchmark::kMicrosecond);

// One frame's worth of one-pixel fills, 16,384 a round.
void BM_ColorFillOnePixel(benchmark::State& state) {
  Device d;
  for (auto _ : state) {
    RECT r{};
    for (int row = 0; row < 128; ++row) {
      for (int col = 0; col < 128; ++col) {
        r = RECT{col + 50, row + 50, col + 51, row + 51};
        d.device->ColorFill(d.backBuffer, &r, 0xFF000000u | static_cast<D3DCOLOR>(row));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 16384);
}
BENCHMARK(BM_ColorFillOnePixel)->Unit(benchmark::kMicrosecond);

// The present of a frame in which the picture's square changed.
void BM_PresentSquare(benchmark::State& state) {
  Device d;
  for (auto _ : state) {
    FillSquareUntimed(state, d);
    d.device->Present(nullptr, nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_PresentSquare)->Unit(benchmark::kMicrosecond);

// Paint, and a frame of its sines, on one vector path: BM_Paint/avx2 and so on.
void PaintOn(benchmark::State& state, VectorPath path) {
  const VectorPath sines = ActiveSinePath();
  const VectorPath rows = ActivePaintPath();
  UseSinePath(path);
  UsePaintPath(path);
  Device d;
  hillImage.SetDevice(d.device);
  for (auto _ : state) {
    hillImage.Paint();
  }
  UseSinePath(sines);
  UsePaintPath(rows);
  state.SetItemsProcessed(state.iterations());
}

void SinesOn(benchmark::State& state, VectorPath path) {
  const VectorPath active = ActiveSinePath();
  UseSinePath(path);
  BM_FrameOfPicturesSines(state);
  UseSinePath(active);
}

// Paints `frames` frames on the software device and nothing else: what an
// instruction count (valgrind's callgrind) divides by.
int PaintFrames(int frames) {
  Device d;
  hillImage.SetDevice(d.device);
  for (int i = 0; i < frames; ++i) {
    hillImage.Paint();
  }
  std::printf("%d frames painted on the %s path (sines: %s)\n", frames, NameOf(ActivePaintPath()),
              NameOf(ActiveSinePath()));
  return 0;
}

}  // namespace

// hills_bench [Google Benchmark's flags] | hills_bench --paint-frames N
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--paint-frames") == 0) {
    return PaintFrames(std::atoi(argv[2]));
  }
  if (!bench::ShadesMatchHillImage(20)) {
    std::fprintf(stderr, "the benchmark's shade generator disagrees with HillImage\n");
    return 1;
  }
  for (VectorPath path : {VectorPath::kPlain, VectorPath::kAvx2, VectorPath::kAvx512}) {
    if (!CanTake(path)) {
      std::printf("the %s path: not on this processor (or this build), not measured\n", NameOf(path));
      continue;
    }
    benchmark::RegisterBenchmark((std::string("BM_Paint/") + NameOf(path)).c_str(), PaintOn, path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_FrameOfPicturesSines/") + NameOf(path)).c_str(), SinesOn, path)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
