#pragma once
// A collection view drawn as a grid of thumbnails (a QListWidget in icon mode): one cell per
// item, in the data source's order, sized as the delegate says, showing the item's thumbnail
// (or a file icon while it has none) and its text as plain text. Clicking a cell selects that
// item in the model. Main thread only.

#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"

namespace platform {

class QtCollectionGrid final : public QListWidget {
 public:
  explicit QtCollectionGrid(std::shared_ptr<CollectionView> view, QWidget* parent = nullptr);

  // Draws the model's items anew when they changed.
  void sync();
  // The text a cell shows for `item`: its visible text fields, one line each.
  static std::string cellText(const CollectionViewItem& item);

 private:
  std::weak_ptr<CollectionView> view_;
  std::vector<std::string> shown_;  // the texts drawn, to redraw only on a change
};

}  // namespace platform
