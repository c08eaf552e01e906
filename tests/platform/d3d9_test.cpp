// Conformance of the software Direct3D 9 runtime: every result code, pixels
// read back from the window they were presented into, and no reference left
// at the end of each case.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "support/memory_device.h"

namespace {

// The fills and clears pass these with the top byte set, while the window side is compared as
// plain 24-bit RGB: kRed is looked for as 0xFF0000 and kWhite as 0xFFFFFF.
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
// It differs from both red and white, so a pixel that no present reached is counted as neither.
constexpr std::uint32_t kGarbage = 0x00123456u;  // what a window shows before any frame

using test::ProgramParameters;

// Gives each case a fresh window and Direct3D object. The exact counts demanded in TearDown are
// what turn a reference leaked in a test body into a failure, so a test has to release what it
// takes, surfaces included.
class RuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    window = test::CreateMemoryWindow(800, 600, kGarbage);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }

  // The order matters: the device holds a reference on the Direct3D object, so d3d can reach 0
  // only after the device is gone. A surface still held would keep the device alive and make the
  // first check read 1 instead of 0.
  void TearDown() override {
    if (device != nullptr) {
      EXPECT_EQ(device->Release(), 0u);
    }
    EXPECT_EQ(d3d->Release(), 0u);
    test::DestroyMemoryWindow(window);
  }

  // Takes the parameters by value because CreateDevice writes defaults back into them; the
  // caller's struct keeps what was asked for. The device goes into the fixture's member rather
  // than being returned, since ASSERT macros need a void function.
  void CreateProgramDevice(D3DPRESENT_PARAMETERS pp = ProgramParameters()) {
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
    ASSERT_NE(device, nullptr);
  }

  // Hands the caller a reference that it must release. It checks with EXPECT because a function
  // returning a value cannot use ASSERT; on failure the caller may get null.
  IDirect3DSurface9* BackBuffer() {
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    return surface;
  }

  // Presents and returns the window's pixel at (x, y).
  std::uint32_t Shown(int x, int y) { return test::PixelAt(window, x, y); }
  // The null third argument leaves the frame to the device's own window; tests with a second
  // window call Present directly and name it there.
  void PresentFrame() { ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }
  // Counts over the whole window and masks off the top byte, so only RGB decides. A fully covered
  // 800 x 600 window gives 480000.
  int CountShown(std::uint32_t colour) {
    int count = 0;
    for (std::uint32_t p : test::FindMemoryWindow(window)->pixels) {
      count += (p & 0xFFFFFFu) == colour ? 1 : 0;
    }
    return count;
  }
  // Release returns the count after its decrement, so the pair reads the current count and leaves
  // it unchanged. The caller must hold a live reference, or the Release here would be the last
  // one.
  ULONG Count(IUnknown* object) {
    object->AddRef();
    return object->Release();
  }

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  // Null until a test creates a device. A test that gives up the last reference itself must set
  // this back to null, or TearDown would release a dead object.
  IDirect3DDevice9* device = nullptr;
};

// ---- interface queries ----------------------------------------------------

// Written the way a program against the platform's own contract would be:
// QueryInterface by identifier, counts as ULONG, the answers checked.
TEST_F(RuntimeTest, EachObjectAnswersTheInterfacesItIs) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  struct Query {
    const char* name;
    IUnknown* object;
    const IID* iid;
    // True asks for S_OK, the object's own address and one more reference; false asks for
    // E_NOINTERFACE, a null answer and an unchanged count.
    bool answered;
  };
  // A surface is also a resource, so it answers three identifiers; the device and Direct3D are
  // refused each other's identifiers and those of resources.
  const Query queries[] = {
      {"Direct3D as IUnknown", d3d, &IID_IUnknown, true},
      {"Direct3D as IDirect3D9", d3d, &IID_IDirect3D9, true},
      {"Direct3D as a device", d3d, &IID_IDirect3DDevice9, false},
      {"device as IUnknown", device, &IID_IUnknown, true},
      {"device as IDirect3DDevice9", device, &IID_IDirect3DDevice9, true},
      {"device as a resource", device, &IID_IDirect3DResource9, false},
      {"device as Direct3D", device, &IID_IDirect3D9, false},
      {"surface as IUnknown", surface, &IID_IUnknown, true},
      {"surface as IDirect3DResource9", surface, &IID_IDirect3DResource9, true},
      {"surface as IDirect3DSurface9", surface, &IID_IDirect3DSurface9, true},
      {"surface as a device", surface, &IID_IDirect3DDevice9, false},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    // Taken for each query because the objects start from different counts: the surface at 1, the
    // device at 2 with the surface's reference, Direct3D at 2 with the device's.
    const ULONG before = Count(q.object);
    void* answer = reinterpret_cast<void*>(0x1);  // must be overwritten either way
    const HRESULT hr = q.object->QueryInterface(*q.iid, &answer);
    if (q.answered) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(answer, static_cast<void*>(q.object));
      EXPECT_EQ(Count(q.object), before + 1);
      // The answer owns the reference that the query added, and releasing it must bring the count
      // back: for Direct3D 2, then 3, then 2 again.
      EXPECT_EQ(static_cast<IUnknown*>(answer)->Release(), before);
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(answer, nullptr);
      EXPECT_EQ(Count(q.object), before);
    }
  }
  // A missing out pointer is refused even though the identifier itself is one the object answers.
  EXPECT_EQ(d3d->QueryInterface(IID_IDirect3D9, nullptr), E_POINTER);
  EXPECT_TRUE(IsEqualIID(IID_IDirect3DSurface9, IID_IDirect3DSurface9));
  EXPECT_FALSE(IsEqualGUID(IID_IDirect3DSurface9, IID_IDirect3DResource9));
  // The device still has this back buffer, yet the count reads 0: it covers the references handed
  // out to callers.
  EXPECT_EQ(surface->Release(), 0u);
}

