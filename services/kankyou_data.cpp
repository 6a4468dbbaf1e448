/*
 * Defines the program-wide records and gives the environment record a deep copy: font contents are
 * assigned, while each record keeps its own font objects.
 */
#include "services/kankyou_data.h"

#include "platform/vcl/graphics.h"

TKankyouData KankyouData;
TKankyouData KankyouData2;
TfKzData FKzData;
TYobuPuroguramu YobuPuroguramu[kYobuPuroguramuCount];
TStringList KankyouLists[3];

TKankyouData::TKankyouData() : TreeFont(std::make_unique<TFont>()), RichFont(std::make_unique<TFont>()) {}

// Delegating to the default constructor makes both fonts first; the assignment writes into them
// and would otherwise meet null pointers.
TKankyouData::TKankyouData(const TKankyouData& Other) : TKankyouData() { *this = Other; }

TKankyouData& TKankyouData::operator=(const TKankyouData& Other) {
  if (this == &Other) return *this;
  TreeFont->Assign(Other.TreeFont.get());
  TreeSize = Other.TreeSize;
  RichFont->Assign(Other.RichFont.get());
  ZoomSize = Other.ZoomSize;
  MWakuColor = Other.MWakuColor;
  MFontColor = Other.MFontColor;
  for (int i = 0; i < 5; ++i) Texts[i] = Other.Texts[i];
  return *this;
}

TKankyouData::~TKankyouData() = default;
