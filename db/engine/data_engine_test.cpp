/*
 * Checks the data engine from the outside: a test builds a TDataEngine, gives it settings, hooks
 * or input, and compares what comes back or what is thrown. A live engine is process-wide state,
 * reached through DataEngine() and StorageEngine(), and only one may exist at a time, so engines
 * are local to a test or fixture and die with it. Start and Stop bracket the state that exists
 * only while the engine runs, such as derived limits, in-memory tables and the custom function
 * list. Hooks are lambdas that record calls or throw, which shows how the engine behaves when
 * outside code fails.
 */
#include "db/engine/data_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/engine/data_session.h"
#include "db/expr/custom_function_table.h"
#include "db/storage/base_file.h"
#include "db/storage/data_locale.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/string_list.h"

namespace {

// Bytes fill the digest from index 0, and those not given stay zero because d is
// value-initialised. The loop ends only with the list, so a list must not be longer than the
// digest.
TSignatureDigest Digest(std::initializer_list<int> bytes) {
  TSignatureDigest d{};
  size_t i = 0;
  for (int b : bytes) d[i++] = static_cast<Byte>(b);
  return d;
}

TEST(DataEngineTest, TheLiveEngineIsWhatEveryLayerReaches) {
  // Taken before any engine exists, so the end of the test can show that the destructor puts this
  // same object back.
  TStorageEngine* builtIn = &StorageEngine();
  {
    // The inner block ends the engine's life before the last three checks, which need its
    // destructor to have run.
    TDataEngine engine;
    EXPECT_EQ(&engine, DataEngine());
    EXPECT_EQ(&engine, &StorageEngine());
    // A lower layer's raise now comes out as the engine's own exception with its message filled.
    try {
      RaiseEngineError(ROVADA_TABLEOPEN, "", "Customer");
      FAIL() << "nothing raised";
    } catch (const EROVADAEngineError& e) {
      EXPECT_EQ("ROVADA Engine Error # 10031 The table 'Customer' is already in use", e.Message());
    }
    // The constructor throws, so no second object comes into being and no destructor runs for it.
    // The next line shows that the failed attempt left the first engine registered.
    EXPECT_THROW(TDataEngine second, Exception);
    EXPECT_EQ(&engine, DataEngine());
  }
  EXPECT_EQ(nullptr, DataEngine());
  EXPECT_EQ(builtIn, &StorageEngine());
  // With no live engine the same call still raises, but as EEngineError, the type a lower layer
  // uses on its own.
  EXPECT_THROW(RaiseEngineError(ROVADA_TABLEOPEN), EEngineError);
}

TEST(DataEngineTest, TheSignatureDigestFollowsTheText) {
  TDataEngine engine;
  EXPECT_EQ("ROVADA", engine.Signature());
  // MD5("ROVADA") = 18d1dc2845321a4d9fd436ce3d5eb4b0; files written before any change carry it.
  const TSignatureDigest rovada =
      Digest({0x18, 0xd1, 0xdc, 0x28, 0x45, 0x32, 0x1a, 0x4d, 0x9f, 0xd4, 0x36, 0xce, 0x3d, 0x5e, 0xb4, 0xb0});
  // A new engine starts with the default signature, so the current and the default digest agree
  // until SetSignature is called.
  EXPECT_EQ(rovada, engine.SignatureDigest());
  EXPECT_EQ(rovada, engine.DefaultSignatureDigest());
  engine.SetSignature("abc");
  // RFC 1321: MD5("abc") = 900150983cd24fb0d6963f7d28e17f72.
  EXPECT_EQ(Digest({0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72}),
            engine.SignatureDigest());
  // A signature longer than 255 characters is cut, not refused: 300 go in and 255 remain.
  engine.SetSignature(AnsiString(300, 'S'));
  EXPECT_EQ(255u, engine.Signature().size());
}

TEST(DataEngineTest, BuiltInSecretsAreSettingsWithTheirDefaults) {
  TDataEngine engine;
  EXPECT_EQ("quarndibbex", engine.DefaultEncryptionPassword());
  // Changed before the session is created, so a session that took its remote password from this
  // setting would show it in the check below.
  engine.SetDefaultEncryptionPassword("other");
  TDataSession* session = engine.CreateSession();
  // The remote channel has no built-in key: a session has none until it is given one.
  EXPECT_EQ("", session->RemoteEncryptionPassword());
}

TEST(DataEngineTest, TheLockLayoutChangesOnlyAtStart) {
  TDataEngine engine;
  // This is a copy; editing it does nothing to the engine until SetSettings hands it back.
  TStorageSettings s = engine.Settings();
  s.LargeFileSupport = true;
  engine.SetSettings(s);
  // The new setting is stored, but the limits still follow the old layout because they are worked
  // out in Start. Changing them in a running engine would let it lock regions by two different
  // layouts.
  EXPECT_EQ(4000000000LL, engine.Limits().MaxFileSize);
  engine.Start("my.lck");
  EXPECT_TRUE(engine.Active());
  // The argument of Start ends up in the settings as the lock file name.
  EXPECT_EQ("my.lck", engine.Settings().LockFileName);
  EXPECT_EQ(128000000000LL, engine.Limits().MaxFileSize);
  // The lock region now reaches the largest signed 64-bit value.
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, engine.Limits().LockRegionTop);
  engine.Stop();
  EXPECT_FALSE(engine.Active());
}

