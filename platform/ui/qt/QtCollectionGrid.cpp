/*
 * Mirrors a collection view model in a Qt list widget. The constructor sets the look, connects
 * clicks and does the first sync; later syncs compare the cell texts with those last drawn and
 * rebuild the cells only when they differ. Cells are added in model order, so a cell's row is its
 * item's index, and a click uses that to select in the model. The model is held weakly, and once
 * it is gone both clicks and syncs do nothing.
 */
#include "platform/ui/qt/QtCollectionGrid.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace platform {

namespace {

// A cell larger than this is drawn at this size: a reply can't make the window huge.
constexpr int kMaxCellSide = 512;
constexpr int kDefaultCellSide = 200;

// Takes the first visible image view whose image has a file path, and falls back to the style's
// file icon.
QIcon thumbnailOf(const CollectionViewItem& item) {
  for (const auto& control : item.controls()) {
    auto image = std::dynamic_pointer_cast<ImageView>(control);
    if (image && !image->isHidden() && image->image() && image->image()->path) {
      return QIcon(QString::fromStdString(image->image()->path->string()));
    }
  }
  return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace

QtCollectionGrid::QtCollectionGrid(std::shared_ptr<CollectionView> view, QWidget* parent)
    : QListWidget(parent), view_(view) {
  setObjectName(QString::fromStdString(view->identifier()));
  setViewMode(QListView::IconMode);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setWrapping(true);
  setUniformItemSizes(true);
  setWordWrap(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* cell) {
    auto model = view_.lock();
    if (!model) return;
    const int row = this->row(cell);
    // The model may have shrunk since the last sync, so a clicked row can lie past its end.
    if (row < 0 || static_cast<size_t>(row) >= model->items().size()) return;
    model->selectItemsAtIndexPaths({model->items()[static_cast<size_t>(row)].first});
  });
  sync();
}

std::string QtCollectionGrid::cellText(const CollectionViewItem& item) {
  std::string text;
  for (const auto& control : item.controls()) {
    auto field = std::dynamic_pointer_cast<TextField>(control);
    if (!field || field->isHidden()) continue;
    if (!text.empty()) text += "\n";
    text += field->stringValue();
  }
  return text;
}

void QtCollectionGrid::sync() {
  auto model = view_.lock();
  if (!model) return;
  setVisible(!model->isHidden());
  setEnabled(model->isEnabled());
  std::vector<std::string> texts;
  for (const auto& [path, item] : model->items()) texts.push_back(cellText(*item));
  // Visibility and enabled state are applied above this, so they follow the model even when no
  // cell is redrawn.
  if (texts == shown_ && count() == static_cast<int>(texts.size())) return;
  shown_ = texts;
  clear();
  QSize cell(kDefaultCellSide, kDefaultCellSide);
  if (!model->items().empty()) {
    // The grid has one cell size, so the first item's size stands for them all.
    const Size size = model->sizeForItemAtIndexPath(model->items().front().first);
    if (size.width > 0 && size.height > 0) {
      // Each side is capped on its own: 800 by 300 becomes 512 by 300. A size that isn't positive
      // keeps the default.
      cell = QSize(std::min(static_cast<int>(size.width), kMaxCellSide), std::min(static_cast<int>(size.height), kMaxCellSide));
    }
  }
  setGridSize(cell);
  // Leaves room for the text under the icon: a 200 by 200 cell gets an icon of at most 133 by 100.
  setIconSize(QSize(cell.width() * 2 / 3, cell.height() / 2));
  for (size_t i = 0; i < texts.size(); ++i) {
    // QListWidgetItem draws its text as it is: names from the camera are never markup here.
    auto* cell = new QListWidgetItem(thumbnailOf(*model->items()[i].second), QString::fromStdString(texts[i]));
    cell->setToolTip(QString());
    addItem(cell);
  }
}

}  // namespace platform