// ---- the Direct3D object and the adapter -----------------------------------

TEST(Direct3DCreate9Test, OnlyTheSdkVersionIsAccepted) {
  // These are zero, the two neighbours of 32, and 32 with the top bit set (0x20 is 32), which a
  // check that masked that bit would let through.
  for (UINT version : {0u, 31u, 33u, 0x80000020u}) {
    EXPECT_EQ(Direct3DCreate9(version), nullptr) << version;
  }
  IDirect3D9* d3d = Direct3DCreate9(32);
  ASSERT_NE(d3d, nullptr);
  // Creation hands out one reference, so the count runs 2, 1, 0.
  EXPECT_EQ(d3d->AddRef(), 2u);
  EXPECT_EQ(d3d->Release(), 1u);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(RuntimeTest, AdapterListsTheProgramsMode) {
  const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
  ASSERT_GT(count, 0u);
  int matches = 0;
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // Counts exact matches rather than stopping at the first one, so the check below also fails if
    // the mode is listed twice.
    matches += mode.Width == 800 && mode.Height == 600 && mode.RefreshRate == 60 ? 1 : 0;
  }
  EXPECT_EQ(matches, 1);

  struct CountCase {
    UINT adapter;
    D3DFORMAT format;
  };
  // An adapter that does not exist, a format with alpha and a depth format each have no modes; the
  // count call has no error code, so 0 is the answer.
  for (const CountCase& c : {CountCase{1, D3DFMT_X8R8G8B8}, CountCase{0, D3DFMT_A8R8G8B8}, CountCase{0, D3DFMT_D16}}) {
    EXPECT_EQ(d3d->GetAdapterModeCount(c.adapter, c.format), 0u) << c.adapter << " " << c.format;
  }
}

