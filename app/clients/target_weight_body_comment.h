// TTKaradaComFm, the body comment panel of the goal wizard, the balance settings and the evaluation screen:
// four bars commenting on the current client's height and weights, BMI, energy needs and waist. Each host binds
// it once (KaradaCom_Init) and fills it (KaradaCom_set) after the body values were computed. Main thread only.
#pragma once

#include <array>

#include "platform/vcl/forms.h"

class TLabel;
class TplButton;

class TTKaradaComFm : public TFrame {
 public:
  explicit TTKaradaComFm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TTKaradaComFm"; }

  std::array<TplButton*, 4> Pc{};
  TLabel* KyoudoLv;
  // The picture of each bar in the host's picture list (-1 none).
  std::array<Integer, 4> PcPicture{{-1, -1, -1, -1}};
  // The portrait of the client in the picture list; the host sets it with the client.
  Integer PortraitIndex = 0;
  // Fonts one point smaller on a small screen.
  bool SmallScreen = false;

  void KaradaCom_Init();
  void KaradaCom_Clear();
  // Fills the bars from the current body values; nothing for an empty name. Returns the picture of Pc3
  // (-1 when nothing was filled).
  Integer KaradaCom_set(const AnsiString& Name, const AnsiString& ActivityText);
  void FrameResize(TObject* Sender);
  // The height at which each of the four bars shows both its lines whole, in the bars' fonts as they are.
  Integer NeededHeight() const;

 private:
  // Each bar's font at its own size, a point smaller for each step its longer line still needs to keep to
  // the bar's width (7 points at least).
  void FitBars();
  // The activity label at the start of the third bar's first line, the line's caption after it.
  void PlaceActivityLabel();
  bool FBound = false;
  std::array<Integer, 4> FSizes{{10, 8, 9, 8}};
};
