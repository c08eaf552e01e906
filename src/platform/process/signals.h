// The process and its signals: standard descriptors that are closed open on
// /dev/null, SIGPIPE is ignored, and SIGINT, SIGTERM and SIGHUP become close
// requests, or end the process at once while the window system keeps it
// waiting.
#pragma once

namespace process {

// Before anything else: the descriptors, SIGPIPE and the close signals.
void PrepareProcess();
// The close signals' handler, in place (again, should another have taken it).
void InstallCloseSignals();
// While one exists, a close signal ends the process at once with 0, and so
// does one that came at any time before it: it guards calls the window
// system can keep waiting (a map held back by a frozen window manager, a
// destroy or a round trip on a stopped server, a connection that is never
// answered).
class SignalEndsWait {
 public:
  SignalEndsWait();
  ~SignalEndsWait();
  SignalEndsWait(const SignalEndsWait&) = delete;
  SignalEndsWait& operator=(const SignalEndsWait&) = delete;
};
// True once signals (SIGINT, SIGTERM, SIGHUP) have asked the program to close;
// clears the request.
bool TakeCloseSignal();
// True once a close signal came, for good (a wait begun after it ends the
// process at once).
bool CloseAsked();
// A descriptor that is readable from the first close signal on, for good:
// a wait polls it beside the window system's, and ends at once. -1 when
// none could be made (waits then end on their timeouts).
int CloseSignalDescriptor();

}  // namespace process
