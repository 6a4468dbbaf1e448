// TWinPlace keeps its owner form's window placement (normal rectangle, minimised or maximised) between runs
// in the current user's registry store, one binary value per form and component: the form's name followed
// by the component's name, under the key every instance shares (KeyName). Main thread only.
//
// The value is the window-placement record, 44 bytes little-endian:
//   offset  size  field
//   0       4     length, always 44 (unsigned)
//   4       4     flags (unsigned)
//   8       4     show state: 0 hidden, 1 normal, 2 minimised, 3 maximised (other show commands as the window
//                 system numbers them)
//   12      8     minimised position x, y (signed)
//   20      8     maximised position x, y (signed)
//   28      16    normal rectangle left, top, right, bottom on the screen (signed)
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/classes.h"
#include "platform/vcl/graphics.h"

class TCustomForm;

inline constexpr Integer kWindowPlacementSize = 44;

// The window system's show commands that the record's show state holds.
inline constexpr std::uint32_t SW_HIDE = 0;
inline constexpr std::uint32_t SW_SHOWNORMAL = 1;
inline constexpr std::uint32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::uint32_t SW_SHOWMAXIMIZED = 3;
inline constexpr std::uint32_t SW_MINIMIZE = 6;
inline constexpr std::uint32_t SW_SHOWMINNOACTIVE = 7;
inline constexpr std::uint32_t SW_FORCEMINIMIZE = 11;

struct TWindowPlacement {
  std::uint32_t Length = kWindowPlacementSize;
  std::uint32_t Flags = 0;
  std::uint32_t ShowCmd = SW_SHOWNORMAL;
  TPoint MinPosition{-1, -1};
  TPoint MaxPosition{-1, -1};
  TRect NormalPosition;
};

std::array<Byte, kWindowPlacementSize> EncodePlacement(const TWindowPlacement& Placement);
// False when the record's length field is not 44.
bool DecodePlacement(const std::array<Byte, kWindowPlacementSize>& Bytes, TWindowPlacement& Placement);

// The placement of a form as the record holds it, and the record given back to a form: the normal
// rectangle (moved onto the primary screen when it lies on no screen) and, unless the show state is
// hidden, the window state.
TWindowPlacement GetFormPlacement(const TCustomForm* Form);
void SetFormPlacement(TCustomForm* Form, const TWindowPlacement& Placement);

// Rect when it meets one of the screens, else moved (and shrunk to fit if need be) onto the primary one.
TRect RectOnAScreen(const TRect& Rect);

class TWinPlace : public TComponent {
 public:
  explicit TWinPlace(TComponent* AOwner) : TComponent(AOwner) {}
  AnsiString ClassName() const override { return "TWinPlace"; }

  // One key for every instance ("Software\DeskApp\Project1" until set): setting it on one sets it for all.
  AnsiString KeyName() const;
  void SetKeyName(const AnsiString& Value);

  // Applies the stored placement to the owner form; a form not visible yet keeps its window state and is
  // not shown by it. A missing key or value, or one of another type or length, leaves the form as it is.
  void RestorePlacement();
  // Stores the owner form's placement, over whatever the value held before. Nothing when the key cannot
  // be opened or made.
  void SavePlacement();

  // The owner form's name followed by this component's name.
  AnsiString ValueName() const;

 private:
  TCustomForm* OwnerForm() const;
};
