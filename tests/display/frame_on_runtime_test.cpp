// Whole frames on the real software runtime: the device the program creates,
// the frames it draws, read back from the window they were presented into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "display/display_device.h"
#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/frame_trace.h"
#include "support/memory_windows/memory_window.h"
#include "support/reference_picture.h"
#include "support/system_globals.h"

// Counts the allocations of this test binary, to show that a frame makes none.
constinit long allocations = 0;

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class FrameOnRuntimeTest : public testing::Test {
 protected:
  test::SystemGlobals globals;  // first made, last gone
  void SetUp() override { mainWindow = test::CreateMemoryWindow(800, 600, 0x00123456u); }
  void TearDown() override {
    ReleaseDisplayDevice();
    test::DestroyMemoryWindow(mainWindow);
  }

  // The pixels shown that differ from white outside the picture, and from
  // the reference inside it.
  int WrongPixels(const test::Picture& reference) {
    const auto at = [this](int x, int y) { return test::PixelAt(mainWindow, x, y); };
    int wrong = reference::WrongOutsideSquare(at, 800, 600);
    for (int row = 0; row < 128; ++row) {
      for (int col = 0; col < 128; ++col) {
        wrong += at(col + 50, row + 50) != (test::At(reference, row, col) & 0x00FFFFFFu) ? 1 : 0;
      }
    }
    return wrong;
  }
};

TEST_F(FrameOnRuntimeTest, CreatesTheProgramsDevice) {
  CreateDisplayDevice();
  ASSERT_NE(direct3D, nullptr);
  ASSERT_NE(displayDevice, nullptr);
  EXPECT_EQ(hillImage.device, displayDevice);
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(displayDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
  // 800 x 600 exactly: the last pixel can be filled, the next one cannot.
  const RECT last{799, 599, 800, 600};
  const RECT beyond{800, 599, 801, 600};
  EXPECT_EQ(displayDevice->ColorFill(backBuffer, &last, 0xFF000000u), D3D_OK);
  EXPECT_EQ(displayDevice->ColorFill(backBuffer, &beyond, 0xFF000000u), D3DERR_INVALIDCALL);
  // The 16-bit depth buffer exists: it can be cleared.
  EXPECT_EQ(displayDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  backBuffer->Release();
}

TEST_F(FrameOnRuntimeTest, FramesAreTheReferencePicturesOnWhite) {
  const auto reference = test::ReferenceFrames(3);
  CreateDisplayDevice();
  ASSERT_NE(displayDevice, nullptr);
  for (const auto& picture : reference) {
    DrawFrame();
    EXPECT_EQ(WrongPixels(picture), 0);
  }
  EXPECT_EQ(test::FindMemoryWindow(mainWindow)->presents, 3);
}

TEST_F(FrameOnRuntimeTest, FramesAllocateNothing) {
  CreateDisplayDevice();
  ASSERT_NE(displayDevice, nullptr);
  DrawFrame();
  const long before = allocations;
  for (int i = 0; i < 20; ++i) {
    DrawFrame();
  }
  EXPECT_EQ(allocations, before);
}

TEST_F(FrameOnRuntimeTest, ReleaseLeavesNoReference) {
  CreateDisplayDevice();
  ASSERT_NE(displayDevice, nullptr);
  DrawFrame();
  direct3D->AddRef();  // keep the object to look at it after the release
  ReleaseDisplayDevice();
  EXPECT_EQ(direct3D->Release(), 0u);  // the device gave its reference back too
  direct3D = nullptr;
  displayDevice = nullptr;
}

TEST_F(FrameOnRuntimeTest, NoPresentableWindowMeansNoDevice) {
  test::DestroyMemoryWindow(mainWindow);
  CreateDisplayDevice();
  EXPECT_NE(direct3D, nullptr);
  EXPECT_EQ(displayDevice, nullptr);
  DrawFrame();
  EXPECT_EQ(randomState, 1u);
  mainWindow = test::CreateMemoryWindow(1, 1);
}

}  // namespace
