/*
 * Declares the set that owns one shared kernel per kind for a single device and library. Callers
 * obtain it from the factory, then ask a getter for a kernel, which is built at that moment if its
 * slot is empty. A setter puts another kernel in the slot or, given null, empties it. The device,
 * library and flag are constant after construction, while the slots change under one mutex.
 */
#pragma once
// The renderer's kernel set: one wrapper of each kind, made on first request with the renderer's
// device, library and dispatch-threads flag, then shared by every step. A first request from two
// threads at once still makes one wrapper. Thread-safe.

#include <memory>
#include <mutex>

#include "platform/gpu/Device.h"
#include "platform/gpu/Library.h"

// Forward declarations are enough here, since a shared_ptr may name an incomplete type. The full
// definitions are needed only where a kernel is constructed, in the .cpp, which spares users of
// this header the kernel headers.
class ZVAdditionKernel;
class ZVBandReprojectionKernel;
class ZVCostMapKernel;
class ZVConvertPixelFormat;
class ZVCreateMaskKernel;
class ZVFishEyeToEquirectangularKernel;
class ZVGaussianBlurKernel;
class ZVImageDerivativeKernel;
class ZVIQLut3DKernel;
class ZVIQPostStitchKernel;
class ZVIQPreStitchKernel;
class ZVIQSharpenKernel;
class ZVNadirKernel;

// Neither copyable nor movable, because of the mutex and the constant fields, so it is shared
// through the pointer the factory returns.
class ZVRendererKernels {
 public:
  // None for no device. The flag comes from the device's feature sets.
  static std::shared_ptr<ZVRendererKernels> initWithMetalDevice(platform::gpu::DevicePtr device,
                                                                platform::gpu::LibraryPtr library);

  // Returns a reference into this object, good only while the set lives. No lock is needed, as the
  // field never changes.
  const platform::gpu::DevicePtr& device() const { return device_; }
  const platform::gpu::LibraryPtr& library() const { return library_; }
  bool dispatchThreadsSupport() const { return dispatchThreadsSupport_; }

  // Not const, because the first call may fill the slot. The result is the caller's own shared
  // reference, so a later setter call does not destroy a kernel still in use.
  std::shared_ptr<ZVGaussianBlurKernel> gaussianBlurKernel();
  // Null empties the slot, and the next gaussianBlurKernel() then builds a fresh kernel. Callers
  // that already hold the old one keep it; this holds for the other setters too.
  void setGaussianBlurKernel(std::shared_ptr<ZVGaussianBlurKernel> kernel);
  std::shared_ptr<ZVAdditionKernel> additionKernalCompress();
  void setAdditionKernalCompress(std::shared_ptr<ZVAdditionKernel> kernel);
  std::shared_ptr<ZVConvertPixelFormat> convertPixelFormatKernel();
  void setConvertPixelFormatKernel(std::shared_ptr<ZVConvertPixelFormat> kernel);
  std::shared_ptr<ZVIQLut3DKernel> iqLut3DKernel();
  void setIqLut3DKernel(std::shared_ptr<ZVIQLut3DKernel> kernel);
  std::shared_ptr<ZVIQSharpenKernel> iqSharpenKernel();
  void setIqSharpenKernel(std::shared_ptr<ZVIQSharpenKernel> kernel);
  std::shared_ptr<ZVIQPreStitchKernel> iqPreStitchKernel();
  void setIqPreStitchKernel(std::shared_ptr<ZVIQPreStitchKernel> kernel);
  std::shared_ptr<ZVIQPostStitchKernel> iqPostStitchKernel();
  void setIqPostStitchKernel(std::shared_ptr<ZVIQPostStitchKernel> kernel);
  std::shared_ptr<ZVFishEyeToEquirectangularKernel> fishEyeToEquirectangularKernel();
  void setFishEyeToEquirectangularKernel(std::shared_ptr<ZVFishEyeToEquirectangularKernel> kernel);
  std::shared_ptr<ZVCreateMaskKernel> createMaskKernel();
  void setCreateMaskKernel(std::shared_ptr<ZVCreateMaskKernel> kernel);
  // The seam corrections' kernels (nadir strip and correction, warp band, derivative, cost map).
  std::shared_ptr<ZVNadirKernel> nadirKernel();
  void setNadirKernel(std::shared_ptr<ZVNadirKernel> kernel);
  std::shared_ptr<ZVBandReprojectionKernel> bandReprojectionKernel();
  void setBandReprojectionKernel(std::shared_ptr<ZVBandReprojectionKernel> kernel);
  std::shared_ptr<ZVImageDerivativeKernel> imageDerivativeKernel();
  void setImageDerivativeKernel(std::shared_ptr<ZVImageDerivativeKernel> kernel);
  std::shared_ptr<ZVCostMapKernel> costMapKernel();
  void setCostMapKernel(std::shared_ptr<ZVCostMapKernel> kernel);

 private:
  // Private, so that a set can only come from initWithMetalDevice, which has already refused a
  // null device.
  ZVRendererKernels(platform::gpu::DevicePtr device, platform::gpu::LibraryPtr library, bool dispatchThreadsSupport)
      : device_(std::move(device)), library_(std::move(library)), dispatchThreadsSupport_(dispatchThreadsSupport) {}
  // Defined in the .cpp and so usable only there. The slot passed in must be one of the fields
  // below, since the lock taken is this object's mutex.
  template <class Kernel>
  std::shared_ptr<Kernel> lazily(std::shared_ptr<Kernel>& slot);

  // These three are constant, which lets the accessors above read them without the mutex.
  const platform::gpu::DevicePtr device_;
  const platform::gpu::LibraryPtr library_;
  const bool dispatchThreadsSupport_;
  // One mutex guards all the slots, so building one kernel also holds up requests for the others.
  std::mutex mutex_;
  // Each slot stays empty until its getter or setter is first called.
  std::shared_ptr<ZVGaussianBlurKernel> gaussianBlurKernel_;
  std::shared_ptr<ZVAdditionKernel> additionKernalCompress_;
  std::shared_ptr<ZVConvertPixelFormat> convertPixelFormatKernel_;
  std::shared_ptr<ZVIQLut3DKernel> iqLut3DKernel_;
  std::shared_ptr<ZVIQSharpenKernel> iqSharpenKernel_;
  std::shared_ptr<ZVIQPreStitchKernel> iqPreStitchKernel_;
  std::shared_ptr<ZVIQPostStitchKernel> iqPostStitchKernel_;
  std::shared_ptr<ZVFishEyeToEquirectangularKernel> fishEyeToEquirectangularKernel_;
  std::shared_ptr<ZVCreateMaskKernel> createMaskKernel_;
  std::shared_ptr<ZVNadirKernel> nadirKernel_;
  std::shared_ptr<ZVBandReprojectionKernel> bandReprojectionKernel_;
  std::shared_ptr<ZVImageDerivativeKernel> imageDerivativeKernel_;
  std::shared_ptr<ZVCostMapKernel> costMapKernel_;
};
