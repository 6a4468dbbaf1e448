/*
 * Checks how the engine turns an error into text and into an exception. The first tests need no
 * object: they give a code and a record to the formatter, or look up constant names. Later tests
 * raise through a TEngineErrors object, which keeps the last record and holds saved system and
 * socket numbers until the same thread next raises through the same object. The last two tests
 * install such an object so that lower-layer raises pass through it; whatever is installed has to
 * be taken out again before another test runs.
 */
#include "db/engine/engine_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "db/engine/engine_exception.h"
#include "platform/os/handle.h"
#include "platform/rtl/exceptions.h"

namespace {

// A record with every item set to a value of its own, so a message shows which items it took and in what order.
TEngineErrorInfo FullRecord() {
  TEngineErrorInfo record;
  // The tests pass the wanted code as an argument, so this value does not choose the text: 8705
  // with this record still gives the beginning-of-table message.
  record.Code = 9729;
  record.OSErrorCode = 1117;
  record.SocketErrorCode = 10054;
  record.ServerName = "Srv";
  record.UserName = "Usr";
  record.DatabaseName = "販売";
  record.TableName = "Customer";
  record.FieldName = "Name";
  record.IndexName = "ByName";
  record.MessageText = "Expected expression";
  record.ProcedureName = "Proc";
  record.EventName = "Evt";
  record.Line = 1;
  record.Column = 17;
  return record;
}

// The rows share one full record, so the text can differ only through the code. A message that
// took a wrong item would show that item's distinct value, such as 'Usr' where 'Srv' belongs.
TEST(EngineErrorTextTest, EachCodeTakesItsOwnItemsInTheOrderOfItsMessage) {
  struct TCase {
    Word code;
    const char* expected;
  };
  const TCase cases[] = {
      {8705, "Beginning of table 'Customer' unexpectedly encountered"},
      {9480, "The database '販売' is full and cannot contain any more tables"},
      {9729, "Duplicate key found in the index 'ByName' of the table 'Customer'"},
      {9730, "The value for the field 'Name' in the table 'Customer' is below the minimum allowable value"},
      {10023, "Invalid field number 'Name' specified in the index 'ByName' for the table 'Customer'"},
      {10051, "Filter error for the table 'Customer' - Expected expression at line 1, column 17"},
      {11047, "An unknown operating system error 1117 occurred with the table or backup file 'Customer'"},
      {11276, "The connection to the database server at 'Srv' has been lost"},
      {11279, "An unknown error ('Expected expression') occurred with the connection to the database server at "
              "'Srv', please check the server log"},
      {11288, "The user 'Usr' is not authorized to perform this operation with the database '販売' on the "
              "database server at 'Srv'"},
      {11289, "The user 'Usr' is not authorized to perform administration functions on the database server at "
              "'Srv'"},
      {11300, "The procedure 'Proc' does not exist on the database server at 'Srv'"},
      // The second placeholder of the procedure-user messages takes the procedure name.
      {11303, "The procedure user 'Usr' does not exist for the database 'Proc' on the database server at 'Srv'"},
      {11306, "The event 'Evt' does not exist on the database server at 'Srv'"},
      {11309, "An error occurred during the import into the table 'Customer' - Expected expression"},
      {11949, "SQL parsing error - Expected expression at line 1, column 17"},
      {11950, "SQL execution error - Expected expression"},
      {12292, "Invalid field 'Name' specified for the index 'ByName' in the table 'Customer'"},
      // Codes whose message has no placeholder ignore the record.
      {11290, "The user name is either invalid or blank"},
      {11016, "There is insufficient operating system memory available for the current operation"},
      {15002, "Error uncompressing data"},
      // Codes without a message of their own.
      {99, "An unknown error occurred"},
      {ROVADA_NONE, "An unknown error occurred"},
      {ROVADA_REMOTECALLBACK, "An unknown error occurred"},
  };
  const TEngineErrorInfo record = FullRecord();
  for (const TCase& c : cases) {
    // A failed expectation does not stop the loop, so the trace tells which code it belongs to.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FormatEngineErrorText(c.code, record), c.expected);
  }
}

// Line and column are signed in the record but printed as unsigned 32-bit numbers: -1 becomes 2^32
// - 1 = 4294967295. Zero is printed, not left out.
TEST(EngineErrorTextTest, NumbersShowAsUnsigned) {
  TEngineErrorInfo record;
  record.MessageText = "Unexpected end";
  record.Line = -1;
  record.Column = 0;
  EXPECT_EQ(FormatEngineErrorText(ROVADA_SQLPARSE, record),
            "SQL parsing error - Unexpected end at line 4294967295, column 0");
}

TEST(EngineErrorTextTest, TheTableHoldsEveryMessageAndLeavesNoPlaceholderUnfilled) {
  int with_message = 0;
  int with_name = 0;
  // With every name empty, a percent sign in a text can only come from a placeholder left in
  // place.
  const TEngineErrorInfo empty;
  // The counter is wider than Word: a 16-bit one would wrap from 65535 to 0 and the loop would not
  // end.
  for (Cardinal code = 0; code <= 0xFFFF; ++code) {
    const AnsiString text = FormatEngineErrorText(static_cast<Word>(code), empty);
    if (text != "An unknown error occurred") ++with_message;
    if (!EngineErrorName(static_cast<Word>(code)).empty()) ++with_name;
    if (text.find('%') != AnsiString::npos) ADD_FAILURE() << "code " << code << ": " << text;
  }
  // 110 codes with messages; 101 of them named, plus the two named codes without a message.
  EXPECT_EQ(with_message, 110);
  // Nine messages, 110 - 101, therefore belong to codes without a constant name. Adding a message
  // or a name to the tables changes these totals.
  EXPECT_EQ(with_name, 103);
}

TEST(EngineErrorTextTest, LongTextIsCutTo254BytesWithoutSplittingACharacter) {
  struct TCase {
    const char* label;
    Word code;
    AnsiString table;
    AnsiString expected;
  };
  AnsiString kanji_table;
  // Each character takes two bytes, so the name has 254 and would itself fit a 255-byte limit; the
  // cut expected below comes from the message.
  for (int i = 0; i < 127; ++i) kanji_table += "表";
  AnsiString kanji_kept;
  // 111 characters are 222 bytes, 253 with the 31 before them. Byte 254 stays unused because it
  // would hold half a character.
  for (int i = 0; i < 111; ++i) kanji_kept += "表";
  const TCase cases[] = {
      // 20 bytes before the name leave room for 234 of its 255.
      {"single-byte", 8705, AnsiString(255, 'x'), "Beginning of table '" + AnsiString(234, 'x')},
      // 31 bytes before the name: 111 characters fill 253 bytes and the next would end at byte 255.
      {"double-byte", 8710, kanji_table, "Record not found in the table '" + kanji_kept},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TEngineErrorInfo record;
    record.TableName = c.table;
    EXPECT_EQ(FormatEngineErrorText(c.code, record), c.expected);
  }
}

TEST(EngineErrorNameTest, NamesAreTheConstantNamesAndEmptyWithoutOne) {
  struct TCase {
    Word code;
    const char* name;
  };
  const TCase cases[] = {
      {9729, "ROVADA_KEYVIOL"},
      {ROVADA_NONE, "ROVADA_NONE"},
      {ROVADA_REMOTECALLBACK, "ROVADA_REMOTECALLBACK"},
      {11298, "ROVADA_REMOTEDUPDBUSER"},
      {11299, ""},
      {11307, ""},
      {11308, "ROVADA_REMOTEINVREQUEST"},
      {15878, "ROVADA_CANNOTLOADLDDRV"},
      {99, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    // An empty name is not the same as a missing message: ROVADA_NONE has a name but gets the
    // general text.
    EXPECT_EQ(TEngineErrors::GetErrorName(c.code), c.name);
  }
}

TEST(EngineErrorsTest, RaiseCopiesTheRecordIntoTheExceptionAndKeepsIt) {
  TEngineErrors errors;
  try {
    // The texts run in the order server, user, database, table, field, index, message, procedure,
    // event, then line and column. The checks below tie each one to its accessor.
    errors.RaiseError(ROVADA_KEYVIOL, "Srv", "Usr", "DB", "Customer", "Name", "ByName", "Dup", "Proc", "Evt", 3, 4);
    FAIL() << "no error raised";
  } catch (const EROVADAEngineError& error) {
    EXPECT_EQ(error.Message(),
              "ROVADA Engine Error # 9729 Duplicate key found in the index 'ByName' of the table 'Customer'");
    EXPECT_EQ(error.ErrorCode(), 9729);
    // Nothing was saved before this raise, so both numbers are zero.
    EXPECT_EQ(error.OSErrorCode(), 0);
    EXPECT_EQ(error.SocketErrorCode(), 0);
    EXPECT_EQ(error.ErrorServerName(), "Srv");
    EXPECT_EQ(error.ErrorUserName(), "Usr");
    EXPECT_EQ(error.ErrorDatabaseName(), "DB");
    EXPECT_EQ(error.ErrorTableName(), "Customer");
    EXPECT_EQ(error.ErrorFieldName(), "Name");
    EXPECT_EQ(error.ErrorIndexName(), "ByName");
    EXPECT_EQ(error.ErrorMessage(), "Dup");
    EXPECT_EQ(error.ErrorProcedureName(), "Proc");
    EXPECT_EQ(error.ErrorEventName(), "Evt");
    EXPECT_EQ(error.ErrorLine(), 3);
    EXPECT_EQ(error.ErrorColumn(), 4);
  }
  // The object still holds the record after the raise, and GetErrorText fills the message of
  // whichever code it is given from that record.
  EXPECT_EQ(errors.ErrorInfo().TableName, "Customer");
  EXPECT_EQ(errors.GetErrorText(ROVADA_KEYVIOL), "Duplicate key found in the index 'ByName' of the table 'Customer'");

  // A later raise starts from an empty record: nothing of the first one shows.
  EXPECT_THROW(errors.RaiseError(ROVADA_OSENOENT, "", "", "", "Orders"), EROVADAEngineError);
  EXPECT_EQ(errors.ErrorInfo().IndexName, "");
  // The last raise had another code, yet the key violation text can be asked for: the first
  // raise's index is gone, leaving empty quotes, and the table is the new one.
  EXPECT_EQ(errors.GetErrorText(ROVADA_KEYVIOL), "Duplicate key found in the index '' of the table 'Orders'");
}

TEST(EngineErrorsTest, RaisedTextsAreCutTo255BytesAndTheMessageTo254) {
  TEngineErrors errors;
  try {
    // The 300-byte name is cut to 255 in the record. The text holds 20 bytes of wording and 234 of
    // the name, 254 together; the prefix with the error number does not count towards that limit.
    errors.RaiseError(ROVADA_BOF, "", "", "", AnsiString(300, 'x'));
    FAIL() << "no error raised";
  } catch (const EROVADAEngineError& error) {
    EXPECT_EQ(error.ErrorTableName(), AnsiString(255, 'x'));
    EXPECT_EQ(error.Message(), "ROVADA Engine Error # 8705 Beginning of table '" + AnsiString(234, 'x'));
  }
}

TEST(EngineErrorsTest, TheEngineErrorIsCaughtAsTheLowerLayersError) {
  TEngineErrors errors;
  try {
    errors.RaiseError(ROVADA_TABLEOPEN, "", "", "", "Customer");
    // Reached only if nothing was thrown. A handler for the base class, catching by reference,
    // gets the same record and full message as one for the derived class.
    FAIL() << "no error raised";
  } catch (const EEngineError& error) {
    EXPECT_EQ(error.Info().Code, 10031);
    EXPECT_EQ(error.Message(), "ROVADA Engine Error # 10031 The table 'Customer' is already in use");
  }
}

// Several system errors share a code: 5, 32, 65 and 183 all give 11013. Errors 33 and 1117 end at
// 11047, whose text prints the system number.
TEST(EngineErrorsTest, SaveOSErrorMapsTheLastErrorToItsEngineCode) {
  struct TCase {
    DWORD os_error;
    Word code;
  };
  const TCase cases[] = {
      {2, 11010}, {3, 11010}, {4, 11012}, {5, 11013},  {32, 11013}, {65, 11013},   {183, 11013},
      {6, 11014}, {8, 11016}, {14, 11016}, {15, 11023}, {17, 11025}, {33, 11047}, {1117, 11047},
  };
  TEngineErrors errors;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.os_error);
    // Set after the trace is built and right before the call, because SaveOSError reads the
    // thread's last error and calls in between could change it.
    SetLastError(c.os_error);
    EXPECT_EQ(errors.SaveOSError(), c.code);
  }
}