TEST_F(RuntimeTest, EnumAdapterModesRejectsWhatItDoesNotList) {
  const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
  struct Case {
    UINT adapter;
    D3DFORMAT format;
    UINT index;
  };
  // Index count is the first one past the end, as valid indices run from 0 to count - 1.
  // 0xFFFFFFFF catches an index treated as signed or wrapped by adding one.
  for (const Case& c : {Case{1, D3DFMT_X8R8G8B8, 0}, Case{0, D3DFMT_R5G6B5, 0}, Case{0, D3DFMT_X8R8G8B8, count},
                        Case{0, D3DFMT_X8R8G8B8, 0xFFFFFFFFu}}) {
    // Filled with values that are not a listed mode, so a write on the failing path would show in
    // Width.
    D3DDISPLAYMODE mode{1, 2, 3, D3DFMT_UNKNOWN};
    EXPECT_EQ(d3d->EnumAdapterModes(c.adapter, c.format, c.index, &mode), D3DERR_INVALIDCALL) << c.index;
    EXPECT_EQ(mode.Width, 1u);  // untouched
  }
  EXPECT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, 0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(RuntimeTest, DeviceTypeAndFormatChecks) {
  struct TypeCase {
    UINT adapter;
    D3DDEVTYPE type;
    D3DFORMAT display, backBuffer;
    BOOL windowed;
    HRESULT result;
  };
  // The two failures are distinct: an adapter that does not exist is an invalid call, while a
  // known adapter asked for a format or device type it lacks answers not available.
  const TypeCase types[] = {
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3D_OK},
      {1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},
      {0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
  };
  for (const TypeCase& c : types) {
    EXPECT_EQ(d3d->CheckDeviceType(c.adapter, c.type, c.display, c.backBuffer, c.windowed), c.result)
        << c.adapter << " " << c.type << " " << c.display << " " << c.backBuffer;
  }

  struct FormatCase {
    UINT adapter;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT result;
  };
  // The same split as for device types. D16 is accepted as a depth surface but not as a depth
  // texture, so usage, resource type and format have to be judged together.
  const FormatCase formats[] = {
      {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
      {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
      {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
      {0, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3D_OK},
      {1, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3DERR_INVALIDCALL},
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(d3d->CheckDeviceFormat(c.adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.result)
        << c.adapter << " " << c.usage << " " << c.type << " " << c.format;
  }
}

TEST_F(RuntimeTest, DeviceCapsFillTheRecord) {
  D3DCAPS9 caps;
  // Fills the record with a nonzero pattern first, so a field the call leaves unwritten cannot
  // pass as the zero expected of VertexProcessingCaps below.
  std::memset(&caps, 0xAB, sizeof caps);
  ASSERT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(caps.AdapterOrdinal, 0u);
  EXPECT_EQ(caps.VertexProcessingCaps, 0u);  // no hardware vertex processing
  // Tests the one bit, since other intervals may be reported beside it.
  EXPECT_NE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE, 0u);
  EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
}

// ---- device creation ---------------------------------------------------------

struct CreateCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters that googletest allows there.
  const char* name;
  // Receives by reference the arguments of an otherwise good CreateDevice call and spoils them in
  // place.
  std::function<void(UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS&)> change;
};

// Stands for a window that does not exist; creating a device on it or presenting to it must fail.
const HWND kUnknownWindow = reinterpret_cast<HWND>(0xBAD0);

// Each entry spoils one thing and leaves the rest good, so a failure can be put down to it. The
// depth entries change the format alone, which counts on ProgramParameters asking for an automatic
// depth buffer.
const CreateCase kBadCreates[] = {
    {"OtherAdapter", [](UINT& a, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS&) { a = 1; }},
    {"RefDevice", [](UINT&, D3DDEVTYPE& t, HWND&, DWORD&, D3DPRESENT_PARAMETERS&) { t = D3DDEVTYPE_REF; }},
    {"UnknownFocusWindow", [](UINT&, D3DDEVTYPE&, HWND& w, DWORD&, D3DPRESENT_PARAMETERS&) { w = kUnknownWindow; }},
    {"NoWindowAtAll", [](UINT&, D3DDEVTYPE&, HWND& w, DWORD&, D3DPRESENT_PARAMETERS&) { w = nullptr; }},
    {"UnknownDeviceWindow",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = kUnknownWindow; }},
    {"NoVertexProcessing", [](UINT&, D3DDEVTYPE&, HWND&, DWORD& f, D3DPRESENT_PARAMETERS&) { f = 0; }},
    {"TwoVertexProcessings",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD& f, D3DPRESENT_PARAMETERS&) {
       // Exactly one kind of vertex processing has to be named: the entry above gives none, this
       // one gives two, and either is refused.
       f = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING;
     }},
    {"SwapEffectZero",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.SwapEffect = D3DSWAPEFFECT(0); }},
    {"SwapEffectUnknown",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.SwapEffect = D3DSWAPEFFECT(9); }},
    {"FourBackBuffers", [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; }},
    {"CopyWithTwoBackBuffers",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) {
       // Two back buffers are refused here because of the copy effect; another test creates a
       // device with three under the parameters' own effect, and four are refused above.
       p.SwapEffect = D3DSWAPEFFECT_COPY;
       p.BackBufferCount = 2;
     }},
    {"IntervalTwo", [](UINT&, D3DDEVTYPE&, HWND&, DWORD&,
                       D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = D3DPRESENT_INTERVAL_TWO; }},
    {"IntervalNonsense",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = 0x12345; }},
    {"BackBufferR5G6B5",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; }},
    {"DepthD24S8",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_D24S8; }},
    {"DepthFormatIsColour",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_X8R8G8B8; }},
    {"Multisampled",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_TYPE(2); }},
    {"FullScreen", [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE; }},
    {"WindowedWithRefreshRate",
     [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.FullScreen_RefreshRateInHz = 60; }},
    {"HugeBackBuffer", [](UINT&, D3DDEVTYPE&, HWND&, DWORD&, D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 100000; }},
};

// Googletest finds this by overload and prints the case's name, where it would otherwise dump the
// struct's bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring a second testing::Test
// base beside the one in RuntimeTest.
class BadCreateTest : public RuntimeTest, public testing::WithParamInterface<CreateCase> {};