TEST(DataEngineTest, StoppingEndsTheInMemoryTables) {
  TDataEngine engine;
  engine.Start();
  TBaseFile* f = nullptr;
  const Integer h = engine.FileTable().CreateFile("Memory\\T.dat", true, false, false, f);
  // A fatal check, because the close below uses both the handle and the file pointer that
  // CreateFile filled in.
  ASSERT_GT(h, 0);
  ASSERT_EQ(0, engine.FileTable().CloseFile(f, true, h));
  // Closing the last handle does not remove an in-memory table; it stays in the file table until
  // Stop.
  EXPECT_TRUE(engine.FileTable().FileExists("Memory\\T.dat", true));
  engine.Stop();
  EXPECT_FALSE(engine.FileTable().FileExists("Memory\\T.dat", true));
}

TEST(DataEngineTest, TableVersions) {
  // Indexes -1 and 7 lie just outside the valid range 0 to 6 and pin both of its ends.
  const struct {
    Integer index;
    const char* text;
  } cases[] = {{-1, ""}, {0, "1.00"}, {1, "1.02"}, {2, "1.04"}, {3, "1.08"},
               {4, "2.00"}, {5, "3.00"}, {6, "4.00"}, {7, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.text, TDataEngine::GetTableVersionText(c.index));
    // The expected validity is derived from the text: index 6 has "4.00" and must be valid, index
    // 7 has none and must not be.
    EXPECT_EQ(*c.text != '\0', TDataEngine::IsValidTableVersion(c.index));
  }
}

TEST(DataEngineTest, UnknownLocalesFallBackToAnsiStandard) {
  TDataEngine engine;
  engine.LoadLocales();
  TDataLocale* ansi = engine.GetLocale(0);
  EXPECT_EQ("ANSI Standard", ansi->LocaleName);
  // Pointer equality: an unknown id yields the very same locale object as id 0, not a copy and not
  // null.
  EXPECT_EQ(ansi, engine.GetLocale(0x7777));
  // An unknown name gives 0, which is also the id of ANSI Standard, so the result alone cannot
  // tell the two apart. LocaleNameExists can, and it ignores case.
  EXPECT_EQ(0u, engine.GetLocaleId("No Such Language"));
  EXPECT_TRUE(engine.LocaleNameExists("ansi standard"));
  EXPECT_TRUE(engine.IsValidLocaleId(0));
  EXPECT_TRUE(engine.IsValidLocaleId(0x0411));
  // GetLocale accepts this id by falling back, while the validity check does not.
  EXPECT_FALSE(engine.IsValidLocaleId(0x7777));
}

