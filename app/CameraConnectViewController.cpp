/*
 * Fetches the camera's media list over HTTP, shows the file names in a collection view and hands a
 * chosen file's video URL to the web controller. Loading the view starts the request; the reply is
 * parsed where it arrives, then put into contents_ on the main queue before the view reloads. The
 * data source and segue methods read contents_ by item index, under mutex_. Names from the camera
 * pass isSafeMediaName and percent-encoding before they become part of a URL.
 */
#include "app/CameraConnectViewController.h"

#include <algorithm>

#include "app/CameraThumbnailCollectionItem.h"
#include "app/WebController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/HTTPEndpoint.h"
#include "platform/net/PercentEncoding.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Workspace.h"

using platform::Value;

// The controller needs a shared_ptr owner before viewDidLoad runs, because shared_from_this throws
// without one.
std::shared_ptr<CameraConnectViewController> CameraConnectViewController::create(std::shared_ptr<NetworkMonitor> monitor,
                                                                                std::shared_ptr<CameraHTTPClient> http) {
  return std::shared_ptr<CameraConnectViewController>(new CameraConnectViewController(std::move(monitor), std::move(http)));
}

CameraConnectViewController::CameraConnectViewController(std::shared_ptr<NetworkMonitor> monitor,
                                                         std::shared_ptr<CameraHTTPClient> http)
    : monitor_(std::move(monitor)),
      http_(std::move(http)),
      imageView_(platform::ImageView::create("imageView")),
      collectionView_(platform::CollectionView::create("collectionView")) {
  imageView_->setHidden(true);  // part of the layout only
  addControl(imageView_);
  addControl(collectionView_);
}

std::vector<CameraConnectViewController::Entry> CameraConnectViewController::contents() const {
  std::lock_guard lock(mutex_);
  return contents_;
}

void CameraConnectViewController::viewDidLoad() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  auto self = std::static_pointer_cast<CameraConnectViewController>(shared_from_this());
  collectionView_->setDelegate(self);
  collectionView_->setDataSource(self);
  collectionView_->registerClass([] { return CameraThumbnailCollectionItem::create(); }, std::string(kMediaItemIdentifier));
  requestMediaList();
}

void CameraConnectViewController::requestMediaList() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // No monitor, no address and an address that gives no endpoint all end in the same early return,
  // and a reply without a body stops too; in each case the entries already listed stay.
  const auto camera = monitor_ ? monitor_->cameraAddress() : std::nullopt;
  const auto endpoint = camera ? platform::HTTPEndpoint::fromAuthority("http", *camera) : std::nullopt;
  if (!endpoint || !http_) {
    platform::SystemLog::console("media list: no camera link");
    return;
  }
  std::weak_ptr<CameraConnectViewController> weak =
      std::static_pointer_cast<CameraConnectViewController>(shared_from_this());
  // camera is copied so that the entries' URLs name the host that was asked, even if the link
  // changes before the reply.
  http_->get(endpoint->urlString("/zv/zvMediaList"), [weak, camera = *camera](std::optional<platform::Bytes> body) {
    if (!body) return;
    // sync waits for the main-queue block to finish, which is what lets that block take entries by
    // reference.
    auto entries = parseMediaList(*body, camera);
    // The controller is only ever held on the main thread.
    platform::DispatchQueue::main()->sync([&] {
      auto self = weak.lock();
      if (!self) return;
      {
        // The lock ends with this scope because reloading can lead to numberOfItemsInSection,
        // which takes the same mutex.
        std::lock_guard lock(self->mutex_);
        self->contents_ = std::move(entries);
      }
      self->collectionView_->reloadData();
    });
  });
}

