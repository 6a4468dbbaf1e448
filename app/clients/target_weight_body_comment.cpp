#include "app/clients/target_weight_body_comment.h"

#include <algorithm>

#include "app/body_metrics.h"
#include "app/clients/target_weight.h"
#include "controls/pl_button.h"
#include "platform/rtl/format.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/label.h"

namespace {

// The room a bar's lines keep from its bevel on either side.
constexpr Integer kClearOfBevel = 4;

}  // namespace

TTKaradaComFm::TTKaradaComFm(TComponent* AOwner) : TFrame(AOwner) {
  SetName("TKaradaComFm");
  SetBounds(0, 0, 560, 160);
  for (Integer i = 0; i < 4; ++i) {
    Pc[i] = new TplButton(this);
    Pc[i]->SetParent(this);
    Pc[i]->SetName(Format("Pc%d", {i}));
    Pc[i]->SetBounds(0, i * 40, 560, 40);
  }
  KyoudoLv = new TLabel(this);
  KyoudoLv->SetParent(Pc[2]);
  KyoudoLv->SetName("KyoudoLv");
  KyoudoLv->SetBounds(4, 2, 200, 14);
  // It reads as the start of the bar's line: the bar's face shows through.
  KyoudoLv->SetTransparent(true);
  OnResize = [this](TObject* s) { FrameResize(s); };
}

void TTKaradaComFm::KaradaCom_Init() {
  for (Integer i = 0; i < 4; ++i) Pc[i]->SetTag(i);
  FBound = true;
  KaradaCom_Clear();
}

void TTKaradaComFm::KaradaCom_Clear() {
  SetEnabled(false);
  const Integer n = SmallScreen ? 9 : 10;
  FSizes = {{n, n - 2, n - 1, n - 2}};
  for (Integer i = 0; i < 4; ++i) {
    Pc[i]->CaptionA()->SetCaption("");
    Pc[i]->CaptionB()->SetCaption("");
    Pc[i]->Font()->SetSize(FSizes[i]);
    PcPicture[i] = -1;
  }
  KyoudoLv->SetCaption("");
  SetEnabled(true);
}

Integer TTKaradaComFm::KaradaCom_set(const AnsiString& Name, const AnsiString& ActivityText) {
  if (!FBound) KaradaCom_Init();
  TBodyCommentValues v;
  v.Height = KHeight;
  v.Weight = KWeight;
  v.StdWeight = KStdWeight;
  v.ChosenTarget = KTarget;
  v.Bmi = KBMI;
  v.BmiClass = KBmiClass;
  v.BmiClassText = KBmiClassText;
  v.EnergyCurrent = KEnergy[0];
  v.EnergyStd = KEnergy[2];
  v.SexState = KSexState;
  v.Waist = KWaist;
  v.WaistFlag = KWaistFlag;
  v.Activity = KActivity < 0 ? 0 : KActivity;
  v.Portrait = PortraitIndex;
  TBodyComment c;
  if (!BodyCommentOf(Name, ActivityText, v, c)) return -1;
  SetEnabled(false);
  for (Integer i = 0; i < 4; ++i) {
    Pc[i]->CaptionA()->SetCaption(c.First[i]);
    Pc[i]->CaptionB()->SetCaption(c.Second[i]);
    PcPicture[i] = c.Picture[i];
  }
  KyoudoLv->SetCaption(c.ActivityLabel);
  FitBars();
  Invalidate();
  SetEnabled(true);
  return c.Picture[3];
}

void TTKaradaComFm::FrameResize(TObject*) {
  if (!FBound) KaradaCom_Init();
  const Integer h = Height() / 4;
  for (Integer i = 0; i < 4; ++i) Pc[i]->SetBounds(0, i * h, Width(), h);
  FitBars();
}

void TTKaradaComFm::FitBars() {
  TCanvas measure;
  for (Integer i = 0; i < 4; ++i) {
    TplButton* bar = Pc[i];
    // The activity label begins the third bar's first line ("活動強度「普通」時の" + "現体重[...]...").
    const AnsiString lead = i == 2 ? KyoudoLv->Caption() : AnsiString();
    // The lines keep four pixels clear of the bar's bevel on either side.
    const Integer room = bar->CaptionRoom().Width() - 2 * kClearOfBevel;
    for (Integer size = FSizes[static_cast<size_t>(i)]; size >= 7; --size) {
      bar->Font()->SetSize(size);
      measure.SetFont(bar->Font());
      const Integer first = measure.TextWidth(lead) + measure.TextWidth(bar->CaptionA()->Caption());
      const Integer widest = std::max(first, measure.TextWidth(bar->CaptionB()->Caption()));
      if (widest <= room) break;
    }
  }
  PlaceActivityLabel();
}

void TTKaradaComFm::PlaceActivityLabel() {
  TplButton* bar = Pc[2];
  TplBtnCaption* first = bar->CaptionA();
  KyoudoLv->Font()->Assign(bar->Font());
  if (KyoudoLv->Caption().empty()) {
    first->SetAlignment(TplBtnAlignment::taCenter);
    return;
  }
  // The label and the caption stand one after the other, the two centred as one line where the bar paints
  // its first line.
  TCanvas measure;
  measure.SetFont(bar->Font());
  const Integer labelWidth = measure.TextWidth(KyoudoLv->Caption());
  const Integer line = labelWidth + measure.TextWidth(first->Caption());
  const Integer left = std::max<Integer>(bar->CaptionRoom().Left + kClearOfBevel, (bar->Width() - line) / 2);
  const Integer h = measure.TextHeight(first->Caption());
  const Integer top = bar->CaptionB()->Caption().empty() ? (bar->Height() - h) / 2 + 1
                                                         : (bar->Height() - 2 * h - bar->CaptionLineSpace()) / 2;
  KyoudoLv->SetBounds(left, top, labelWidth, h);
  // A left-aligned caption stands two pixels right of its margin.
  first->SetAlignment(TplBtnAlignment::taLeft);
  first->SetLeft(left + labelWidth - 2);
}

Integer TTKaradaComFm::NeededHeight() const {
  // The bars share the frame's height equally: the tallest pair of lines decides.
  Integer tallest = 0;
  TCanvas measure;
  for (const TplButton* bar : Pc) {
    measure.SetFont(bar->Font());
    tallest = std::max(tallest, 2 * measure.TextHeight("0") + bar->CaptionLineSpace() + 4);
  }
  return 4 * tallest;
}
