// The dish master window over a database of its own with four dishes: the record pane edits and saves a
// dish as a reopened table shows it, refuses a save of a dish deleted meanwhile, copies dishes under new
// codes, filters by class, and keeps the pictures it stores and deletes inside the picture folder; posts and
// deletions leave the dish cache to be read again, and the dish collections print the filtered dishes.
#include "app/clients/dish_master.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/clients/dish_cache.h"
#include "app/clients/dish_cache_test_fixture.h"
#include "app/clients/dish_classes.h"
#include "app/clients/dish_printouts.h"
#include "app/clients/dish_select.h"
#include "app/data_module.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/pdf_test_tools.h"
#include "controls/jpeg_test_util.h"
#include "controls/picture_choose.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/zm_image.h"
#include "db/components/component_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/os/reading.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/check_lst.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "services/yes_or_no3.h"

namespace {

struct TDishRow {
  const char* Rcode;
  const char* Rname;
  const char* Rkana;
  double Shushoku;
  const char* Gazou;
  const char* Bunrui;
};

const TDishRow kDishes[] = {
    {"0011001", "ご飯", "ｺﾞﾊﾝ", 1.5, "gohan.jpg", "主食,米"},
    {"0021001", "みそ汁", "ﾐｿｼﾙ", 0, "", "副菜,汁"},
    {"0031001", "ハンバーグ", "ﾊﾝﾊﾞｰｸﾞ", 0, "", "主菜,肉"},
    {"0031002", "O'Neilのシチュー", "ｼﾁｭｰ", 0, "", "主菜,O'Neil風"},
};

// The dishes as stored, read through a table of its own, so that the window's table stays where it is.
AnsiString Stored(const AnsiString& Rcode, const char* Field) {
  TROVADATable t(nullptr);
  t.SetDatabaseName(kDatabaseName);
  t.SetTableName("Rdata");
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName("Rcode")->AsString() == Rcode) return t.FieldByName(Field)->AsString();
  }
  return "(none)";
}
Integer DishCount() {
  TROVADATable t(nullptr);
  t.SetDatabaseName(kDatabaseName);
  t.SetTableName("Rdata");
  t.Open();
  return t.RecordCount();
}

