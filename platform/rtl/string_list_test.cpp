/*
 * Exercises TStringList from the outside: text in and out, sorting, objects, name=value pairs,
 * change events and files. Fill loads a list through Add and ItemsOf reads it back, so that whole
 * contents are compared as one vector. Tables of cases run in a loop under SCOPED_TRACE, which
 * names the failing row. The Japanese literals must reach the program as CP932 bytes, since
 * several cases depend on trail bytes that equal ASCII characters.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/rtl/streams.h"

namespace {

using Items = std::vector<AnsiString>;

// The vectors compare byte for byte, so a wrong spelling ("B" for "b") shows up even where the
// list itself ignores case.
Items ItemsOf(const TStrings& list) {
  Items items;
  for (Integer i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

// Clears the items only: tests set the delimiter or quote character first and count on them
// surviving this call.
void Fill(TStrings& list, const Items& items) {
  list.Clear();
  for (const AnsiString& s : items) list.Add(s);
}

std::string DriveC() { return std::getenv("ZIMRA_DRIVE_C"); }

// Shows whether a list freed an object: the shared counter goes up on construction and down on
// destruction, also when deleted through a TObject pointer. The counter must outlive the
// instances, so tests declare it before the list and the objects.
class Counted : public TObject {
 public:
  explicit Counted(int* alive) : FAlive(alive) { ++*FAlive; }
  ~Counted() override { --*FAlive; }

 private:
  int* FAlive;
};

}  // namespace

// A single empty item is written as a pair of quotes, because empty text already stands for a list
// without items. Two empty items need no quotes: the comma alone tells them apart.
TEST(StringListDelimited, CommaTextQuotesItemsWithBlanksQuotesAndCommas) {
  struct Case {
    const char* name;
    Items items;
    AnsiString text;
  } cases[] = {
      {"plain", {"a", "b"}, "a,b"},
      {"blank inside", {"a b", "c"}, "\"a b\",c"},
      {"tab and control byte", {"a\tb", "x\x01"}, "\"a\tb\",\"x\x01\""},
      {"inner quote doubled", {"a\"b"}, "\"a\"\"b\""},
      {"comma inside", {"a,b"}, "\"a,b\""},
      {"empty items are nothing", {"a", "", "b"}, "a,,b"},
      {"two empty items", {"", ""}, ","},
      {"one empty item", {""}, "\"\""},
      {"no items", {}, ""},
      {"0x5C trail bytes unquoted", {"表", "ソ能"}, "表,ソ能"},
      {"blank in a CP932 item", {"日本 語"}, "\"日本 語\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TStringList list;
    Fill(list, k.items);
    EXPECT_EQ(list.CommaText(), k.text);
  }
}

// Outside quotes a run of blanks, tabs or line breaks separates items, and blanks around a comma
// add no items. A quote that is never closed takes the rest of the text, so a lone quote gives one
// empty item.
TEST(StringListDelimited, SetCommaTextSplitsAtCommasAndBlanks) {
  struct Case {
    AnsiString text;
    Items items;
  } cases[] = {
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"a, ", {"a"}},  // the comma is not the last byte: no final empty item
      {" \"x y\" , z ", {"x y", "z"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"", {}},
      {"   ", {}},
      {"a b", {"a", "b"}},
      {"a\tb\r\nc", {"a", "b", "c"}},
      {"\"\"", {""}},
      {"\"\",\"\"", {"", ""}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},  // text glued to a closing quote starts the next item
      {"\"ab\"cd e", {"ab", "cd", "e"}},
      {"\"unterminated", {"unterminated"}},
      {"\"", {""}},
      {"表,ソ能", {"表", "ソ能"}},
      {"\"表 ソ\",能", {"表 ソ", "能"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TStringList list;
    list.SetCommaText(k.text);
    EXPECT_EQ(ItemsOf(list), k.items);
  }
}

TEST(StringListDelimited, CommaTextIgnoresDelimiterQuoteCharAndStrict) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  list.SetStrictDelimiter(true);
  list.SetCommaText("a;b, 'c d' ,\"e f\"");
  // The semicolon and the single quotes are plain text here, so 'c d' breaks at its blank into two
  // items.
  EXPECT_EQ(ItemsOf(list), (Items{"a;b", "'c", "d'", "e f"}));
  Fill(list, {"a;b", "it's", "x y"});
  EXPECT_EQ(list.CommaText(), "a;b,it's,\"x y\"");
  // The same items under the list's own settings: a;b is quoted for the semicolon, it's has its
  // quote doubled, and x y is quoted for its blank although StrictDelimiter is on.
  EXPECT_EQ(list.DelimitedText(), "'a;b';'it''s';'x y'");
  EXPECT_EQ(list.Delimiter(), ';');  // CommaText left the properties alone
  EXPECT_EQ(list.QuoteChar(), '\'');
}

TEST(StringListDelimited, DelimiterEqualToATrailByteSplitsOnlyAtSingleBytes) {
  // 表 ソ 能 end in 0x5C ('\'), ポ ends in 0x7C ('|').
  struct Case {
    char delimiter;
    AnsiString text;
    Items items;
  } cases[] = {
      {'\\', "表\\ソ能\\x", {"表", "ソ能", "x"}},
      {'|', "ポ|ポポ|", {"ポ", "ポポ", ""}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TStringList list;
    list.SetDelimiter(k.delimiter);
    // The first text starts with the bytes 95 5C 5C: the first 5C belongs to 表, and only the
    // second one splits.
    list.SetDelimitedText(k.text);
    EXPECT_EQ(ItemsOf(list), k.items);
    Fill(list, k.items);
    // Writing the items back must give the input again, without quotes around items that merely
    // end in the delimiter's byte value.
    EXPECT_EQ(list.DelimitedText(), k.text);
  }
  TStringList list;
  list.SetDelimiter('\\');
  Fill(list, {"a\\b", "表"});
  EXPECT_EQ(list.DelimitedText(), "\"a\\b\"\\表");
}

// Blanks stay part of the items, but a quote at the start of an item still protects a comma. What
// stands between a closing quote and the next comma becomes an item too.
TEST(StringListDelimited, StrictDelimiterKeepsBlanksInItems) {
  struct Case {
    AnsiString text;
    Items items;
  } cases[] = {
      {"a b,c", {"a b", "c"}},
      {" a , b ", {" a ", " b "}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"q\" ,z", {"q", " ", "z"}},  // the blank after the quote is an item of its own
      {"\"q\"x,z", {"q", "x", "z"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TStringList list;
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(k.text);
    EXPECT_EQ(ItemsOf(list), k.items);
  }
}

// CR LF counts as one break, a lone CR or LF as one each. In a CR CR LF b the first CR ends a and
// the CR LF pair ends an empty line, giving three items. A break at the very end closes the last
// line and opens no new one.
TEST(StringListText, SetTextSplitsAtCrLfOrCrlf) {
  struct Case {
    const char* name;
    AnsiString text;
    Items items;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lf without final break", "a\nb", {"a", "b"}},
      {"cr", "a\rb\r", {"a", "b"}},
      {"blank line", "a\r\n\r\nb", {"a", "", "b"}},
      {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
      {"lf cr", "a\n\rb", {"a", "", "b"}},
      {"only a break", "\r\n", {""}},
      {"empty", "", {}},
      {"CP932", "表\nソ能\n", {"表", "ソ能"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TStringList list;
    list.SetText(k.text);
    EXPECT_EQ(ItemsOf(list), k.items);
  }
  TStringList list;
  Fill(list, {"a", ""});
  // The last item gets its CR LF as well; without it the trailing empty item would be lost on
  // reading back.
  EXPECT_EQ(list.Text(), "a\r\n\r\n");
}

TEST(StringListSorted, DuplicatesModes) {
  TStringList ignore;
  ignore.SetSorted(true);
  ignore.Add("b");
  ignore.Add("a");
  EXPECT_EQ(ignore.Add("B"), 1);  // the existing "b"
  EXPECT_EQ(ItemsOf(ignore), (Items{"a", "b"}));

  TStringList error;
  error.SetSorted(true);
  error.SetDuplicates(dupError);
  error.Add("a");
  // A try block rather than EXPECT_THROW, because the message is checked too; ADD_FAILURE catches
  // the case where nothing is raised.
  try {
    error.Add("A");
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  EXPECT_EQ(error.Count(), 1);

  // dupAccept: a new equal string goes before the equal ones, and Find gives the first of them.
  TStringList accept;
  accept.SetSorted(true);
  accept.SetDuplicates(dupAccept);
  accept.Add("b");
  accept.Add("a");
  accept.Add("B");
  accept.Add("c");
  EXPECT_EQ(ItemsOf(accept), (Items{"a", "B", "b", "c"}));
  Integer index = -1;
  EXPECT_TRUE(accept.Find("b", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(accept.Find("bb", index));
  // A failed Find still sets index, to the place where the string would go: bb sorts after B and b
  // at 1 and 2, so before c at 3.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(accept.IndexOf("C"), 3);
  EXPECT_EQ(accept.IndexOf("d"), -1);
}

TEST(StringListSorted, DuplicatesAreOnlyCheckedOnSortedLists) {
  TStringList list;
  list.SetDuplicates(dupError);
  list.Add("a");
  list.Add("a");
  EXPECT_EQ(list.Count(), 2);
}

TEST(StringListSorted, CaseSensitiveOrdersLowerBeforeUpperAndResortsWhenChanged) {
  TStringList list;
  list.SetSorted(true);
  // Needed because a and A are equal while case is ignored: without it the second of each pair
  // would be dropped.
  list.SetDuplicates(dupAccept);
  for (const char* s : {"b", "B", "a", "A", "ア", "z"}) list.Add(s);
  EXPECT_EQ(ItemsOf(list), (Items{"A", "a", "B", "b", "z", "ア"}));  // each equal one goes first
  list.SetCaseSensitive(true);
  // Case-sensitive order is the locale's: letters alphabetically, lower case first within a letter.
  EXPECT_EQ(ItemsOf(list), (Items{"a", "A", "b", "B", "z", "ア"}));
  // The lookup is now exact: it passes over a at 0, and Z no longer finds z.
  EXPECT_EQ(list.IndexOf("A"), 1);
  EXPECT_EQ(list.IndexOf("Z"), -1);
}

// Folding byte by byte would turn 0x61 into 0x41 and so ヂ into ア; the second Add would then be
// dropped as a duplicate.
TEST(StringListSorted, TrailBytesAreNotFoldedAsAsciiLetters) {
  // ア is 0x83 0x41 and ヂ 0x83 0x61: their trail bytes are 'A' and 'a'.
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("ヂ");
  sorted.Add("ア");
  EXPECT_EQ(ItemsOf(sorted), (Items{"ア", "ヂ"}));
  TStringList plain;
  plain.Add("ア");
  EXPECT_EQ(plain.IndexOf("ヂ"), -1);
  EXPECT_EQ(plain.IndexOf("ア"), 0);
}

TEST(StringListSorted, OrderChangingOperationsRaise) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  list.SetSorted(true);
  struct Case {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"Insert", [&] { list.Insert(0, "c"); }},
      {"InsertObject", [&] { list.InsertObject(0, "c", nullptr); }},
      {"Move", [&] { list.Move(0, 1); }},
      {"Exchange", [&] { list.Exchange(0, 1); }},
      {"Put", [&] { list.Put(0, "z"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.op();
      ADD_FAILURE() << "no exception";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }
    // The rows share one list, so a refused operation must leave it untouched for the next row as
    // well.
    EXPECT_EQ(ItemsOf(list), (Items{"a", "b"}));
  }
}

TEST(StringList, BadIndexRaisesStringListErrorWithTheIndex) {
  TStringList list;
  list.Add("a");
  try {
    list.Strings(3);
    ADD_FAILURE() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
  // With one item the only valid index is 0, so these calls go just below it, just past it, or
  // further.
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Objects(1), EStringListError);
  EXPECT_THROW(list.Insert(2, "x"), EStringListError);
  EXPECT_THROW(list.Move(0, 1), EStringListError);
}

TEST(StringList, MoveExchangeAndCustomSortCarryObjects) {
  int alive = 0;
  // These live on the stack, which is fine only because the list below does not own its objects.
  Counted o1(&alive), o2(&alive), o3(&alive);
  TStringList list;
  list.AddObject("ccc", &o1);
  list.AddObject("a", &o2);
  list.AddObject("bb", &o3);
  // The target index counts after the item is taken out: without ccc the list is a, bb, and
  // position 2 is its end.
  list.Move(0, 2);                 // a bb ccc
  EXPECT_EQ(ItemsOf(list), (Items{"a", "bb", "ccc"}));
  EXPECT_EQ(list.Objects(2), &o1);
  list.Exchange(0, 1);             // bb a ccc
  EXPECT_EQ(list.Objects(0), &o3);
  list.CustomSort([](TStringList* l, Integer i, Integer j) {
    // Negative puts i first, so longer strings lead: for ccc against a it is 1 - 3 = -2. The casts
    // matter, as an unsigned difference would wrap around.
    return static_cast<int>(l->Strings(j).size()) - static_cast<int>(l->Strings(i).size());
  });
  EXPECT_EQ(ItemsOf(list), (Items{"ccc", "bb", "a"}));
  EXPECT_EQ(list.IndexOfObject(&o2), 2);
}

TEST(StringList, OwnsObjectsFreesDeletedClearedAndRemainingObjects) {
  int alive = 0;
  {
    // Passing true makes the list the owner: Delete frees one object at once, and the destructor
    // frees the two that remain.
    TStringList list(true);
    list.AddObject("a", new Counted(&alive));
    list.AddObject("b", new Counted(&alive));
    list.AddObject("c", new Counted(&alive));
    list.Delete(0);
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
  Counted kept(&alive);
  {
    TStringList list;
    list.AddObject("a", &kept);
    list.Clear();
  }
  EXPECT_EQ(alive, 1);
}

TEST(StringList, OwnsObjectsFreesAnObjectReplacedByPutObject) {
  int alive = 0;
  TStringList list(true);
  Counted* kept = new Counted(&alive);
  list.AddObject("a", new Counted(&alive));
  list.AddObject("b", kept);
  list.PutObject(0, new Counted(&alive));  // the first object is replaced: freed
  EXPECT_EQ(alive, 2);
  // Freeing the old object without comparing pointers would leave the list holding a deleted one.
  list.PutObject(1, kept);                 // the same object again: kept
  EXPECT_EQ(alive, 2);
  list.PutObject(1, nullptr);
  EXPECT_EQ(alive, 1);

  TStringList plain;
  Counted outside(&alive);
  plain.AddObject("x", &outside);
  plain.PutObject(0, nullptr);             // a list that does not own leaves it alone
  EXPECT_EQ(alive, 2);
}

TEST(StringList, AddStringsOfItselfDoublesTheListOnce) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  // The number of items to copy must be fixed before the first Add; a loop that followed the
  // growing Count would never end.
  list.AddStrings(&list);
  EXPECT_EQ(ItemsOf(list), (Items{"a", "b", "a", "b"}));
}

TEST(StringList, SortedAddObjectIgnoringADuplicateKeepsTheExistingObject) {
  int alive = 0;
  Counted first(&alive), second(&alive);
  TStringList list;
  list.SetSorted(true);
  list.AddObject("a", &first);
  // Returns the index of the existing item. The second object is not stored, so the caller still
  // has to look after it.
  EXPECT_EQ(list.AddObject("A", &second), 0);
  EXPECT_EQ(list.Objects(0), &first);
}

TEST(StringListValues, NamesValuesAndSetValues) {
  TStringList list;
  // The first separator divides name from value, so x=y=z has the value y=z. An item without one
  // has neither name nor value.
  Fill(list, {"a=1", "B=2", "plain", "x=y=z", "表=ソ"});
  EXPECT_EQ(list.Values("b"), "2");
  EXPECT_EQ(list.Values("x"), "y=z");
  EXPECT_EQ(list.Values("表"), "ソ");
  EXPECT_EQ(list.Values("plain"), "");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");  // no separator: no value
  EXPECT_EQ(list.ValueFromIndex(3), "y=z");
  EXPECT_EQ(list.IndexOfName("A"), 0);

  list.SetValues("b", "3");   // in place, with the spelling given
  list.SetValues("new", "4"); // appended
  // An empty value removes the whole item, so the items after it move down by one.
  list.SetValues("a", "");    // deleted
  list.SetValues("gone", ""); // nothing to delete
  EXPECT_EQ(ItemsOf(list), (Items{"b=3", "plain", "x=y=z", "表=ソ", "new=4"}));

  list.SetNameValueSeparator(':');
  Fill(list, {"k:v=w"});
  EXPECT_EQ(list.Values("k"), "v=w");
}

TEST(StringListEvents, UpdateBlocksFireOnceAtTheOutermostLevel) {
  TStringList list;
  int changes = 0, changings = 0;
  list.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  list.OnChanging = [&](TObject*) { ++changings; };

  list.Add("a");
  list.Add("b");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changings, 2);

  changes = changings = 0;
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("c");
  list.Delete(0);
  // Only the inner block ends here. The events wait for the outer EndUpdate, where three edits
  // count as one change.
  list.EndUpdate();
  EXPECT_EQ(changes, 0);
  list.Add("d");
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changings, 1);

  changes = 0;
  list.SetText("x\ny\nz\n");
  list.SetCommaText("p,q");
  // Replacing the whole contents counts as one change per call, however many lines are added.
  EXPECT_EQ(changes, 2);
}

TEST(StringList, AssignCopiesStringsObjectsAndFormatAndEqualsComparesBytes) {
  int alive = 0;
  Counted o(&alive);
  TStringList source;
  source.AddObject("a", &o);
  source.Add("B");
  source.SetDelimiter(';');
  TStringList target;
  target.Add("old");
  target.Assign(&source);
  EXPECT_EQ(ItemsOf(target), (Items{"a", "B"}));
  // Assign copies the pointer and not the object, so both lists now refer to o.
  EXPECT_EQ(target.Objects(0), &o);
  EXPECT_EQ(target.Delimiter(), ';');
  EXPECT_TRUE(target.Equals(&source));
  target.Put(1, "b");
  EXPECT_FALSE(target.Equals(&source));  // differs only in case: not equal
  // Clearing the target before copying would empty the source too, since they are the same list.
  target.Assign(&target);
  EXPECT_EQ(target.Count(), 2);
}

TEST(StringListFiles, SaveWritesCrlfLinesAndLoadTakesBytesAsTheyStand) {
  TStringList list;
  Fill(list, {"表", "a b"});
  list.SaveToFile("C:\\lists_save.txt");
  // Binary mode keeps the line ends as they were written, so that the CR LF bytes can be compared.
  std::ifstream in(DriveC() + "/lists_save.txt", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "\x95\x5C\r\na b\r\n");

  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(DriveC() + "/lists_load.txt", std::ios::binary) << "x\ny\r\n\x83\x41";
  // The name differs in case from the file just written and must still find it.
  list.LoadFromFile("C:\\LISTS_LOAD.TXT");
  EXPECT_EQ(ItemsOf(list), (Items{"x", "y", "ア"}));

  try {
    list.LoadFromFile("C:\\no such\\file.txt");
    ADD_FAILURE() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file C:\\no such\\file.txt");
  }
}

TEST(StringListFiles, LoadFromStreamReadsFromThePosition) {
  TStringStream stream("skip|a\r\nb");
  // The five bytes of "skip|" lie before this zero-based position. Rewinding the stream would put
  // them into the first item.
  stream.SetPosition(5);
  TStringList list;
  list.LoadFromStream(&stream);
  EXPECT_EQ(ItemsOf(list), (Items{"a", "b"}));
}
