#pragma once
// The base of the commands that say where a media item, or one of its companion files, can be
// fetched from the camera's file server. They send nothing: the URL is built from the sender's
// root URL, one of the command's constant forms and the item's names, and the completion receives
// it (a platform::URL object) before execute returns, on the calling thread, because the media
// getters block waiting for it. No URL (no data, no error) when the item lacks the file or a name
// is not safe (ZVMediaFilePath). A transport without a form refuses with SDK error 7, also
// synchronously.
//
// A derived command returns its description and picks, per transport, the form and the names of
// this item; the legacy forms carry no password item, as no request is made.

#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

class ZVMediaURLCommand : public ZVMediaCommand {
 public:
  using ZVMediaCommand::ZVMediaCommand;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  template <class Form>
  struct Choice {
    const Form* form;
    ZVRequestArguments arguments;
  };
  using LegacyChoice = Choice<ZVLegacyForm>;
  using ControlChoice = Choice<ZVControlForm>;

  // The form and arguments of this item's URL; none for no URL. Called only with a media item.
  virtual std::optional<LegacyChoice> legacyURL(const ZVCameraMedia&) const { return std::nullopt; }
  virtual std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const = 0;

  // The arguments of a "<prefix>/DCIM/{}/{}" form: the folder and that file's name; none when
  // the item has no such file.
  static std::optional<ZVRequestArguments> fileArguments(const ZVCameraMedia& media,
                                                         const std::optional<std::string>& fileName);
  // The arguments of a form whose first query item is the item's "folder/name".
  static std::optional<ZVRequestArguments> filePathArguments(const ZVCameraMedia& media);
};
