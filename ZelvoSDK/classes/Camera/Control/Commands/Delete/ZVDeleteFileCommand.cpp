/*
 * Deletes one media item, with a separate route for chapters over the HTTP control API. Other
 * items use the shared forms and the inherited execution. For a chapter, the requests for the main
 * file and its companions are all built first, then sent together; their reply handlers share one
 * counted record, and the last of them hands the main file's response to the completion.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommand.h"

#include <mutex>

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_DeleteFileId,
    .legacy = ZVDeleteFileCommandBase::kLegacyForm,
    .control = ZVDeleteFileCommandBase::kControlForm,
};

constexpr ZVControlForm kChapterFileForm{.path = "/zv/zvMediaOp",
                                         .query = {{"p", "del"}, ZVQueryItemForm::filePath("f")}};

// The replies of one chapter deletion: the main file's is kept, the completion runs after the last.
struct ChapterDeletion {
  // Guards the fields below, which every reply handler touches; they are filled in before the
  // first request is sent, so that step needs no lock.
  std::mutex mutex;
  size_t pending = 0;
  ZVCommandResponsePtr mainResponse;
  ZVCommandCompletionBlock completion;
};

}  // namespace

const ZVCommandDescription& ZVDeleteFileCommand::description() const { return kDescription; }

void ZVDeleteFileCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                            ZVCommandCompletionBlock completionBlock) {
  // The item may be null, so it is tested before its chapter. A null item takes the ordinary
  // route, where the arguments refuse it.
  if (media() && media()->chapter()) {
    deleteChapter(sender, std::move(completionBlock));
    return;
  }
  ZVDescribedCommand::executeWithZVControlCommandSender(sender, std::move(completionBlock));
}

void ZVDeleteFileCommand::deleteChapter(const std::shared_ptr<ZVControlCommandSender>& sender,
                                        ZVCommandCompletionBlock completionBlock) {
  const ZVCameraMedia& item = *media();
  std::vector<platform::URLRequest> requests;
  size_t mainIndex = 0;
  platform::ErrorPtr error;
  // An error set here stops the loop at its first pass, so nothing is built and the sender is not
  // dereferenced when null.
  if (!sender) error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("no sender"));
  if (!item.name) error = ZVMediaFilePath::unsafeNameError();
  for (const auto* name : {&item.name, &item.lowResolutionFileName, &item.thumbnailFileName, &item.audioFileName}) {
    if (error) break;
    // Companion names are optional and a missing one is passed over; the main name was required
    // above.
    if (!*name) continue;
    const auto filePath = ZVMediaFilePath::path(item.folder, *name);
    if (!filePath) {
      error = ZVMediaFilePath::unsafeNameError();
      break;
    }
    // Requests are only collected here. If the third name fails, the first two have not been sent,
    // so no file is deleted.
    auto request = ZVControlCommandExecutor::request(kChapterFileForm, {.query = {filePath}}, *sender, &error);
    if (!request) break;
    // Compares addresses, not text, so a companion with an equal name is not taken for the main
    // file.
    if (name == &item.name) mainIndex = requests.size();
    requests.push_back(std::move(*request));
  }
  if (error || requests.empty()) {
    ZVCommandResponse::completeWithError(completionBlock, error ? error : ZVMediaFilePath::unsafeNameError());
    return;
  }

  auto deletion = std::make_shared<ChapterDeletion>();
  // Set to the full count before any send, as a reply may arrive while the loop is still sending.
  // With a main file, thumbnail and audio but no proxy it starts at 3, and the third reply brings
  // it to 0.
  deletion->pending = requests.size();
  deletion->completion = std::move(completionBlock);
  for (size_t i = 0; i < requests.size(); ++i) {
    sender->sendRequest(std::move(requests[i]), [deletion, isMain = i == mainIndex](ZVCommandResponsePtr response) {
      ZVCommandResponsePtr kept;
      ZVCommandCompletionBlock completion;
      {
        std::lock_guard lock(deletion->mutex);
        if (isMain) deletion->mainResponse = std::move(response);
        if (--deletion->pending > 0) return;
        // Moved out under the lock and used after it is released, so the completion never runs
        // with the mutex held.
        kept = std::move(deletion->mainResponse);
        completion = std::move(deletion->completion);
      }
      if (!completion) return;
      platform::DispatchQueue::main()->async([completion, kept] { completion(kept); });
    });
  }
}