// Raises code through errors and returns the exception.
EROVADAEngineError Raised(TEngineErrors& errors, Word code, const AnsiString& table = "T") {
  try {
    errors.RaiseError(code, "", "", "", table);
  } catch (const EROVADAEngineError& error) {
    return error;
  }
  // FAIL returns without a value and cannot be used in this function, so the failure is recorded
  // and a blank exception lets the caller go on.
  ADD_FAILURE() << "no error raised";
  return EROVADAEngineError(TEngineErrorInfo(), "");
}

TEST(EngineErrorsTest, SavedNumbersReachTheNextRaiseOnly) {
  TEngineErrors errors;
  SetLastError(1117);
  ASSERT_EQ(errors.SaveOSError(), ROVADA_OSUNKNOWN);
  // The socket number is passed in, while the system number is read from the thread's last error.
  // Both now wait for the next raise.
  errors.SaveSocketError(10054);

  const EROVADAEngineError first = Raised(errors, ROVADA_OSUNKNOWN);
  EXPECT_EQ(first.OSErrorCode(), 1117);
  EXPECT_EQ(first.SocketErrorCode(), 10054);
  EXPECT_EQ(first.Message(),
            "ROVADA Engine Error # 11047 An unknown operating system error 1117 occurred with the table or backup "
            "file 'T'");

  // The first raise used up both numbers, so the same code raised again prints 0 instead of 1117.
  const EROVADAEngineError second = Raised(errors, ROVADA_OSUNKNOWN);
  EXPECT_EQ(second.OSErrorCode(), 0);
  EXPECT_EQ(second.SocketErrorCode(), 0);
  EXPECT_EQ(second.Message(),
            "ROVADA Engine Error # 11047 An unknown operating system error 0 occurred with the table or backup "
            "file 'T'");
}

