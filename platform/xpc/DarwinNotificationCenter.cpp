/*
 * Passes bare names between processes as datagrams on Unix sockets in one directory. The first
 * addObserver() binds this centre's socket and starts a receiver thread, and removing the last
 * observer ends both. post() needs neither: it opens a throwaway socket and sends the name to each
 * socket file it finds, so a centre that only posts never listens. On arrival receiveLoop() checks
 * the name and deliver() puts the callbacks on their queues. mutex_ guards the observer list and
 * the listening state, and must be free while the receiver is joined, because deliver() takes it.
 */
#include "platform/xpc/DarwinNotificationCenter.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSocketSuffix = ".notify";

ErrorPtr directoryError(const fs::path& directory, std::string_view why) {
  return Error::make(std::string(kPOSIXErrorDomain), EPERM,
                     Value::dictionary({{kLocalizedDescriptionKey, "notification directory \"" + directory.string() +
                                                                       "\" " + std::string(why)}}));
}

// Applied by post() and again on arrival, since any process that can reach the socket may write to
// it. The bytes are read as unsigned so that those from 0x80 up, as in UTF-8, pass; as signed
// values they would be negative and fail the test against 0x20.
bool validName(std::string_view name) {
  if (name.empty() || name.size() > DarwinNotificationCenter::kMaxNameLength) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

DarwinNotificationCenter::DarwinNotificationCenter(fs::path directory)
    : directory_(std::move(directory)) {}

DarwinNotificationCenter::~DarwinNotificationCenter() {
  std::unique_lock lock(mutex_);
  stopListening(lock);
}

// Called with `lock` held on mutex_; lets go of it while the receiver ends.
void DarwinNotificationCenter::stopListening(std::unique_lock<std::mutex>& lock) {
  // The thread, socket and path are taken out of the members while the lock is still held; after
  // the unlock the members may change. Joining with mutex_ held would deadlock with a receiver
  // waiting for it in deliver().
  std::thread receiver = std::move(receiver_);
  UnixSocket socket = std::move(socket_);
  const fs::path path = socketPath_;
  lock.unlock();
  if (receiver.joinable()) {
    wake_.signal();
    receiver.join();
    wake_.clear();  // ready for the next receiver
  }
  // Without a valid socket nothing was bound, so there is no file of ours to remove, as when the
  // destructor runs after the last observer has gone.
  if (socket.valid()) ::unlink(path.c_str());
  lock.lock();
}

fs::path DarwinNotificationCenter::defaultDirectory() {
  // A relative XDG_RUNTIME_DIR is ignored, as it would name a different directory for each working
  // directory and processes would miss each other.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    return fs::path(runtime) / "zelvo-notify";
  }
  return fs::path("/tmp") / ("zelvo-notify-" + std::to_string(::getuid()));
}

ErrorPtr DarwinNotificationCenter::prepareDirectory() const {
  if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error::fromErrno(errno, "mkdir " + directory_.string());
  }
  struct stat st{};
  // lstat does not follow a symbolic link, so a link fails the directory test below even when it
  // points to a good directory. mkdir's EEXIST says only that something has the name, hence these
  // checks.
  if (::lstat(directory_.c_str(), &st) != 0) return Error::fromErrno(errno, "lstat " + directory_.string());
  if (!S_ISDIR(st.st_mode)) return directoryError(directory_, "is not a directory");
  if (st.st_uid != ::getuid() && st.st_uid != 0) return directoryError(directory_, "belongs to another user");
  // Whoever owns it, others must not be able to put sockets there, unless the sticky bit keeps
  // them from touching anyone else's.
  if ((st.st_mode & 077) != 0 && !(st.st_mode & S_ISVTX)) return directoryError(directory_, "is open to other users");
  return nullptr;
}

