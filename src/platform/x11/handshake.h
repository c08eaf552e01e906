// The start of a connection to the X server, made by the layer itself so
// that it waits on its own terms: the socket DISPLAY names (a local socket,
// or TCP), the cookie XAUTHORITY holds for it, and the server's set-up
// answer, read with a poll on the socket and the close signals' descriptor
// within a time limit, and checked to hold together (every length it gives
// within its size) before libxcb reads it.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>

namespace x11 {

enum class Handshake {
  Made,
  NoSuchDisplay,  // DISPLAY names no X display
  NoServer,       // nothing listens there (`cause`: the errno)
  Refused,        // unreachable, or the server would not let the program in
  Silent,         // no whole answer within the time limit
  Malformed,      // the answer does not hold together (`what` says which part)
  Closing,        // a close signal came
};

struct Opened {
  Handshake result = Handshake::Refused;
  xcb_connection_t* connection = nullptr;  // when Made
  int screen = 0;                          // the screen DISPLAY names
  int cause = 0;
  const char* what = "";
};

// Connects to the display DISPLAY names, waiting at most `milliseconds` for
// it to answer.
Opened OpenDisplay(int milliseconds);

}  // namespace x11
