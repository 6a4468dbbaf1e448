// The main of every test binary without a main of its own: the tests run inside a sandbox of their own
// (cmake/test_sandbox.h).
#include <gtest/gtest.h>

#include "cmake/test_sandbox.h"

int main(int argc, char** argv) {
  TestSandbox sandbox;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