class DishMasterTest : public ComponentTest {
 protected:
  DishMasterTest() {
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    SetProgramFolders();
    ForceDirectories(BDataFolder);
    WriteBytes(BDataFolder + "\\gohan.jpg", JpegBytes(60, 40, clBlue));
    DbFolder = folder + "\\DBSJ";
    ForceDirectories(DbFolder);
    Session()->SetActive(true);
    CreateSchemaTables(DbFolder, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", DbFolder);
    DialogService().Reset();
    ClearRecordArrays();
    CurrentPicturePath.clear();
    Module = std::make_unique<TD_M1>(nullptr);
    for (const TDishRow& d : kDishes) AddDish(d);
    Module->Cook_Tb->First();
  }
  ~DishMasterTest() override {
    Form.reset();
    Module.reset();
    EXPECT_EQ(0u, DialogService().PendingMessageAnswers());
    DialogService().Reset();
    CurrentPicturePath.clear();
    SetProgramFileName("");
    SetProgramFolders();
  }

  void AddDish(const TDishRow& d) {
    TROVADATable* t = Module->Cook_Tb;
    t->Append();
    t->FieldByName("Rcode")->SetAsString(d.Rcode);
    t->FieldByName("Rname")->SetAsString(d.Rname);
    t->FieldByName("Rkana")->SetAsString(d.Rkana);
    t->FieldByName("Shushoku")->SetAsFloat(d.Shushoku);
    if (*d.Gazou != 0) t->FieldByName("Gazou")->SetAsString(d.Gazou);
    t->FieldByName("Bunrui")->SetAsString(d.Bunrui);
    t->Post();
  }
  void OpenForm() {
    Form = std::make_unique<TRy_RMasF>(nullptr);
    Form->Show();
    // The activation that showing brings, and its class filter, come before anything the test does.
    Application->ProcessMessages();
  }
  TEdit* Edit(Integer N) const { return Form->Edits[N]; }

  AnsiString DbFolder;
  std::unique_ptr<TD_M1> Module;
  std::unique_ptr<TRy_RMasF> Form;
};

TEST_F(DishMasterTest, PaneShowsTheDishAndASavedEditIsStoredWithoutTouchingTheOthers) {
  OpenForm();
  EXPECT_EQ("0011001", Edit(1)->Text());
  EXPECT_EQ("ご飯", Edit(2)->Text());
  EXPECT_EQ("1.5", Edit(5)->Text());
  EXPECT_EQ("gohan.jpg", Edit(21)->Text());
  EXPECT_EQ("主食,米", Edit(22)->Text());
  EXPECT_EQ(dsBrowse, Module->Cook_Tb->State());
  EXPECT_TRUE(Form->ZmImgFm->Visible());
  EXPECT_EQ(BDataFolder + "\\gohan.jpg", ZmPicturePath);

  CookCacheLoaded = true;
  Edit(5)->SetText("2");
  EXPECT_EQ(dsEdit, Module->Cook_Tb->State());
  Edit(12)->SetText("336");
  PressControl(Form->SaveBtn);
  EXPECT_EQ(dsBrowse, Module->Cook_Tb->State());
  EXPECT_FALSE(CookCacheLoaded);
  EXPECT_EQ("2", Stored("0011001", "Shushoku"));
  EXPECT_EQ("336", Stored("0011001", "Kcal"));
  EXPECT_EQ("0", Stored("0021001", "Shushoku"));
  EXPECT_EQ(4, DishCount());

  // Moving on fills the pane from the next dish without starting an edit.
  Module->Cook_Tb->Next();
  EXPECT_EQ("みそ汁", Edit(2)->Text());
  EXPECT_EQ("", Edit(21)->Text());
  EXPECT_EQ(dsBrowse, Module->Cook_Tb->State());
}

TEST_F(DishMasterTest, SaveOfADishDeletedMeanwhileIsRefusedAndOverwritesNothing) {
  OpenForm();
  {
    // Another window deletes the dish the pane shows.
    TROVADATable other(nullptr);
    other.SetDatabaseName(kDatabaseName);
    other.SetTableName("Rdata");
    other.Open();
    ASSERT_TRUE(other.Locate("Rcode", Variant("0011001"), TLocateOptions()));
    other.Delete();
  }
  DialogService().AnswerNextMessage(mrOk);
  PressControl(Form->SaveBtn);
  EXPECT_NE(AnsiString::npos, DialogService().LastRequest().Text.find("削除されています"));
  EXPECT_EQ(3, DishCount());
  EXPECT_EQ("(none)", Stored("0011001", "Rname"));
  // The pane still holds the deleted dish; no other dish took its texts.
  EXPECT_EQ("ご飯", Edit(2)->Text());
  for (const char* code : {"0021001", "0031001", "0031002"}) EXPECT_NE("ご飯", Stored(code, "Rname")) << code;
}

TEST_F(DishMasterTest, CopiesGetNewCodesOfTheDishesClassAndADeletionMarksTheCacheStale) {
  OpenForm();
  ASSERT_TRUE(CookLocate("Rcode", Variant("0031001")));
  EXPECT_EQ("ハンバーグ", Edit(2)->Text());
  PressControl(Form->ShineSpeedButton1);
  EXPECT_EQ(5, DishCount());
  const AnsiString first = Edit(1)->Text();
  EXPECT_NE("0031001", first);
  EXPECT_EQ("003", first.substr(0, 3));
  EXPECT_EQ("ハンバーグ", Edit(2)->Text());
  EXPECT_EQ("ハンバーグ", Stored(first, "Rname"));

  Form->SN_1->Click();
  EXPECT_EQ(6, DishCount());
  EXPECT_NE(first, Edit(1)->Text());
  EXPECT_EQ("003", Edit(1)->Text().substr(0, 3));

  CookCacheLoaded = true;
  DialogService().AnswerNextMessage(mrOk);
  PressControl(Form->DBNavigator3->Buttons(nbDelete));
  EXPECT_EQ(5, DishCount());
  EXPECT_FALSE(CookCacheLoaded);
}

TEST_F(DishMasterTest, ANavigatorInsertWithCopyOnAppendSavesOneCopyAndTheSwitchEndsWithTheWindow) {
  OpenForm();
  EXPECT_TRUE(Form->CopyCheckBox->Checked());
  EXPECT_TRUE(CookCopySw);
  PressControl(Form->DBNavigator3->Buttons(nbInsert));
  EXPECT_EQ(dsInsert, Module->Cook_Tb->State());
  EXPECT_EQ("ご飯", Edit(2)->Text());
  Edit(1)->SetText("0011009");
  Edit(2)->SetText("おにぎり");
  PressControl(Form->SaveBtn);
  EXPECT_EQ(5, DishCount());
  EXPECT_EQ("1.5", Stored("0011009", "Shushoku"));
  EXPECT_EQ("おにぎり", Stored("0011009", "Rname"));

  Form->CopyCheckBox->SetChecked(false);
  EXPECT_FALSE(CookCopySw);
  Form->CopyCheckBox->SetChecked(true);
  Form.reset();
  EXPECT_FALSE(CookCopySw);
}

TEST_F(DishMasterTest, ClassFilterCountsTheDishesHoldingTheTextAndTakesQuotesAsText) {
  const struct {
    const char* Text;
    const char* Count;
  } cases[] = {{"", " 0004/0004"}, {"主菜", " 0002/0004"}, {"O'Neil", " 0001/0004"}, {"'", " 0001/0004"},
               {"魚", " 0000/0004"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Count, DishClassFilter(c.Text));
  }
  OpenForm();
  // Showing the window activates it, and every activation counts.
  EXPECT_EQ(" 0004/0004", Form->MaxLb->Caption());
  PressControl(Form->BunruiBoxClearBtn);
  EXPECT_EQ("", Form->BunruiBox->Text());
  EXPECT_EQ(" 0004/0004", Form->MaxLb->Caption());
}

// The count beside the class box follows the table as dishes are added and deleted in the window, also under
// a class filter: the filtered count only for the dishes that hold the class.
TEST_F(DishMasterTest, TheCountFollowsTheDishesAddedAndDeletedInTheWindow) {
  OpenForm();
  ASSERT_EQ(" 0004/0004", Form->MaxLb->Caption());
  for (const char* count : {" 0005/0005", " 0006/0006"}) {
    ClickAt(Form->ShineSpeedButton1);
    EXPECT_EQ(count, Form->MaxLb->Caption());
  }
  EXPECT_EQ(6, DishCount());
  DialogService().AnswerNextMessage(mrOk);
  ClickAt(Form->DBNavigator3->Buttons(nbDelete));
  EXPECT_EQ(5, DishCount());
  EXPECT_EQ(" 0005/0005", Form->MaxLb->Caption());

  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    ClickAt(f->Edit1);
    EXPECT_TRUE(CommitText("主菜"));
    ClickAt(f->RetOkBtn);
  });
  ClickAt(Form->BunruiBoxSetBtn);
  ASSERT_EQ(" 0002/0005", Form->MaxLb->Caption());
  ASSERT_NE(AnsiString::npos, Edit(22)->Text().find("主菜"));
  const AnsiString copied = Edit(1)->Text();
  ClickAt(Form->ShineSpeedButton1);
  // The class filter still holds after the copy took its new code.
  EXPECT_EQ(" 0003/0006", Form->MaxLb->Caption());
  // The copy stays the dish shown.
  EXPECT_NE(copied, Edit(1)->Text());
  EXPECT_EQ(copied.substr(0, 3), Edit(1)->Text().substr(0, 3));
}

