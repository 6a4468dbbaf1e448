// The environment record of the definition viewer, which the definition loader fills from a file's header
// and the program's screens may read, and the program-wide records of the globals unit that holds it. Each
// record owns its two font objects; a copy has fonts of its own. Main thread only.
#pragma once

#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

class TFont;

struct TKankyouData {
  TKankyouData();
  TKankyouData(const TKankyouData& Other);
  TKankyouData& operator=(const TKankyouData& Other);
  ~TKankyouData();

  std::unique_ptr<TFont> TreeFont;
  Integer TreeSize = 0;
  std::unique_ptr<TFont> RichFont;
  Integer ZoomSize = 0;
  Integer MWakuColor = 0;
  Integer MFontColor = 0;
  AnsiString Texts[5];
};

struct TfKzData {
  AnsiString Texts[4];
};

// A program the screens may call: five texts.
struct TYobuPuroguramu {
  AnsiString Texts[5];
};

// The environment the definition loader fills, and the second record the unit keeps beside it.
extern TKankyouData KankyouData;
extern TKankyouData KankyouData2;
extern TfKzData FKzData;
constexpr Integer kYobuPuroguramuCount = 10;
extern TYobuPuroguramu YobuPuroguramu[kYobuPuroguramuCount];
// The unit's three string lists.
extern TStringList KankyouLists[3];
