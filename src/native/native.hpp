// Native XML reader with DTD checking.
//
// A second reader of XML table files: libxml2 reads the file and checks it
// against its internal DTD, every element declaration becomes a content
// model, a leaf type is inferred for every leaf element and attribute from
// all values the document holds for it, and the children of every element
// are matched against its content model to build the Tabment.
//
// The reader keeps its tables in containers of its own: a chained hash table
// over prime bucket counts, a growable pointer array, a text buffer and a
// memory registry through which every block of one reading is allocated, so
// that a context is released in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/types/types.hpp"

namespace Native {

// ------------------------------------------------------------ hash table

using hash_fn = uint32_t (*)(const void* key);
using eq_fn = bool (*)(const void* a, const void* b);
using release_fn = void (*)(void* p);

// Texts (null-terminated): h = first byte, then h * 31 + byte, bytes signed,
// 32-bit wrap-around; the empty text hashes to 0.
uint32_t text_hash(const void* key);
bool text_eq(const void* a, const void* b);
// Pointers: the low 32 bits; equality is identity.
uint32_t identity_hash(const void* key);
bool identity_eq(const void* a, const void* b);

// The bucket counts, in growth order.
inline constexpr uint32_t primes[29] = {
    5,         13,        23,        53,        97,        193,      389,      769,
    1543,      3079,      6151,      12289,     24593,     49157,    98317,    196613,
    393241,    786433,    1572869,   3145739,   6291469,   12582917, 25165843, 50331653,
    100663319, 201326611, 402653189, 805306457, 1610612741};

struct hash_entry {
  const void* key = nullptr;
  uintptr_t value = 0;
  uint32_t hash = 0;
  hash_entry* prev = nullptr;
  hash_entry* next = nullptr;
};

// A chained hash table whose buckets are contiguous stretches of one doubly
// linked entry list; iteration follows that list.
struct hash_table {
  uint32_t count = 0;
  struct bucket {
    hash_entry* first;
    hash_entry* last;
  };
  bucket* buckets = nullptr;
  uint32_t size_index = 0;
  hash_entry sentinel;
  hash_fn hash = nullptr;
  eq_fn eq = nullptr;
  release_fn key_release = nullptr;
  release_fn value_release = nullptr;

  uint32_t bucket_count() const { return primes[size_index]; }
};

// A new table (5 buckets), or nullptr when memory runs out.
hash_table* hash_create(hash_fn h, eq_fn e);
// 1, or 0 when memory runs out; an entry with an equal key is replaced.
int hash_set(hash_table* t, const void* key, uintptr_t value);
// The value stored under an equal key, 0 when there is none.
uintptr_t hash_get(const hash_table* t, const void* key);
// The key object stored under an equal key, or nullptr.
const void* hash_get_key(const hash_table* t, const void* key);
// 0 when an entry was removed, -1 when there was none.
int hash_delete(hash_table* t, const void* key, uint32_t h);
// Releases the entries and the bucket array; the table block stays the caller's.
void hash_close(hash_table* t);
// Releases everything, the table block included.
void hash_destroy(hash_table* t);
// Iteration in entry-list order: first entry, then next until nullptr.
hash_entry* hash_first(const hash_table* t);
hash_entry* hash_next(const hash_table* t, const hash_entry* e);

// ------------------------------------------------------- memory registry

// Every block of one reading, so that a context is released in one pass.
struct memory_registry {
  hash_table* blocks = nullptr;
};
// Blocks registered with the value 1; Maketbt::XML_Exception "libxml: can't
// allocate memory" when allocation or registration fails.
void* my_alloc(memory_registry& r, size_t size);
void* my_calloc(memory_registry& r, size_t size);
// Unregisters and frees; an unregistered block is reported on standard error
// ("dubious error in my_free. Memory leak?") and freed all the same.
void my_free(memory_registry& r, void* p);
// Grows a block, moving its registration.
void* my_realloc(memory_registry& r, void* p, size_t size);
// Frees every registered block and the registry's table.
void registry_release(memory_registry& r);

// ---------------------------------------------------- growable arrays

struct ptr_array {
  size_t length = 0;
  size_t capacity = 0;
  void** data = nullptr;
};
ptr_array* array_new(memory_registry& r, size_t capacity);
void array_add(memory_registry& r, ptr_array* a, void* entry);
void array_add_several(memory_registry& r, ptr_array* a, void* const* entries, size_t k);
void array_set_length(ptr_array* a, size_t n);
void array_remove_last(ptr_array* a);
void array_terminate(memory_registry& r, ptr_array* a);
void array_free(memory_registry& r, ptr_array* a);

// ------------------------------------------------------ text buffer

struct text_buffer {
  char* text = nullptr;
  size_t length = 0;
  size_t capacity = 0;  // bytes, room for the terminating zero included
};
text_buffer* buffer_new(memory_registry& r, size_t capacity);
void buffer_append(memory_registry& r, text_buffer* b, const char* s);
void buffer_clear(text_buffer* b);

// --------------------------------------------------------------- reader

struct context;

// The handle of one reading: init, then get once, then clean once. A handle
// that is destroyed without clean releases its context all the same.
class handle {
 public:
  handle() = default;
  explicit handle(context* c) : ctx_(c) {}
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  handle(handle&& o) noexcept : ctx_(o.ctx_) { o.ctx_ = nullptr; }
  handle& operator=(handle&& o) noexcept;
  ~handle();
  context* ctx() const { return ctx_; }
  void reset();

 private:
  context* ctx_ = nullptr;
};

// A new reader context for the file (a null context when memory runs out).
handle get_xml_init_c(const std::string& file_name);
// Reads the file: Tag0 (root type name, Tabment of the root element's
// content). Every failure is Maketbt::XML_Exception.
Types::Tabment get_xml_c(handle& h);
// Releases the context.
void get_xml_clean(handle& h);

// The machine word of a value held in memory (its address), and its low 32
// bits sign-extended.
int64_t get_address(const void* p);
int64_t get_address_int(const void* p);

}  // namespace Native