TEST(EngineErrorsTest, SavedNumbersDoNotLeakIntoAnotherThreadsRaise) {
  TEngineErrors errors;
  SetLastError(5);
  errors.SaveOSError();
  errors.SaveSocketError(10061);

  // Another thread's raise, while this thread's numbers are pending, reports none.
  Integer other_os = -1;
  // Starting at -1 proves that the zeros checked below came from the other thread's exception.
  Integer other_socket = -1;
  std::thread other([&] {
    const EROVADAEngineError error = Raised(errors, ROVADA_OSEACCES);
    other_os = error.OSErrorCode();
    other_socket = error.SocketErrorCode();
  });
  // The join orders the other thread's writes before the reads below.
  other.join();
  EXPECT_EQ(other_os, 0);
  EXPECT_EQ(other_socket, 0);

  // This thread still gets its own.
  const EROVADAEngineError own = Raised(errors, ROVADA_OSEACCES);
  EXPECT_EQ(own.OSErrorCode(), 5);
  EXPECT_EQ(own.SocketErrorCode(), 10061);

  // Numbers another thread saved and never raised stay with it.
  std::thread saver([&] {
    // The last error belongs to a thread, so it has to be set on the thread that saves it.
    SetLastError(1117);
    errors.SaveOSError();
    errors.SaveSocketError(10054);
  });
  saver.join();
  // This thread's own numbers went with its previous raise, so a 1117 or 10054 here could only
  // have come from the saver thread.
  const EROVADAEngineError later = Raised(errors, ROVADA_OSUNKNOWN);
  EXPECT_EQ(later.OSErrorCode(), 0);
  EXPECT_EQ(later.SocketErrorCode(), 0);
}

