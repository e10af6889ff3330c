#pragma once
// A grid of items in the manner of NSCollectionView: a data source gives the counts and the
// items (made from registered factories, reused across reloads), a delegate gives item sizes and
// hears of selections. Main thread only.

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace platform {

class CollectionView;

struct IndexPath {
  size_t section = 0;
  size_t item = 0;
  auto operator<=>(const IndexPath&) const = default;
};

// An item of the grid: a view controller whose controls make the cell.
class CollectionViewItem : public ViewController {
 public:
  // One line for text backends: the texts of the item's visible controls.
  virtual std::string summary() const;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual size_t numberOfSectionsInCollectionView(CollectionView& view) { return 1; }
  virtual size_t numberOfItemsInSection(CollectionView& view, size_t section) = 0;
  virtual std::shared_ptr<CollectionViewItem> itemForRepresentedObjectAtIndexPath(CollectionView& view,
                                                                                 const IndexPath& indexPath) = 0;
};

class CollectionViewDelegate {
 public:
  virtual ~CollectionViewDelegate() = default;
  virtual Size sizeForItemAtIndexPath(CollectionView& view, const IndexPath& indexPath) { return {}; }
  virtual void didSelectItemsAtIndexPaths(CollectionView& view, const std::set<IndexPath>& indexPaths) {}
};

class CollectionView : public Control {
 public:
  using ItemFactory = std::function<std::shared_ptr<CollectionViewItem>()>;

  static std::shared_ptr<CollectionView> create(std::string identifier) {
    return std::shared_ptr<CollectionView>(new CollectionView(std::move(identifier)));
  }

  void setDataSource(std::weak_ptr<CollectionViewDataSource> source) { dataSource_ = std::move(source); }
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) { delegate_ = std::move(delegate); }

  void registerClass(ItemFactory factory, std::string identifier) { factories_[std::move(identifier)] = std::move(factory); }
  // A reused item of `identifier` when one is free, else a new one; null for an unknown identifier.
  std::shared_ptr<CollectionViewItem> makeItemWithIdentifier(const std::string& identifier, const IndexPath& indexPath);

  // Asks the data source again for every item.
  void reloadData();
  size_t numberOfItems() const { return items_.size(); }
  const std::vector<std::pair<IndexPath, std::shared_ptr<CollectionViewItem>>>& items() const { return items_; }
  // The size the delegate gives an item; zero without a delegate.
  Size sizeForItemAtIndexPath(const IndexPath& indexPath);

  // The user selects items; paths that name no item are left out. Returns whether any was selected.
  bool selectItemsAtIndexPaths(const std::set<IndexPath>& indexPaths);

  std::string describe() const override;

 private:
  explicit CollectionView(std::string identifier) : Control(std::move(identifier)) {}

  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  std::map<std::string, ItemFactory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<CollectionViewItem>>> reusable_;
  std::map<const CollectionViewItem*, std::string> identifiers_;
  std::vector<std::pair<IndexPath, std::shared_ptr<CollectionViewItem>>> items_;
};

}  // namespace platform