TEST_P(BadCreateTest, FailsWithInvalidCallAndNoDevice) {
  // From here to pp stands a call that would succeed; the case then changes it, so these values
  // must stay valid for the table to prove anything.
  UINT adapter = D3DADAPTER_DEFAULT;
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  HWND focus = window;
  DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  D3DPRESENT_PARAMETERS pp = ProgramParameters();
  GetParam().change(adapter, type, focus, flags, pp);
  // A non-null marker, so the null checked below must have been written by the failing call.
  IDirect3DDevice9* created = reinterpret_cast<IDirect3DDevice9*>(0x1);
  EXPECT_EQ(d3d->CreateDevice(adapter, type, focus, flags, &pp, &created), D3DERR_INVALIDCALL);
  EXPECT_EQ(created, nullptr);
  // A creation that fails late must give back any reference it took on the Direct3D object; only
  // the fixture's own remains.
  EXPECT_EQ(Count(d3d), 1u);
}

INSTANTIATE_TEST_SUITE_P(Validation, BadCreateTest, testing::ValuesIn(kBadCreates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeTest, CreateDeviceNeedsParametersAndAnOutPointer) {
  D3DPRESENT_PARAMETERS pp = ProgramParameters();
  // Both the parameters and the out pointer are required, and each is left out in turn while the
  // rest of the call is good.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, nullptr, &device),
            D3DERR_INVALIDCALL);
  // TearDown skips the release when this is null, so a failed call must not leave anything in it.
  EXPECT_EQ(device, nullptr);
}

TEST_F(RuntimeTest, CreateDeviceWritesBackDefaultsAndHoldsTheDirect3DObject) {
  D3DPRESENT_PARAMETERS pp = ProgramParameters();
  pp.BackBufferWidth = 0;  // a windowed device takes the window's size
  pp.BackBufferHeight = 0;
  CreateProgramDevice(pp);
  EXPECT_EQ(Count(d3d), 2u);  // the device's reference on its parent

  // CreateProgramDevice worked on its own copy, so pp still holds the zero sizes. This copy is
  // passed by address and receives what the runtime fills in, 800 by 600 from the window.
  D3DPRESENT_PARAMETERS written = pp;
  IDirect3DDevice9* second = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &written, &second),
            D3D_OK);
  EXPECT_EQ(written.BackBufferCount, 1u);
  EXPECT_EQ(written.BackBufferWidth, 800u);
  EXPECT_EQ(written.BackBufferHeight, 600u);
  // One reference from the fixture and one from each of the two devices.
  EXPECT_EQ(Count(d3d), 3u);
  // The second device goes at once and takes its reference on Direct3D with it, which is why the
  // last check of this test finds 2 again.
  EXPECT_EQ(second->Release(), 0u);

  D3DPRESENT_PARAMETERS three = ProgramParameters();
  three.BackBufferCount = 3;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &three, &second), D3D_OK);
  EXPECT_EQ(three.BackBufferCount, 3u);
  IDirect3DSurface9* surface = nullptr;
  // With three back buffers the valid indices are 0 to 2, so this reaches the last one.
  EXPECT_EQ(second->GetBackBuffer(0, 2, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
  EXPECT_EQ(surface->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(Count(d3d), 2u);
}

// ---- the device ----------------------------------------------------------------

TEST_F(RuntimeTest, ClearFillsTheWholeTargetAndPresentShowsIt) {
  CreateProgramDevice();
  // A count of 0 with null rectangles means the whole target.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  PresentFrame();
  // All 480000 pixels are counted, so an edge row or column left out by the clear or the present
  // would fail.
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);

  // Clearing to another colour, and with the depth buffer the device has.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kRed, 0.5f, 0), D3D_OK);
  PresentFrame();
  EXPECT_EQ(CountShown(0xFF0000), 800 * 600);
}

// Any depth value is taken, whether the depth buffer is cleared or not: a
// NaN or an infinity is never converted where it has no meaning.
TEST_F(RuntimeTest, ClearTakesAnyDepthValue) {
  CreateProgramDevice();
  // Besides the values that are not finite, 2 and -1 lie outside the usual depth range of 0 to 1
  // and must be accepted as well.
  for (const float z : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 2.0f, -1.0f}) {
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, z, 0), D3D_OK) << z;
    // White goes first and red second for each depth, so the red window at the end proves that the
    // clear with an odd depth value still painted the colour.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kRed, z, 0), D3D_OK) << z;
  }
  PresentFrame();
  EXPECT_EQ(CountShown(0xFF0000), 800 * 600);
}

TEST_F(RuntimeTest, ClearRejectsBuffersTheDeviceLacks) {
  D3DPRESENT_PARAMETERS noDepth = ProgramParameters();
  noDepth.EnableAutoDepthStencil = FALSE;
  CreateProgramDevice(noDepth);
  // Lays down white before the failing calls, which all pass red; any red in the final count would
  // come from them.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  const D3DRECT rect{0, 0, 10, 10};
  struct Case {
    DWORD count;
    const D3DRECT* rects;
    DWORD flags;
  };
  // Covers a missing depth buffer, missing stencil alone and with a valid target, a rectangle
  // count without rectangles, and an unknown flag bit. Where the target flag is valid too, the
  // call must fail before it paints.
  for (const Case& c :
       {Case{0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER}, Case{0, nullptr, D3DCLEAR_STENCIL},
        Case{0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL}, Case{1, nullptr, D3DCLEAR_TARGET}, Case{1, &rect, 0x8}}) {
    EXPECT_EQ(device->Clear(c.count, c.rects, c.flags, kRed, 1.0f, 0), D3DERR_INVALIDCALL) << c.flags;
  }
  PresentFrame();
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);  // nothing written by the failures
}