TEST(EngineErrorsTest, SavedNumbersBelongToTheEngineErrorsThatSavedThem) {
  TEngineErrors first;
  TEngineErrors second;
  SetLastError(32);
  // Pending numbers are kept per object as well as per thread: the 32 saved here stays out of a
  // raise through second, and that raise does not use it up.
  first.SaveOSError();
  EXPECT_EQ(Raised(second, ROVADA_OSEACCES).OSErrorCode(), 0);
  EXPECT_EQ(Raised(first, ROVADA_OSEACCES).OSErrorCode(), 32);
}

TEST(EngineErrorsTest, ConcurrentRaisesEachCarryTheirOwnRecord) {
  TEngineErrors errors;
  constexpr int kThreads = 4;
  constexpr int kRaises = 300;
  // Each thread writes only its own element, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&errors, &mismatches, t] {
      for (int i = 0; i < kRaises; ++i) {
        const AnsiString table = "T" + std::to_string(t) + "_" + std::to_string(i);
        try {
          errors.RaiseError(ROVADA_RECNOTFOUND, "", "", "", table, "", "", "", "", "", t, i);
        } catch (const EROVADAEngineError& error) {
          // Looks at the exception's copy, since the record inside errors may already be another
          // thread's.
          if (error.ErrorTableName() != table || error.ErrorLine() != t || error.ErrorColumn() != i ||
              error.Message() != "ROVADA Engine Error # 8710 Record not found in the table '" + table + "'") {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(EngineErrorsTest, GetErrorCodeGivesTheEngineCodeOr11047) {
  TEngineErrorInfo keyviol;
  keyviol.Code = ROVADA_KEYVIOL;
  TEngineErrorInfo table_open;
  table_open.Code = ROVADA_TABLEOPEN;
  struct TCase {
    const char* label;
    std::exception_ptr error;
    Word code;
  };
  const TCase cases[] = {
      {"engine error", std::make_exception_ptr(EROVADAEngineError(keyviol, "")), 9729},
      {"lower-layer engine error", std::make_exception_ptr(EEngineError(table_open)), 10031},
      {"conversion error", std::make_exception_ptr(EConvertError("'x' is not a valid integer value")), 11047},
      {"standard exception", std::make_exception_ptr(std::runtime_error("boom")), 11047},
      {"not an exception class", std::make_exception_ptr(42), 11047},
      {"no exception", std::exception_ptr(), 11047},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TEngineErrors::GetErrorCode(c.error), c.code);
    // Rethrowing a null pointer is not allowed, so that row ends after the first overload.
    if (!c.error) continue;
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      // The second overload takes the exception itself. The thrown int is no std::exception and
      // goes to the catch-all, so it is checked through the pointer alone.
      EXPECT_EQ(TEngineErrors::GetErrorCode(error), c.code);
    } catch (...) {
    }
  }
}

// Installs engine errors for one test and removes them however it ends.
class TInstalled {
 public:
  // Takes no ownership: the errors object has to outlive this one.
  explicit TInstalled(TEngineErrors* errors) { InstallEngineErrors(errors); }
  ~TInstalled() { InstallEngineErrors(nullptr); }
};

TEST(EngineErrorsTest, LowerLayerErrorsArriveAsEngineErrorsOnceInstalled) {
  TEngineErrors errors;
  // Declared after errors and so destroyed before it, also when FAIL leaves the test early.
  TInstalled installed(&errors);

  TEngineErrorInfo info;
  info.Code = ROVADA_KEYVIOL;
  info.IndexName = "ByName";
  info.TableName = "Customer";
  try {
    // This call names no engine errors object; the installed one builds the derived exception and
    // keeps the record.
    RaiseEngineError(info);
    FAIL() << "no error raised";
  } catch (const EROVADAEngineError& error) {
    EXPECT_EQ(error.Message(),
              "ROVADA Engine Error # 9729 Duplicate key found in the index 'ByName' of the table 'Customer'");
  }
  EXPECT_EQ(errors.ErrorInfo().IndexName, "ByName");

  // A failed file call saved through the engine, then raised by the layer that made it.
  SetLastError(1117);
  const Word code = errors.SaveOSError();
  try {
    RaiseEngineError(code, "", "Orders");
    FAIL() << "no error raised";
  } catch (const EROVADAEngineError& error) {
    // The pending 1117 is used up by a raise that came in through the lower layer, because it runs
    // on the same thread and ends in the same object.
    EXPECT_EQ(error.OSErrorCode(), 1117);
    EXPECT_EQ(error.Message(),
              "ROVADA Engine Error # 11047 An unknown operating system error 1117 occurred with the table or backup "
              "file 'Orders'");
  }
}

TEST(EngineErrorsTest, RemovingOrDestroyingTheInstalledErrorsRestoresThePlainError) {
  struct TCase {
    const char* label;
    bool destroy;
  };
  for (const TCase c : {TCase{"removed", false}, TCase{"destroyed", true}}) {
    SCOPED_TRACE(c.label);
    {
      TEngineErrors errors;
      InstallEngineErrors(&errors);
      // In the destroyed case leaving the block runs the destructor, which has to undo the
      // installation, or the raise below would reach a dead object.
      if (!c.destroy) InstallEngineErrors(nullptr);
    }
    try {
      RaiseEngineError(ROVADA_TABLEOPEN, "", "Customer");
      ADD_FAILURE() << "no error raised";
    } catch (const EEngineError& error) {
      EXPECT_EQ(dynamic_cast<const EROVADAEngineError*>(&error), nullptr);
      EXPECT_EQ(error.ErrorCode(), 10031);
    }
    // Leaves nothing installed for the next round or test, even if an expectation above failed.
    InstallEngineErrors(nullptr);
  }
}

}  // namespace
