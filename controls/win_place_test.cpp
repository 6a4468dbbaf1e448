/*
 * Exercises the placement record, its registry storage and the rules for restoring it. Most tests
 * save through one form, or write a raw value, and then restore into a newly made form of the same
 * name, so only the registry carries the placement between them. The fixture deletes the stored
 * keys before each test. The key name inside TWinPlace is process-wide and is not reset by the
 * fixture, so a test that changes it has to put it back.
 */
#include "controls/win_place.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/registry.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/monitors.h"

namespace {

const char* const kKey = "Software\\DeskApp\\Project1";
// This is the form's name followed by the component's, as ValueName joins them, and must match the
// names given in MakeForm.
const char* const kValue = "Ry_CkWeekFWinPlace1";

// A form named Ry_CkWeekF carrying WinPlace1, on a registry store without the placements' key.
class WinPlaceTest : public testing::Test {
 protected:
  void SetUp() override {
    TRegistry registry;
    // Deleting the parent key covers both the default key and the other one that the sharing test
    // creates.
    registry.DeleteKey("Software\\DeskApp");
  }

  struct TPlacedForm {
    std::unique_ptr<TForm> Form;
    // The form owns the component, so resetting Form also destroys Place.
    TWinPlace* Place = nullptr;
  };
  // The form is returned without being shown, which matters because RestorePlacement treats a
  // hidden form differently.
  static TPlacedForm MakeForm(const TRect& Bounds) {
    TPlacedForm placed;
    placed.Form.reset(new TForm(nullptr));
    placed.Form->SetName("Ry_CkWeekF");
    placed.Form->SetBoundsRect(Bounds);
    placed.Place = new TWinPlace(placed.Form.get());
    placed.Place->SetName("WinPlace1");
    return placed;
  }

  // ASSERT_TRUE returns from its function without a value, so this helper has to be void.
  static void WriteValue(const std::function<void(TRegistry&)>& Write) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    Write(registry);
  }
  static TRegDataInfo StoredInfo() {
    TRegistry registry;
    TRegDataInfo info;
    if (registry.OpenKey(kKey, false)) registry.GetDataInfo(kValue, info);
    return info;
  }
  static std::array<Byte, kWindowPlacementSize> StoredBytes() {
    TRegistry registry;
    std::array<Byte, kWindowPlacementSize> bytes{};
    // EXPECT is used because the function returns a value. If the key is missing the bytes stay
    // zero, and DecodePlacement refuses them for their length of 0.
    EXPECT_TRUE(registry.OpenKey(kKey, false));
    registry.ReadBinaryData(kValue, bytes.data(), kWindowPlacementSize);
    return bytes;
  }
};

TEST_F(WinPlaceTest, TheRecordIsFortyFourLittleEndianBytes) {
  TWindowPlacement placement;
  placement.ShowCmd = SW_SHOWMAXIMIZED;
  placement.NormalPosition = Rect(100, -20, 0x1234, 600);
  const std::array<Byte, kWindowPlacementSize> bytes = EncodePlacement(placement);
  // The offsets pick out the byte order and the signs. -20 is 0xFFFFFFEC, so byte 32 is 0xEC and
  // byte 35 is 0xFF; 600 is 0x0258, so bytes 40 and 41 are 0x58 and 0x02. Bytes 12 and 15 belong
  // to the default minimised x of -1.
  const struct {
    size_t At;
    Byte Want;
  } cases[] = {{0, 44}, {1, 0}, {4, 0}, {8, 3}, {12, 0xFF}, {15, 0xFF}, {28, 100}, {32, 0xEC}, {35, 0xFF}, {36, 0x34},
               {37, 0x12}, {40, 0x58}, {41, 0x02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.At);
    EXPECT_EQ(bytes[c.At], c.Want);
  }
  TWindowPlacement back;
  ASSERT_TRUE(DecodePlacement(bytes, back));
  EXPECT_EQ(back.ShowCmd, SW_SHOWMAXIMIZED);
  EXPECT_EQ(back.NormalPosition, placement.NormalPosition);
  EXPECT_EQ(back.MinPosition, Point(-1, -1));
  std::array<Byte, kWindowPlacementSize> wrong = bytes;
  wrong[0] = 40;
  EXPECT_FALSE(DecodePlacement(wrong, back));
}

