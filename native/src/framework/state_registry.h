#pragma once
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

namespace norlet::framework {

// One slot per managed type. The program's own states are filled before the
// application is built; a module's private state may instead be made on its
// first use with get_or_make. Registering a type twice is a programming fault.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = slots_.emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted) {
      std::fprintf(stderr, "[framework] state type registered twice: %s\n", typeid(T).name());
      std::abort();
    }
  }

  // Optional lookup: nullptr when the type was never registered.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(std::type_index(typeid(T)));
    if (it == slots_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Lookup where absence is a programming fault.
  template <class T>
  std::shared_ptr<T> get() const {
    auto value = try_get<T>();
    if (!value) {
      std::fprintf(stderr, "[framework] state not managed: %s\n", typeid(T).name());
      std::abort();
    }
    return value;
  }

  // The slot of T, made with make() when it is still empty. Two threads asking
  // at once get the same one; a make() that asks for another state may.
  template <class T, class Make>
  T& get_or_make(Make make) {
    if (auto value = try_get<T>()) return *value;
    std::lock_guard lock(make_mutex_);
    if (auto value = try_get<T>()) return *value;
    std::shared_ptr<T> value = make();
    manage<T>(value);
    return *value;
  }

 private:
  mutable std::mutex mutex_;
  std::recursive_mutex make_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace norlet::framework
