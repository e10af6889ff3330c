#pragma once
// The media window's content: lists the files of the camera's newest media folder, fetched once
// over the camera's USB network link, and plays the one chosen. Main thread only, except the
// fetch's completion, which builds the list on the HTTP client's queue.

#include <any>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CameraHTTPClient.h"
#include "app/NetworkMonitor.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

inline constexpr std::string_view kMediaItemIdentifier = "id";
inline constexpr std::string_view kPlayVideoSegue = "playvideosegue";

class CameraConnectViewController : public platform::ViewController,
                                    public platform::CollectionViewDataSource,
                                    public platform::CollectionViewDelegate {
 public:
  // The metadata URL, the video URL and the file name.
  using Entry = std::array<std::string, 3>;

  static std::shared_ptr<CameraConnectViewController> create(std::shared_ptr<NetworkMonitor> monitor,
                                                            std::shared_ptr<CameraHTTPClient> http);

  const std::shared_ptr<platform::CollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  std::vector<Entry> contents() const;

  void viewDidLoad() override;
  size_t numberOfSectionsInCollectionView(platform::CollectionView& view) override { return 1; }
  size_t numberOfItemsInSection(platform::CollectionView& view, size_t section) override;
  std::shared_ptr<platform::CollectionViewItem> itemForRepresentedObjectAtIndexPath(
      platform::CollectionView& view, const platform::IndexPath& indexPath) override;
  platform::Size sizeForItemAtIndexPath(platform::CollectionView& view, const platform::IndexPath& indexPath) override {
    return {200, 200};
  }
  void didSelectItemsAtIndexPaths(platform::CollectionView& view, const std::set<platform::IndexPath>& paths) override;
  void prepareForSegue(platform::StoryboardSegue& segue, const std::any& sender) override;
  void setRepresentedObject(platform::Value object) override { ViewController::setRepresentedObject(std::move(object)); }
  // Opens `url` as a document of the desktop, on the main queue.
  void createDocumentForURL(const std::string& url);

  // The entries of a media list reply for the camera at `cameraAddress`: the files of its last
  // folder. Empty when the reply is not of that shape, or the folder's name is not safe; files
  // whose names are not safe are left out.
  static std::vector<Entry> parseMediaList(platform::ByteView body, const std::string& cameraAddress);
  // The entry of one file, its names percent-encoded; none when a name is not safe.
  static std::optional<Entry> entryFor(const std::string& cameraAddress, const std::string& folder,
                                       const std::string& file);
  // A name that can stand as one path segment: not empty, no "/", "..", "?" or "#".
  static bool isSafeMediaName(std::string_view name);

 private:
  CameraConnectViewController(std::shared_ptr<NetworkMonitor> monitor, std::shared_ptr<CameraHTTPClient> http);
  void requestMediaList();

  std::shared_ptr<NetworkMonitor> monitor_;
  std::shared_ptr<CameraHTTPClient> http_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::CollectionView> collectionView_;
  mutable std::mutex mutex_;  // contents_ is built on the HTTP client's queue
  std::vector<Entry> contents_;
};
