#include "platform/rtl/classes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

// Records what it is told and where it went, so tests can see frees and notifications.
class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, std::vector<AnsiString>* log, const AnsiString& name) : TComponent(owner), log_(log) {
    SetName(name);
  }
  ~TProbe() override { log_->push_back("free " + Name()); }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove) log_->push_back(Name() + " forgets " + component->Name());
  }

 private:
  std::vector<AnsiString>* log_;
};

TEST(ComponentTest, OwnerFreesWhatItOwnsLastFirstAndWatchersForgetIt) {
  std::vector<AnsiString> log;
  auto* form = new TProbe(nullptr, &log, "Form");
  auto* first = new TProbe(form, &log, "First");
  new TProbe(form, &log, "Second");
  TProbe watcher(nullptr, &log, "Watcher");
  first->FreeNotification(&watcher);
  ASSERT_EQ(form->ComponentCount(), 2);
  delete form;
  // The owner's own part is gone before its base frees the children (C++ destruction order), so only the
  // watcher, still whole, hears of the free.
  EXPECT_EQ(log, (std::vector<AnsiString>{"free Form", "free Second", "free First", "Watcher forgets First"}));
}

TEST(ComponentTest, FreeingAComponentTakesItOutOfItsOwner) {
  std::vector<AnsiString> log;
  TProbe form(nullptr, &log, "Form");
  auto* child = new TProbe(&form, &log, "Child");
  delete child;
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(form.FindComponent("child"), nullptr);
}

TEST(ComponentTest, NamesAreUniqueWithinOneOwnerWithoutRegardToCase) {
  std::vector<AnsiString> log;
  TProbe form(nullptr, &log, "Form");
  auto* edit = new TProbe(&form, &log, "Edit1");
  EXPECT_EQ(form.FindComponent("EDIT1"), edit);
  EXPECT_THROW(new TProbe(&form, &log, "edit1"), EComponentError);
  EXPECT_EQ(form.ComponentCount(), 1);  // the refused one left its owner as its constructor failed
  edit->SetName("EDIT1");               // its own name in another case is fine
  EXPECT_EQ(edit->Name(), "EDIT1");
  EXPECT_THROW(form.Components(5), EListError);
}

// Notes whether it was still loading when Loaded came, and in which order the components were told.
class TLoadProbe : public TComponent {
 public:
  TLoadProbe(TComponent* owner, std::vector<AnsiString>* log, const AnsiString& name) : TComponent(owner), log_(log) {
    SetName(name);
  }

 protected:
  void Loaded() override {
    const bool wasLoading = ComponentState().Contains(csLoading);
    TComponent::Loaded();
    log_->push_back(Name() + (wasLoading ? " loaded" : " loaded twice?") +
                    (ComponentState().Contains(csLoading) ? " still loading" : ""));
  }

 private:
  std::vector<AnsiString>* log_;
};

TEST(ComponentTest, LoadingMarksOwnedComponentsAndEndsWithLoadedInTheirOrderThenTheOwner) {
  std::vector<AnsiString> log;
  TLoadProbe form(nullptr, &log, "Form");
  auto* table = new TLoadProbe(&form, &log, "Table");
  auto* database = new TLoadProbe(&form, &log, "Database");
  form.BeginLoading();
  EXPECT_TRUE(table->ComponentState().Contains(csLoading));
  EXPECT_TRUE(database->ComponentState().Contains(csLoading));
  EXPECT_TRUE(log.empty());
  form.EndLoading();
  EXPECT_EQ(log, (std::vector<AnsiString>{"Table loaded", "Database loaded", "Form loaded"}));
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));

  form.SetDesigning(true);
  EXPECT_TRUE(database->ComponentState().Contains(csDesigning));
  form.SetDesigning(false, false);
  EXPECT_FALSE(form.ComponentState().Contains(csDesigning));
  EXPECT_TRUE(database->ComponentState().Contains(csDesigning));
}

}  // namespace
