// Reference counting and interface queries for every object of the runtime,
// in one place.
#pragma once

#include <d3d9.h>

namespace d3d9 {

// The interfaces an object of each kind is, besides IUnknown. Every chain is
// single inheritance, so one pointer serves for all of an object's interfaces.
constexpr bool Is(const IDirect3D9*, REFIID riid) { return riid == IID_IDirect3D9; }
constexpr bool Is(const IDirect3DDevice9*, REFIID riid) { return riid == IID_IDirect3DDevice9; }
constexpr bool Is(const IDirect3DSurface9*, REFIID riid) {
  return riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9;
}

// Implements AddRef and Release for `Interface`. `Derived` says what the
// first reference and the last release mean: a top-level object deletes
// itself; a surface owned by its device instead takes and gives back a
// reference on that device. A Release with no reference left is ignored and
// answers 0, so a count never goes below zero.
template <class Derived, class Interface>
class RefCounted : public Interface {
 public:
  // Answers each interface the object is with a new reference; null and
  // E_NOINTERFACE for any other.
  HRESULT QueryInterface(REFIID riid, void** ppvObject) final {
    if (ppvObject == nullptr) {
      return E_POINTER;
    }
    const Interface* self = this;
    if (riid == IID_IUnknown || Is(self, riid)) {
      AddRef();
      *ppvObject = static_cast<Interface*>(this);
      return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }

  ULONG AddRef() final {
    const ULONG count = ++references_;
    if (count == 1) {
      static_cast<Derived*>(this)->OnFirstReference();
    }
    return count;
  }

  ULONG Release() final {
    if (references_ == 0) {
      return 0;
    }
    const ULONG count = --references_;
    if (count == 0) {
      // May delete this object: nothing of it is touched afterwards.
      static_cast<Derived*>(this)->OnLastRelease();
    }
    return count;
  }

 protected:
  explicit RefCounted(ULONG initial) : references_(initial) {}
  ~RefCounted() = default;

 private:
  ULONG references_;
};

}  // namespace d3d9