TEST_F(RuntimeTest, ClearRectanglesAreClippedToTheTarget) {
  CreateProgramDevice();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  // The first is cut to (0,0)-(2,3) and the second to (798,597)-(800,600), 6 pixels each; the
  // third has no width and paints nothing. ColorFill, by contrast, refuses rectangles that reach
  // outside.
  const D3DRECT rects[] = {{-5, -5, 2, 3}, {798, 597, 900, 700}, {10, 10, 10, 20}};
  ASSERT_EQ(device->Clear(3, rects, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
  PresentFrame();
  EXPECT_EQ(CountShown(0xFF0000), 2 * 3 + 2 * 3);
  // (1, 2) is the last pixel inside the first rectangle, and (2, 2) lies on its right edge, which
  // is excluded.
  EXPECT_EQ(Shown(1, 2), 0xFF0000u);
  EXPECT_EQ(Shown(2, 2), 0xFFFFFFu);
  EXPECT_EQ(Shown(799, 599), 0xFF0000u);
}

TEST_F(RuntimeTest, ScenesOpenAndCloseOnce) {
  CreateProgramDevice();
  // Nothing is open yet, so there is nothing to end.
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);  // the open scene stayed open
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  // A closed scene can be followed by a new one; the failed calls before it leave no trace in the
  // state.
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(RuntimeTest, BackBufferReferenceKeepsTheDeviceAlive) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  ASSERT_NE(surface, nullptr);
  // One reference is the caller's, the other is held by the surface while somebody holds the
  // surface.
  EXPECT_EQ(Count(device), 2u);
  IDirect3DSurface9* again = BackBuffer();
  EXPECT_EQ(again, surface);
  EXPECT_EQ(Count(device), 2u);  // one for all of the surface's references
  // Asking twice for the same buffer gave two references on one surface; this returns the second.
  EXPECT_EQ(again->Release(), 1u);

  EXPECT_EQ(device->Release(), 1u);  // the caller's reference goes; the surface's stays
  // The pointer is still good although the caller's reference is gone, because the surface keeps
  // the device alive; filling and presenting must both still work.
  EXPECT_EQ(device->ColorFill(surface, nullptr, kRed), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(CountShown(0xFF0000), 800 * 600);
  EXPECT_EQ(surface->Release(), 0u);  // and with it the device
  // The device died with the surface, so TearDown must not release it again.
  device = nullptr;
  // A dying device gives back its reference on the Direct3D object.
  EXPECT_EQ(Count(d3d), 1u);
}

TEST_F(RuntimeTest, GetBackBufferRejectsWhatDoesNotExist) {
  CreateProgramDevice();
  struct Case {
    UINT chain, index;
    D3DBACKBUFFER_TYPE type;
  };
  // A second swap chain, the first index past the single back buffer, the largest index, and a
  // stereo buffer; each must also overwrite the marker with null.
  for (const Case& c : {Case{1, 0, D3DBACKBUFFER_TYPE_MONO}, Case{0, 1, D3DBACKBUFFER_TYPE_MONO},
                        Case{0, 0xFFFFFFFFu, D3DBACKBUFFER_TYPE_MONO}, Case{0, 0, D3DBACKBUFFER_TYPE_LEFT}}) {
    IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(0x1);
    EXPECT_EQ(device->GetBackBuffer(c.chain, c.index, c.type, &surface), D3DERR_INVALIDCALL) << c.chain << c.index;
    EXPECT_EQ(surface, nullptr);
  }
  EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr), D3DERR_INVALIDCALL);
  // Had a failed call kept a surface reference, the device would read 2 here.
  EXPECT_EQ(Count(device), 1u);
}

