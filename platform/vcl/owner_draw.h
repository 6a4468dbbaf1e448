// The state an owner-drawn item is painted in (a list box row, a combo box item or its edit face), as a set:
// `odSelected | odFocused`, empty = 0.
#pragma once

enum TOwnerDrawStateItem : unsigned {
  odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16, odDefault = 32,
  odHotLight = 64, odInactive = 128, odNoAccel = 256, odNoFocusRect = 512, odReserved1 = 1024,
  odReserved2 = 2048, odComboBoxEdit = 4096
};
using TOwnerDrawState = unsigned;
