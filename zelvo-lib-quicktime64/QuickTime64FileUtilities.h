#pragma once
// File operations around the QuickTime reader: whether two recordings can be joined as one, and
// the in-place rewrite of a movie's highlight tags. Results follow the QuickTime utilities' rule
// (0 success; 0x10000 reading side, 0x20000 writing side). Tag rewrites of the whole process are
// serialised by one lock; nothing else takes it.

#include <pthread.h>

#include <cstdint>
#include <set>
#include <string>

using THREAD_POOL_LIB_LOCK = pthread_mutex_t;

// Initialises `lock` with default attributes; false without a lock or when that fails.
bool InitializeQuickTime64FileUtilitiesLock(THREAD_POOL_LIB_LOCK* lock);

class QuickTime64FileUtilities {
 public:
  // The only concern there is: can the two files be joined as one recording.
  static constexpr int kConcernJoin = 1;

  // True when both files open and agree on everything a join needs (video format, sound format,
  // telemetry and time code); lengths may differ.
  static bool FilesAreSimilar(const std::string& path1, const std::string& path2, int concern);
  // Rewrites the tag count and slots of the file's highlight tag atom in place: the tags in
  // ascending order, as many as there are slots. Only those bytes of the file change.
  static uint32_t UpdateTagoraTags(const std::string& path, const std::set<uint32_t>& tags);

  static THREAD_POOL_LIB_LOCK fileAccessLock;
  static bool haveFileAccessLock;
};