TEST_F(WinPlaceTest, ThePlacementRoundTripsBetweenFormsOfOneName) {
  TPlacedForm first = MakeForm(Rect(0, 0, 320, 240));
  first.Place->RestorePlacement();  // first run: nothing stored, nothing changes
  EXPECT_EQ(first.Form->BoundsRect(), Rect(0, 0, 320, 240));
  first.Form->Show();
  // The form is moved after it is shown, so the saved rectangle must come from the form's present
  // bounds and not from those it was made with.
  first.Form->SetBoundsRect(Rect(110, 120, 510, 420));
  first.Place->SavePlacement();
  const TRegDataInfo info = StoredInfo();
  EXPECT_EQ(info.RegData, rdBinary);
  EXPECT_EQ(info.DataSize, 44);
  EXPECT_EQ(StoredBytes()[0], 44);
  first.Form.reset();

  // A visible form takes the rectangle and the state at once.
  TPlacedForm shown = MakeForm(Rect(0, 0, 320, 240));
  shown.Form->Show();
  shown.Place->RestorePlacement();
  EXPECT_EQ(shown.Form->BoundsRect(), Rect(110, 120, 510, 420));
  EXPECT_EQ(shown.Form->WindowState(), wsNormal);
  shown.Form.reset();

  // A hidden one takes the rectangle and stays hidden.
  TPlacedForm hidden = MakeForm(Rect(0, 0, 320, 240));
  hidden.Place->RestorePlacement();
  EXPECT_EQ(hidden.Form->BoundsRect(), Rect(110, 120, 510, 420));
  EXPECT_FALSE(hidden.Form->Visible());
}

TEST_F(WinPlaceTest, AMaximisedFormRestoredWhileHiddenKeepsItsNormalRectangleAndItsOwnState) {
  TPlacedForm saved = MakeForm(Rect(60, 70, 460, 370));
  saved.Form->Show();
  saved.Form->SetWindowState(wsMaximized);
  saved.Place->SavePlacement();
  TWindowPlacement stored;
  ASSERT_TRUE(DecodePlacement(StoredBytes(), stored));
  EXPECT_EQ(stored.ShowCmd, SW_SHOWMAXIMIZED);
  // The record holds the rectangle from before maximising, not the one that fills the screen.
  EXPECT_EQ(stored.NormalPosition, Rect(60, 70, 460, 370));
  saved.Form.reset();

  TPlacedForm hidden = MakeForm(Rect(0, 0, 320, 240));
  hidden.Place->RestorePlacement();
  EXPECT_FALSE(hidden.Form->Visible());
  // The stored state is maximised, but RestorePlacement replaces it with SW_HIDE for a hidden
  // form, so only the rectangle is applied.
  EXPECT_EQ(hidden.Form->WindowState(), wsNormal);
  EXPECT_EQ(hidden.Form->RestoredBounds(), Rect(60, 70, 460, 370));

  // Restoring does not use the value up, so the same record serves a second form, this time a
  // visible one that takes the state too.
  TPlacedForm shown = MakeForm(Rect(0, 0, 320, 240));
  shown.Form->Show();
  shown.Place->RestorePlacement();
  EXPECT_EQ(shown.Form->WindowState(), wsMaximized);
  EXPECT_EQ(shown.Form->RestoredBounds(), Rect(60, 70, 460, 370));
}

