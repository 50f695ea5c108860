// Stepping through the presets of a tree: forward and backward over nested folders, empty
// folders passed over, wrapping at both ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standalone/PresetTreeWalk.h"

using namespace qv;

namespace {

// Items are numbers from 1 (0: none); each knows its parent and whether it is a preset.
class TestTree {
 public:
  using Item = int;
  // The number handed back is the node's position counted from 1, so the first Add gives 1 and 0
  // stays free for "none". A parent has to be added before its children, because its number is
  // passed here; siblings are walked in the order they were added.
  Item Add(const std::string& name, Item parent, bool preset) {
    nodes_.push_back(Node{name, parent, preset});
    return Item(nodes_.size());
  }
  Item First() const { return NextWith(0, 0); }
  // The backward search starts at before - 1, so one past the highest number makes the newest node
  // the first candidate.
  Item Last() const { return PreviousWith(0, Item(nodes_.size()) + 1); }
  Item Child(Item i) const { return NextWith(i, 0); }
  Item LastChild(Item i) const { return PreviousWith(i, Item(nodes_.size()) + 1); }
  // Siblings are the nodes with the same parent, so the search goes on from i itself. Next,
  // Previous, Parent and IsPreset read the node of i and need a real item, not 0; Name turns 0
  // into "(none)".
  Item Next(Item i) const { return NextWith(Node_(i).parent, i); }
  Item Previous(Item i) const { return PreviousWith(Node_(i).parent, i); }
  Item Parent(Item i) const { return Node_(i).parent; }
  bool IsPreset(Item i) const { return Node_(i).preset; }
  std::string Name(Item i) const { return i ? Node_(i).name : "(none)"; }

 private:
  struct Node {
    std::string name;
    Item parent;
    bool preset;
  };
  // Needs 1 to the node count: 0 would turn into the largest size_t and index far outside the
  // vector.
  const Node& Node_(Item i) const { return nodes_[size_t(i) - 1]; }
  // Scans by number and skips nodes of other parents. In the fixture's tree NextWith(0, 1) passes
  // a1 (2) and a2 (3), whose parent is A, and returns B (4).
  Item NextWith(Item parent, Item after) const {
    for (Item i = after + 1; i <= Item(nodes_.size()); ++i)
      if (Node_(i).parent == parent) return i;
    return 0;
  }
  Item PreviousWith(Item parent, Item before) const {
    for (Item i = before - 1; i >= 1; --i)
      if (Node_(i).parent == parent) return i;
    return 0;
  }
  std::vector<Node> nodes_;
};

// A/{a1, a2}, B/ (empty), C/{C1/{c11}, E/ (empty), c2}, d
class PresetTreeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The numbers run from A = 1 to d = 10 in this order.
    A = t.Add("A", 0, false);
    a1 = t.Add("a1", A, true);
    a2 = t.Add("a2", A, true);
    B = t.Add("B", 0, false);
    C = t.Add("C", 0, false);
    C1 = t.Add("C1", C, false);
    c11 = t.Add("c11", C1, true);
    E = t.Add("E", C, false);
    c2 = t.Add("c2", C, true);
    d = t.Add("d", 0, true);
  }
  // Each result becomes the start of the next step, so one wrong step shifts the rest of the list.
  // A start of 0 means no current preset.
  std::vector<std::string> Walk(int from, int steps, bool forward) {
    std::vector<std::string> names;
    for (int i = 0; i < steps; ++i) {
      from = forward ? NextPresetItem(t, from) : PreviousPresetItem(t, from);
      names.push_back(t.Name(from));
    }
    return names;
  }
  TestTree t;
  int A, a1, a2, B, C, C1, c11, E, c2, d;
};

TEST_F(PresetTreeWalkTest, ForwardFromNothingAndAroundTheEnd) {
  // The tree has five presets, so the sixth and seventh steps show the wrap.
  EXPECT_EQ(Walk(0, 7, true), (std::vector<std::string>{"a1", "a2", "c11", "c2", "d", "a1", "a2"}));
}

TEST_F(PresetTreeWalkTest, BackwardFromNothingAndAroundTheStart) {
  EXPECT_EQ(Walk(0, 7, false), (std::vector<std::string>{"d", "c2", "c11", "a2", "a1", "d", "c2"}));
}

TEST_F(PresetTreeWalkTest, FromAFolderTheNextItemsOfItsLevel) {
  // From a folder the walk goes on after it and does not enter it: a1 and a2 inside A are passed
  // over.
  EXPECT_EQ(t.Name(NextPresetItem(t, A)), "c11") << "the empty folder B yields nothing";
  EXPECT_EQ(t.Name(PreviousPresetItem(t, C)), "a2");
  EXPECT_EQ(t.Name(NextPresetItem(t, B)), "c11");
  EXPECT_EQ(t.Name(NextPresetItem(t, E)), "c2");
  EXPECT_EQ(t.Name(PreviousPresetItem(t, E)), "c11");
  // C1 holds nothing after c11, so the walk climbs to C1's siblings, passes the empty E and
  // reaches c2.
  EXPECT_EQ(t.Name(NextPresetItem(t, c11)), "c2") << "past a level's end, the level above continues";
}

TEST(PresetTreeWalk, OnlyFoldersOrOnePreset) {
  TestTree t;
  EXPECT_EQ(NextPresetItem(t, 0), 0);
  int F = t.Add("F", 0, false);
  t.Add("G", F, false);
  // Folders without presets must end the search with 0 instead of wrapping for good.
  EXPECT_EQ(NextPresetItem(t, 0), 0);
  EXPECT_EQ(PreviousPresetItem(t, F), 0);
  int only = t.Add("only", 0, true);
  // The only preset is its own neighbour in both directions.
  EXPECT_EQ(NextPresetItem(t, only), only);
  EXPECT_EQ(PreviousPresetItem(t, only), only);
}

}  // namespace
