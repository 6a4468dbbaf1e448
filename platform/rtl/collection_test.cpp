/*
 * Checks the contract of TCollection and TOwnedCollection with a small item class and a collection
 * subclass that logs its callbacks. Items are made through the class reference given to the
 * constructor, then followed by id, index and joined text as they are inserted, moved, deleted,
 * freed or assigned. The logged strings are compared in order, so the tests fix when Notify and
 * Update fire as well as the final contents.
 */
#include "platform/rtl/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class TNote : public TCollectionItem {
 public:
  explicit TNote(TCollection* collection) : TCollectionItem(collection) {}
  AnsiString ClassName() const override { return "TNote"; }
  void Assign(const TPersistent* source) override {
    if (const auto* note = dynamic_cast<const TNote*>(source)) {
      Text = note->Text;
      return;
    }
    TCollectionItem::Assign(source);
  }
  void Touch() { Changed(false); }
  AnsiString Text;
};

// Records what the collection reports, so tests see the order of Notify and Update.
class TNotes : public TCollection {
 public:
  TNotes() : TCollection(ItemClassOf<TNote>()) {}
  TNote* AddNote(const AnsiString& text) {
    // The cast holds because the constructor registered TNote as the item class. Text is set only
    // after Add has returned, so callbacks made during Add still see it empty.
    auto* note = static_cast<TNote*>(Add());
    note->Text = text;
    return note;
  }
  AnsiString Texts() const {
    AnsiString s;
    for (Integer i = 0; i < Count(); ++i) s += static_cast<TNote*>(Items(i))->Text;
    return s;
  }
  std::vector<AnsiString> Log;

 protected:
  void Update(TCollectionItem* item) override {
    Log.push_back(item == nullptr ? "update all" : "update " + static_cast<TNote*>(item)->Text);
  }
  void Notify(TCollectionItem* item, TCollectionNotification action) override {
    // Indexed by the enum value, so the strings must stay in the order of TCollectionNotification.
    static const char* names[] = {"added", "extracting", "deleting"};
    // Logs the id because a note has no text yet when "added" is reported.
    Log.push_back(AnsiString(names[action]) + " #" + std::to_string(item->ID()) + " of " + std::to_string(Count()));
  }
};

}  // namespace

TEST(TCollection, ItemsKeepOrderIdsAndIndexesAcrossInsertMoveAndDelete) {
  TNotes notes;
  notes.AddNote("a");
  notes.AddNote("b");
  auto* c = static_cast<TNote*>(notes.Insert(0));
  c->Text = "c";
  EXPECT_EQ(notes.Texts(), "cab");
  EXPECT_EQ(c->ID(), 2);  // ids follow the order the items joined, not their places
  EXPECT_EQ(c->Index(), 0);
  c->SetIndex(5);  // clamped to the last place
  EXPECT_EQ(notes.Texts(), "abc");
  notes.Delete(0);
  EXPECT_EQ(notes.Texts(), "bc");
  // With "a" (id 0) gone, "b" keeps id 1 although it has moved to index 0.
  EXPECT_EQ(notes.FindItemID(1), notes.Items(0));
  EXPECT_EQ(notes.FindItemID(0), nullptr);
  try {
    notes.Items(2);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  EXPECT_THROW(notes.Insert(3), EListError);
}

TEST(TCollection, ReportsJoinsAndLeavesAroundTheChangeAndHoldsThemInAnUpdate) {
  TNotes notes;
  TNote* a = notes.AddNote("a");
  // Added is told once the item is in; Update follows.
  EXPECT_EQ(notes.Log, (std::vector<AnsiString>{"added #0 of 1", "update all"}));
  notes.Log.clear();
  a->Touch();
  EXPECT_EQ(notes.Log, (std::vector<AnsiString>{"update a"}));
  notes.Log.clear();
  notes.BeginUpdate();
  notes.AddNote("b");
  a->Touch();
  notes.Delete(1);  // deleting is told while the item is still counted
  // The exact match also proves that no update was logged between BeginUpdate and EndUpdate,
  // despite the add, touch and delete.
  EXPECT_EQ(notes.Log, (std::vector<AnsiString>{"added #1 of 2", "deleting #1 of 2"}));
  notes.EndUpdate();
  EXPECT_EQ(notes.Log.back(), "update all");
}

TEST(TCollection, AnItemFreedOnItsOwnLeavesItsCollection) {
  TNotes notes;
  notes.AddNote("a");
  TNote* b = notes.AddNote("b");
  delete b;
  EXPECT_EQ(notes.Count(), 1);
  EXPECT_EQ(notes.Texts(), "a");
  // An item moved to another collection leaves the first.
  TNotes other;
  notes.Items(0)->SetCollection(&other);
  EXPECT_EQ(notes.Count(), 0);
  EXPECT_EQ(other.Texts(), "a");
}

TEST(TCollection, AssignRebuildsTheItemsFromAnotherCollectionOnly) {
  TNotes source, target;
  source.AddNote("x");
  source.AddNote("y");
  target.AddNote("old");
  // Drops the "update all" logged by AddNote, which would spoil the count below.
  target.Log.clear();
  target.Assign(&source);
  EXPECT_EQ(target.Texts(), "xy");
  EXPECT_EQ(target.Log.back(), "update all");
  // One removal and two additions must yield a single update.
  EXPECT_EQ(std::count(target.Log.begin(), target.Log.end(), "update all"), 1);
  TNote loose(nullptr);
  try {
    target.Assign(&loose);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    // The text names TCollection because TNotes has no ClassName of its own.
    EXPECT_EQ(e.Message(), "Cannot assign a TNote to a TCollection");
  }
  // A refused Assign must leave the existing items in place.
  EXPECT_EQ(target.Texts(), "xy");
}

TEST(TOwnedCollection, NamesItsOwner) {
  TPersistent owner;
  TOwnedCollection owned(&owner, ItemClassOf<TNote>());
  EXPECT_EQ(owned.GetOwner(), &owner);
  EXPECT_EQ(owned.Add()->ClassName(), "TNote");
  EXPECT_EQ(owned.Items(0)->DisplayName(), "TNote");
}