TEST_F(RuntimeTest, ColorFillExcludesTheRightAndBottomEdges) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  ASSERT_EQ(device->ColorFill(surface, nullptr, kWhite), D3D_OK);  // null: the whole surface
  // Half-open rectangles: the first covers 3 x 2 pixels, the others are the last and the first
  // pixel of the surface, 8 red pixels in all.
  const RECT rects[] = {{10, 20, 13, 22}, {799, 599, 800, 600}, {0, 0, 1, 1}};
  for (const RECT& r : rects) {
    ASSERT_EQ(device->ColorFill(surface, &r, kRed), D3D_OK);
  }
  PresentFrame();
  EXPECT_EQ(CountShown(0xFF0000), 3 * 2 + 1 + 1);
  // (12, 21) is the last pixel inside; x = 13 and y = 22 are the excluded right and bottom edges.
  EXPECT_EQ(Shown(12, 21), 0xFF0000u);
  EXPECT_EQ(Shown(13, 21), 0xFFFFFFu);
  EXPECT_EQ(Shown(12, 22), 0xFFFFFFu);
  EXPECT_EQ(Shown(799, 599), 0xFF0000u);
  EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(RuntimeTest, ColorFillRejectsBadRectanglesAndSurfaces) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  ASSERT_EQ(device->ColorFill(surface, nullptr, kWhite), D3D_OK);
  // ColorFill does not clip: an empty, inverted or partly outside rectangle fails whole, with none
  // of its inside part painted.
  const RECT bad[] = {
      {5, 5, 5, 6},       // empty
      {5, 5, 6, 5},       // empty
      {10, 10, 5, 5},     // inverted
      {-1, 0, 1, 1},      // partly outside, left
      {0, -1, 1, 1},      // partly outside, top
      {790, 0, 801, 10},  // partly outside, right
      {0, 590, 10, 601},  // partly outside, bottom
      {900, 700, 901, 701},
  };
  for (const RECT& r : bad) {
    EXPECT_EQ(device->ColorFill(surface, &r, kRed), D3DERR_INVALIDCALL) << r.left << "," << r.top;
  }
  EXPECT_EQ(device->ColorFill(nullptr, nullptr, kRed), D3DERR_INVALIDCALL);

  // A surface of another device is not this device's to fill.
  D3DPRESENT_PARAMETERS pp = ProgramParameters();
  // A second device on the same window with the same parameters, so its surface differs from a
  // good one in its owner alone.
  IDirect3DDevice9* other = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &other), D3D_OK);
  IDirect3DSurface9* foreign = nullptr;
  ASSERT_EQ(other->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &foreign), D3D_OK);
  EXPECT_EQ(device->ColorFill(foreign, nullptr, kRed), D3DERR_INVALIDCALL);
  // The foreign surface goes first, since it holds its device; otherwise the next Release would
  // return 1 instead of 0.
  EXPECT_EQ(foreign->Release(), 0u);
  EXPECT_EQ(other->Release(), 0u);

  PresentFrame();
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);  // nothing written
  EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(RuntimeTest, PresentShowsTheWholeBackBufferThenOnlyWhatChanged) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  // Borrowed from the window layer, not owned. Its lastWritten is the rectangle that the latest
  // present sent, right and bottom excluded.
  test::MemoryWindow* shown = test::FindMemoryWindow(window);

  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  PresentFrame();
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);  // the first present covers the window

  const RECT cell{60, 70, 61, 71};
  ASSERT_EQ(device->ColorFill(surface, &cell, kRed), D3D_OK);
  PresentFrame();
  EXPECT_EQ(shown->lastWritten.left, 60);
  EXPECT_EQ(shown->lastWritten.bottom, 71);
  EXPECT_EQ(Shown(60, 70), 0xFF0000u);

  // Clearing again to white rewrites the one red pixel and sends only it.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  PresentFrame();
  // The clear covers 480000 pixels, yet the area sent is one pixel wide, because the others were
  // white before and are white still.
  EXPECT_EQ(shown->lastWritten.right - shown->lastWritten.left, 1);
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);

  // When the window's own content changed, the next present sends it all.
  std::fill(shown->pixels.begin(), shown->pixels.end(), 0u);
  // The pixels were wiped behind the device's back; the expose is what tells it that the window no
  // longer holds the last frame.
  test::ExposeMemoryWindow(window);
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the layer reads the expose
  PresentFrame();
  // Nothing was drawn since the last present, so sending just the changes would leave the wiped
  // pixels at 0.
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);
  EXPECT_EQ(surface->Release(), 0u);
}

