/*
 * Builds a grid cell that shows a file name, its image view hidden from the start.
 */
#include "app/CameraThumbnailCollectionItem.h"

std::shared_ptr<CameraThumbnailCollectionItem> CameraThumbnailCollectionItem::create() {
  // std::make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<CameraThumbnailCollectionItem>(new CameraThumbnailCollectionItem());
}

CameraThumbnailCollectionItem::CameraThumbnailCollectionItem()
    : fileName_(platform::TextField::create("fileName")), thumbnail_(platform::ImageView::create("thumbnail")) {
  addControl(fileName_);
  addControl(thumbnail_);
  thumbnail_->setHidden(true);  // no thumbnail is fetched
}
