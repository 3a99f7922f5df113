#include "tests/solvers/fake_backends.h"

std::atomic<int> fake_backends_alive{0};
FakeOspreyCall last_osprey_call;
const char* const kRefusedDeviceMessage = "GPU #99 has compute capability 3.0, 5.0 or newer needed";
