// OLE start-up per thread, object creation and the task allocator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

namespace {

// How often OleInitialize or CoInitialize ran on this thread, less the matching uninitialisations.
thread_local int initialisations = 0;

HRESULT Initialise() { return initialisations++ == 0 ? S_OK : S_FALSE; }

void Uninitialise() {
  if (initialisations > 0) --initialisations;
}

// Each block is led by a header that records its size, so GetSize and Realloc can answer; the
// header keeps the block aligned as malloc's are.
struct alignas(std::max_align_t) BlockHeader {
  SIZE_T size;
};

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

class TaskMalloc final : public IMalloc {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMalloc)) {
      *object = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  void* STDMETHODCALLTYPE Alloc(SIZE_T size) override {
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (header == nullptr) return nullptr;
    header->size = size;
    return header + 1;
  }

  // The grown part is zero-filled like every new block; size 0 frees the block.
  void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T size) override {
    if (block == nullptr) return Alloc(size);
    if (size == 0) {
      Free(block);
      return nullptr;
    }
    void* grown = Alloc(size);
    if (grown == nullptr) return nullptr;
    const SIZE_T old = HeaderOf(block)->size;
    std::memcpy(grown, block, old < size ? old : size);
    Free(block);
    return grown;
  }

  void STDMETHODCALLTYPE Free(void* block) override {
    if (block != nullptr) std::free(HeaderOf(block));
  }
  SIZE_T STDMETHODCALLTYPE GetSize(void* block) override {
    return block == nullptr ? SIZE_T(-1) : HeaderOf(block)->size;
  }
  // -1: the allocator cannot tell its own blocks from others.
  int STDMETHODCALLTYPE DidAlloc(void* block) override { return block == nullptr ? 0 : -1; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

}  // namespace

namespace winlayer {

IMalloc& TaskAllocator() {
  static TaskMalloc allocator;
  return allocator;
}

}  // namespace winlayer

WINLAYER_API HRESULT WINAPI OleInitialize(LPVOID) { return Initialise(); }
WINLAYER_API void WINAPI OleUninitialize(void) { Uninitialise(); }
WINLAYER_API HRESULT WINAPI CoInitialize(LPVOID) { return Initialise(); }
WINLAYER_API void WINAPI CoUninitialize(void) { Uninitialise(); }

WINLAYER_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                             LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (initialisations == 0) return CO_E_NOTINITIALIZED;
  if (!IsEqualCLSID(rclsid, CLSID_ShellLink) || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  return winlayer::CreateShellLink(riid, ppv);
}

WINLAYER_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return winlayer::TaskAllocator().Alloc(cb); }
WINLAYER_API void WINAPI CoTaskMemFree(LPVOID pv) { winlayer::TaskAllocator().Free(pv); }