TEST(DataEngineTest, AnsiStandardFormatsAreEngineNeutral) {
  TDataEngine engine;
  TEngineFormatSettings f;
  // Locale 0 gives its formats without a call to LoadLocales first.
  engine.GetLocaleFormats(0, f);
  EXPECT_EQ("", f.CurrencyString);
  EXPECT_EQ(',', f.ThousandSeparator);
  EXPECT_EQ('.', f.DecimalSeparator);
  EXPECT_EQ(2, f.CurrencyDecimals);
  EXPECT_EQ('-', f.DateSeparator);
  EXPECT_EQ("yyyy-mm-dd", f.ShortDateFormat);
  EXPECT_EQ("dddd, mmmm dd, yyyy", f.LongDateFormat);
  EXPECT_EQ("hh:mm", f.ShortTimeFormat);
  EXPECT_EQ("hh:mm:ss", f.LongTimeFormat);
  EXPECT_EQ("AM", f.TimeAMString);
  // Name arrays count from zero: 11 is December, and the days run from 0 for Sunday to 6 for
  // Saturday.
  EXPECT_EQ("December", f.LongMonthNames[11]);
  EXPECT_EQ("Dec", f.ShortMonthNames[11]);
  EXPECT_EQ("Sunday", f.LongDayNames[0]);
  EXPECT_EQ("Sat", f.ShortDayNames[6]);
}

TEST(DataEngineTest, FormatSettingsComeBackAsTheyWere) {
  TEngineFormatSettings saved, neutral;
  TDataEngine::SaveFormatSettings(saved);
  TDataEngine engine;
  engine.GetLocaleFormats(0, neutral);
  // Restore writes whatever struct it is given into the global format variables, so it also serves
  // to install the neutral formats.
  TDataEngine::RestoreFormatSettings(neutral);
  EXPECT_EQ("yyyy-mm-dd", ShortDateFormat);
  EXPECT_EQ('-', DateSeparator);
  EXPECT_EQ("January", LongMonthNames[0]);
  TDataEngine::RestoreFormatSettings(saved);
  EXPECT_EQ(saved.ShortDateFormat, ShortDateFormat);
  EXPECT_EQ(saved.LongMonthNames[0], LongMonthNames[0]);
  EXPECT_EQ(saved.TimeAMString, TimeAMString);
  // The format variables are global to the process, so they are reset here instead of being left
  // to influence later tests.
  ResetFormatSettings();
}

// Holds one engine and one cipher context for a test. Members are initialised before the
// constructor body, so DoCryptoInit gets a live engine and writes into a zero size and a null
// context. The destructor body runs before the members are destroyed, so the context is freed
// while the engine still exists.
class EngineCryptoTest : public ::testing::Test {
 protected:
  EngineCryptoTest() {
    const char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    engine.DoCryptoInit(key, 16, size, context);
  }
  ~EngineCryptoTest() override { TDataEngine::FreeCryptoContext(context, size); }
  TDataEngine engine;
  // Set by DoCryptoInit together with the context, and needed again to free it.
  Integer size = 0;
  void* context = nullptr;
};

TEST_F(EngineCryptoTest, BuffersAreCipheredInWholeBlocksEachOnAFreshChain) {
  EXPECT_EQ(4184, size);
  // Twenty bytes make two whole 8-byte blocks and a tail of four, so both the ciphered part and
  // the untouched tail can be checked.
  Byte plain[20];
  for (int i = 0; i < 20; ++i) plain[i] = static_cast<Byte>(i);
  Byte first[20], second[20];
  std::memcpy(first, plain, 20);
  std::memcpy(second, plain, 20);
  engine.EncryptBuffer(context, first, 20);
  engine.EncryptBuffer(context, second, 20);
  EXPECT_NE(0, std::memcmp(first, plain, 16));
  // The four bytes after the last whole block stay as plain text; callers that need them ciphered
  // must pad to a multiple of eight.
  EXPECT_EQ(0, std::memcmp(first + 16, plain + 16, 4));
  // Equal input gives equal output because the chain starts afresh with each call. If it carried
  // over, the second buffer would depend on the first, and buffers could not be decrypted in a
  // different order.
  EXPECT_EQ(0, std::memcmp(first, second, 20));
  engine.DecryptBuffer(context, first, 20);
  EXPECT_EQ(0, std::memcmp(first, plain, 20));
}

TEST_F(EngineCryptoTest, TheChainIsResetEvenWhenABlockHookRaises) {
  int resets = 0;
  int blocks = 0;
  // Stands in for the block cipher. The 24-byte buffer holds three blocks, so the second one
  // raises and the third is never reached.
  engine.SetEncryptBlockHook([&](void*, void*) {
    if (++blocks == 2) throw Exception("broken");
  });
  engine.SetCryptoResetHook([&](void*) { ++resets; });
  Byte buffer[24] = {};
  EXPECT_THROW(engine.EncryptBuffer(context, buffer, 24), Exception);
  EXPECT_EQ(1, resets);
  // Five bytes contain no whole block, yet the reset still happens, taking the count from one to
  // two.
  engine.EncryptBuffer(context, buffer, 5);
  EXPECT_EQ(2, resets);
}

