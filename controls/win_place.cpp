/*
 * Converts a form's placement to and from a fixed 44-byte record and keeps that record in the
 * current user's registry. Saving goes from GetFormPlacement through EncodePlacement to a binary
 * value; restoring checks the value's type and size, decodes it and hands it to SetFormPlacement,
 * which first brings a stray rectangle back onto a screen. Nothing here saves or restores by
 * itself, so the program must call both at the right moments. All TWinPlace instances share one
 * key name and differ only in their value names.
 */
#include "controls/win_place.h"

#include <algorithm>

#include "platform/os/registry.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/monitors.h"

namespace {

// The static is built on first use, so it is ready even for a caller that runs during static
// initialisation. The reference lets SetKeyName change it in place.
AnsiString& SharedKeyName() {
  static AnsiString key = "Software\\DeskApp\\Project1";
  return key;
}

void PutUnsigned(std::array<Byte, kWindowPlacementSize>& Bytes, size_t At, std::uint32_t Value) {
  // Shifting fixes the byte order whatever the machine's own is: 600 is 0x258 and is stored as 58
  // 02 00 00.
  for (size_t i = 0; i < 4; ++i) Bytes[At + i] = static_cast<Byte>(Value >> (8 * i));
}

std::uint32_t GetUnsigned(const std::array<Byte, kWindowPlacementSize>& Bytes, size_t At) {
  std::uint32_t value = 0;
  // The cast comes before the shift because a Byte would otherwise be promoted to int, and a high
  // byte of 0x80 or more shifted by 24 would not fit.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Bytes[At + i]) << (8 * i);
  return value;
}

void PutSigned(std::array<Byte, kWindowPlacementSize>& Bytes, size_t At, Integer Value) {
  // A negative number is stored in two's complement: -20 becomes 0xFFFFFFEC, which GetSigned turns
  // back into -20.
  PutUnsigned(Bytes, At, static_cast<std::uint32_t>(Value));
}

Integer GetSigned(const std::array<Byte, kWindowPlacementSize>& Bytes, size_t At) {
  return static_cast<Integer>(GetUnsigned(Bytes, At));
}

}  // namespace

std::array<Byte, kWindowPlacementSize> EncodePlacement(const TWindowPlacement& Placement) {
  std::array<Byte, kWindowPlacementSize> bytes{};
  // The length is written as the caller holds it; a record with a value other than 44 is refused
  // by DecodePlacement.
  PutUnsigned(bytes, 0, Placement.Length);
  PutUnsigned(bytes, 4, Placement.Flags);
  PutUnsigned(bytes, 8, Placement.ShowCmd);
  PutSigned(bytes, 12, Placement.MinPosition.X);
  PutSigned(bytes, 16, Placement.MinPosition.Y);
  PutSigned(bytes, 20, Placement.MaxPosition.X);
  PutSigned(bytes, 24, Placement.MaxPosition.Y);
  PutSigned(bytes, 28, Placement.NormalPosition.Left);
  PutSigned(bytes, 32, Placement.NormalPosition.Top);
  PutSigned(bytes, 36, Placement.NormalPosition.Right);
  PutSigned(bytes, 40, Placement.NormalPosition.Bottom);
  return bytes;
}

bool DecodePlacement(const std::array<Byte, kWindowPlacementSize>& Bytes, TWindowPlacement& Placement) {
  // The check precedes the first assignment, so a refused record leaves Placement untouched.
  if (GetUnsigned(Bytes, 0) != static_cast<std::uint32_t>(kWindowPlacementSize)) return false;
  Placement.Length = kWindowPlacementSize;
  Placement.Flags = GetUnsigned(Bytes, 4);
  Placement.ShowCmd = GetUnsigned(Bytes, 8);
  Placement.MinPosition = Point(GetSigned(Bytes, 12), GetSigned(Bytes, 16));
  Placement.MaxPosition = Point(GetSigned(Bytes, 20), GetSigned(Bytes, 24));
  Placement.NormalPosition =
      Rect(GetSigned(Bytes, 28), GetSigned(Bytes, 32), GetSigned(Bytes, 36), GetSigned(Bytes, 40));
  return true;
}

