// The shipped text files against what the screens read from them: every definition-file section a screen can
// ask for is found (by the viewer's rule: the first title holding the name) at the section meant for it, the
// trees load without a level jump, and the list files keep the layouts their readers count on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "data/shipped_text_test_util.h"

namespace {

struct TDfnSection {
  AnsiString Title;
  std::vector<AnsiString> Body;
};

// A definition file read as the viewer reads it, failing the test on what would break its loader.
std::vector<TDfnSection> ReadDfn(const AnsiString& name) {
  const std::vector<AnsiString> lines = Lines(SourceFile("btext\\" + name));
  std::vector<TDfnSection> sections;
  size_t first = 0;
  if (!lines.empty() && lines[0] == "<Environ>") {
    for (size_t i = 1; i < lines.size() && i <= 20; ++i) {
      if (lines[i].find("</Environ>") != AnsiString::npos) {
        first = i + 1;
        break;
      }
      for (const char* key : {"TreeSize=", "ZoomSize=", "MWakuColor="}) {
        if (lines[i].rfind(key, 0) == 0) {
          char* end = nullptr;
          std::strtol(lines[i].c_str() + std::string(key).size(), &end, 10);
          EXPECT_EQ(*end, '\0') << "not a whole number: " << lines[i];
        }
      }
    }
    EXPECT_GT(first, 3u) << "the header closes too early for its keys to be read";
  }
  int depth = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    const AnsiString& line = lines[i];
    if (line == "<group>") {
      EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].rfind("<chapter>", 0) == 0)
          << "no chapter after the group opening on line " << i;
      ++depth;
    } else if (line == "</group>") {
      EXPECT_GT(depth, 0) << "group closed on line " << i << " was never opened";
      --depth;
    } else if (line.rfind("<chapter>", 0) == 0) {
      EXPECT_LE(line.size() - 9, 50u) << "title cut at 50 bytes on line " << i;
      sections.push_back({line.substr(9, 50), {}});
    } else if (line != "<content>" && line != "</content>") {
      EXPECT_FALSE(sections.empty()) << "text before the first chapter is dropped, line " << i;
      if (!sections.empty() && !line.empty()) sections.back().Body.push_back(line);
    }
  }
  EXPECT_EQ(depth, 0);
  return sections;
}

// The keys the screens build, each with the title of the section meant to answer it.
std::vector<std::pair<AnsiString, AnsiString>> GuideKeys() {
  std::vector<std::pair<AnsiString, AnsiString>> keys;
  auto same = [&](const AnsiString& key) { keys.push_back({key, key}); };
  char key[16];
  // Meal advice: the meal, its five-step class and its three-step class per meal.
  for (int m = 1; m <= 3; ++m) {
    std::snprintf(key, sizeof key, "Ac_%d", m);
    same(key);
  }
  for (int c = 0; c <= 5; ++c) {
    std::snprintf(key, sizeof key, "Ar_%d", c);
    same(key);
  }
  for (const char* meal : {"Aa", "Ah", "Ay"}) {
    for (int c = 1; c <= 3; ++c) {
      std::snprintf(key, sizeof key, "%s_%d", meal, c);
      same(key);
    }
  }
  // Group messages: code, sex digit, two-digit score class.
  for (const char* code : {"Ck", "Cf", "Cs", "Cm", "Cr"}) {
    for (int sex = 0; sex <= 1; ++sex) {
      for (int c = 0; c <= 2; ++c) {
        std::snprintf(key, sizeof key, "%s%d%.2d", code, sex, c);
        same(key);
      }
    }
  }
  // Body pages: by BMI class, and the fixed ones.
  for (int c = 0; c <= 3; ++c) {
    std::snprintf(key, sizeof key, "Gtaijyu_%d", c);
    same(key);
    std::snprintf(key, sizeof key, "Mtaijyu_%d", c);
    same(key);
  }
  for (const char* k : {"標準体重", "BMI判定", "肥満", "妊娠・授乳", "ご挨拶", "製品v", "主食", "副菜", "主菜", "果物",
                        "乳製品", "バランスチェック", "イラスト", "お願い", "食事バランスガイド", "初めてのご利用"}) {
    same(k);
  }
  // Captions that name a section by a part of its title.
  keys.push_back({"乳製", "乳製品"});
  keys.push_back({"乳", "乳製品"});
  keys.push_back({"食事バランスを", "食事バランスを整えるには"});
  return keys;
}