TEST(DataEngineCompressionTest, ZlibRoundTripAndItsFailures) {
  TDataEngine engine;
  const AnsiString text(5000, 'q');
  std::vector<Byte> packed, unpacked;
  engine.DoCompress(text.data(), static_cast<Integer>(text.size()), packed, 6);
  EXPECT_LT(packed.size(), text.size());
  // The last argument is the largest size the caller accepts. The true size, 5000, just passes,
  // and 4999 below is one too few.
  engine.DoDecompress(packed.data(), static_cast<Integer>(packed.size()), unpacked, 5000);
  EXPECT_EQ(text, AnsiString(unpacked.begin(), unpacked.end()));
  // More than the caller expects is refused.
  try {
    engine.DoDecompress(packed.data(), static_cast<Integer>(packed.size()), unpacked, 4999);
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(ROVADA_UNCOMPRESS, e.ErrorCode());
  }
  const Byte garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Not a zlib stream: the low four bits of the first byte must be 8 for deflate, and here they
  // are 1.
  EXPECT_THROW(engine.DoDecompress(garbage, 8, unpacked, 100), EROVADAEngineError);
}

TEST(DataEngineCompressionTest, AnyFailureOfAHookBecomesTheCompressionError) {
  TDataEngine engine;
  // The hook throws a plain Exception, but the caller must see the engine's own type with the
  // compression code, so callers need to handle only one kind of failure.
  engine.SetCompressHook([](const void*, Integer, Integer, std::vector<Byte>&) { throw Exception("no"); });
  // This hook succeeds but returns 200 bytes. The call below allows 100, so the engine has to
  // check the size after the hook returns.
  engine.SetDecompressHook([](const void*, Integer, Integer, std::vector<Byte>& out) { out.assign(200, 0); });
  std::vector<Byte> out;
  try {
    engine.DoCompress("abc", 3, out, 6);
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(ROVADA_COMPRESS, e.ErrorCode());
  }
  // A hook that gives more than the bound is refused as well.
  try {
    engine.DoDecompress("abc", 3, out, 100);
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(ROVADA_UNCOMPRESS, e.ErrorCode());
  }
}

class TextIndexSplitTest : public ::testing::Test {
 protected:
  // The engine replaces the contents of words on a call, so after several Splits the list holds
  // the words of the last text only.
  void Split(const AnsiString& text, bool wildcards = false, bool countMode = true) {
    engine.SplitTextIndexWords("T", "F", wildcards, countMode, TDataEngine::GetDefaultIncludeChars(),
                               TDataEngine::GetDefaultSpaceChars(), &words, text);
  }
  // Returns the number stored with a word: its count in count mode, its offset in position mode. A
  // missing word gives -1, since 0 is a valid offset.
  Integer Number(const AnsiString& word) {
    Integer i = 0;
    if (!words.Find(word, i)) return -1;
    return TDataEngine::TextIndexWordNumber(&words, i);
  }
  TDataEngine engine;
  TLocaleStringList words;
};

TEST_F(TextIndexSplitTest, CountModeCountsEachWordOnceWithoutCase) {
  Split("THE cat, the-dog");
  // Space, comma and hyphen all separate words, so the text has four words, of which three are
  // distinct.
  ASSERT_EQ(3, words.Count());
  EXPECT_EQ(2, Number("the"));
  EXPECT_EQ(1, Number("cat"));
  EXPECT_EQ(1, Number("dog"));
  Integer i = 0;
  ASSERT_TRUE(words.Find("the", i));
  // Lookup ignores case, but the list keeps the spelling that came first.
  EXPECT_EQ("THE", words.Strings(i));
}

TEST_F(TextIndexSplitTest, PositionModeKeepsTheFirstOffset) {
  Split("ab cd ab", false, false);
  // "ab" occurs at offsets 0 and 6, counted from zero, and the later one does not overwrite the
  // first.
  EXPECT_EQ(0, Number("ab"));
  EXPECT_EQ(3, Number("cd"));
}