bool CameraConnectViewController::isSafeMediaName(std::string_view name) {
  // "." names the folder itself; a newline or other C0 control would split the lines built from
  // names. Other marks (C1 controls, direction overrides) are listed and escaped where shown.
  const bool hasC0 = std::any_of(name.begin(), name.end(), [](char c) {
    // Without the cast, a signed char would make UTF-8 bytes negative: 0xC3 is -61, below 0x20,
    // and an accented name would be refused.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (name.empty() || name == "." || hasC0) return false;
  for (std::string_view bad : {"/", "..", "?", "#"}) {
    if (name.find(bad) != std::string_view::npos) return false;
  }
  return true;
}

std::optional<CameraConnectViewController::Entry> CameraConnectViewController::entryFor(const std::string& camera,
                                                                                       const std::string& folder,
                                                                                       const std::string& file) {
  if (!isSafeMediaName(folder) || !isSafeMediaName(file)) return std::nullopt;
  const auto endpoint = platform::HTTPEndpoint::fromAuthority("http", camera);
  if (!endpoint) return std::nullopt;
  static const platform::URLCharacterSet segment = platform::URLCharacterSet::pathAllowed().removing("/");
  const auto folderInPath = platform::percentEncode(folder, segment);
  const auto fileInPath = platform::percentEncode(file, segment);
  // The query needs the stricter set: "a&b.mp4" becomes "a%26b.mp4", so the & can't end the p
  // value.
  const auto folderInQuery = platform::percentEncode(folder, platform::URLCharacterSet::unreserved());
  const auto fileInQuery = platform::percentEncode(file, platform::URLCharacterSet::unreserved());
  if (!folderInPath || !fileInPath || !folderInQuery || !fileInQuery) return std::nullopt;  // not UTF-8
  // Element 0 is the metadata URL, 1 the video URL and 2 the unencoded name for display. Folder
  // "100" and file "a b.mp4" give p=100/a%20b.mp4, /videos/DCIM/100/a%20b.mp4 and "a b.mp4".
  return Entry{endpoint->urlString("/zv/zvMediaMetadata?p=" + *folderInQuery + "/" + *fileInQuery),
               endpoint->urlString("/videos/DCIM/" + *folderInPath + "/" + *fileInPath), file};
}

// Reads only the last element of "media": {"media":[{"d":"100","fs":[{"n":"a.mp4"}]}]} gives one
// entry. A reply without that shape gives an empty list, which requestMediaList then stores in
// place of the old one.
std::vector<CameraConnectViewController::Entry> CameraConnectViewController::parseMediaList(platform::ByteView body,
                                                                                          const std::string& camera) {
  std::vector<Entry> entries;
  const auto reply = Value::fromJSON(body);
  const Value* media = reply ? reply->find("media") : nullptr;
  // The size test also keeps size() - 1 from wrapping round on an empty array.
  if (!media || !media->isArray() || media->size() == 0) return entries;
  const Value* last = media->at(media->size() - 1);
  const Value* folder = last->find("d");
  const Value* files = last->find("fs");
  if (!folder || !folder->isString() || !files || !files->isArray()) return entries;
  // entryFor checks the folder again, but stopping here logs one line instead of one for each
  // file.
  if (!isSafeMediaName(folder->string())) {
    platform::SystemLog::console("media list: refused a folder name that is not a plain name");
    return entries;
  }
  for (const Value& file : *files->arrayPtr()) {
    const Value* name = file.find("n");
    if (!name || !name->isString()) continue;
    if (auto entry = entryFor(camera, folder->string(), name->string())) {
      entries.push_back(std::move(*entry));
    } else {
      platform::SystemLog::console("media list: refused a file name that is not a plain name");
    }
  }
  return entries;
}

size_t CameraConnectViewController::numberOfItemsInSection(platform::CollectionView&, size_t) {
  std::lock_guard lock(mutex_);
  return contents_.size();
}

std::shared_ptr<platform::CollectionViewItem> CameraConnectViewController::itemForRepresentedObjectAtIndexPath(
    platform::CollectionView& view, const platform::IndexPath& indexPath) {
  auto item = std::dynamic_pointer_cast<CameraThumbnailCollectionItem>(
      view.makeItemWithIdentifier(std::string(kMediaItemIdentifier), indexPath));
  if (!item) return nullptr;
  std::lock_guard lock(mutex_);
  if (indexPath.item < contents_.size()) item->fileName()->setStringValue(contents_[indexPath.item][2]);
  return item;
}

void CameraConnectViewController::didSelectItemsAtIndexPaths(platform::CollectionView&,
                                                            const std::set<platform::IndexPath>& paths) {
  // The set is ordered, so of several paths the lowest is sent. The any must hold an IndexPath,
  // the exact type prepareForSegue casts back to.
  if (!paths.empty()) performSegueWithIdentifier(kPlayVideoSegue, std::any(*paths.begin()));
}

void CameraConnectViewController::prepareForSegue(platform::StoryboardSegue& segue, const std::any& sender) {
  auto destination = std::dynamic_pointer_cast<WebController>(segue.destinationController());
  // The pointer form of any_cast gives null for a sender of another type instead of throwing, so
  // such a segue goes on with no URL set.
  const auto* path = std::any_cast<platform::IndexPath>(&sender);
  if (!destination || !path) return;
  std::lock_guard lock(mutex_);
  if (path->item < contents_.size()) destination->setUrlString(contents_[path->item][1]);
}

// Off the main thread this posts itself to the main queue and returns before the URL is opened; if
// the controller is gone by then, nothing opens.
void CameraConnectViewController::createDocumentForURL(const std::string& url) {
  if (!platform::DispatchQueue::isMainThread()) {
    std::weak_ptr<ViewController> weak = shared_from_this();
    platform::DispatchQueue::main()->async([weak, url] {
      if (auto self = std::static_pointer_cast<CameraConnectViewController>(weak.lock())) self->createDocumentForURL(url);
    });
    return;
  }
  platform::Workspace::shared().openURL(url);
}