TEST_F(DishMasterTest, PicturesChosenAndDeletedThroughTheFrameStayInThePictureFolder) {
  const AnsiString camera = folder + "\\camera.jpg";
  WriteBytes(camera, JpegBytes(50, 30, clLime));
  OpenForm();
  ASSERT_TRUE(CookLocate("Rcode", Variant("0021001")));
  EXPECT_EQ("", ZmPicturePath);

  // A dish without a picture gets one named after its reading.
  DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([camera](TOpenPictureDialog* d) {
    d->SetFileName(camera);
    return true;
  });
  PressControl(Form->ZmImgFm->Zm_ChangeBtn);
  const AnsiString stored = BDataFolder + "\\ﾐｿｼﾙ.jpg";
  EXPECT_TRUE(FileExists(stored));
  EXPECT_EQ("ﾐｿｼﾙ.jpg", Stored("0021001", "Gazou"));
  EXPECT_EQ("ﾐｿｼﾙ.jpg", Edit(21)->Text());
  EXPECT_EQ(dsBrowse, Module->Cook_Tb->State());

  DialogService().AnswerNextMessage(mrYes);
  PressControl(Form->ZmImgFm->Zm_DeleteBtn);
  EXPECT_FALSE(FileExists(stored));
  EXPECT_EQ("", Stored("0021001", "Gazou"));
  EXPECT_EQ("", Edit(21)->Text());

  // A name that leaves the folder is never shown, and a delete then touches nothing outside it.
  const AnsiString outside = ProgramFolder + "\\keep.jpg";
  WriteBytes(outside, JpegBytes(20, 20));
  for (const char* name : {"..\\keep.jpg", "sub\\gohan.jpg", "C:keep.jpg", "../keep.jpg"}) {
    SCOPED_TRACE(name);
    Edit(21)->SetText(name);
    EXPECT_EQ("", ZmPicturePath);
  }
  Edit(21)->SetText("gohan.jpg");
  EXPECT_EQ(BDataFolder + "\\gohan.jpg", ZmPicturePath);
  EXPECT_TRUE(FileExists(outside));
}

