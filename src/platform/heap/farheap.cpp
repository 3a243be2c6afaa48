// The far heap: every block of far_malloc and of the C++ allocation operators is counted against
// a notional heap and carries guards, so that the memory report shows leaks and corruption.
// This file is linked into every executable as an object (not from the archive), so that the
// replaced operators are always the ones in use.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos.h"
#include "machine.h"
#include "machine_state.h"

namespace {

// Puts a header before each block and an eight-byte marker after it, and links the headers into
// one list that the checks walk. far_malloc and the throwing and nothrow operators meet in
// allocate, and far_free and the delete operators meet in release, so a block may be released by
// either route. Only far_malloc is refused when the notional heap is full; the operators still add
// to the same total. One spin lock guards the list and the totals, while the exemption depth
// belongs to each thread.
constexpr uint32_t kHeadMagic = 0x48454150;  // "HEAP"
constexpr uint64_t kTailMagic = 0x5441494C47554152ULL;
constexpr uint32_t kExempt = 1;

// Sits directly before the caller's data, so its size must stay a multiple of 16 to keep that data
// aligned.
struct alignas(16) Header {
  uint32_t magic;
  uint32_t flags;
  size_t size;
  Header* prev;
  Header* next;
  void* raw;
};

// These globals have constant initial values, so operator new already works while other files'
// static objects are being constructed.
Header* blocks = nullptr;
long heap_size = 16L * 1024 * 1024;
long in_use = 0;
bool corrupt = false;
thread_local int exempt_depth = 0;  // a scope of one thread exempts only that thread's blocks
std::atomic_flag lock_flag = ATOMIC_FLAG_INIT;

// Not recursive: code holding it must not use new, delete or any function here that locks, or the
// thread spins forever.
struct Lock {
  Lock() {
    while (lock_flag.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { lock_flag.clear(std::memory_order_release); }
};

Header* header_of(void* p) {
  return reinterpret_cast<Header*>(static_cast<char*>(p) - sizeof(Header));
}

// The marker follows the last data byte at whatever address that is, so it is copied out rather
// than read through a possibly misaligned pointer.
bool tail_ok(const Header* h) {
  uint64_t tail;
  std::memcpy(&tail, reinterpret_cast<const char*>(h + 1) + h->size, sizeof tail);
  return tail == kTailMagic;
}

// Allocates size bytes aligned to align (at least 16); null when the host has no memory or, for a
// limited request, when the notional heap has no room.
void* allocate(size_t size, size_t align, bool limited) {
  if (align < alignof(Header)) align = alignof(Header);
  // Rounds the header up to a multiple of align. With a 48-byte header, align 16 gives 48 and
  // align 64 gives 64; the header then starts 16 bytes into the raw block, which is why raw is
  // stored separately.
  const size_t lead = ((sizeof(Header) + align - 1) / align) * align;
  // Keeps the size sums below from wrapping round, and lets size be converted to a signed type.
  if (size > static_cast<size_t>(PTRDIFF_MAX) - lead - 2 * sizeof(uint64_t) - align) return nullptr;
  Lock lock;
  const bool exempt = exempt_depth > 0;
  // With a heap of 1000 and 900 in use, a request for 100 passes and one for 101 fails.
  if (limited && !exempt &&
      static_cast<long long>(in_use) + static_cast<long long>(size) > heap_size)
    return nullptr;
  // The aligned_alloc size is rounded up to a multiple of align: 100 bytes at align 64 need 64 +
  // 100 + 8 = 172, so 192 are requested.
  void* raw = align > alignof(std::max_align_t)
                  ? std::aligned_alloc(align, ((lead + size + 8 + align - 1) / align) * align)
                  : std::malloc(lead + size + sizeof(uint64_t));
  if (raw == nullptr) return nullptr;
  char* data = static_cast<char*>(raw) + lead;
  Header* h = header_of(data);
  h->magic = kHeadMagic;
  h->flags = exempt ? kExempt : 0;
  h->size = size;
  h->raw = raw;
  h->prev = nullptr;
  h->next = blocks;
  if (blocks != nullptr) blocks->prev = h;
  blocks = h;
  std::memcpy(data + size, &kTailMagic, sizeof kTailMagic);
  if (!exempt) in_use += static_cast<long>(size);
  return data;
}

void release(void* p) {
  if (p == nullptr) return;
  Lock lock;
  Header* h = header_of(p);
  if (h->magic != kHeadMagic) {  // not ours, or its head was overwritten: leave it alone
    corrupt = true;
    return;
  }
  // A damaged tail is only recorded; the block is still unlinked and freed.
  if (!tail_ok(h)) corrupt = true;
  if (h->prev != nullptr)
    h->prev->next = h->next;
  else
    blocks = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
  // Goes by the flag stored at allocation, not the current depth, so a block may be freed outside
  // the scope that created it.
  if ((h->flags & kExempt) == 0) in_use -= static_cast<long>(h->size);
  h->magic = 0;
  std::free(h->raw);
}

// Retries for as long as a new handler is installed, so the handler must free memory, remove
// itself, throw or end the program. It runs after allocate has dropped the lock and may therefore
// allocate or free.
void* new_or_throw(size_t size, size_t align) {
  for (;;) {
    void* p = allocate(size == 0 ? 1 : size, align, false);
    if (p != nullptr) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* far_malloc(size_t size) { return allocate(size == 0 ? 1 : size, alignof(Header), true); }
void far_free(void* block) { release(block); }

long farcoreleft() {
  Lock lock;
  // Usage can exceed the limit through operator new or a lowered heap size, hence the floor of
  // zero.
  return in_use >= heap_size ? 0 : heap_size - in_use;
}

// Returns -1 for damage, 1 when no counted block is live and 2 otherwise. Exempt blocks are
// checked but not counted, and damage noted by release makes every later call return -1.
int farheapcheck() {
  Lock lock;
  if (corrupt) return -1;
  int counted = 0;
  for (const Header* h = blocks; h != nullptr; h = h->next) {
    if (h->magic != kHeadMagic || !tail_ok(h) || (h->next != nullptr && h->next->prev != h))
      return -1;
    if ((h->flags & kExempt) == 0) ++counted;
  }
  return counted == 0 ? 1 : 2;
}

void dos_set_heap_size(long bytes) {
  Lock lock;
  heap_size = bytes < 0 ? 0 : bytes;
}

long dos_heap_size() {
  Lock lock;
  return heap_size;
}

long dos_heap_used() {
  Lock lock;
  return in_use;
}

namespace machine {

HeapExempt::HeapExempt() {
  Lock lock;
  ++exempt_depth;
}

HeapExempt::~HeapExempt() {
  Lock lock;
  --exempt_depth;
}

// Suspends any exemption on this thread, however deeply nested: depth 2 becomes 0 here and 2 again
// in the destructor, which must run on the same thread.
HeapCounted::HeapCounted() {
  Lock lock;
  saved_ = exempt_depth;
  exempt_depth = 0;
}

HeapCounted::~HeapCounted() {
  Lock lock;
  exempt_depth = saved_;
}

namespace detail {

// Gives the bytes left from p to the end of its block: 30 bytes into a block of 100 gives 70. One
// past the end belongs to no block and gives -1.
long heap_block_extent(const void* p) {
  Lock lock;
  const char* c = static_cast<const char*>(p);
  for (const Header* h = blocks; h != nullptr; h = h->next) {
    const char* data = reinterpret_cast<const char*>(h + 1);
    if (c >= data && c < data + h->size) return static_cast<long>(data + h->size - c);
  }
  return -1;
}

}  // namespace detail
}  // namespace machine

// ---- The C++ allocation operators, all forms ---------------------------------------------------

void* operator new(size_t size) { return new_or_throw(size, 0); }
void* operator new[](size_t size) { return new_or_throw(size, 0); }
void* operator new(size_t size, std::align_val_t a) {
  return new_or_throw(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a) {
  return new_or_throw(size, static_cast<size_t>(a));
}

// The new handler still runs here, and whatever it throws also becomes null.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return new_or_throw(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return new_or_throw(size, static_cast<size_t>(a));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(size, a, t);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
