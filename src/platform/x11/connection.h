// The one connection to the X server, for the windows and their frames
// alike. Nothing here blocks in libxcb once the connection is made: a
// request's reply is taken when the connection's descriptor is readable,
// every wait is a poll on that descriptor and the close signals' one, with
// a timeout; the connection's set-up too (handshake.h). Only a write to a
// server that reads nothing (a full socket: a flush, or a request larger
// than libxcb's buffer, which it writes at once) can hold the program: a
// close signal then ends the process at once.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

#include "process/wait.h"

namespace x11 {

struct Atoms {
  xcb_atom_t wmProtocols = XCB_NONE;
  xcb_atom_t wmDeleteWindow = XCB_NONE;
  xcb_atom_t wmTakeFocus = XCB_NONE;
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t wmChangeState = XCB_NONE;
  xcb_atom_t utf8String = XCB_NONE;
  xcb_atom_t netWmName = XCB_NONE;
  xcb_atom_t netWmIconName = XCB_NONE;
  xcb_atom_t netWmPid = XCB_NONE;
  xcb_atom_t netWmIcon = XCB_NONE;
  xcb_atom_t netWmWindowType = XCB_NONE;
  xcb_atom_t netWmWindowTypeNormal = XCB_NONE;
  xcb_atom_t netWmState = XCB_NONE;
  xcb_atom_t netWmStateMaximizedVert = XCB_NONE;
  xcb_atom_t netWmStateMaximizedHorz = XCB_NONE;
  xcb_atom_t motifWmHints = XCB_NONE;
};

// Whether XAUTHORITY names something that is not a regular file (a device,
// a directory, a pipe), which no connection may read: true with the reason
// in `why`. Asked before any connection is made.
bool CookieFileRefusal(char* why, std::size_t size);

// Connects to the display DISPLAY names (once; true again while connected).
// False with the reason in `why` when it refuses, cannot be reached, does
// not answer or answers with a set-up that does not hold together, or when
// a close signal came meanwhile.
bool Connect(char* why, std::size_t size);
bool Connected();
xcb_connection_t* Connection();
// The screen DISPLAY names.
const xcb_screen_t& Screen();
const Atoms& KnownAtoms();
// True once the connection broke (the server went away or dropped it).
bool Lost();

// MIT-SHM as the server speaks it: none, System V segments, or file
// descriptors too (1.2, over a local socket).
struct SharedMemorySupport {
  bool present = false;
  bool byDescriptor = false;
  std::uint8_t completion = 0;  // the code of its completion event
};
const SharedMemorySupport& SharedMemory();
// The longest request the server takes, in bytes.
std::size_t MaximumRequestBytes();

enum class Wake { Readable, TimedOut, Closing, Lost };
// Sends what is buffered, then waits until the server has sent something
// (left unread, for the caller to read), the deadline passes or a close
// signal comes.
Wake WaitForInput(const process::Deadline& deadline);
// The reply to the request `sequence` within `milliseconds`: null when it
// failed (with its error in `error` where asked for, else freed), when the
// time passed, a close signal came or the connection broke.
void* AwaitReply(unsigned int sequence, int milliseconds, xcb_generic_error_t** error = nullptr);
// Whether the answer to the request `sequence` has come, without waiting:
// true with the reply in `reply` (null for an error, which is freed).
bool ReplyCame(unsigned int sequence, void*& reply);
// Waits no more for the answer to `sequence`: libxcb frees it when it comes,
// rather than keeping it until the connection closes.
void ForgetReply(unsigned int sequence);
// Sends what is buffered; once a close signal came, nothing (the program
// is closing, and the server frees what was its when the connection closes).
void Flush();
// Waits until the server has handled every request so far (and sent their
// errors), within `milliseconds`; false when it did not answer in time.
bool Roundtrip(int milliseconds);

// An event's code carries this bit when a client sent it (SendEvent), not
// the server.
constexpr std::uint8_t kSentEvent = 0x80;
// Whether `error` says that the window it names (its resource) no longer
// exists: BadWindow, or BadDrawable for a request on the window as a drawable.
constexpr bool SaysWindowGone(const xcb_generic_error_t& error) {
  constexpr std::uint8_t kBadWindow = 3;
  constexpr std::uint8_t kBadDrawable = 9;
  return error.error_code == kBadWindow || error.error_code == kBadDrawable;
}

// What the events read from the connection go to: the frame queues first
// (their completions and the errors of their puts), then the windows.
class EventTaker {
 public:
  virtual bool Take(const xcb_generic_event_t& event) = 0;

 protected:
  ~EventTaker() = default;
};
void AddTaker(EventTaker* taker);
void RemoveTaker(EventTaker* taker);
using EventHandler = void (*)(const xcb_generic_event_t& event);
void SetEventHandler(EventHandler handler);
// Handles every event that has arrived, without waiting.
void ReadEvents();

// Closes the connection.
void Disconnect();

}  // namespace x11