std::vector<std::pair<AnsiString, AnsiString>> MessageKeys() {
  std::vector<std::pair<AnsiString, AnsiString>> keys;
  for (const char* k : {"体重測定", "ＢＭＩ", "腹囲測定", "メタボリック", "1600a", "1800a", "2000a", "2200a", "2400a",
                        "2600a", "2800a"}) {
    keys.push_back({k, k});
  }
  return keys;
}

TEST(ShippedFilesTest, EveryDefinitionKeyTheScreensBuildFindsItsOwnSection) {
  const struct {
    const char* file;
    std::vector<std::pair<AnsiString, AnsiString>> keys;
  } files[] = {{"Tavelin.Dfn", GuideKeys()}, {"TavelinMes.Dfn", MessageKeys()}, {"TavelinHlp.Dfn", {}}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::vector<TDfnSection> sections = ReadDfn(f.file);
    ASSERT_FALSE(sections.empty());
    for (const auto& [key, title] : f.keys) {
      SCOPED_TRACE(Cp932ToUtf8(key));
      const TDfnSection* found = nullptr;
      for (const TDfnSection& s : sections) {
        if (s.Title.find(key) != AnsiString::npos) {
          found = &s;
          break;
        }
      }
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(Cp932ToUtf8(found->Title), Cp932ToUtf8(title));
      EXPECT_FALSE(found->Body.empty());
    }
  }
}

TEST(ShippedFilesTest, TreesLoadWithoutALevelJump) {
  for (const char* name : {"btext\\料理分類.tvt", "btext\\利用者分類.tvt"}) {
    SCOPED_TRACE(Cp932ToUtf8(name));
    const std::vector<AnsiString> lines = Lines(SourceFile(name));
    ASSERT_FALSE(lines.empty());
    size_t previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t level = lines[i].find_first_not_of('\t');
      ASSERT_NE(level, AnsiString::npos) << "empty node on line " << i;
      EXPECT_NE(lines[i][level], ' ') << "a leading blank would read as one more level, line " << i;
      EXPECT_LE(level, i == 0 ? 0 : previous + 1) << "level jump on line " << i;
      previous = level;
    }
  }
}

TEST(ShippedFilesTest, ListFilesKeepTheLayoutsTheirReadersCount) {
  // The dish examples: a heading, then per food group six rows of three fields and one line that is skipped.
  const std::vector<AnsiString> units = Lines(SourceFile("btext\\料理単位.txt"));
  ASSERT_EQ(units.size(), 36u);
  for (size_t i = 1; i < units.size(); ++i) {
    if (i % 7 == 0) continue;
    SCOPED_TRACE(Cp932ToUtf8(units[i]));
    const std::vector<AnsiString> fields = SplitCommas(units[i]);
    ASSERT_EQ(fields.size(), 3u);
    for (const AnsiString& field : fields) EXPECT_FALSE(field.empty());
  }
  // The guidance base text: a heading, then groups opened by "*", none empty.
  const std::vector<AnsiString> guidance = Lines(SourceFile("btext\\栄養指導基本.txt"));
  ASSERT_FALSE(guidance.empty());
  EXPECT_FALSE(guidance[0].empty());
  int groups = 0;
  for (size_t i = 1; i < guidance.size(); ++i) {
    if (guidance[i].empty() || guidance[i][0] != '*') continue;
    ++groups;
    EXPECT_TRUE(i + 1 < guidance.size() && !guidance[i + 1].empty() && guidance[i + 1][0] != '*')
        << "group without members on line " << i;
  }
  EXPECT_GE(groups, 5);
  // The word groups: at most sixteen, each "name=words"; the ready-made class texts use only their words.
  const std::vector<AnsiString> groupLines = Lines(SourceFile("SData\\献立分類.txt"));
  EXPECT_LE(groupLines.size(), 16u);
  for (const AnsiString& line : groupLines) EXPECT_NE(line.find('='), AnsiString::npos) << Cp932ToUtf8(line);
  const std::set<AnsiString> words = GroupWords();
  for (const AnsiString& line : Lines(SourceFile("SData\\分類参照.txt"))) {
    for (const AnsiString& word : SplitCommas(line)) EXPECT_TRUE(words.count(word)) << Cp932ToUtf8(line);
  }
  EXPECT_FALSE(Lines(SourceFile("btext\\調査ｼ-ﾄメモ.txt")).empty());
}

}  // namespace
