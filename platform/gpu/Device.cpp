/*
 * Makes the objects that GPU work is built from, on either the shared CPU device or a fresh
 * recording device; the two differ in name and in whether they hold a GPURecording. The makers
 * that can refuse a request return null and fill the caller's error pointer, if one was given, and
 * they clear that pointer on success.
 */
#include "platform/gpu/Device.h"

#include "platform/gpu/ShaderLibraryRegistry.h"

namespace platform::gpu {
namespace {

ErrorPtr makeError(std::string_view domain, int64_t code, std::string description) {
  Dictionary info;
  info[kLocalizedDescriptionKey] = Value(std::move(description));
  return Error::make(std::string(domain), code, Value(std::move(info)));
}

}  // namespace

std::shared_ptr<Device> Device::createSystemDefault() {
  // The static is initialised once even if several threads arrive together. The constructor is
  // private, so make_shared cannot reach it and plain new is used.
  static const std::shared_ptr<Device> device(new Device("CPU compute device", nullptr));
  return device;
}

std::shared_ptr<Device> Device::createRecording() {
  return std::shared_ptr<Device>(new Device("Recording device", std::make_shared<GPURecording>()));
}

// shared_from_this needs a device already owned by a shared_ptr, which the private constructor and
// the two factories ensure.
CommandQueuePtr Device::newCommandQueue() { return CommandQueue::create(shared_from_this()); }

BufferPtr Device::newBuffer(size_t length, uint32_t options) { return Buffer::create(length, nullptr, options); }

BufferPtr Device::newBuffer(const void* bytes, size_t length, uint32_t options) {
  return Buffer::create(length, bytes, options);
}

TexturePtr Device::newTexture(const TextureDescriptor& descriptor) { return Texture::create(descriptor); }

LibraryPtr Device::newDefaultLibrary(std::string_view bundle, ErrorPtr* error) {
  // Checks the bundle's name and nothing inside it: an unknown function shows up later, when the
  // library is asked for it.
  if (!ShaderLibraryRegistry::shared().hasLibrary(bundle)) {
    if (error) *error = makeError(kLibraryErrorDomain, kLibraryErrorNotFound, "no shader library in " + std::string(bundle));
    return nullptr;
  }
  if (error) *error = nullptr;
  return std::make_shared<Library>(std::string(bundle));
}

ComputePipelineStatePtr Device::newComputePipelineState(const FunctionPtr& function, ErrorPtr* error) {
  // The null test must come first. A kernel made with an empty body is refused here too, rather
  // than failing when it is dispatched.
  if (!function || function->functionType() != FunctionType::Kernel || !function->computeKernel()) {
    if (error) *error = makeError(kPipelineErrorDomain, kPipelineErrorInvalidFunction, "not a compute kernel");
    return nullptr;
  }
  if (error) *error = nullptr;
  return std::make_shared<ComputePipelineState>(function);
}

RenderPipelineStatePtr Device::newRenderPipelineState(const RenderPipelineDescriptor& descriptor, ErrorPtr* error) {
  // Vertex functions have no body, so their kind is all there is to test; a fragment function must
  // also carry code.
  const bool vertexOK = descriptor.vertexFunction && descriptor.vertexFunction->functionType() == FunctionType::Vertex;
  const bool fragmentOK = descriptor.fragmentFunction &&
                          descriptor.fragmentFunction->functionType() == FunctionType::Fragment &&
                          descriptor.fragmentFunction->fragmentFunction();
  if (!vertexOK || !fragmentOK) {
    // If both functions are wrong, the message names the vertex function.
    if (error) {
      *error = makeError(kPipelineErrorDomain, kPipelineErrorInvalidFunction,
                         vertexOK ? "not a fragment function" : "not a vertex function");
    }
    return nullptr;
  }
  if (error) *error = nullptr;
  return std::make_shared<RenderPipelineState>(descriptor);
}

DepthStencilStatePtr Device::newDepthStencilState(const DepthStencilDescriptor& descriptor) {
  return std::make_shared<DepthStencilState>(descriptor);
}

FencePtr Device::newFence() { return std::make_shared<Fence>(); }

SharedEventPtr Device::newSharedEvent() { return SharedEvent::create(); }

}  // namespace platform::gpu