// A change typed into the pane and the window closed by its close box: the window asks whether the change
// is stored, as the other screens with a save do; OK stores it, NO drops it, and either way the dish table
// is left browsing. Closed without a change, it asks nothing.
TEST_F(DishMasterTest, ClosingWithAChangeTypedAsksWhetherToStoreItAndLeavesNoEdit) {
  const struct {
    const char* Name;
    const char* Typed;  // nullptr: nothing typed
    bool Ok;
    const char* Stored;
  } cases[] = {{"OK", "2", true, "2"}, {"NO", "3", false, "2"}, {"nothing typed", nullptr, false, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    OpenForm();
    ASSERT_EQ("0011001", Edit(1)->Text());
    bool asked = false;
    if (c.Typed != nullptr) {
      ClickAt(Edit(5));
      PressKey('A', ssCtrl);
      TypeText(c.Typed);
      ASSERT_EQ(dsEdit, Module->Cook_Tb->State());
      DialogService().ActOnNextForm<TYesOrNo3F>([&](TYesOrNo3F* q) {
        asked = true;
        EXPECT_NE(AnsiString::npos, q->CkPanel->Caption().find("登録しますか"));
        ClickAt(c.Ok ? static_cast<TControl*>(q->OkBtn) : static_cast<TControl*>(q->NoBtn));
      });
    }
    Form->Widget()->close();
    EXPECT_EQ(c.Typed != nullptr, asked);
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(dsBrowse, Module->Cook_Tb->State());
    Form.reset();
    EXPECT_EQ(c.Stored, Stored("0011001", "Shushoku"));
    EXPECT_EQ("ご飯", Stored("0011001", "Rname"));
    Module->Cook_Tb->First();
  }
}

TEST_F(DishMasterTest, EnterMovesToTheNextEditAndShiftEnterBack) {
  OpenForm();
  Edit(5)->SetFocus();
  EXPECT_EQ(static_cast<TColor>(0xF8E8FF), Edit(5)->Color());
  SendKey(Edit(5), VK_RETURN);
  EXPECT_EQ(Edit(6), Form->ActiveControl());
  EXPECT_EQ(clWindow, Edit(5)->Color());
  SendKey(Edit(6), VK_RETURN, ssShift);
  EXPECT_EQ(Edit(5), Form->ActiveControl());
}

TEST_F(DishMasterTest, ANameTypedThroughTheInputMethodBuildsTheReading) {
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no reading dictionary on this machine";
  OpenForm();
  Edit(2)->SetText("");
  Edit(3)->SetText("");
  ClickAt(Edit(2));
  CommitImeText(Edit(2), "カレー");
  CommitImeText(Edit(2), "ライス");
  EXPECT_EQ("カレーライス", Edit(2)->Text());
  EXPECT_EQ("ｶﾚｰﾗｲｽ", Edit(3)->Text());
  EXPECT_EQ(dsEdit, Module->Cook_Tb->State());
}

// The window over the starter master, with the dish selection and the class chooser it opens.
class DishMasterStarterTest : public StarterDishesTest {
 protected:
  DishMasterStarterTest() {
    LSelKonTreeLoaded = false;
    SavedDateFormat = ShortDateFormat;
    ForceDirectories(ProgramFolder + "\\SData");
    std::ofstream(HostPath(ProgramFolder + "\\SData\\献立分類.txt"), std::ios::binary) << "行事=試食会,祝い\r\n";
    ForceDirectories(BDataFolder);
    WriteBytes(BDataFolder + "\\nigiri.jpg", JpegBytes(60, 40, clBlue));
    CurrentPicturePath.clear();
  }
  ~DishMasterStarterTest() override {
    Form.reset();
    delete LSelKonF;
    ShortDateFormat = SavedDateFormat;
    CurrentPicturePath.clear();
  }
  void OpenForm() {
    Form = std::make_unique<TRy_RMasF>(nullptr);
    Form->Show();
    Application->ProcessMessages();
  }
  static Integer RowOf(TListView* List, const AnsiString& Name, Integer From = 0) {
    for (Integer i = From; i < List->Items()->Count(); ++i) {
      if (List->Items()->Item(i)->Caption() == Name) return i;
    }
    return -1;
  }
  // Checks a word of the chooser's first group and closes it with OK.
  static void CheckWordAndOk(TLBunrui4F* f, const AnsiString& Word) {
    ASSERT_FALSE(f->Groups().empty());
    TCheckListBox* list = f->Groups().front()->CkLBox;
    const Integer row = list->Items()->IndexOf(Word);
    ASSERT_GE(row, 0) << Word;
    QListWidgetItem* item = static_cast<QListWidget*>(list->Widget())->item(row);
    item->setCheckState(Qt::Checked);
    PressControl(f->RetOkBtn);
  }

  AnsiString SavedDateFormat;
  std::unique_ptr<TRy_RMasF> Form;
};

TEST_F(DishMasterStarterTest, AnEditedDishAndItsCopyShowAtTheNextDishSelection) {
  OpenForm();
  // The search finds the rice by a part of its name and the window moves to it.
  DialogService().ActOnNextForm<TLSelKonF>([](TLSelKonF* f) {
    ClickAt(f->RNameCBox);
    CommitImeText(f->RNameCBox, "中盛り");
    const Integer row = RowOf(f->Lv2, "ご飯（中盛り）");
    ASSERT_GE(row, 0);
    f->SelectView(row);
    PressControl(f->BtnOK);
  });
  PressControl(Form->SearchBtn);
  ASSERT_EQ("0011002", Form->Edits[1]->Text());

  Form->Edits[5]->SetText("2.5");
  Form->Edits[21]->SetText("nigiri.jpg");
  EXPECT_EQ(BDataFolder + "\\nigiri.jpg", ZmPicturePath);
  PressControl(Form->SaveBtn);
  PressControl(Form->ShineSpeedButton1);
  const AnsiString copy = Form->Edits[1]->Text();
  ASSERT_NE("0011002", copy);
  EXPECT_EQ("001", copy.substr(0, 3));
  EXPECT_EQ("ご飯（中盛り）", Form->Edits[2]->Text());
  SavePng(Form.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/dish_master.png");

  // The selection opens on its last search and shows both dishes with the new values; choosing the copy
  // brings the window to it.
  DialogService().ActOnNextForm<TLSelKonF>([&](TLSelKonF* f) {
    const Integer first = RowOf(f->Lv2, "ご飯（中盛り）");
    const Integer second = RowOf(f->Lv2, "ご飯（中盛り）", first + 1);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    for (Integer row : {first, second}) {
      EXPECT_EQ("2.5", f->Lv2->Items()->Item(row)->SubItems()->Strings(0));
      f->SelectView(row);
      EXPECT_EQ("nigiri.jpg", ChosenRyouri.Gazou);
      if (ChosenRyouri.Rcode == copy) break;
    }
    EXPECT_EQ(copy, ChosenRyouri.Rcode);
    PressControl(f->BtnOK);
  });
  Form->Edits[1]->SetFocus();
  PressControl(Form->SearchBtn);
  EXPECT_EQ(copy, Form->Edits[1]->Text());
  EXPECT_EQ(2.5, ChosenRyouri.Val[1]);
}

TEST_F(DishMasterStarterTest, WordsCheckedInTheClassChooserReachBunruiAndTheClassFilterCountsTheDish) {
  OpenForm();
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) { CheckWordAndOk(f, "試食会"); });
  PressControl(Form->Edits[22]);
  EXPECT_NE(AnsiString::npos, Form->Edits[22]->Text().find("試食会")) << Form->Edits[22]->Text();
  PressControl(Form->SaveBtn);
  EXPECT_NE(AnsiString::npos, Module->Cook_Tb->FieldByName("Bunrui")->AsString().find("試食会"));

  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) { CheckWordAndOk(f, "試食会"); });
  PressControl(Form->BunruiBoxSetBtn);
  EXPECT_EQ("試食会", Form->BunruiBox->Text());
  EXPECT_EQ(Format(" %.4d/%.4d", {1, DishCount()}), Form->MaxLb->Caption());
  EXPECT_EQ("0011002", Form->Edits[1]->Text());

  // The detail list prints the one dish of the filter.
  pdf_test_tools::TPdfPrinter printer(folder + "\\master.pdf");
  PressControl(Form->PrintBtn2);
  EXPECT_EQ(1, CookPrintCount);
  AnsiString words;
  ASSERT_TRUE(pdf_test_tools::PdfWords(folder + "\\master.pdf", {"-raw"}, words));
  EXPECT_NE(AnsiString::npos, words.find("献立集 (試食会)"));
  EXPECT_NE(AnsiString::npos, words.find("[ 0011002] ｺﾞﾊﾝ ご飯（中盛り）"));

  PressControl(Form->BunruiBoxClearBtn);
  EXPECT_EQ(Format(" %.4d/%.4d", {DishCount(), DishCount()}), Form->MaxLb->Caption());

  // Typing into the class box opens the chooser once; its answer takes the box without opening it again.
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    EXPECT_EQ("祝", f->Edit1->Text());
    f->Edit1->SetText("");
    CheckWordAndOk(f, "祝い");
  });
  Form->BunruiBox->SetText("祝");
  EXPECT_EQ("祝い", Form->BunruiBox->Text());
  EXPECT_EQ(Format(" %.4d/%.4d", {0, DishCount()}), Form->MaxLb->Caption());
}

