// Stepping through the presets of the preset tree (the up-down control beside the preset name),
// over any tree that offers:
//   using Item = ...;               // a handle; Item{} is "none"
//   Item First() const;             // the first top-level item
//   Item Child(Item) const;         // first child
//   Item LastChild(Item) const;
//   Item Next(Item) const;          // next and previous item of the same level
//   Item Previous(Item) const;
//   Item Last() const;              // the last top-level item
//   Item Parent(Item) const;        // Item{} at the top level
//   bool IsPreset(Item) const;      // a file, not a folder
//
// Next: the items after the selected one at its level, each entered down through first
// children to a preset (an item that ends in a folder without presets yields nothing and is
// passed over); past the end of a level, the levels above continue after their item; past the
// end of the tree, the first preset of the tree. Previous: the same backwards, entering through
// last children. With nothing selected, the first (or last) preset of the tree.
#pragma once

namespace qv {

template <class Tree>
typename Tree::Item EnterForward(const Tree& t, typename Tree::Item item) {
  using Item = typename Tree::Item;
  while (item != Item{} && !t.IsPreset(item)) item = t.Child(item);
  return item;
}

template <class Tree>
typename Tree::Item EnterBackward(const Tree& t, typename Tree::Item item) {
  using Item = typename Tree::Item;
  while (item != Item{} && !t.IsPreset(item)) item = t.LastChild(item);
  return item;
}

template <class Tree>
typename Tree::Item NextPresetItem(const Tree& t, typename Tree::Item selected) {
  using Item = typename Tree::Item;
  for (Item level = selected; level != Item{}; level = t.Parent(level)) {
    for (Item sibling = t.Next(level); sibling != Item{}; sibling = t.Next(sibling)) {
      Item found = EnterForward(t, sibling);
      if (found != Item{}) return found;
    }
  }
  for (Item top = t.First(); top != Item{}; top = t.Next(top)) {
    Item found = EnterForward(t, top);
    if (found != Item{}) return found;
  }
  return Item{};
}

template <class Tree>
typename Tree::Item PreviousPresetItem(const Tree& t, typename Tree::Item selected) {
  using Item = typename Tree::Item;
  for (Item level = selected; level != Item{}; level = t.Parent(level)) {
    for (Item sibling = t.Previous(level); sibling != Item{}; sibling = t.Previous(sibling)) {
      Item found = EnterBackward(t, sibling);
      if (found != Item{}) return found;
    }
  }
  for (Item top = t.Last(); top != Item{}; top = t.Previous(top)) {
    Item found = EnterBackward(t, top);
    if (found != Item{}) return found;
  }
  return Item{};
}

}  // namespace qv
