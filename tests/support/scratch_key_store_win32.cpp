/*
 * Gives a test a registry tree of its own, behind a store that removes it at the end.
 * ScratchKeyStore clears the root, opens a Win32 store on it and wraps that store. The wrapper
 * hands each call on unchanged; what it adds is a destructor that deletes the tree.
 */
#include <windows.h>

#include <atomic>

#include "platform/win32/win32_key_store.h"
#include "support/scratch_key_store.h"

namespace ostrel::test {
namespace {

// The store of a key of its own, which goes with the store.
class ScratchStore final : public platform::KeyStore {
 public:
  ScratchStore(std::unique_ptr<platform::Win32KeyStore> inner, std::string root)
      : inner_(std::move(inner)), root_(std::move(root)) {}
  ~ScratchStore() override {
    // The inner store is destroyed before its tree is deleted; left to the members' own
    // destruction, it would still be alive during the deletion.
    inner_.reset();
    platform::DeleteKeyTree(root_);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  Handle CreateKey(Handle parent, const char* subPath) override { return inner_->CreateKey(parent, subPath); }
  void CloseKey(Handle key) override { inner_->CloseKey(key); }
  bool SetValue(Handle key, const char* name, ValueType type, const void* data, std::size_t size) override {
    return inner_->SetValue(key, name, type, data, size);
  }
  bool QueryValue(Handle key, const char* name, ValueType& type, void* data, std::size_t capacity,
                  std::size_t& size) override {
    return inner_->QueryValue(key, name, type, data, capacity, size);
  }
  bool DeleteKey(Handle parent, const char* subPath) override { return inner_->DeleteKey(parent, subPath); }
  bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) override {
    return inner_->EnumSubKey(key, index, name, size);
  }

 private:
  std::unique_ptr<platform::Win32KeyStore> inner_;
  const std::string root_;
};

}  // namespace

std::unique_ptr<platform::KeyStore> ScratchKeyStore(std::string& error) {
  // Atomic, so that calls from several threads get different roots: in process 1234 the first call
  // takes store-1234-1, the second store-1234-2.
  static std::atomic<int> counter{0};
  const std::string root = "Software\\OstrelTest\\store-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++counter);
  platform::DeleteKeyTree(root);  // left over from an earlier run of the same process id
  auto inner = platform::Win32KeyStore::Open(root, error);
  if (!inner) return nullptr;
  return std::make_unique<ScratchStore>(std::move(inner), root);
}

}  // namespace ostrel::test
