// Device creation, frame drawing and release against a scripted adapter and
// a recording device: the calls made, their arguments, and the state left.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/display_device.h"
#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/program_parameters.h"
#include "support/scripted_direct3d.h"
#include "support/system_globals.h"

namespace {

using test::ScriptedDirect3D;
using Log = std::vector<std::string>;

// An arbitrary value, used to check that the main window reaches CreateDevice as the focus window.
const HWND kWindow = reinterpret_cast<HWND>(0x5150);

// The default format is the one the mode search accepts, so tests name a format just where it
// should fail to match.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT rate, D3DFORMAT format = D3DFMT_X8R8G8B8) {
  return D3DDISPLAYMODE{width, height, rate, format};
}

// Starts from an adapter on which creation succeeds; a test spoils one answer before calling
// CreateDisplayDevice, then reads the logs and the globals.
class DisplayDeviceTest : public testing::Test {
 protected:
  test::SystemGlobals globals;  // first made, last gone
  void SetUp() override {
    mainWindow = kWindow;
    test::scripted = &adapter;
    test::createFails = false;
    // The match sits at index 1, between two wrong modes, so a normal search asks for indexes 0
    // and 1 and leaves 2 alone.
    adapter.modes = {Mode(640, 480, 60), Mode(800, 600, 60), Mode(1024, 768, 60)};
  }
  void TearDown() override { test::scripted = nullptr; }

  ScriptedDirect3D adapter;
};

// The search on the fixture's default modes: the count, a miss at index 0, then the match at index
// 1.
const Log kSearch = {"GetAdapterModeCount(0, 22)", "EnumAdapterModes(0, 22, 0)", "EnumAdapterModes(0, 22, 1)"};
// This and the next three are the calls that follow a match, in the order creation makes them.
// They must stay above kFailures, which copies them during static initialization.
const std::string kCheckType = "CheckDeviceType(0, 1, 22, 22, 0)";
const std::string kCheckFormat = "CheckDeviceFormat(0, 1, 22, 2, 1, 80)";
const std::string kCaps = "GetDeviceCaps(0, 1)";
const std::string kCreate = "CreateDevice(0, 1, 32)";

// Takes the log by value, so the shared kSearch is copied and stays unchanged.
Log Concat(Log log, std::initializer_list<std::string> more) {
  log.insert(log.end(), more);
  return log;
}

struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; all they change is the
  // adapter passed in.
  void (*script)(ScriptedDirect3D&);
  Log calls;  // every call creation made, in order
};