DarwinNotificationCenter::Token DarwinNotificationCenter::addObserver(std::string name, Callback callback,
                                                                      DispatchQueuePtr queue, ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  // Listening starts before the observer is stored, so a failure leaves the list as it was. Token
  // 0 can report it because next_ starts at 1.
  if (!socket_.valid()) {
    if (ErrorPtr failed = startListening()) {
      if (error) *error = failed;
      return 0;
    }
  }
  const Token token = next_++;
  // The callback sits behind a shared_ptr, so the copies made by deliver() keep it alive: a
  // delivery already queued still runs after removeObserver().
  observers_.push_back(Observer{token, std::move(name), std::make_shared<Callback>(std::move(callback)),
                                queue ? std::move(queue) : DispatchQueue::main()});
  return token;
}

void DarwinNotificationCenter::removeObserver(Token token) {
  std::unique_lock lock(mutex_);
  const size_t removed = std::erase_if(observers_, [token](const Observer& o) { return o.token == token; });
  // With nobody left to tell, the socket goes: a program that ends leaves none behind.
  if (removed && observers_.empty()) stopListening(lock);
}

// Called with mutex_ held.
ErrorPtr DarwinNotificationCenter::startListening() {
  if (ErrorPtr error = prepareDirectory()) return error;
  static std::atomic<unsigned> counter{0};
  // The counter is shared by all centres of the process and keeps their names apart: process 4242
  // binds 4242-0.notify, then 4242-1.notify.
  socketPath_ = directory_ / (std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(kSocketSuffix));
  ErrorPtr error;
  socket_ = UnixSocket::bindDatagram(socketPath_.string(), 0600, &error);
  if (!socket_.valid()) return error;
  receiver_ = std::thread([this, fd = socket_.fd()] { receiveLoop(fd); });
  return nullptr;
}

void DarwinNotificationCenter::receiveLoop(int fd) {
  char buffer[kMaxNameLength + 1];
  for (;;) {
    const std::optional<short> events = wake_.waitFor(fd);
    if (!events) return;
    if (!(*events & POLLIN)) continue;
    // MSG_TRUNC makes recv return the datagram's real length even when it was cut to fit. One of
    // 300 bytes gives 300 and is skipped, rather than passing as a name of 256.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (n <= 0 || static_cast<size_t>(n) > kMaxNameLength) continue;  // a datagram too long is no name
    std::string name(buffer, static_cast<size_t>(n));
    if (validName(name)) deliver(name);
  }
}

void DarwinNotificationCenter::deliver(const std::string& name) {
  // Matching observers are copied so that the queues are called with mutex_ free.
  std::vector<Observer> matching;
  {
    std::lock_guard lock(mutex_);
    for (const Observer& o : observers_) {
      if (o.name == name) matching.push_back(o);
    }
  }
  for (Observer& o : matching) {
    o.queue->async([callback = o.callback, name] { (*callback)(name); });
  }
}

ErrorPtr DarwinNotificationCenter::post(std::string_view name) {
  if (!validName(name)) {
    return Error::make(std::string(kPOSIXErrorDomain), EINVAL,
                       Value::dictionary({{kLocalizedDescriptionKey, "not a notification name"}}));
  }
  if (ErrorPtr error = prepareDirectory()) return error;
  ErrorPtr error;
  UnixSocket sender = UnixSocket::unboundDatagram(&error);
  if (!sender.valid()) return error;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return Error::fromErrno(errno, "opendir " + directory_.string());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    // The suffix also keeps out the temporary folders that bindDatagram() makes in this directory
    // while another centre starts.
    if (file.size() <= kSocketSuffix.size() || !file.ends_with(kSocketSuffix)) continue;
    const std::string path = (directory_ / file).string();
    if (!UnixSocket::fitsAddress(path)) continue;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // MSG_DONTWAIT means a centre whose receive queue is full misses this name instead of holding
    // up the poster. Failed sends are not reported.
    const ssize_t sent = ::sendto(sender.fd(), name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Nobody reads there any more: the observer's process is gone.
    if (sent < 0 && errno == ECONNREFUSED) ::unlink(path.c_str());
  }
  ::closedir(dir);
  return nullptr;
}

}  // namespace platform