// Every stored dish as its Id and the text of all its fields, read through a table of its own.
std::map<Integer, AnsiString> StoredDishes() {
  std::map<Integer, AnsiString> dishes;
  TROVADATable t(nullptr);
  t.SetDatabaseName(kDatabaseName);
  t.SetTableName("Rdata");
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) {
    AnsiString line;
    for (Integer i = 1; i < t.FieldCount(); ++i) line += t.Fields()->Fields(i)->AsString() + "|";
    dishes[t.FieldByName("Id")->AsInteger()] = line;
  }
  return dishes;
}

// What a person types into an edit box: a click into it, everything in it selected, then the text committed
// over it by the input method.
void TypeInto(TEdit* Edit, const AnsiString& Text) {
  ClickAt(Edit);
  PressKey('A', ssCtrl);
  EXPECT_TRUE(CommitText(Text));
}

// A click on the box of a word of the class chooser's first group, then on OK.
void ClickWordAndOk(TLBunrui4F* f, const AnsiString& Word) {
  ASSERT_FALSE(f->Groups().empty());
  TCheckListBox* list = f->Groups().front()->CkLBox;
  const Integer row = list->Items()->IndexOf(Word);
  ASSERT_GE(row, 0) << Word;
  auto* view = static_cast<QListWidget*>(list->Widget());
  const QRect item = view->visualItemRect(view->item(row));
  const QPoint box = view->viewport()->mapTo(view, QPoint(item.left() + item.height() / 2, item.center().y()));
  ClickAt(list, box.x(), box.y());
  EXPECT_TRUE(list->Checked(row)) << Word;
  ClickAt(f->RetOkBtn);
}

