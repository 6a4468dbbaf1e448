/*
 * Checks the declarations of custom functions, the entries built from them and the calls an
 * expression makes to the program's handler. The collection tests fill the engine component's
 * Functions, then build the entries directly or start the engine and look at its core or its
 * error. The call tests declare two functions in their fixture, start the engine with a handler
 * and evaluate an expression on a record. In both, declarations come before SetActive(true), as a
 * running engine refuses them.
 */
#include "db/components/custom_functions.h"

#include <gtest/gtest.h>

#include "db/components/component_test_fixture.h"
#include "db/components/engine_component.h"
#include "db/engine/engine_params.h"
#include "db/expr/expr_eval_test_support.h"
#include "platform/data/db_errors.h"

namespace {

// The name is set first, so for a name already declared the result type and the parameters go to
// the earlier item, the parameters behind those it has. The new item itself is returned, not its
// reference.
TROVADAFunction* AddFunction(TROVADAFunctions* Functions, const AnsiString& Name, TFieldType ResultType,
                             std::initializer_list<TFieldType> Params) {
  TROVADAFunction* f = Functions->AddFunction();
  f->SetName(Name);
  f->SetResultType(ResultType);
  for (TFieldType t : Params) f->Params()->AddParam()->SetDataType(t);
  return f;
}

// ---- Declarations ----

using FunctionCollectionTest = ComponentTest;

TEST_F(FunctionCollectionTest, ItemsOfOneNameShareTheFirstDefinitionAndTheEngineGetsItTwice) {
  TROVADAFunctions* functions = Engine()->Functions();
  AddFunction(functions, "Twice", ftInteger, {ftString, ftFloat});
  // Once named, this item resolves to "Twice": ftString replaces ftInteger there, and the empty
  // list adds nothing to the two parameters.
  TROVADAFunction* second = AddFunction(functions, "TWICE", ftString, {});
  // The second item's writes went to the first one's definition.
  EXPECT_EQ(ftString, functions->Items(0)->ResultType());
  // Both indexes give the same object, not merely equal values.
  EXPECT_EQ(functions->Items(0), functions->Items(1));
  EXPECT_EQ(2, second->Params()->Count());

  std::vector<TCustomFunctionEntry> entries;
  ASSERT_EQ(2, functions->BuildDescriptors(entries, kMaxCustomFunctions));
  for (const TCustomFunctionEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ("Twice", e.Name);
    // 1 is the engine type of ftString, the result type written last; 7 below is that of ftFloat.
    EXPECT_EQ(1, e.ResultType);
    ASSERT_EQ(2, e.ParamCount);
    EXPECT_EQ(1, e.Params[0].DataType);
    EXPECT_EQ(7, e.Params[1].DataType);
    // The place behind the last parameter was never written and must read as 0.
    EXPECT_EQ(0, e.Params[2].DataType);
  }
}

TEST_F(FunctionCollectionTest, ReferenceFollowsARenameAndADeletedFirstItem) {
  TROVADAFunctions* functions = Engine()->Functions();
  AddFunction(functions, "A", ftInteger, {});
  TROVADAFunction* b = AddFunction(functions, "B", ftFloat, {});
  // Reading the type makes b cache its reference before the collection changes.
  EXPECT_EQ(ftFloat, b->ResultType());
  // Frees "A" and moves b to index 0; its cached reference has to be found again.
  functions->Delete(0);
  EXPECT_EQ(b, functions->Items(0));
  EXPECT_EQ("B", b->DisplayName());
  // A stale cache of the freed first item would be read here.
  TROVADAFunction* c = AddFunction(functions, "C", ftBoolean, {});
  EXPECT_EQ(ftBoolean, c->ResultType());
  // An item without a name shows its class name.
  EXPECT_EQ("TROVADAFunction", functions->AddFunction()->DisplayName());
}

TEST_F(FunctionCollectionTest, NameReachesTheEngineCutTo128BytesNeverInsideACharacter) {
  TROVADAFunctions* functions = Engine()->Functions();
  AddFunction(functions, AnsiString(200, 'F'), ftInteger, {});
  // 127 ASCII bytes and a double-byte character that would end at byte 129.
  AddFunction(functions, AnsiString(127, 'G') + "表", ftInteger, {});
  std::vector<TCustomFunctionEntry> entries;
  functions->BuildDescriptors(entries, kMaxCustomFunctions);
  EXPECT_EQ(AnsiString(128, 'F'), entries[0].Name);
  // The character takes bytes 128 and 129. A plain cut at 128 would keep its first half, so the
  // whole character goes and 127 bytes remain.
  EXPECT_EQ(AnsiString(127, 'G'), entries[1].Name);
}

TEST_F(FunctionCollectionTest, UnusableDeclarationsStopTheEngineStartWithTheirError) {
  struct Case {
    const char* what;
    std::function<void(TROVADAFunctions*)> declare;
    AnsiString expected;
  };
  const Case cases[] = {
      {"no result type", [](TROVADAFunctions* f) { AddFunction(f, "NoType", ftUnknown, {}); },
       "No function result type for function 'NoType'"},
      {"result type the engine lacks", [](TROVADAFunctions* f) { AddFunction(f, "Cur", ftCursor, {}); },
       "No function result type for function 'Cur'"},
      {"parameter without type", [](TROVADAFunctions* f) { AddFunction(f, "P", ftInteger, {ftString, ftUnknown}); },
       "Function parameter data type missing for function 'P'"},
      {"65 parameters",
       [](TROVADAFunctions* f) {
         TROVADAFunction* fn = AddFunction(f, "Wide", ftInteger, {});
         // One more than the limit of 64.
         for (int i = 0; i < 65; ++i) fn->Params()->AddParam()->SetDataType(ftInteger);
       },
       "Function 'Wide' cannot have more than 64 parameters"},
      {"1024 functions",
       [](TROVADAFunctions* f) {
         // F0 to F1023 are 1024 different names, one more than the engine takes.
         for (int i = 0; i < 1024; ++i) AddFunction(f, "F" + std::to_string(i), ftInteger, {});
       },
       "The engine cannot take more than 1023 custom functions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TROVADAEngine* engine = Engine();
    // Removes the declarations of the case before, which would otherwise raise their own error
    // first.
    engine->Functions()->Clear();
    c.declare(engine->Functions());
    // The entries are built as part of the start, so a bad declaration shows up here and not when
    // it is declared.
    EXPECT_EQ(c.expected, ErrorOf([&] { engine->SetActive(true); }));
    EXPECT_FALSE(engine->Active());
  }
  // The limits themselves are taken.
  TROVADAEngine* engine = Engine();
  engine->Functions()->Clear();
  TROVADAFunction* fn = AddFunction(engine->Functions(), "Wide", ftInteger, {});
  for (int i = 0; i < 64; ++i) fn->Params()->AddParam()->SetDataType(ftInteger);
  // Starts at 1 because "Wide" already fills one place: 1 + 1022 = 1023.
  for (int i = 1; i < 1023; ++i) AddFunction(engine->Functions(), "F" + std::to_string(i), ftInteger, {});
  engine->SetActive(true);
  EXPECT_EQ(1023, engine->Core()->CustomFunctionCount());
  // Declared as "Wide" and found as "wide": the core's search ignores case too.
  EXPECT_EQ(64, engine->Core()->FindCustomFunction("wide")->ParamCount);
}

TEST_F(FunctionCollectionTest, ChangesAreRefusedWhileTheEngineRuns) {
  TROVADAEngine* engine = Engine();
  TROVADAFunction* f = AddFunction(engine->Functions(), "F", ftInteger, {ftString});
  // Without an owner there is no engine to ask, so this collection can be filled at any time and
  // serves as the source for the assignments below.
  TROVADAFunctions other(nullptr);
  AddFunction(&other, "G", ftFloat, {});
  engine->SetActive(true);
  const AnsiString active = "Cannot perform this operation when the engine is active";
  EXPECT_EQ(active, ErrorOf([&] { f->SetName("G"); }));
  EXPECT_EQ(active, ErrorOf([&] { f->SetResultType(ftFloat); }));
  EXPECT_EQ(active, ErrorOf([&] { f->Params()->Items(0)->SetDataType(ftFloat); }));
  // Refused as a whole; "F" is still there afterwards.
  EXPECT_EQ(active, ErrorOf([&] { engine->SetFunctions(&other); }));
  EXPECT_EQ(active, ErrorOf([&] { f->Assign(other.Items(0)); }));
  // Writing the value it has is no change.
  EXPECT_EQ("nothing raised", ErrorOf([&] { f->SetName("F"); }));
  EXPECT_EQ("F", f->Name());
  engine->SetActive(false);
  // With the engine stopped, the same assignment replaces the list: "F" is gone and "G" is the
  // only item.
  engine->SetFunctions(&other);
  ASSERT_EQ(1, engine->Functions()->Count());
  EXPECT_EQ("G", engine->Functions()->Items(0)->Name());
  EXPECT_EQ(ftFloat, engine->Functions()->Items(0)->ResultType());
  EXPECT_EQ("Function 'H' not found", ErrorOf([&] { engine->Functions()->FindFunctionChecked("H"); }));
  EXPECT_EQ(engine->Functions()->Items(0), engine->Functions()->FindFunction("g"));
}

// ---- Calls from an expression ----

class CustomFunctionCallTest : public EvaluationTest {
 protected:
  // Declares the functions here, while the engine is still inactive; the tests only choose the
  // handler.
  CustomFunctionCallTest() {
    engine = Engine();
    AddFunction(engine->Functions(), "ADDUP", ftInteger, {ftString, ftInteger});
    AddFunction(engine->Functions(), "NOTE", ftString, {ftMemo});
  }
  ~CustomFunctionCallTest() override {
    // FreeAll runs while the engine still exists; FreeEngine comes last.
    FreeAll();
    FreeEngine();
  }
  // Tests call this before their first Evaluated: the declarations reach the core only when the
  // engine starts.
  void Start(TCustomFunctionEvent Handler) {
    engine->SetOnCustomFunction(std::move(Handler));
    engine->SetActive(true);
  }
  // Taken from Engine() and given back by FreeEngine, so it is not deleted here.
  TROVADAEngine* engine;
};

TEST_F(CustomFunctionCallTest, FilterCallsTheHandlerWithItsArgumentsAndUsesTheConvertedResult) {
  AnsiString name;
  std::vector<std::pair<AnsiString, AnsiString>> seen;
  Start([&](TObject* Sender, const AnsiString& FunctionName, TROVADAParams* Params, Variant& Result) {
    EXPECT_EQ(engine, Sender);
    name = FunctionName;
    // Keeps the arguments of the last call only, however often the expression is evaluated.
    seen.clear();
    for (Integer i = 0; i < Params->Count(); ++i) seen.emplace_back(Params->Items(i)->Name(), Params->Items(i)->Value().AsString());
    // Text on purpose: ADDUP is declared ftInteger, so "12" must become the number 12 for the
    // comparison to be true.
    Result = AnsiString("12");
  });
  EXPECT_EQ("b:TRUE", ValueText(Evaluated("addup(Name, Qty + 1) = 12")));
  // The expression says "addup", but the handler is given the name as declared.
  EXPECT_EQ("ADDUP", name);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("Smith", seen[0].second);
  // The argument is the value of Qty + 1, worked out before the call: 12 + 1.
  EXPECT_EQ("13", seen[1].second);
}

TEST_F(CustomFunctionCallTest, ResultVariantsBecomeTheDeclaredType) {
  Variant answer;
  // Takes answer by reference, so each case below changes the result without a new start of the
  // engine.
  Start([&](TObject*, const AnsiString&, TROVADAParams*, Variant& Result) { Result = answer; });
  struct Case {
    const char* what;
    Variant value;
    const char* expected;
  };
  // ADDUP is declared ftInteger, so each value must come back as an integer or NULL. Text that is
  // no number gives NULL, not an error.
  const Case cases[] = {
      {"text of a number", Variant(AnsiString("12")), "i:12"},
      {"integer", Variant(7), "i:7"},
      {"smallint", Variant(static_cast<short>(-3)), "i:-3"},
      {"double is truncated", Variant(2.5), "i:2"},
      {"whole double", Variant(40.0), "i:40"},
      {"boolean", Variant(true), "i:1"},
      {"text that is no number", Variant(AnsiString("twelve")), "NULL"},
      {"null", Variant::Null(), "NULL"},
      {"empty", Variant(), "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer = c.value;
    EXPECT_EQ(c.expected, ValueText(Evaluated("ADDUP(Name, Qty)")));
  }
}

TEST_F(CustomFunctionCallTest, UnassignedHandlerGivesNull) {
  // The engine starts without a handler too; a call then has nobody to answer it and gives NULL.
  Start(nullptr);
  EXPECT_EQ("NULL", ValueText(Evaluated("ADDUP(Name, Qty)")));
}

TEST_F(CustomFunctionCallTest, MemoArgumentArrivesWholeAndLongTextResultIsNotCut) {
  AnsiString memo;
  // 602 bytes with a double-byte character at the end, so a result cut short anywhere, even by one
  // byte, would differ.
  const AnsiString longText = AnsiString(600, 'x') + "表";
  Start([&](TObject*, const AnsiString&, TROVADAParams* Params, Variant& Result) {
    // The parameter is declared ftMemo, and the handler reads the text of the memo itself.
    memo = Params->Items(0)->Value().AsString();
    Result = longText;
  });
  const TExpToken& result = Evaluated("NOTE(Memo)");
  EXPECT_EQ("a long note", memo);
  EXPECT_EQ("s:" + longText, ValueText(result));
}

}  // namespace
