/*
 * Checks what RaiseEngineError throws: an EEngineError holding the given record while no routine
 * is installed, and whatever the installed routine throws once there is one.
 */
#include "db/storage/engine_error.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineErrorTest, RaisesTheRecordAsGivenWithTextsCutWholeCharacters) {
  // 127 two-byte characters and one more: a cut at 255 bytes must not keep half of the last one.
  AnsiString long_name;
  for (int i = 0; i < 128; ++i) long_name += "表";
  try {
    RaiseEngineError(10051, "Expected expression", long_name, "DB", 1, 7);
    FAIL() << "no error raised";
  } catch (const EEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 10051);
    EXPECT_EQ(error.Info().MessageText, "Expected expression");
    EXPECT_EQ(error.Info().TableName.size(), 254u);
    EXPECT_EQ(error.Info().DatabaseName, "DB");
    EXPECT_EQ(error.Info().Line, 1);
    EXPECT_EQ(error.Info().Column, 7);
    EXPECT_EQ(error.Message(), "Engine error #10051 Expected expression");
  }
}

struct TInstalledError {
  Word code;
};

void RaiseInstalled(const TEngineErrorInfo& info) { throw TInstalledError{info.Code}; }

TEST(EngineErrorTest, TheInstalledRoutineRaisesInsteadOfThePlainError) {
  SetRaiseEngineErrorRoutine(&RaiseInstalled);
  EXPECT_THROW(RaiseEngineError(9729), TInstalledError);
  // Null brings the plain error back, as the next check shows. EXPECT_THROW lets the test go on
  // after a mismatch, so this reset is reached even then; a routine left installed would answer
  // the errors of later tests too.
  SetRaiseEngineErrorRoutine(nullptr);
  EXPECT_THROW(RaiseEngineError(9729), EEngineError);
}

}  // namespace
