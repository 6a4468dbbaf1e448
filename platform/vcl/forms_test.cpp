/*
 * Drives forms without a user and checks their layout, painted pixels, captions, event order,
 * modal results and closing. Modal tests queue a script with the dialog service before ShowModal
 * runs, since that call comes back only with a result or an exception. Forms append their events
 * to a log the test owns, and comparing the whole log fixes the order and rules out extra events.
 * Application, Screen and the dialog service are shared, so a test leaves no script pending.
 */
#include "platform/vcl/forms.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/widget_test_util.h"

namespace {

class FormsTest : public testing::Test {
 protected:
  // The counts are read before Reset, which would otherwise hide a script that no dialog consumed.
  // Reset runs even after a failed expectation, so leftovers cannot answer a dialog of the next
  // test.
  void TearDown() override {
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
  }
};

// Paints a red square at (10, 10)-(30, 30) and a blue line along its bottom row, on a white ground.
class TSwatch : public TCustomControl {
 public:
  explicit TSwatch(TComponent* AOwner) : TCustomControl(AOwner) { SetColor(clWhite); }

 protected:
  // FillRect leaves out the right and bottom edges, so the square covers pixels 10 to 29 each way.
  // With a height of 40 the line lies on row 39.
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(10, 10, 30, 30));
    Canvas()->Pen()->SetColor(clBlue);
    Canvas()->MoveTo(0, Height() - 1);
    Canvas()->LineTo(Width(), Height() - 1);
  }
};

// The screen of the layout test: a header, a footer and a body with a label and the swatch.
class TLayoutForm : public TForm {
 public:
  explicit TLayoutForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("LayoutF");
    SetCaption("食事記録");
    SetClientWidth(320);
    SetClientHeight(200);
    Header = NewPanel("Header", this, alTop, 40);
    Footer = NewPanel("Footer", this, alBottom, 30);
    // The body takes what the other two panels leave, 200 - 40 - 30 = 130 rows, so the size of 0
    // passed here does not matter.
    Body = NewPanel("Body", this, alClient, 0);
    Title = new TLabel(this);
    Title->SetName("Title");
    Title->SetParent(Header);
    Title->SetLeft(8);
    Title->SetTop(4);
    Title->SetCaption("主食・副菜・主菜");
    Swatch = new TSwatch(this);
    Swatch->SetName("Swatch");
    Swatch->SetParent(Body);
    Swatch->SetBounds(100, 20, 60, 40);
    DoCreate();
  }

  TPanel* Header;
  TPanel* Footer;
  TPanel* Body;
  TLabel* Title;
  TSwatch* Swatch;

 private:
  // Size is the thickness of a panel aligned to the top or bottom. The form owns the panel
  // whichever parent it is given.
  TPanel* NewPanel(const AnsiString& AName, TWinControl* AParent, TAlign AAlign, Integer Size) {
    auto* panel = new TPanel(this);
    panel->SetName(AName);
    panel->SetCaption("");
    panel->SetParent(AParent);
    panel->SetHeight(Size);
    panel->SetAlign(AAlign);
    return panel;
  }
};

