/*
 * Provides the toolbox's start-up counters, last errors, memory handles and string conversions.
 * EnterMovies succeeds after InitializeQTML, and both are counted, so each needs its matching
 * exit. Handles stay the same when resized, but the data they point at may move.
 */
#include "Internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<int> g_initialized{0};
std::atomic<int> g_entered{0};
// Kept per thread, so one thread's calls don't overwrite the error another is about to read.
thread_local OSErr g_moviesError = noErr;
thread_local OSErr g_memError = noErr;

// A handle points at the first member of its block.
struct HandleBlock {
  char* data;
  long size;
};

// Valid only for handles from MakeHandle, where data is the first member and so shares the block's
// address.
HandleBlock* Block(Handle h) { return reinterpret_cast<HandleBlock*>(h); }

Handle MakeHandle(long size, bool clear) {
  if (size < 0) {
    g_memError = paramErr;
    return nullptr;
  }
  auto* block = new (std::nothrow) HandleBlock{nullptr, size};
  // The extra byte gives a handle of size 0 a real address, so null can mean failure.
  if (block) block->data = static_cast<char*>(clear ? std::calloc(size_t(size) + 1, 1) : std::malloc(size_t(size) + 1));
  if (!block || !block->data) {
    delete block;
    g_memError = memFullErr;
    return nullptr;
  }
  g_memError = noErr;
  return &block->data;
}

}  // namespace

namespace qtlayer {
void SetMoviesError(OSErr err) { g_moviesError = err; }
bool ToolboxEntered() { return g_entered.load() > 0; }
}  // namespace qtlayer

OSErr InitializeQTML(long) {
  ++g_initialized;
  return noErr;
}

void TerminateQTML() {
  if (g_initialized.load() > 0) --g_initialized;
}

OSErr EnterMovies() {
  if (g_initialized.load() <= 0) return qtmlUninitialized;
  ++g_entered;
  return noErr;
}

void ExitMovies() {
  if (g_entered.load() > 0) --g_entered;
}

OSErr GetMoviesError() { return g_moviesError; }

// Tries the full start-up and undoes it, leaving both counters as they were.
bool IsMovieToolboxAvailable() {
  if (InitializeQTML(0) != noErr) return false;
  const bool entered = EnterMovies() == noErr;
  if (entered) ExitMovies();
  TerminateQTML();
  return entered;
}

Handle NewHandle(long size) { return MakeHandle(size, false); }
Handle NewHandleClear(long size) { return MakeHandle(size, true); }

void SetHandleSize(Handle h, long size) {
  if (!h || size < 0) {
    g_memError = h ? paramErr : nilHandleErr;
    return;
  }
  HandleBlock* block = Block(h);
  // A failed realloc leaves the old data in place, so the handle keeps its content and size.
  char* grown = static_cast<char*>(std::realloc(block->data, size_t(size) + 1));
  if (!grown) {
    g_memError = memFullErr;
    return;
  }
  if (size > block->size) std::memset(grown + block->size, 0, size_t(size - block->size));
  block->data = grown;
  block->size = size;
  g_memError = noErr;
}

long GetHandleSize(Handle h) { return h ? Block(h)->size : 0; }

void DisposeHandle(Handle h) {
  if (!h) return;
  HandleBlock* block = Block(h);
  std::free(block->data);
  delete block;
}

void HLock(Handle) {}
void HUnlock(Handle) {}
OSErr MemError() { return g_memError; }

// Converts in place: the length byte's room goes to the terminator, so 3, a, b, c becomes a, b, c,
// 0.
char* p2cstr(unsigned char* text) {
  if (!text) return nullptr;
  const size_t length = text[0];
  std::memmove(text, text + 1, length);
  text[length] = 0;
  return reinterpret_cast<char*>(text);
}

unsigned char* c2pstr(char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  // The length must fit one byte, so longer text is cut to 255 characters.
  if (length > 255) length = 255;
  std::memmove(text + 1, text, length);
  text[0] = char(length);
  return reinterpret_cast<unsigned char*>(text);
}
