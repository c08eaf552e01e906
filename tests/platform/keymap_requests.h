// How many times the window layer asked the X server for the keyboard's map
// (counted by a link seam, keymap_requests.cpp).
#pragma once

namespace test {

int KeymapRequests();

}  // namespace test