// One-pixel fills in every order around what was written before them, at
// the back buffer's edges, next to and inside a larger fill: each shows, the area
// sent is exactly what they cover, and a fill just outside the surface is
// refused without a pixel written.
TEST_F(RuntimeTest, RunsOfOnePixelFillsShowWhereverTheyFall) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  test::MemoryWindow* shown = test::FindMemoryWindow(window);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  PresentFrame();

  struct Case {
    const char* what;
    // Filled in this order, which is the point of each case. The pixels must be distinct, as their
    // number is compared with the red pixels shown.
    std::vector<POINT> pixels;
    // The smallest rectangle around the pixels, right and bottom excluded.
    RECT sent;
  };
  // Traced for the third case: x runs from 9 to 13 and y from 9 to 13, so {9, 9, 14, 14}. In the
  // last one x runs from 4 to 6 and y from 5 to 7, so {4, 5, 7, 8}.
  const Case cases[] = {
      {"a row rightwards", {{50, 50}, {51, 50}, {52, 50}}, {50, 50, 53, 51}},
      {"a row leftwards", {{52, 50}, {51, 50}, {50, 50}}, {50, 50, 53, 51}},
      {"inside, then past each side",
       {{10, 10}, {12, 12}, {11, 11}, {9, 11}, {13, 11}, {11, 9}, {11, 13}},
       {9, 9, 14, 14}},
      {"the corners of the surface", {{0, 0}, {799, 599}, {799, 0}, {0, 599}}, {0, 0, 800, 600}},
      {"down a column, then across the rows again", {{5, 5}, {5, 6}, {5, 7}, {6, 6}, {4, 7}}, {4, 5, 7, 8}},
  };
  for (const Case& c : cases) {
    for (const POINT& p : c.pixels) {
      const RECT cell{p.x, p.y, p.x + 1, p.y + 1};
      ASSERT_EQ(device->ColorFill(surface, &cell, kRed), D3D_OK) << c.what;
    }
    // Just outside the surface, after fills that lie inside it.
    for (const RECT& outside : {RECT{800, 10, 801, 11}, RECT{10, 600, 11, 601}, RECT{-1, 10, 0, 11}}) {
      EXPECT_EQ(device->ColorFill(surface, &outside, kRed), D3DERR_INVALIDCALL) << c.what;
    }
    // The refused fills come before this present, so if one of them had widened the pending area,
    // the four edges checked next would be off.
    PresentFrame();
    EXPECT_EQ(shown->lastWritten.left, c.sent.left) << c.what;
    EXPECT_EQ(shown->lastWritten.top, c.sent.top) << c.what;
    EXPECT_EQ(shown->lastWritten.right, c.sent.right) << c.what;
    EXPECT_EQ(shown->lastWritten.bottom, c.sent.bottom) << c.what;
    for (const POINT& p : c.pixels) {
      EXPECT_EQ(Shown(p.x, p.y), 0xFF0000u) << c.what << ": (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(CountShown(0xFF0000), static_cast<int>(c.pixels.size())) << c.what;
    // Back to white and presented, so the next case starts with nothing pending and its sent area
    // holds its own pixels alone.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
    PresentFrame();
    ASSERT_EQ(CountShown(0xFFFFFF), 800 * 600) << c.what;
  }

  // One-pixel fills beside a larger fill since the last present: the area
  // sent holds both.
  const RECT block{100, 100, 110, 105};
  ASSERT_EQ(device->ColorFill(surface, &block, kRed), D3D_OK);
  const RECT inside{104, 102, 105, 103};
  const RECT beyond{120, 101, 121, 102};
  ASSERT_EQ(device->ColorFill(surface, &inside, kWhite), D3D_OK);
  ASSERT_EQ(device->ColorFill(surface, &beyond, kRed), D3D_OK);
  PresentFrame();
  EXPECT_EQ(shown->lastWritten.left, 100);
  EXPECT_EQ(shown->lastWritten.top, 100);
  // The right edge comes from the lone pixel at x = 120, the bottom from the block, which ends at
  // 105.
  EXPECT_EQ(shown->lastWritten.right, 121);
  EXPECT_EQ(shown->lastWritten.bottom, 105);
  // The block has 50 pixels, loses one to the white fill inside it and gains the one beyond it.
  EXPECT_EQ(CountShown(0xFF0000), 10 * 5 - 1 + 1);
  EXPECT_EQ(Shown(104, 102), 0xFFFFFFu);

  // A larger fill with one-pixel fills inside it: the area sent is the fill's.
  const RECT wide{200, 300, 240, 330};
  ASSERT_EQ(device->ColorFill(surface, &wide, kRed), D3D_OK);
  // The second cell lies up and to the left of the first; neither may shrink or move the area of
  // the surrounding fill.
  for (const RECT& cell : {RECT{230, 320, 231, 321}, RECT{210, 310, 211, 311}}) {
    ASSERT_EQ(device->ColorFill(surface, &cell, kWhite), D3D_OK);
  }
  PresentFrame();
  EXPECT_EQ(shown->lastWritten.left, wide.left);
  EXPECT_EQ(shown->lastWritten.top, wide.top);
  EXPECT_EQ(shown->lastWritten.right, wide.right);
  EXPECT_EQ(shown->lastWritten.bottom, wide.bottom);
  EXPECT_EQ(surface->Release(), 0u);
}

