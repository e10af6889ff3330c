/*
 * Builds and hands out the renderer's kernels on demand. The factory fixes the device, the library
 * and the dispatch-threads flag, and the getters generated by the macro pass their slot to one
 * template, which fills an empty slot with a kernel made from those three values. Getters and
 * setters take the same mutex, so a slot is never read while it is being replaced.
 */
#include "OmniraKit/Renderer/ZVRendererKernels.h"

#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVBandReprojectionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/Kernels/ZVCostMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVCreateMaskKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQLut3DKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPreStitchKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQSharpenKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVImageDerivativeKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVNadirKernel.h"
#include "OmniraKit/Renderer/ZVRenderKernelUtilities.h"

std::shared_ptr<ZVRendererKernels> ZVRendererKernels::initWithMetalDevice(platform::gpu::DevicePtr device,
                                                                          platform::gpu::LibraryPtr library) {
  // Only the device is checked; a null library goes through to the kernels as it is.
  if (!device) return nullptr;
  // The query must come before the next line, which moves the device away.
  const bool support = ZVRenderKernelUtilities::checkForDispatchThreadsSupportForDevice(device);
  // Plain new, because std::make_shared cannot reach the private constructor.
  return std::shared_ptr<ZVRendererKernels>(new ZVRendererKernels(std::move(device), std::move(library), support));
}

template <class Kernel>
std::shared_ptr<Kernel> ZVRendererKernels::lazily(std::shared_ptr<Kernel>& slot) {
  // Held while the kernel is built, so a second caller waits and then finds the slot filled. The
  // mutex is not recursive: a kernel constructor that called back into this set would deadlock.
  std::lock_guard lock(mutex_);
  if (!slot) slot = std::make_shared<Kernel>(device_, library_, dispatchThreadsSupport_);
  return slot;
}

// The field is the getter's name plus an underscore, so the two must stay in step: nadirKernel()
// uses nadirKernel_. A new kernel needs a line below, its include here, and its declarations and
// field in the header.
#define ZV_KERNEL_SLOT(Type, getter, setter)                          \
  std::shared_ptr<Type> ZVRendererKernels::getter() { return lazily(getter##_); } \
  void ZVRendererKernels::setter(std::shared_ptr<Type> kernel) {      \
    std::lock_guard lock(mutex_);                                     \
    getter##_ = std::move(kernel);                                    \
  }

ZV_KERNEL_SLOT(ZVGaussianBlurKernel, gaussianBlurKernel, setGaussianBlurKernel)
ZV_KERNEL_SLOT(ZVAdditionKernel, additionKernalCompress, setAdditionKernalCompress)
ZV_KERNEL_SLOT(ZVConvertPixelFormat, convertPixelFormatKernel, setConvertPixelFormatKernel)
ZV_KERNEL_SLOT(ZVIQLut3DKernel, iqLut3DKernel, setIqLut3DKernel)
ZV_KERNEL_SLOT(ZVIQSharpenKernel, iqSharpenKernel, setIqSharpenKernel)
ZV_KERNEL_SLOT(ZVIQPreStitchKernel, iqPreStitchKernel, setIqPreStitchKernel)
ZV_KERNEL_SLOT(ZVIQPostStitchKernel, iqPostStitchKernel, setIqPostStitchKernel)
ZV_KERNEL_SLOT(ZVFishEyeToEquirectangularKernel, fishEyeToEquirectangularKernel, setFishEyeToEquirectangularKernel)
ZV_KERNEL_SLOT(ZVCreateMaskKernel, createMaskKernel, setCreateMaskKernel)
ZV_KERNEL_SLOT(ZVNadirKernel, nadirKernel, setNadirKernel)
ZV_KERNEL_SLOT(ZVBandReprojectionKernel, bandReprojectionKernel, setBandReprojectionKernel)
ZV_KERNEL_SLOT(ZVImageDerivativeKernel, imageDerivativeKernel, setImageDerivativeKernel)
ZV_KERNEL_SLOT(ZVCostMapKernel, costMapKernel, setCostMapKernel)

#undef ZV_KERNEL_SLOT
