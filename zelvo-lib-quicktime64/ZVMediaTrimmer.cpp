/*
 * Passes the stored paths and the range in seconds to TrimFile, reduces its status to null or one
 * fixed error, and relays its progress to the caller's completion through an untyped pointer.
 */
#include "zelvo-lib-quicktime64/ZVMediaTrimmer.h"

#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"

using platform::Value;

platform::ErrorPtr ZVMediaTrimmer::trimMediaFrom(platform::media::Time from, platform::media::Time to,
                                                 const Completion& completion) {
  return trimMediaFrom(from, to, true, completion);
}

platform::ErrorPtr ZVMediaTrimmer::trimMediaFrom(platform::media::Time from, platform::media::Time to, bool frameAccurate,
                                                 const Completion& completion) {
  // The user data pointer is non-const, so a local copy is passed; it must outlive every progress
  // call, which holds while TrimFile runs synchronously.
  Completion copy = completion;
  uint32_t status = QuickTime64FileUtilities::TrimFile(filePath_, output_, from.seconds(), to.seconds(), frameAccurate, 0xffff,
                                                       TrimProgressCallback, &copy);
  if (status == 0) return nullptr;
  return platform::Error::make("ZVMediaTrimmer", 1,
                               Value::dictionary({{Value(platform::kLocalizedDescriptionKey), Value("Media is unable to be trimmed.")}}));
}

void ZVMediaTrimmer::mergeFileProgress(double done, double total, unsigned long status, const Completion* completion) {
  // Calling an empty std::function would throw, so an empty completion is skipped like a null one.
  if (completion != nullptr && *completion) (*completion)(status, nullptr, done, total);
}

void TrimProgressCallback(void* userData, double done, double total) {
  // With total 200, done 150 gives status 0 and done 200 gives 1.
  ZVMediaTrimmer::mergeFileProgress(done, total, done == total ? 1 : 0, static_cast<const ZVMediaTrimmer::Completion*>(userData));
}
