// Reference counting for every object of the runtime, in one place.
#pragma once

#include <d3d9.h>

namespace d3d9 {

// Implements AddRef and Release for `Interface`. `Derived` says what the
// first reference and the last release mean: a top-level object deletes
// itself; a surface owned by its device instead takes and gives back a
// reference on that device. A Release with no reference left is ignored and
// answers 0, so a count never goes below zero.
template <class Derived, class Interface>
class RefCounted : public Interface {
 public:
  DWORD AddRef() final {
    const DWORD count = ++references_;
    if (count == 1) {
      static_cast<Derived*>(this)->OnFirstReference();
    }
    return count;
  }

  DWORD Release() final {
    if (references_ == 0) {
      return 0;
    }
    const DWORD count = --references_;
    if (count == 0) {
      // May delete this object: nothing of it is touched afterwards.
      static_cast<Derived*>(this)->OnLastRelease();
    }
    return count;
  }

  DWORD References() const { return references_; }

 protected:
  explicit RefCounted(DWORD initial) : references_(initial) {}
  ~RefCounted() = default;

 private:
  DWORD references_;
};

}  // namespace d3d9