TEST_F(TextIndexSplitTest, WordsAreCutAndWildcardsKept) {
  Split(AnsiString(70, 'x'));
  // The ten characters beyond the 60-byte limit are dropped and do not become a second word.
  ASSERT_EQ(1, words.Count());
  EXPECT_EQ(AnsiString(60, 'x'), words.Strings(0));
  Split("dat* x", true);
  EXPECT_EQ(1, Number("dat*"));
  // With wildcards off the star is no longer part of a word, so the same text gives "dat".
  Split("dat* x", false);
  EXPECT_EQ(1, Number("dat"));
}

TEST_F(TextIndexSplitTest, ADoubleByteCharacterIsNeverSplitAtItsTrailByte) {
  // The trail byte of 表 and 能 is 0x5C, the backslash, which is a space character.
  Split("能力 表示");
  // If the trail byte were tested on its own, it would end the word inside its first character and
  // the pieces would not match.
  ASSERT_EQ(2, words.Count());
  EXPECT_EQ(1, Number("能力"));
  EXPECT_EQ(1, Number("表示"));
  // The 60-byte cut never leaves half a character.
  AnsiString longWord;
  // Thirty-one two-byte characters make 62 bytes, and the cut at 60 keeps thirty whole ones.
  for (int i = 0; i < 31; ++i) longWord += "表";
  Split(longWord);
  ASSERT_EQ(1, words.Count());
  EXPECT_EQ(60u, words.Strings(0).size());
}

TEST_F(TextIndexSplitTest, FiltersThatRaiseAreIgnored) {
  engine.SetTextIndexTokenFilterHook(
      [](const AnsiString&, const AnsiString&, const AnsiString& word, bool& include) {
        // The throw comes before include is assigned, so the word keeps its starting state and
        // stays in the index. A failing filter must not lose words.
        if (word == "boom") throw Exception("x");
        include = word != "skip";
      });
  Split("keep skip boom");
  EXPECT_EQ(1, Number("keep"));
  EXPECT_EQ(-1, Number("skip"));
  EXPECT_EQ(1, Number("boom"));
  engine.SetTextIndexFilterHook([](const AnsiString&, const AnsiString&, AnsiString& t) {
    if (t == "boom") throw Exception("x");
    t += "!";
  });
  EXPECT_EQ("a!", engine.DoTextIndexFilter("T", "F", "a"));
  // When the text filter raises, the caller gets the text it passed in.
  EXPECT_EQ("boom", engine.DoTextIndexFilter("T", "F", "boom"));
}

TEST(DataEngineFunctionsTest, TheFunctionListIsLoadedAtStartAndFoundByTheParser) {
  TDataEngine engine;
  // The hook is only stored here; Start calls it, which is why the lookup just before Start still
  // finds nothing.
  engine.SetFunctionListHook([](std::vector<TCustomFunctionEntry>& list, Integer capacity) {
    EXPECT_EQ(1023, capacity);
    TCustomFunctionEntry e;
    e.Name = "Tax";
    e.ResultType = 7;
    e.ParamCount = 1;
    list.push_back(e);
  });
  EXPECT_EQ(nullptr, FindCustomFunction("TAX"));
  engine.Start();
  ASSERT_NE(nullptr, FindCustomFunction("TAX"));
  // The engine's own lookup and the parser's free function see the same list, and both ignore
  // case.
  EXPECT_EQ(7, engine.FindCustomFunction("tax")->ResultType);
  std::vector<Byte> result;
  TCustomFunctionCall call;
  call.Name = "TAX";
  call.ResultType = 7;
  // Only the list hook is set, so a listed function has nothing to compute it, and the call
  // reports false instead of raising.
  EXPECT_FALSE(engine.DoCustomFunction(call, result));
  engine.Stop();
  EXPECT_EQ(nullptr, FindCustomFunction("TAX"));
}

class RecordHandlerTest : public ::testing::Test {
 protected:
  RecordHandlerTest() : session(engine.CreateSession()) {}
  // Must be declared before session: members are initialised in this order, and the session is
  // created by the engine.
  TDataEngine engine;
  TDataSession* session;
};

