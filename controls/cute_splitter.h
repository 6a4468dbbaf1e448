// TCuteSplitter, a splitter with a band in the middle of its length: the band shows arrows that point the
// way a click moves the splitter and a grip in one of six looks, lights up under the mouse, and a click on
// it collapses the neighbouring control to MinSize or gives it back the size it had. Dragging elsewhere on
// the splitter works as on the platform's splitter. Main thread only.
#pragma once

#include "platform/vcl/splitter.h"

enum TCuteBandType { cbtNormal, cbtNetscape, cbtJust, cbtOrangeLED, cbtGreenLED, cbtBlueLED };

class TCuteSplitter : public TSplitter {
 public:
  // 7 wide, band visible, 118 long, cbtNormal.
  explicit TCuteSplitter(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCuteSplitter"; }

  TCuteBandType BandType() const { return FBandType; }
  void SetBandType(TCuteBandType Value);
  // Off, no band is drawn and clicks only drag.
  bool BandVisible() const { return FBandVisible; }
  void SetBandVisible(bool Value);
  // The band's length along the splitter; the whole splitter when it is not shorter.
  Word BandWidth() const { return FBandWidth; }
  void SetBandWidth(Word Value);
  // In client coordinates.
  TRect BandRect() const;
  // The mouse is over the band.
  bool Hot() const { return FHot; }

  // The pointer entered or left the splitter, in client coordinates.
  TMouseMoveEvent OnMouseEnter;
  TMouseMoveEvent OnMouseLeave;

  void Click() override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;

 protected:
  void Loaded() override;
  virtual void DoMouseEnter(TShiftState Shift, Integer X, Integer Y);
  virtual void DoMouseLeave(TShiftState Shift, Integer X, Integer Y);
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Paint() override;

 private:
  bool Vertical() const { return Align() == alLeft || Align() == alRight; }
  void SetHot(bool Value);
  void PaintBand();
  // The neighbour's size before it first collapses: taken when the splitter is first painted, so that a
  // restoring click before any collapse gives the neighbour the size it was shown with.
  void KeepShownSize();

  TCuteBandType FBandType = cbtNormal;
  bool FBandVisible = true;
  Word FBandWidth = 118;
  bool FHot = false;
  TCursor FSavedCursor = crDefault;
  Integer FRestoreSize = -1;  // -1: nothing kept yet
  TPoint FMousePos;           // where the last press or move was
};