TEST_F(DishMasterStarterTest, ADishAddedWithClassesFromTheChooserIsStoredAsTypedAndNoOtherDishChanges) {
  OpenForm();
  TROVADATable* dishes = Module->Cook_Tb;
  dishes->Last();
  const AnsiString lastCode = dishes->FieldByName("Rcode")->AsString();
  const struct {
    const char* Current;  // the dish current when "+" is pressed
    const char* Code;     // what is typed
    const char* Name;
    bool Chooser;  // the classes chosen in the class chooser, else none
  } cases[] = {{"0011002", "0011091", "おにぎり（鮭）", true},
               {lastCode.c_str(), "0011092", "おにぎり（梅）", true},
               {lastCode.c_str(), "0011093", "おにぎり（昆布）", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Current);
    ASSERT_TRUE(CookLocate("Rcode", Variant(AnsiString(c.Current))));
    const std::map<Integer, AnsiString> before = StoredDishes();
    ClickAt(Form->DBNavigator3->Buttons(nbInsert));
    TypeInto(Form->Edits[1], c.Code);
    TypeInto(Form->Edits[2], c.Name);
    TypeInto(Form->Edits[5], "1.5");
    TypeInto(Form->Edits[12], "250");
    if (c.Chooser) {
      DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) { ClickWordAndOk(f, "試食会"); });
      ClickAt(Form->Edits[22]);
    }
    // The pane still holds the new dish as typed.
    EXPECT_EQ(c.Code, Form->Edits[1]->Text());
    EXPECT_EQ(c.Name, Form->Edits[2]->Text());
    ClickAt(Form->SaveBtn);

    const std::map<Integer, AnsiString> after = StoredDishes();
    EXPECT_EQ(before.size() + 1, after.size());
    for (const auto& [id, line] : before) {
      ASSERT_TRUE(after.count(id)) << id;
      EXPECT_EQ(line, after.at(id)) << id;
    }
    EXPECT_EQ(c.Name, Stored(c.Code, "Rname"));
    EXPECT_EQ("1.5", Stored(c.Code, "Shushoku"));
    EXPECT_EQ("250", Stored(c.Code, "Kcal"));
    if (c.Chooser) {
      EXPECT_NE(AnsiString::npos, Stored(c.Code, "Bunrui").find("試食会")) << Stored(c.Code, "Bunrui");
    }
    EXPECT_EQ(c.Code, Form->Edits[1]->Text());
  }
}

}  // namespace
