/*
 * Builds the receive chain for one camera's webcam and drives it through the downloader. Stream
 * data passes from the downloader to the parser, demultiplexer, video filter and decoder, whose
 * output calls back into this object and on to the current output. Start and stop each place a
 * command in the processor first and then let the downloader run. The mutex guards only the output
 * reference.
 */
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcam.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

std::shared_ptr<ZVCameraWebcam> ZVCameraWebcam::create(const std::shared_ptr<ZVCamera>& camera) {
  auto webcam = std::shared_ptr<ZVCameraWebcam>(new ZVCameraWebcam(camera));
  // Runs after construction because videoOutput() uses weak_from_this(), which is still empty
  // inside the constructor.
  webcam->setupWebcamPipeline(camera);
  return webcam;
}

void ZVCameraWebcam::setupWebcamPipeline(const std::shared_ptr<ZVCamera>& camera) {
  processor_ = std::make_shared<ZVCameraWebcamLTPServerCommandProcessor>(camera);
  auto server = ZVLTPServer::create(camera, processor_);
  server_ = server;
  auto reader = ZVLTPSocketDatagramReader::create(server);
  downloader_ = ZVLTPDownloader::create(reader);
  auto parser = ZVLTPParser::create();
  auto demux = std::make_shared<ZVDemux>();
  auto filter = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
  auto decoder = ZVVideoDecoder::create();
  // The objects from here on are only linked, not started; a link left out would cut the frames
  // off from everything behind it.
  decoder->attachOutput(videoOutput());
  downloader_->setParser(parser);
  parser->attachOutput(demux);
  demux->attachFilter(filter);
  filter->setDecoder(decoder);
  // The demultiplexer resets its filters, and the video filter its decoder.
  downloader_->setPipelineResetHandler([demux] { demux->reset(); });
}

std::shared_ptr<ZVCameraWebcamVideoOutput> ZVCameraWebcam::videoOutput() {
  auto output = std::make_shared<ZVCameraWebcamVideoOutput>();
  // The webcam holds the downloader, and the chain behind it ends in this callback. A strong
  // reference here would close a cycle, and neither would be freed.
  std::weak_ptr<ZVCameraWebcam> weak = weak_from_this();
  output->setSampleBufferReady([weak](const platform::media::SampleBufferPtr& sampleBuffer) {
    if (!sampleBuffer) return;
    auto self = weak.lock();
    if (!self) return;
    // output() has released the mutex by the time it returns, so the receiver may call setOutput()
    // from inside its callback without a deadlock. The local strong reference keeps the receiver
    // alive during the call.
    if (auto current = self->output()) current->webcam(*self, sampleBuffer);
  });
  return output;
}

bool ZVCameraWebcam::isSupported() const {
  auto camera = camera_.lock();
  // A camera that is already gone counts as unsupported.
  return camera && camera->isCommandSupported(kZVCameraCommand_Webcam);
}

void ZVCameraWebcam::startWithResolutionIsLowPower(uint64_t resolution, bool isLowPower, Completion completion) {
  // Must come before the downloader starts, since the processor sends whatever start command it
  // holds when it is asked to. A later start replaces the command.
  processor_->setStartCommand(ZVWebcamCommand::startLTPStreamCommandWithResolution(resolution, isLowPower));
  downloader_->startWithCompletionBlock(std::move(completion));
}

void ZVCameraWebcam::stopWithCompletion(Completion completion) {
  // Same order as for starting: without a stop command in place the processor would report an
  // error and send nothing.
  processor_->setStopCommand(ZVWebcamCommand::stopStreamCommand());
  downloader_->stopWithCompletionBlock(std::move(completion));
}

std::shared_ptr<ZVCameraWebcamOutput> ZVCameraWebcam::output() const {
  std::lock_guard lock(mutex_);
  return output_.lock();
}

void ZVCameraWebcam::setOutput(std::weak_ptr<ZVCameraWebcamOutput> output) {
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
}
