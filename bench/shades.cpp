// The shade generator: the tests' independent reference of the picture,
// without a device; and the check that HillImage paints the same.
#include "shades.h"

#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/reference_picture.h"

namespace bench {

namespace {

// A device that keeps the shades of the fills it is asked for.
class ShadeDevice final : public IDirect3DDevice9 {
 public:
  // Nothing of the system queries interfaces.
  HRESULT QueryInterface(REFIID, void** ppvObject) override {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) override {
    *out = &surface;
    return D3D_OK;
  }
  HRESULT ColorFill(IDirect3DSurface9*, const RECT* r, D3DCOLOR colour) override {
    shades[static_cast<std::size_t>((r->top - 50) * 128 + (r->left - 50))] = static_cast<std::uint8_t>(colour);
    return D3D_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }

  class Surface final : public IDirect3DSurface9 {
   public:
    // Nothing of the system queries interfaces.
    HRESULT QueryInterface(REFIID, void** ppvObject) override {
      *ppvObject = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
  } surface;
  Shades shades{};
};

}  // namespace

void GenerateShades(std::uint32_t& state, Shades& shades) { reference::Generate(state, shades); }

bool ShadesMatchHillImage(int frames) {
  const std::uint32_t savedState = randomState;
  const HillImage savedImage = hillImage;
  ShadeDevice device;
  hillImage.SetDevice(&device);
  randomState = 1;
  std::uint32_t state = 1;
  bool same = true;
  Shades shades{};
  for (int i = 0; i < frames && same; ++i) {
    hillImage.Paint();
    GenerateShades(state, shades);
    same = shades == device.shades && state == randomState;
  }
  randomState = savedState;
  hillImage = savedImage;
  return same;
}

}  // namespace bench