// The rows fail one step later each time, and each list ends with the last call made.
// EnumAdapterModesFails expects exactly kSearch because the failing call for index 1 is logged
// too, while the device type check that would follow a match is absent.
const FailureCase kFailures[] = {
    {"NoMatchingMode",
     [](ScriptedDirect3D& a) { a.modes = {Mode(640, 480, 60)}; },
     {"GetAdapterModeCount(0, 22)", "EnumAdapterModes(0, 22, 0)"}},
    {"EnumAdapterModesFails", [](ScriptedDirect3D& a) { a.enumFailsAt = 1; }, kSearch},
    {"CheckDeviceTypeFails", [](ScriptedDirect3D& a) { a.checkDeviceTypeResult = D3DERR_NOTAVAILABLE; },
     Concat(kSearch, {kCheckType})},
    {"CheckDeviceFormatFails", [](ScriptedDirect3D& a) { a.checkDeviceFormatResult = D3DERR_NOTAVAILABLE; },
     Concat(kSearch, {kCheckType, kCheckFormat})},
    {"GetDeviceCapsFails", [](ScriptedDirect3D& a) { a.getDeviceCapsResult = D3DERR_INVALIDCALL; },
     Concat(kSearch, {kCheckType, kCheckFormat, kCaps})},
    {"CreateDeviceFails", [](ScriptedDirect3D& a) { a.createDeviceResult = D3DERR_INVALIDCALL; },
     Concat(kSearch, {kCheckType, kCheckFormat, kCaps, kCreate})},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CreationFailureTest : public DisplayDeviceTest, public testing::WithParamInterface<FailureCase> {};

// Whatever step fails, the Direct3D object stays in its global with its one reference, for
// ReleaseDisplayDevice to give back later. The hill image must not receive a device.
TEST_P(CreationFailureTest, KeepsTheDirect3DObjectOnly) {
  GetParam().script(adapter);
  CreateDisplayDevice();
  EXPECT_EQ(adapter.log, GetParam().calls);
  EXPECT_EQ(direct3D, &adapter);
  EXPECT_EQ(displayDevice, nullptr);
  EXPECT_EQ(hillImage.device, nullptr);
  EXPECT_EQ(adapter.references, 1);  // nothing released, nothing reported
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, CreationFailureTest, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayDeviceTest, NoDirect3DObjectLeavesEverythingNull) {
  test::createFails = true;
  CreateDisplayDevice();
  // The version is recorded even though the creation fails, which shows that the call was made.
  EXPECT_EQ(test::sdkVersion, 32u);
  EXPECT_EQ(direct3D, nullptr);
  EXPECT_EQ(displayDevice, nullptr);
  EXPECT_EQ(hillImage.device, nullptr);
  // With no object to call, creation has to stop before the mode search.
  EXPECT_TRUE(adapter.log.empty());
}

TEST_F(DisplayDeviceTest, SuccessHandsTheDeviceToTheHillImage) {
  CreateDisplayDevice();
  EXPECT_EQ(test::sdkVersion, 32u);
  EXPECT_EQ(adapter.log, Concat(kSearch, {kCheckType, kCheckFormat, kCaps, kCreate}));
  EXPECT_EQ(direct3D, &adapter);
  EXPECT_EQ(displayDevice, &adapter.device);
  EXPECT_EQ(hillImage.device, &adapter.device);
  EXPECT_EQ(adapter.focusWindow, kWindow);
  // The global and the hill image hold the same pointer, yet the count is 1: the hill image takes
  // no reference of its own, so one release is enough and its pointer must not be used afterwards.
  EXPECT_EQ(adapter.device.references, 1);
}

// The size and format are right in all three modes, so the rate alone rejects them; even 59 is not
// close enough.
TEST_F(DisplayDeviceTest, OnlySixtyHertzMatches) {
  adapter.modes = {Mode(800, 600, 59), Mode(800, 600, 75), Mode(800, 600, 85)};
  CreateDisplayDevice();
  EXPECT_EQ(displayDevice, nullptr);
  EXPECT_EQ(direct3D, &adapter);
  EXPECT_EQ(adapter.log.size(), 4u);  // the count and the three modes, then nothing
}

// The modes have the sides swapped, a height one too large, a format with alpha, and a width one
// too large. All four are asked for and refused, which with the count makes five calls.
TEST_F(DisplayDeviceTest, EveryPartOfTheModeMustMatch) {
  adapter.modes = {Mode(600, 800, 60), Mode(800, 601, 60), Mode(800, 600, 60, D3DFMT_A8R8G8B8), Mode(801, 600, 60)};
  CreateDisplayDevice();
  EXPECT_EQ(displayDevice, nullptr);
  EXPECT_EQ(adapter.log.size(), 5u);
}

TEST_F(DisplayDeviceTest, ModeCountZeroNeverEnumerates) {
  // Overrides the count the adapter reports; the fixture's three modes are still listed but go
  // unread.
  adapter.modeCount = 0;
  CreateDisplayDevice();
  EXPECT_EQ(adapter.log, (Log{"GetAdapterModeCount(0, 22)"}));
  EXPECT_EQ(displayDevice, nullptr);
}

TEST_F(DisplayDeviceTest, ModeCountIsComparedSigned) {
  // A count with the top bit set is negative as a signed count: no search.
  adapter.modeCount = 0x80000000u;
  // As a signed 32-bit number the count is -2147483648, so index 0 is already past the end. An
  // unsigned comparison would start enumerating.
  CreateDisplayDevice();
  EXPECT_EQ(adapter.log, (Log{"GetAdapterModeCount(0, 22)"}));
  EXPECT_EQ(displayDevice, nullptr);
}

// A good mode waits at index 2, but the failure at index 1 ends the search: a mode that cannot be
// read is not skipped.
TEST_F(DisplayDeviceTest, EnumFailureBeforeAMatchEndsCreation) {
  adapter.modes = {Mode(640, 480, 60), Mode(1024, 768, 60), Mode(800, 600, 60)};
  adapter.enumFailsAt = 1;
  CreateDisplayDevice();
  EXPECT_EQ(adapter.log,
            (Log{"GetAdapterModeCount(0, 22)", "EnumAdapterModes(0, 22, 0)", "EnumAdapterModes(0, 22, 1)"}));
  EXPECT_EQ(displayDevice, nullptr);
}

// All three modes would do, so a search that went on to prefer a later one would show more than
// one enumeration.
TEST_F(DisplayDeviceTest, FirstMatchEndsTheSearch) {
  adapter.modes = {Mode(800, 600, 60), Mode(800, 600, 60), Mode(800, 600, 60)};
  CreateDisplayDevice();
  EXPECT_EQ(std::count_if(adapter.log.begin(), adapter.log.end(),
                          [](const std::string& call) { return call.starts_with("EnumAdapterModes"); }),
            1);
  EXPECT_EQ(displayDevice, &adapter.device);
}

// The flags depend on whether the caps value as a whole is zero, not on a particular bit: 0 gives
// 0x20, while 1, 0x100 and all bits set give 0x40.
TEST_F(DisplayDeviceTest, BehaviourFlagsFollowVertexProcessingCaps) {
  const std::pair<DWORD, DWORD> cases[] = {{0, 0x20}, {1, 0x40}, {0xFFFFFFFF, 0x40}, {0x100, 0x40}};
  for (const auto& [caps, flags] : cases) {
    // Puts the script back for another creation in the same test. The logs keep growing and the
    // device is not released between passes, so the checks read just the flags, which the next
    // creation overwrites.
    SetUp();
    adapter.vertexProcessingCaps = caps;
    CreateDisplayDevice();
    EXPECT_EQ(adapter.behaviourFlags, flags) << caps;
    EXPECT_EQ(adapter.behaviourFlags & D3DCREATE_FPU_PRESERVE, 0u);
  }
}

// Every field, as a list, so that a difference names the field.
std::vector<std::pair<const char*, unsigned long long>> Fields(const D3DPRESENT_PARAMETERS& pp) {
  // The names are compared as pointers, not as text, so both lists in a comparison should come
  // from this function. A field left out here would go unchecked.
  return {{"BackBufferWidth", pp.BackBufferWidth},
          {"BackBufferHeight", pp.BackBufferHeight},
          {"BackBufferFormat", pp.BackBufferFormat},
          {"BackBufferCount", pp.BackBufferCount},
          {"MultiSampleType", pp.MultiSampleType},
          {"MultiSampleQuality", pp.MultiSampleQuality},
          {"SwapEffect", pp.SwapEffect},
          {"hDeviceWindow", reinterpret_cast<std::uintptr_t>(pp.hDeviceWindow)},
          {"Windowed", static_cast<unsigned long long>(pp.Windowed)},
          {"EnableAutoDepthStencil", static_cast<unsigned long long>(pp.EnableAutoDepthStencil)},
          {"AutoDepthStencilFormat", pp.AutoDepthStencilFormat},
          {"Flags", pp.Flags},
          {"FullScreen_RefreshRateInHz", pp.FullScreen_RefreshRateInHz},
          {"PresentationInterval", pp.PresentationInterval}};
}

// Compares what CreateDevice received with the parameters kept in the test support code.
TEST_F(DisplayDeviceTest, PresentationParametersEveryField) {
  CreateDisplayDevice();
  EXPECT_EQ(Fields(adapter.presentParameters), Fields(test::ProgramParameters()));
}

// ---- DrawFrame -------------------------------------------------------------

const Log kFrame = {"Clear(0, null, 1, 0xFFFFFFFF, 1, 0)", "BeginScene", "GetBackBuffer(0, 0, 0)", "EndScene",
                    "Present(null, null, null, null)"};

// The five calls are made whatever the calls before them answered.
struct FrameCase {
  const char* name;
  HRESULT beginScene;
  HRESULT getBackBuffer;
  // The fills the device counted during the frame.
  int fills;
  // The random state after one frame, starting from 1. It pins how many random numbers the frame
  // used, and in that way the picture drawn.
  std::uint32_t stateAfter;
};

// A failed BeginScene is ignored: fills and random state match the working row. Without a back
// buffer the hill image has nothing to draw on, so it fills nothing and the state stays at 1.
const FrameCase kFrameCases[] = {
    {"Works", D3D_OK, D3D_OK, 16384, 3809510457u},
    {"FailingBeginScene", D3DERR_INVALIDCALL, D3D_OK, 16384, 3809510457u},
    {"FailingBackBuffer", D3D_OK, D3DERR_INVALIDCALL, 0, 1u},  // the cleared frame, no draws
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class DrawFrameTest : public DisplayDeviceTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(DrawFrameTest, MakesItsFiveCallsInOrder) {
  const FrameCase& c = GetParam();
  CreateDisplayDevice();
  // Drops whatever creation logged, so that the comparison covers DrawFrame alone.
  adapter.device.log.clear();
  adapter.device.beginSceneResult = c.beginScene;
  adapter.device.getBackBufferResult = c.getBackBuffer;
  DrawFrame();
  EXPECT_EQ(adapter.device.log, kFrame);
  EXPECT_EQ(adapter.device.fills, c.fills);
  EXPECT_EQ(randomState, c.stateAfter);
}

INSTANTIATE_TEST_SUITE_P(Frames, DrawFrameTest, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Creation fails at its last step, so direct3D exists but the device does not. The empty adapter
// log after two frames shows that DrawFrame does not try to create the device again.
TEST_F(DisplayDeviceTest, DrawFrameWithoutDeviceTouchesNothing) {
  adapter.createDeviceResult = D3DERR_INVALIDCALL;
  CreateDisplayDevice();
  adapter.log.clear();
  DrawFrame();
  DrawFrame();
  EXPECT_TRUE(adapter.log.empty());
  EXPECT_TRUE(adapter.device.log.empty());
  EXPECT_EQ(randomState, 1u);
}

// ---- ReleaseDisplayDevice --------------------------------------------------

TEST_F(DisplayDeviceTest, ReleaseSkipsWhatDoesNotExist) {
  // One log serves both objects, so it also shows the order between them.
  Log releases;
  adapter.releaseLog = &releases;
  adapter.device.releaseLog = &releases;

  ReleaseDisplayDevice();  // both null
  EXPECT_TRUE(releases.empty());

  adapter.createDeviceResult = D3DERR_INVALIDCALL;
  CreateDisplayDevice();  // only direct3D
  ReleaseDisplayDevice();
  // The single entry also proves that the missing device was skipped, not released through a null
  // pointer.
  EXPECT_EQ(releases, (Log{"direct3D"}));
}

// The device goes back first, then the Direct3D object, whether or not a
// frame was drawn (the parameter: how many were).
class ReleaseOrderTest : public DisplayDeviceTest, public testing::WithParamInterface<int> {};

// Both counts fall from 1 to 0, so each object is released once, with no leak and no second
// release.
TEST_P(ReleaseOrderTest, GivesBackTheDeviceFirst) {
  Log releases;
  adapter.releaseLog = &releases;
  adapter.device.releaseLog = &releases;
  CreateDisplayDevice();
  for (int i = 0; i < GetParam(); ++i) {
    DrawFrame();
  }
  // Taken before the release because the value depends on the parameter: 16384 after one frame, 0
  // after none.
  const int fills = adapter.device.fills;
  ReleaseDisplayDevice();
  EXPECT_EQ(releases, (Log{"device", "direct3D"}));
  EXPECT_EQ(adapter.device.references, 0);
  EXPECT_EQ(adapter.references, 0);
  EXPECT_EQ(adapter.device.fills, fills);  // the release draws nothing
}

INSTANTIATE_TEST_SUITE_P(Frames, ReleaseOrderTest, testing::Values(1, 0));

}  // namespace