TEST_F(FormsTest, AFormBuiltInCodeLaysOutPaintsAndKeepsItsJapaneseCaption) {
  TLayoutForm form(nullptr);
  EXPECT_EQ(Find<TPanel>(&form, "header")->BoundsRect(), Rect(0, 0, 320, 40));
  EXPECT_EQ(Find<TPanel>(&form, "Footer")->BoundsRect(), Rect(0, 170, 320, 200));
  EXPECT_EQ(Find<TPanel>(&form, "Body")->BoundsRect(), Rect(0, 40, 320, 170));
  EXPECT_EQ(form.Title->Parent(), form.Header);

  // The caption reaches the window as the same text and comes back as the same bytes.
  EXPECT_EQ(form.Widget()->windowTitle().toStdString(), Cp932ToUtf8("食事記録"));
  // The literals are CP932 bytes, so the title is compared as UTF-8 and also converted back, which
  // catches a loss either way.
  EXPECT_EQ(form.Caption(), "食事記録");
  EXPECT_EQ(FromQString(form.Widget()->windowTitle()), "食事記録");

  form.Show();
  const std::unique_ptr<TBitmap> image(form.GetFormImage());
  ASSERT_EQ(image->Width(), 320);
  ASSERT_EQ(image->Height(), 200);
  // The swatch stands at (100, 20) in the body, which starts 40 pixels down and has a raised 1-pixel bevel.
  const struct {
    const char* name;
    int x;
    int y;
    TColor expected;
  } cases[] = {
      {"swatch ground", 101, 61, clWhite},
      {"red square, first pixel", 110, 70, clRed},
      {"red square, last pixel", 129, 89, clRed},
      {"just past the square", 130, 89, clWhite},
      {"blue bottom row", 130, 99, clBlue},
      {"body face", 50, 120, ColorToRGB(clBtnFace)},
      {"body bevel, top left", 0, 40, ColorToRGB(clBtnHighlight)},
      {"body bevel, bottom right", 319, 169, ColorToRGB(clBtnShadow)},
  };
  // Offsets add up to form coordinates: the first red pixel is at 100 + 10 = 110 across and 40 +
  // 20 + 10 = 70 down, and the blue row is at 40 + 20 + 39 = 99. Samples on both sides of an edge
  // catch a one-pixel shift.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PixelAt(*image, c.x, c.y), c.expected);
  }
}

TEST_F(FormsTest, AGrabOfAFormWithJapaneseTextIsWrittenAsPng) {
  TLayoutForm form(nullptr);
  form.Footer->SetCaption("保存しました");
  form.Footer->SetAlignment(taLeftJustify);
  form.Show();
  const std::string path = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/japanese_form.png";
  ASSERT_TRUE(SavePng(&form, path));
  std::cout << "form grab written to " << path << std::endl;
  QImage written(QString::fromStdString(path));
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(320, 200));
  // Glyphs were drawn in the footer's text line (dark pixels on the button face).
  int dark = 0;
  // The footer covers rows 170 to 199, so this area stays clear of its edges, and left-justified
  // text starts inside it. A low limit keeps the check independent of exact glyph shapes.
  for (int y = 175; y < 195; ++y) {
    for (int x = 2; x < 120; ++x) {
      if (qGray(written.pixel(x, y)) < 100) ++dark;
    }
  }
  EXPECT_GT(dark, 20);
}

// A dialog the opener shows modally; its OK button sets the result, as a dialog button does.
class TAskForm : public TForm {
 public:
  TAskForm(TComponent* AOwner, std::vector<std::string>* Log) : TForm(AOwner), FLog(Log) {
    OkBtn = new TPanel(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(this);
    OkBtn->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    OnShow = [this](TObject*) { FLog->push_back("ask show"); };
    OnActivate = [this](TObject*) { FLog->push_back("ask activate"); };
    OnDeactivate = [this](TObject*) { FLog->push_back("ask deactivate"); };
    OnCloseQuery = [this](TObject*, bool& CanClose) {
      FLog->push_back("ask close query");
      CanClose = AllowClose;
    };
    OnClose = [this](TObject*, TCloseAction& Action) {
      FLog->push_back("ask close");
      Action = CloseAction;
    };
    OnHide = [this](TObject*) { FLog->push_back("ask hide"); };
    OnDestroy = [this](TObject*) { FLog->push_back("ask destroy"); };
    DoCreate();
  }
  // The OnDestroy handler reads FLog, a member of this class, so it has to run before the base
  // destructor, when that member is gone.
  ~TAskForm() override { DoDestroy(); }
  AnsiString ClassName() const override { return "TAskForm"; }

  TPanel* OkBtn;
  bool AllowClose = true;
  TCloseAction CloseAction = caHide;

 private:
  // Borrowed: the log must outlive the form, which still writes to it while being destroyed.
  std::vector<std::string>* FLog;
};

class TOpenerForm : public TForm {
 public:
  TOpenerForm(TComponent* AOwner, std::vector<std::string>* Log) : TForm(AOwner), FLog(Log) {
    AskBtn = new TPanel(this);
    AskBtn->SetName("AskBtn");
    AskBtn->SetParent(this);
    // The dialog is a local of this handler: ShowModal holds the click until there is an answer,
    // and the answer is logged before the end of the scope destroys the dialog.
    AskBtn->OnClick = [this](TObject*) {
      TAskForm ask(nullptr, FLog);
      Answer = ask.ShowModal();
      FLog->push_back("answer " + std::to_string(Answer));
    };
    OnActivate = [this](TObject*) { FLog->push_back("opener activate"); };
    OnDeactivate = [this](TObject*) { FLog->push_back("opener deactivate"); };
    DoCreate();
  }
  AnsiString ClassName() const override { return "TOpenerForm"; }