TEST_F(WinPlaceTest, AValueOfAnotherTypeOrSizeCountsAsMissingAndIsOverwritten) {
  // The 43 and 45 byte values begin with a correct 44, so it is their size that rules them out.
  // The last case has the right type and size and gets as far as DecodePlacement, which refuses
  // its length field of 40.
  const struct {
    const char* Name;
    std::function<void(TRegistry&)> Write;
  } cases[] = {
      {"43 bytes", [](TRegistry& r) { std::array<Byte, 43> b{}; b[0] = 44; r.WriteBinaryData(kValue, b.data(), 43); }},
      {"45 bytes", [](TRegistry& r) { std::array<Byte, 45> b{}; b[0] = 44; r.WriteBinaryData(kValue, b.data(), 45); }},
      {"a string", [](TRegistry& r) { r.WriteString(kValue, "0,0,10,10"); }},
      {"an integer", [](TRegistry& r) { r.WriteInteger(kValue, 44); }},
      {"44 bytes with another length field",
       [](TRegistry& r) {
         TWindowPlacement p;
         // Were this record applied by mistake, the form would move to this rectangle and the
         // bounds check would fail.
         p.NormalPosition = Rect(1, 2, 3, 4);
         std::array<Byte, kWindowPlacementSize> b = EncodePlacement(p);
         b[0] = 40;
         r.WriteBinaryData(kValue, b.data(), kWindowPlacementSize);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // This replaces the valid record saved by the previous round, so each case begins with its own
    // unusable value.
    WriteValue(c.Write);
    TPlacedForm placed = MakeForm(Rect(30, 40, 330, 240));
    placed.Form->Show();
    EXPECT_NO_THROW(placed.Place->RestorePlacement());
    EXPECT_EQ(placed.Form->BoundsRect(), Rect(30, 40, 330, 240));
    placed.Place->SavePlacement();
    const TRegDataInfo info = StoredInfo();
    EXPECT_EQ(info.RegData, rdBinary);
    EXPECT_EQ(info.DataSize, 44);
    TWindowPlacement stored;
    ASSERT_TRUE(DecodePlacement(StoredBytes(), stored));
    EXPECT_EQ(stored.NormalPosition, Rect(30, 40, 330, 240));
  }
}

TEST_F(WinPlaceTest, ARectangleOnNoScreenComesOntoThePrimaryOne) {
  const TRect primary = MonitorRects().front();
  TWindowPlacement placement;
  // The rectangle starts beyond the primary screen's right and bottom edges, so both coordinates
  // have to be pulled back and the form ends flush in the bottom-right corner.
  placement.NormalPosition = Bounds(primary.Right + 5000, primary.Bottom + 4000, 300, 200);
  WriteValue([&](TRegistry& r) {
    const std::array<Byte, kWindowPlacementSize> b = EncodePlacement(placement);
    r.WriteBinaryData(kValue, b.data(), kWindowPlacementSize);
  });
  TPlacedForm placed = MakeForm(Rect(0, 0, 320, 240));
  placed.Place->RestorePlacement();
  EXPECT_EQ(placed.Form->BoundsRect(), Rect(primary.Right - 300, primary.Bottom - 200, primary.Right, primary.Bottom));
  // A rectangle partly on a screen stays where it is.
  EXPECT_EQ(RectOnAScreen(Rect(-50, -40, 100, 100)), Rect(-50, -40, 100, 100));
  // One larger than the screen is cut to it.
  EXPECT_EQ(RectOnAScreen(Bounds(-9000, 0, primary.Width() + 100, 50)), Bounds(primary.Left, 0, primary.Width(), 50));
}

TEST_F(WinPlaceTest, TheKeyIsSharedByEveryInstance) {
  TWinPlace one(nullptr);
  TWinPlace other(nullptr);
  EXPECT_EQ(one.KeyName(), kKey);
  one.SetKeyName("Software\\DeskApp\\Other");
  EXPECT_EQ(other.KeyName(), "Software\\DeskApp\\Other");
  // This third instance is made after the change and never given a key itself, yet it saves under
  // the new one.
  TPlacedForm placed = MakeForm(Rect(10, 10, 200, 200));
  placed.Place->SavePlacement();
  TRegistry registry;
  EXPECT_TRUE(registry.OpenKey("Software\\DeskApp\\Other", false));
  EXPECT_TRUE(registry.ValueExists(kValue));
  // The default is restored because the shared name outlives this test.
  other.SetKeyName(kKey);
  EXPECT_EQ(one.KeyName(), kKey);
}

}  // namespace
