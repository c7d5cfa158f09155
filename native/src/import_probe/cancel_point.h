#pragma once
#include <atomic>
#include <functional>

namespace norlet::import_probe {

// The places where a probe looks at its cancel flag, and nowhere else.
enum class Checkpoint { Root, File, SourceFile, Record };

// Called just before the flag is read (tests use it to cancel at a given place).
using CheckpointHook = std::function<void(Checkpoint)>;

class CancelPoint {
 public:
  CancelPoint(const std::atomic<bool>& flag, const CheckpointHook& hook) : flag_(flag), hook_(hook) {}
  bool cancelled(Checkpoint at) const {
    if (hook_) hook_(at);
    return flag_.load();
  }

 private:
  const std::atomic<bool>& flag_;
  const CheckpointHook& hook_;
};

}  // namespace norlet::import_probe