  TPanel* AskBtn;
  TModalResult Answer = mrNone;

 private:
  std::vector<std::string>* FLog;
};

TEST_F(FormsTest, AModalFormIsDrivenToItsResultAndTheOpenerIsActivatedAgain) {
  std::vector<std::string> log;
  TOpenerForm opener(nullptr, &log);
  opener.Show();
  // The script is queued before the click because ShowModal runs inside it. Pressing OkBtn only
  // sets ModalResult; the close query and OnClose follow once the script has returned.
  DialogService().ActOnNextForm<TAskForm>([&](TAskForm* ask) {
    log.push_back("script");
    EXPECT_TRUE(ask->Modal());
    EXPECT_EQ(Screen->ActiveForm(), ask);
    PressControl(ask->OkBtn);
  });
  PressControl(opener.AskBtn);
  EXPECT_EQ(opener.Answer, mrOk);
  EXPECT_EQ(Screen->ActiveForm(), &opener);
  // The dialog's OnShow runs before the opener is deactivated, and the opener is active again
  // before ShowModal returns its answer, 1 for mrOk.
  EXPECT_EQ(log, (std::vector<std::string>{"opener activate", "ask show", "opener deactivate", "ask activate",
                                           "script", "ask close query", "ask close", "ask deactivate",
                                           "ask hide", "opener activate", "answer 1", "ask destroy"}));
  const TDialogRequest& asked = DialogService().LastRequest();
  EXPECT_EQ(asked.Kind, dkForm);
  EXPECT_EQ(asked.FormClass, "TAskForm");
  EXPECT_EQ(asked.Result, mrOk);
}

TEST_F(FormsTest, AScriptResultClosesTheModalFormWhenTheActionSetsNone) {
  std::vector<std::string> log;
  TAskForm ask(nullptr, &log);
  DialogService().ActOnNextForm<TAskForm>(nullptr, mrCancel);
  EXPECT_EQ(ask.ShowModal(), mrCancel);
  EXPECT_FALSE(ask.Visible());
}

// A refusal sets ModalResult back to 0, which would leave the modal loop waiting for an answer
// nobody gives, so ShowModal throws. The exception must still undo the modal state: form hidden,
// no longer modal, opener active again.
TEST_F(FormsTest, AModalFormThatRefusesToCloseFailsLoudlyAndStillHides) {
  const struct {
    const char* name;
    bool allowClose;
    TCloseAction action;
  } cases[] = {{"close query says no", false, caHide}, {"close action none", true, caNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    TOpenerForm opener(nullptr, &log);
    opener.Show();
    TAskForm ask(nullptr, &log);
    ask.AllowClose = c.allowClose;
    ask.CloseAction = c.action;
    DialogService().ActOnNextForm<TAskForm>(nullptr, mrOk);
    EXPECT_THROW(ask.ShowModal(), EUnscriptedDialog);
    EXPECT_FALSE(ask.Visible());
    EXPECT_FALSE(ask.Modal());
    EXPECT_EQ(Screen->ActiveForm(), &opener);
  }
}

TEST_F(FormsTest, AModalFormNobodyScriptedFailsInsteadOfWaiting) {
  std::vector<std::string> log;
  TAskForm ask(nullptr, &log);
  EXPECT_THROW(ask.ShowModal(), EUnscriptedDialog);
  EXPECT_FALSE(ask.Visible());
  DialogService().ActOnNextForm<TOpenerForm>(nullptr, mrOk);
  EXPECT_THROW(ask.ShowModal(), EUnscriptedDialog);  // a script for another class does not fit
  // Drops the script meant for TOpenerForm, since TearDown expects nothing pending.
  DialogService().Reset();
}

TEST_F(FormsTest, ShowingModallyAVisibleFormIsRefused) {
  TForm form(nullptr);
  form.Show();
  EXPECT_THROW(form.ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, CloseFollowsTheActionOnClose) {
  const struct {
    const char* name;
    TCloseAction action;
    bool visibleAfter;
    TWindowState state;
    bool freed;
  } cases[] = {
      {"hide", caHide, false, wsNormal, false},
      {"none", caNone, true, wsNormal, false},
      {"minimise", caMinimize, true, wsMinimized, false},
      {"free", caFree, false, wsNormal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto* form = new TAskForm(nullptr, &log);
    form->CloseAction = c.action;
    form->Show();
    form->Close();
    // A form that survives Close is deleted here. With caFree the application deletes it, so after
    // ProcessMessages only the log, which outlives the form, may be read.
    if (!c.freed) {
      EXPECT_EQ(form->Visible(), c.visibleAfter);
      EXPECT_EQ(form->WindowState(), c.state);
      delete form;
      continue;
    }
    // Released: still there until the events now waiting are handled.
    EXPECT_EQ(log.back(), "ask close");
    Application->ProcessMessages();
    EXPECT_EQ(log.back(), "ask destroy");
  }
}

TEST_F(FormsTest, ClosingTheMainFormTerminatesAndRunThenReturnsAtOnce) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  ASSERT_EQ(Application->MainForm(), main);
  main->Show();
  main->Close();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(main->Visible());
  // Terminated is already set, so Run returns without waiting for messages, and it clears the
  // flag, which leaves the shared Application usable for later tests.
  Application->Run();
  EXPECT_FALSE(Application->Terminated());
  delete main;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormsTest, TheFirstShowFiresCreateShowResizeActivateInThatOrder) {
  std::vector<std::string> log;
  TForm form(nullptr);
  form.OnCreate = [&](TObject*) { log.push_back("create"); };
  form.OnShow = [&](TObject*) { log.push_back("show"); };
  form.OnResize = [&](TObject*) { log.push_back("resize"); };
  form.OnActivate = [&](TObject*) { log.push_back("activate"); };
  // TForm's constructor does not call DoCreate, so a handler assigned afterwards still sees
  // OnCreate, fired by the first Show. The second Show repeats only OnShow and OnActivate.
  form.Show();
  form.Hide();
  form.Show();
  EXPECT_EQ(log, (std::vector<std::string>{"create", "show", "resize", "activate", "show", "activate"}));
}

TEST_F(FormsTest, HidingTheActiveFormActivatesTheOneActiveBeforeIt) {
  std::vector<std::string> log;
  TForm first(nullptr);
  TForm second(nullptr);
  first.OnActivate = [&](TObject*) { log.push_back("first activate"); };
  first.OnDeactivate = [&](TObject*) { log.push_back("first deactivate"); };
  second.OnActivate = [&](TObject*) { log.push_back("second activate"); };
  second.OnDeactivate = [&](TObject*) { log.push_back("second deactivate"); };
  first.Show();
  second.Show();
  second.Hide();
  EXPECT_EQ(Screen->ActiveForm(), &first);
  EXPECT_EQ(log, (std::vector<std::string>{"first activate", "first deactivate", "second activate",
                                           "second deactivate", "first activate"}));
}

TEST_F(FormsTest, ScreenCentredFormsAreCentredWhenShown) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  form.SetPosition(poScreenCenter);
  // SetPosition only stores the value; the form moves when shown. On a screen 800 wide, Left would
  // become (800 - 300) / 2 = 250.
  form.Show();
  EXPECT_EQ(form.Left(), (Screen->Width() - 300) / 2);
  EXPECT_EQ(form.Top(), (Screen->Height() - 200) / 2);
}

TEST_F(FormsTest, AFrameTakesThePlaceItIsAlignedTo) {
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  auto* frame = new TFrame(&form);
  frame->SetParent(&form);
  frame->SetAlign(alClient);
  // The form is never shown: setting the alignment is enough to shrink the frame from its initial
  // 320 x 240 to the client area.
  EXPECT_EQ(frame->BoundsRect(), Rect(0, 0, 200, 100));
  EXPECT_EQ(frame->Color(), form.Color());
}

}  // namespace
