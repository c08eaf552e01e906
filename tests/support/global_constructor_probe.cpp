// A global that needs code to run before main: the probe that the check for
// global constructors must find, in every build that runs the check.
namespace {
int LoadTimeUnknown() {
  static volatile int value = 1;
  return value;
}
}  // namespace

int probeInitialisedAtRunTime = LoadTimeUnknown();