// Presenting to window A, then B, then A: A gets every change since its own
// last frame, the ones B took included; and fills since the last present do
// not outlive a clear.
TEST_F(RuntimeTest, EachWindowGetsEveryChangeSinceItsLastFrame) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  const HWND other = test::CreateMemoryWindow(800, 600, kGarbage);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  PresentFrame();
  // Both windows now hold the same white frame, so what differs later comes from the fills below.
  ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);

  const RECT first{60, 70, 61, 71};
  ASSERT_EQ(device->ColorFill(surface, &first, kRed), D3D_OK);
  // This present must not mark the change as done for the first window as well; what is pending
  // has to be kept for each window.
  ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);  // B takes the first change
  const RECT second{300, 200, 301, 201};
  ASSERT_EQ(device->ColorFill(surface, &second, kRed), D3D_OK);
  PresentFrame();  // A, which has seen neither
  EXPECT_EQ(Shown(60, 70), 0xFF0000u);
  EXPECT_EQ(Shown(300, 200), 0xFF0000u);
  // Both red pixels arrived and the rest stayed white: the change at (60, 70) was not lost to the
  // other window.
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600 - 2);
  // The roles turn round: the second fill has reached the first window, and the other one still
  // has to get it.
  ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
  EXPECT_EQ(test::PixelAt(other, 300, 200), 0xFF0000u);

  // Fills, then a clear before any present: the clear stands.
  const RECT third{500, 400, 501, 401};
  ASSERT_EQ(device->ColorFill(surface, &third, kRed), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  PresentFrame();
  // A red pixel here would mean that the pending fill was applied after the clear instead of
  // before it.
  EXPECT_EQ(CountShown(0xFFFFFF), 800 * 600);
  test::DestroyMemoryWindow(other);
  EXPECT_EQ(surface->Release(), 0u);
}

// Each back buffer is its own surface: the index names one, the same every time.
TEST_F(RuntimeTest, BackBufferIndicesNameTheirOwnSurfaces) {
  D3DPRESENT_PARAMETERS three = ProgramParameters();
  three.BackBufferCount = 3;
  CreateProgramDevice(three);
  // Each successful call below stores a reference in its slot; the loop at the end returns them.
  IDirect3DSurface9* buffers[3] = {};
  for (UINT i = 0; i < 3; ++i) {
    ASSERT_EQ(device->GetBackBuffer(0, i, D3DBACKBUFFER_TYPE_MONO, &buffers[i]), D3D_OK) << i;
  }
  // All three pairs are compared, so no two indices may share a surface.
  EXPECT_NE(buffers[0], buffers[1]);
  EXPECT_NE(buffers[1], buffers[2]);
  EXPECT_NE(buffers[0], buffers[2]);
  IDirect3DSurface9* again = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 2, D3DBACKBUFFER_TYPE_MONO, &again), D3D_OK);
  EXPECT_EQ(again, buffers[2]);
  IDirect3DSurface9* beyond = nullptr;
  // The first index past three buffers; a failed call gives no reference, so beyond needs no
  // release.
  EXPECT_EQ(device->GetBackBuffer(0, 3, D3DBACKBUFFER_TYPE_MONO, &beyond), D3DERR_INVALIDCALL);
  EXPECT_EQ(beyond, nullptr);
  // The last buffer was handed out twice and needs two releases, this one and one in the loop, or
  // the device would outlive TearDown's check.
  again->Release();
  for (IDirect3DSurface9* b : buffers) {
    b->Release();
  }
}

TEST_F(RuntimeTest, PresentRejectsRectanglesAndDeadWindows) {
  CreateProgramDevice();
  const RECT r{0, 0, 10, 10};
  // A rectangle is refused for the source and for the destination even though it lies well inside
  // both.
  EXPECT_EQ(device->Present(&r, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Present(nullptr, &r, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Present(nullptr, nullptr, kUnknownWindow, nullptr), D3DERR_INVALIDCALL);
  // A refused present must not reach the window at all.
  EXPECT_EQ(test::FindMemoryWindow(window)->presents, 0);

  // Another window takes the whole frame.
  const HWND other = test::CreateMemoryWindow(800, 600, kGarbage);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
  PresentFrame();
  EXPECT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
  // The other window has had no frame before, so the middle pixel must come from a full send, not
  // from changes since the last present.
  EXPECT_EQ(test::PixelAt(other, 400, 300), 0xFF0000u);
  test::DestroyMemoryWindow(other);

  test::DestroyMemoryWindow(window);
  // The device outlives its window here, and the present must notice that the window is gone.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // Gives TearDown a live window to destroy in place of the one this test destroyed.
  window = test::CreateMemoryWindow(1, 1);
}

TEST_F(RuntimeTest, OverReleaseNeverGoesBelowZero) {
  CreateProgramDevice();
  IDirect3DSurface9* surface = BackBuffer();
  EXPECT_EQ(surface->Release(), 0u);
  EXPECT_EQ(surface->Release(), 0u);  // ignored: the device keeps its own reference
  // The extra Release must not give up the surface's hold on the device a second time, which would
  // leave the count short of the caller's own reference.
  EXPECT_EQ(Count(device), 1u);
}

}  // namespace
