/*
 * Fills the grid from its data source and recycles items between reloads. reloadData moves the
 * shown items into pools keyed by identifier, then asks the source for each item; a source that
 * calls makeItemWithIdentifier draws from those pools before a factory runs. Data source and
 * delegate are held weakly and locked for each use, so a vanished one leaves an empty grid or a
 * zero size.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/Application.h"

namespace platform {

std::string CollectionViewItem::summary() const {
  std::string text;
  for (const auto& control : controls()) {
    if (control->isHidden()) continue;
    if (!text.empty()) text += " ";
    text += control->describe();
  }
  return text;
}

std::shared_ptr<CollectionViewItem> CollectionView::makeItemWithIdentifier(const std::string& identifier,
                                                                         const IndexPath&) {
  auto& pool = reusable_[identifier];
  if (!pool.empty()) {
    auto item = std::move(pool.back());
    pool.pop_back();
    return item;
  }
  auto factory = factories_.find(identifier);
  if (factory == factories_.end()) return nullptr;
  auto item = factory->second();
  if (!item) return nullptr;
  item->loadViewIfNeeded();
  // Records the pool by item address for reloadData to look up; an item made elsewhere has no
  // entry and is dropped instead of pooled.
  identifiers_[item.get()] = identifier;
  return item;
}

void CollectionView::reloadData() {
  // Pooling comes before the source is asked, so the same items can be handed out again within
  // this reload.
  for (auto& [path, item] : items_) {
    auto id = identifiers_.find(item.get());
    if (id != identifiers_.end()) reusable_[id->second].push_back(std::move(item));
  }
  items_.clear();
  if (auto source = dataSource_.lock()) {
    const size_t sections = source->numberOfSectionsInCollectionView(*this);
    for (size_t section = 0; section < sections; ++section) {
      const size_t count = source->numberOfItemsInSection(*this, section);
      for (size_t i = 0; i < count; ++i) {
        const IndexPath path{section, i};
        // A null item is skipped, so numberOfItems can be less than the counts the source gave.
        if (auto item = source->itemForRepresentedObjectAtIndexPath(*this, path)) items_.emplace_back(path, item);
      }
    }
  }
  Application::modelChanged();
}

Size CollectionView::sizeForItemAtIndexPath(const IndexPath& indexPath) {
  auto delegate = delegate_.lock();
  return delegate ? delegate->sizeForItemAtIndexPath(*this, indexPath) : Size{};
}

bool CollectionView::selectItemsAtIndexPaths(const std::set<IndexPath>& indexPaths) {
  std::set<IndexPath> selected;
  for (const auto& [path, item] : items_) {
    if (indexPaths.count(path)) selected.insert(path);
  }
  // Without a match among the current items the delegate is not called.
  if (selected.empty()) return false;
  if (auto delegate = delegate_.lock()) delegate->didSelectItemsAtIndexPaths(*this, selected);
  return true;
}

std::string CollectionView::describe() const {
  std::string text = std::to_string(items_.size()) + (items_.size() == 1 ? " item" : " items");
  for (const auto& [path, item] : items_) text += "\n    " + std::to_string(path.item) + "  " + item->summary();
  return text;
}

}  // namespace platform
