#include "OmniraKit/Renderer/Steps/ZVRendererStepNadir.h"

namespace {

void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (!error) return;
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  *error = platform::Error::make(std::string(kZVRendererStepNadirErrorDomain), code, platform::Value(std::move(info)));
}

}  // namespace

bool ZVRendererStepNadir::checkWritingSerializer(const std::shared_ptr<ZVNadirSerializer>& serializer,
                                                 platform::ErrorPtr* error) {
  if (!serializer) {
    fail(error, 1, "No nadirSerializer.");
    return false;
  }
  if (serializer->readMode()) {
    fail(error, 2, "Cannot generate nadir texture for nadirSerializer in read mode.");
    return false;
  }
  return true;
}

ZVTexturePtr ZVRendererStepNadir::startWithStateManager(ZVRendererStateManager&, const ZVTexturePtr&,
                                                        const ZVTexturePtr&, const ZVTexturePtr&, const ZVTexturePtr&,
                                                        const platform::gpu::BufferPtr&, int32_t, int32_t,
                                                        const std::shared_ptr<ZVNadirSerializer>& nadirSerializer,
                                                        const platform::gpu::CommandBufferPtr&,
                                                        platform::ErrorPtr* error) {
  checkWritingSerializer(nadirSerializer, error);
  return nullptr;
}

ZVTexturePtr ZVRendererStepNadir::startWithStateManager(ZVRendererStateManager&, const ZVTexturePtr&,
                                                        const ZVTexturePtr&, const platform::gpu::BufferPtr&, int32_t,
                                                        int32_t,
                                                        const std::shared_ptr<ZVNadirSerializer>& nadirSerializer,
                                                        const platform::gpu::CommandBufferPtr&,
                                                        platform::ErrorPtr* error) {
  checkWritingSerializer(nadirSerializer, error);
  return nullptr;
}

ZVTexturePtr ZVRendererStepNadir::startWithStateManager(ZVRendererStateManager&,
                                                        const std::shared_ptr<ZVNadirSerializer>& nadirSerializer,
                                                        std::optional<int64_t> nadirFileFrameIndex,
                                                        const platform::gpu::CommandBufferPtr&,
                                                        platform::ErrorPtr* error) {
  if (!nadirFileFrameIndex)
    fail(error, 3, "Missing nadirFileFrameIndex.");
  else if (!nadirSerializer || !nadirSerializer->readMode())
    fail(error, 4, "No nadirSerializer in read mode.");
  return nullptr;
}

void ZVRendererStepNadir::nadirCubeMapCorrectionOnCommandBuffer(const platform::gpu::CommandBufferPtr&,
                                                                const ZVTexturePtr&,
                                                                const platform::gpu::RenderPassDescriptorPtr&,
                                                                const ZVTexturePtr&, const platform::gpu::BufferPtr&,
                                                                bool) {}
