#pragma once
// One cell of the media grid: the file's name and a thumbnail. Main thread only.

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

class CameraThumbnailCollectionItem : public platform::CollectionViewItem {
 public:
  static std::shared_ptr<CameraThumbnailCollectionItem> create();

  const std::shared_ptr<platform::TextField>& fileName() const { return fileName_; }
  const std::shared_ptr<platform::ImageView>& thumbnail() const { return thumbnail_; }

 private:
  CameraThumbnailCollectionItem();
  std::shared_ptr<platform::TextField> fileName_;
  std::shared_ptr<platform::ImageView> thumbnail_;
};