TRect RectOnAScreen(const TRect& Rect) {
  const std::vector<TRect> screens = MonitorRects();
  if (screens.empty()) return Rect;
  for (const TRect& screen : screens) {
    TRect common;
    // A rectangle that only touches a screen's edge, or has no area, does not intersect it and
    // goes on to be moved.
    if (IntersectRect(common, Rect, screen)) return Rect;
  }
  const TRect& primary = screens.front();
  // The size is cut first, so that Right - width is never left of Left, as std::clamp needs its
  // bounds in order. On a 1920 x 1080 primary screen at (0, 0), a 300 x 200 rectangle at (6920,
  // 5080) lands at (1620, 880).
  const Integer width = std::clamp<Integer>(Rect.Width(), 0, primary.Width());
  const Integer height = std::clamp<Integer>(Rect.Height(), 0, primary.Height());
  const Integer left = std::clamp<Integer>(Rect.Left, primary.Left, primary.Right - width);
  const Integer top = std::clamp<Integer>(Rect.Top, primary.Top, primary.Bottom - height);
  return Bounds(left, top, width, height);
}

TWindowPlacement GetFormPlacement(const TCustomForm* Form) {
  TWindowPlacement placement;
  switch (Form->WindowState()) {
    case wsMinimized: placement.ShowCmd = SW_SHOWMINIMIZED; break;
    case wsMaximized: placement.ShowCmd = SW_SHOWMAXIMIZED; break;
    case wsNormal: placement.ShowCmd = SW_SHOWNORMAL; break;
  }
  // The restored bounds are taken in any state, so a maximised form still records the rectangle it
  // returns to. Flags and the two positions keep their defaults.
  placement.NormalPosition = Form->RestoredBounds();
  return placement;
}

void SetFormPlacement(TCustomForm* Form, const TWindowPlacement& Placement) {
  Form->SetRestoredBounds(RectOnAScreen(Placement.NormalPosition));
  switch (Placement.ShowCmd) {
    // The form has already taken the rectangle; only its window state is left alone.
    case SW_HIDE: break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: Form->SetWindowState(wsMinimized); break;
    case SW_SHOWMAXIMIZED: Form->SetWindowState(wsMaximized); break;
    default: Form->SetWindowState(wsNormal); break;
  }
}

// ---- TWinPlace -------------------------------------------------------------------------------------------

AnsiString TWinPlace::KeyName() const { return SharedKeyName(); }

void TWinPlace::SetKeyName(const AnsiString& Value) {
  // Only the name changes: values saved under the old key stay there and are no longer found.
  if (Value != SharedKeyName()) SharedKeyName() = Value;
}

TCustomForm* TWinPlace::OwnerForm() const { return dynamic_cast<TCustomForm*>(Owner()); }

AnsiString TWinPlace::ValueName() const {
  const TCustomForm* form = OwnerForm();
  // Renaming the form or the component changes this name, and the placement stored under the old
  // one is no longer read.
  return (form != nullptr ? form->Name() : AnsiString()) + Name();
}

void TWinPlace::RestorePlacement() {
  TCustomForm* form = OwnerForm();
  if (form == nullptr) return;
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(KeyName(), false)) return;
  const AnsiString name = ValueName();
  // A value of another type or size is no placement of ours: the next save writes one over it.
  TRegDataInfo info;
  if (!registry.GetDataInfo(name, info) || info.RegData != rdBinary || info.DataSize != kWindowPlacementSize) return;
  std::array<Byte, kWindowPlacementSize> bytes{};
  // The size check above makes the value fill the buffer exactly.
  registry.ReadBinaryData(name, bytes.data(), kWindowPlacementSize);
  TWindowPlacement placement;
  if (!DecodePlacement(bytes, placement)) return;
  // Restoring never shows the form by itself.
  if (!form->Visible()) placement.ShowCmd = SW_HIDE;
  SetFormPlacement(form, placement);
}

void TWinPlace::SavePlacement() {
  const TCustomForm* form = OwnerForm();
  if (form == nullptr) return;
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(KeyName(), true)) return;
  const std::array<Byte, kWindowPlacementSize> bytes = EncodePlacement(GetFormPlacement(form));
  registry.WriteBinaryData(ValueName(), bytes.data(), kWindowPlacementSize);
}