TEST_F(RecordHandlerTest, HandlersRunWithTheSessionMarkedAndTheMarkIsTakenOff) {
  bool insideDuringCall = false;
  engine.SetTriggerHook([&](Integer, TDataSession* s, TDataDirectory*, TObject*, Integer, void*, void*) {
    insideDuringCall = s->InsideHandler();
    throw Exception("trigger failed");
  });
  // The handler's exception reaches the caller, so the mark has to be taken off during unwinding
  // as well as on a normal return.
  EXPECT_THROW(engine.DoTrigger(0, session, nullptr, nullptr, -1, nullptr, nullptr), Exception);
  EXPECT_TRUE(insideDuringCall);
  EXPECT_FALSE(session->InsideHandler());
  // A session already marked keeps its mark.
  session->SetInsideHandler(true);
  EXPECT_THROW(engine.DoTrigger(0, session, nullptr, nullptr, -1, nullptr, nullptr), Exception);
  // The previous value is put back rather than false, so a handler run inside another does not
  // clear the outer one's mark.
  EXPECT_TRUE(session->InsideHandler());
}

TEST_F(RecordHandlerTest, RecordErrorActions) {
  struct TCase {
    const char* name;
    Byte action;
    int failuresBeforeSuccess;
    int expectedRuns;
    bool expectError;
    bool expectAbort;
  };
  // The first run is not a retry, so endless retrying gives kMaxRecordErrorRetries + 1 runs. That
  // row needs a failure count above the limit, or the operation would succeed before being cut
  // short.
  const TCase cases[] = {
      {"no retry: the error stands", kRecordErrorFail, 100, 1, true, false},
      {"abort", kRecordErrorAbort, 100, 1, false, true},
      {"retry until it works", kRecordErrorRetry, 2, 3, false, false},
      {"retry forever is cut short", kRecordErrorRetry, 1000, kMaxRecordErrorRetries + 1, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each row, since the lambda refers to the row by reference and is valid only
    // during that pass.
    engine.SetRecordErrorHook([&](Integer, TDataSession*, TDataDirectory*, TObject*, Integer, void*,
                                  const std::exception_ptr& error, Byte& action) {
      EXPECT_TRUE(error);
      action = c.action;
    });
    int runs = 0;
    bool error = false, aborted = false;
    try {
      engine.RunRecordOperation(0, session, nullptr, nullptr, 1, nullptr, [&] {
        // With two failures, runs 1 and 2 raise, and run 3 gets past the test and returns, which
        // makes three runs.
        if (++runs <= c.failuresBeforeSuccess) RaiseEngineError(ROVADA_KEYVIOL);
      });
    } catch (const EAbort&) {
      aborted = true;
    } catch (const EROVADAEngineError& e) {
      // The code is compared too, so that giving up must pass on the operation's own error and not
      // some other one.
      error = e.ErrorCode() == ROVADA_KEYVIOL;
    }
    EXPECT_EQ(c.expectedRuns, runs);
    EXPECT_EQ(c.expectError, error);
    EXPECT_EQ(c.expectAbort, aborted);
  }
}

TEST(DataEngineSessionsTest, OnlyListedSessionsAreFreed) {
  TDataEngine engine;
  TDataSession* a = engine.CreateSession();
  engine.CreateSession();
  EXPECT_EQ(2, engine.SessionCount());
  // Built directly, so it never enters the engine's list. It lives on the stack, and FreeSession
  // must leave it alone instead of deleting it.
  TDataSession stranger(&engine);
  engine.FreeSession(&stranger);
  EXPECT_EQ(2, engine.SessionCount());
  engine.FreeSession(a);
  EXPECT_EQ(1, engine.SessionCount());
}

TEST(DataEngineServerTest, ServerHooksRunOnlyInAServerEngine) {
  TDataEngine engine;
  int calls = 0;
  engine.SetServerLogCountHook([&](TObject*, Integer& count) {
    ++calls;
    count = 7;
  });
  engine.SetServerLogRecordHook([](TObject*, Integer, TServerLogRecord& r) { r[1] = 9; });
  // Outside a server engine the hook is skipped and the count is zero.
  EXPECT_EQ(0, engine.DoServerLogCount(nullptr));
  EXPECT_EQ(0, calls);
  engine.SetEngineType(etServer);
  EXPECT_EQ(7, engine.DoServerLogCount(nullptr));
  TServerLogRecord record;
  // A filler that is not zero, so the zero found at index 0 afterwards proves that the engine
  // clears the record before calling the hook, which writes index 1 only.
  record.fill(0xEE);
  engine.DoServerLogRecord(nullptr, 1, record);
  EXPECT_EQ(0, record[0]);
  EXPECT_EQ(9, record[1]);
}

}  // namespace
