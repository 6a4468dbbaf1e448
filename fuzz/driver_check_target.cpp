// A target with a fault of each sanitizer on purpose, for the driver's own check (driver_check): an input
// starting with "A" reads past its end (AddressSanitizer), one starting with "U" overflows a signed integer
// (UndefinedBehaviorSanitizer); any other input is harmless.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  volatile size_t size = Size;
  if (Data[0] == 'A') return Data[size];
  if (Data[0] == 'U') {
    volatile int top = 2147483647;
    return top + static_cast<int>(size);
  }
  return 0;
}
