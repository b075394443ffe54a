// Native XML reader with DTD checking, and its containers.
#include "native/native.hpp"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "io/xml/maketbt.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_files.hpp"

namespace Native {

using Types::Tabment;

// =============================================================== hash table

uint32_t text_hash(const void* key) {
  const auto* s = static_cast<const char*>(key);
  if (s == nullptr || *s == '\0') return 0;
  auto byte = [](char c) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  };
  uint32_t h = byte(*s++);
  for (; *s != '\0'; ++s) h = h * 31u + byte(*s);
  return h;
}
bool text_eq(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}
uint32_t identity_hash(const void* key) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}
bool identity_eq(const void* a, const void* b) { return a == b; }

namespace {

using bucket = hash_table::bucket;

void empty_buckets(hash_table* t, bucket* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) b[i] = bucket{&t->sentinel, &t->sentinel};
}

bucket& bucket_of(hash_table* t, uint32_t h) { return t->buckets[h % t->bucket_count()]; }

hash_entry* find(const hash_table* t, const void* key, uint32_t h) {
  const bucket& b = t->buckets[h % t->bucket_count()];
  if (b.first == &t->sentinel) return nullptr;
  for (hash_entry* e = b.first;; e = e->next) {
    if (e->hash == h && t->eq(e->key, key)) return e;
    if (e == b.last) return nullptr;
  }
}

// A new entry goes to the end of the list when its bucket is empty, else
// just before the bucket's first entry.
void place(hash_table* t, hash_entry* e) {
  bucket& b = bucket_of(t, e->hash);
  hash_entry* s = &t->sentinel;
  if (b.first == s) {
    e->prev = s->prev;
    e->next = s;
    s->prev->next = e;
    s->prev = e;
    b.first = b.last = e;
    return;
  }
  e->next = b.first;
  e->prev = b.first->prev;
  b.first->prev->next = e;
  b.first->prev = e;
  b.first = e;
}

bool grow(hash_table* t) {
  if (t->size_index + 1 >= std::size(primes)) return true;  // the last size stays
  const uint32_t n = primes[t->size_index + 1];
  auto* nb = static_cast<bucket*>(std::malloc(sizeof(bucket) * n));
  if (nb == nullptr) return false;
  std::free(t->buckets);
  t->buckets = nb;
  ++t->size_index;
  empty_buckets(t, nb, n);
  hash_entry* e = t->sentinel.next;
  t->sentinel.next = t->sentinel.prev = &t->sentinel;
  while (e != &t->sentinel) {
    hash_entry* next = e->next;
    place(t, e);
    e = next;
  }
  return true;
}

void release(hash_table* t, hash_entry* e) {
  if (t->key_release != nullptr) t->key_release(const_cast<void*>(e->key));
  if (t->value_release != nullptr) t->value_release(reinterpret_cast<void*>(e->value));
  std::free(e);
}

}  // namespace

hash_table* hash_create(hash_fn h, eq_fn e) {
  auto* t = static_cast<hash_table*>(std::calloc(1, sizeof(hash_table)));
  if (t == nullptr) return nullptr;
  t->buckets = static_cast<bucket*>(std::malloc(sizeof(bucket) * primes[0]));
  if (t->buckets == nullptr) {
    std::free(t);
    return nullptr;
  }
  t->sentinel.next = t->sentinel.prev = &t->sentinel;
  empty_buckets(t, t->buckets, primes[0]);
  t->hash = h;
  t->eq = e;
  return t;
}

int hash_set(hash_table* t, const void* key, uintptr_t value) {
  const uint32_t h = t->hash(key);
  hash_delete(t, key, h);
  if (t->count >= t->bucket_count() && !grow(t)) return 0;
  auto* e = static_cast<hash_entry*>(std::malloc(sizeof(hash_entry)));
  if (e == nullptr) return 0;
  *e = hash_entry{key, value, h, nullptr, nullptr};
  place(t, e);
  ++t->count;
  return 1;
}

uintptr_t hash_get(const hash_table* t, const void* key) {
  const hash_entry* e = find(t, key, t->hash(key));
  return e != nullptr ? e->value : 0;
}

const void* hash_get_key(const hash_table* t, const void* key) {
  const hash_entry* e = find(t, key, t->hash(key));
  return e != nullptr ? e->key : nullptr;
}

int hash_delete(hash_table* t, const void* key, uint32_t h) {
  hash_entry* e = find(t, key, h);
  if (e == nullptr) return -1;
  bucket& b = bucket_of(t, h);
  if (b.first == e && b.last == e) {
    b.first = b.last = &t->sentinel;
  } else if (b.first == e) {
    b.first = e->next;
  } else if (b.last == e) {
    b.last = e->prev;
  }
  e->prev->next = e->next;
  e->next->prev = e->prev;
  release(t, e);
  --t->count;
  return 0;
}

void hash_close(hash_table* t) {
  hash_entry* e = t->sentinel.next;
  while (e != &t->sentinel) {
    hash_entry* next = e->next;
    release(t, e);
    e = next;
  }
  t->sentinel.next = t->sentinel.prev = &t->sentinel;
  t->count = 0;
  std::free(t->buckets);
  t->buckets = nullptr;
}

void hash_destroy(hash_table* t) {
  if (t == nullptr) return;
  hash_close(t);
  std::free(t);
}

hash_entry* hash_first(const hash_table* t) {
  return t->sentinel.next == &t->sentinel ? nullptr : t->sentinel.next;
}
hash_entry* hash_next(const hash_table* t, const hash_entry* e) {
  return e->next == &t->sentinel ? nullptr : e->next;
}

// ========================================================== memory registry

namespace {
[[noreturn]] void out_of_memory() { throw Maketbt::XML_Exception("libxml: can't allocate memory"); }
}  // namespace

void* my_alloc(memory_registry& r, size_t size) {
  void* p = std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) out_of_memory();
  if (hash_set(r.blocks, p, 1) == 0) {
    std::free(p);
    out_of_memory();
  }
  return p;
}

void* my_calloc(memory_registry& r, size_t size) { return my_alloc(r, size); }

void my_free(memory_registry& r, void* p) {
  if (p == nullptr) return;
  if (hash_delete(r.blocks, p, identity_hash(p)) != 0)
    Trace::err_text() << "dubious error in my_free. Memory leak?\n";
  std::free(p);
}

void* my_realloc(memory_registry& r, void* p, size_t size) {
  // The registration moves with the block; a failed growth keeps the old one.
  hash_delete(r.blocks, p, identity_hash(p));
  void* q = std::realloc(p, size == 0 ? 1 : size);
  if (q == nullptr) {
    hash_set(r.blocks, p, 1);
    out_of_memory();
  }
  if (hash_set(r.blocks, q, 1) == 0) {
    std::free(q);
    out_of_memory();
  }
  return q;
}

void registry_release(memory_registry& r) {
  if (r.blocks == nullptr) return;
  for (hash_entry* e = hash_first(r.blocks); e != nullptr; e = hash_next(r.blocks, e))
    std::free(const_cast<void*>(e->key));
  hash_destroy(r.blocks);
  r.blocks = nullptr;
}

// ========================================================= growable arrays

ptr_array* array_new(memory_registry& r, size_t capacity) {
  auto* a = static_cast<ptr_array*>(my_calloc(r, sizeof(ptr_array)));
  a->data = static_cast<void**>(my_alloc(r, sizeof(void*) * std::max<size_t>(capacity, 1)));
  a->capacity = capacity;
  return a;
}

namespace {
void reserve(memory_registry& r, ptr_array* a, size_t capacity) {
  a->data = static_cast<void**>(my_realloc(r, a->data, sizeof(void*) * capacity));
  a->capacity = capacity;
}
}  // namespace

void array_add(memory_registry& r, ptr_array* a, void* entry) {
  if (a->length == a->capacity) reserve(r, a, std::max<size_t>(1, a->capacity * 2));
  a->data[a->length++] = entry;
}

void array_add_several(memory_registry& r, ptr_array* a, void* const* entries, size_t k) {
  if (a->length + k + 1 > a->capacity) reserve(r, a, std::max(a->capacity * 2, a->length + k + 1));
  std::copy(entries, entries + k, a->data + a->length);
  a->length += k;
}

void array_set_length(ptr_array* a, size_t n) {
  if (n > a->capacity) throw Velk::Invalid_argument("array_set_length");
  a->length = n;
}

void array_remove_last(ptr_array* a) {
  if (a->length == 0) throw Velk::Invalid_argument("array_remove_last");
  --a->length;
}

void array_terminate(memory_registry& r, ptr_array* a) {
  if (a->length == a->capacity) reserve(r, a, a->capacity + 1);
  a->data[a->length] = nullptr;
}

void array_free(memory_registry& r, ptr_array* a) {
  if (a == nullptr) return;
  my_free(r, a->data);
  my_free(r, a);
}

// ============================================================= text buffer

text_buffer* buffer_new(memory_registry& r, size_t capacity) {
  auto* b = static_cast<text_buffer*>(my_calloc(r, sizeof(text_buffer)));
  b->capacity = std::max<size_t>(capacity, 1);
  b->text = static_cast<char*>(my_alloc(r, b->capacity));
  b->text[0] = '\0';
  return b;
}

void buffer_append(memory_registry& r, text_buffer* b, const char* s) {
  if (s == nullptr || *s == '\0') return;
  const size_t add = std::strlen(s);
  if (b->length + add + 1 > b->capacity) {
    b->capacity = b->length + add + 1;
    b->text = static_cast<char*>(my_realloc(r, b->text, b->capacity));
  }
  std::memcpy(b->text + b->length, s, add + 1);
  b->length += add;
}

void buffer_clear(text_buffer* b) {
  b->length = 0;
  b->text[0] = '\0';
}

// ================================================================== reader

namespace {

enum node_kind : int { K_EMPTY = 0, K_NAME = 1, K_LIST = 2, K_OPT = 3, K_SEQ = 4, K_CHOICE = 5 };
enum leaf_kind : uintptr_t {
  L_TEXT = 1,
  L_UNDECIDED = 2,
  L_DECIMAL = 3,
  L_INTEGER = 4,
  L_BAR = 5,
  L_BOOL = 6
};
constexpr uint64_t unbounded = UINT64_MAX;

// A content-model node.
struct snode {
  int kind;
  const char* name;    // K_NAME: interned
  snode* member;       // K_LIST, K_OPT
  ptr_array* members;  // K_SEQ, K_CHOICE
  uint64_t min;
  uint64_t max;
  const char** first;  // null-terminated
  const char** last;
  const char** all;
  bool prepared;
};

// One attribute, element child or text child of the element being read.
struct item {
  enum kind_t { Element = 0, Attribute = 1, Text = 2 } kind;
  std::vector<const snode*> schemes;  // per depth: the node matched against
  std::vector<size_t> idx;            // per depth: the position in the node above
  const char* name;                   // interned
  xmlNode* node;                      // element or text
  xmlAttr* attr;                      // attribute
  xmlNode* owner;                     // the element carrying the attribute
};

}  // namespace

struct context {
  hash_table* names = nullptr;
  hash_table* attr_names = nullptr;
  hash_table* element_schemes = nullptr;
  hash_table* leaf_kinds = nullptr;
  memory_registry reg;
  std::string file_name;
  xmlDocPtr doc = nullptr;
  xmlDtdPtr dtd = nullptr;
  std::vector<std::string> messages;  // in report order
  std::vector<std::string> names_array;
  std::vector<Tabment> empty_colls;
  hash_table* name_pos = nullptr;
  hash_table* coll_pos = nullptr;
  text_buffer* buf = nullptr;
  const char* pcdata = nullptr;  // "#PCDATA" once interned
};

namespace {

void destroy(context* c) {
  if (c == nullptr) return;
  if (c->doc != nullptr) xmlFreeDoc(c->doc);
  for (hash_table* t :
       {c->names, c->attr_names, c->element_schemes, c->leaf_kinds, c->name_pos, c->coll_pos})
    hash_destroy(t);
  registry_release(c->reg);
  delete c;
}

[[noreturn]] void fail(const std::string& text) { throw Maketbt::XML_Exception(text); }

std::string format1(const char* fmt, const std::string& arg) {
  std::string out;
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

const char* cstr(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// ------------------------------------------------------ interning, tables

const char* intern(context& c, const std::string& s) {
  if (const void* k = hash_get_key(c.names, s.c_str())) return static_cast<const char*>(k);
  auto* copy = static_cast<char*>(my_alloc(c.reg, s.size() + 1));
  std::memcpy(copy, s.c_str(), s.size() + 1);
  if (hash_set(c.names, copy, 1) == 0) out_of_memory();
  return copy;
}

const char* interned(const context& c, const std::string& s) {
  return static_cast<const char*>(hash_get_key(c.names, s.c_str()));
}

void put(hash_table* t, const void* key, uintptr_t value) {
  if (hash_set(t, key, value) == 0) out_of_memory();
}

snode* new_node(context& c, int kind) {
  auto* n = static_cast<snode*>(my_calloc(c.reg, sizeof(snode)));
  n->kind = kind;
  return n;
}
snode* name_node(context& c, const char* name) {
  snode* n = new_node(c, K_NAME);
  n->name = name;
  return n;
}
snode* wrap(context& c, int kind, snode* member) {
  snode* n = new_node(c, kind);
  n->member = member;
  return n;
}
snode* group(context& c, int kind, const std::vector<snode*>& members) {
  snode* n = new_node(c, kind);
  n->members = array_new(c.reg, members.size());
  for (snode* m : members) array_add(c.reg, n->members, m);
  return n;
}
size_t member_count(const snode* n) { return n->members != nullptr ? n->members->length : 0; }
const snode* member_at(const snode* n, size_t i) {
  return static_cast<const snode*>(n->members->data[i]);
}

// ----------------------------------------------------- DTD to content model

std::string content_name(const xmlElementContent* ct) {
  std::string n = ct->name != nullptr ? cstr(ct->name) : "";
  if (ct->prefix != nullptr) n = std::string(cstr(ct->prefix)) + ":" + n;
  return n;
}

snode* occurrence(context& c, const xmlElementContent* ct, snode* inner) {
  switch (ct->ocur) {
    case XML_ELEMENT_CONTENT_OPT:
      return wrap(c, K_OPT, inner);
    case XML_ELEMENT_CONTENT_MULT:
    case XML_ELEMENT_CONTENT_PLUS:
      return wrap(c, K_LIST, inner);
    default:
      return inner;
  }
}

snode* content_node(context& c, const xmlElementContent* ct, int depth);

// The members of a group: libxml2 chains a group to the right; a right-hand
// group of the same kind that occurs once continues the same member list.
snode* group_node(context& c, const xmlElementContent* ct, int depth) {
  const auto type = ct->type;
  std::vector<snode*> members;
  const xmlElementContent* cur = ct;
  for (;;) {
    if (cur->c1 != nullptr) members.push_back(content_node(c, cur->c1, depth + 1));
    const xmlElementContent* next = cur->c2;
    if (next == nullptr) break;
    if (next->type == type && next->ocur == XML_ELEMENT_CONTENT_ONCE) {
      cur = next;
      continue;
    }
    members.push_back(content_node(c, next, depth + 1));
    break;
  }
  return group(c, type == XML_ELEMENT_CONTENT_SEQ ? K_SEQ : K_CHOICE, members);
}

snode* content_node(context& c, const xmlElementContent* ct, int depth) {
  Types::check_depth(depth, "native dtd");
  snode* inner = nullptr;
  switch (ct->type) {
    case XML_ELEMENT_CONTENT_PCDATA:
      inner = name_node(c, c.pcdata = intern(c, "#PCDATA"));
      break;
    case XML_ELEMENT_CONTENT_ELEMENT:
      inner = name_node(c, intern(c, content_name(ct)));
      break;
    case XML_ELEMENT_CONTENT_SEQ:
    case XML_ELEMENT_CONTENT_OR:
      inner = group_node(c, ct, depth);
      break;
    default:
      Trace::err_text() << "Internal: ELEMENT content corrupted invalid type\n";
      return nullptr;
  }
  return occurrence(c, ct, inner);
}

snode* element_scheme(context& c, const xmlElement* e) {
  const char* name = intern(c, cstr(e->name));
  std::vector<std::pair<const char*, snode*>> attrs;
  for (const xmlAttribute* a = e->attributes; a != nullptr; a = a->nexth) {
    const std::string an = cstr(a->name);
    const char* pref = reinterpret_cast<const char*>(hash_get(c.attr_names, an.c_str()));
    if (pref == nullptr) {
      pref = intern(c, "@" + an);
      put(c.attr_names, intern(c, an), reinterpret_cast<uintptr_t>(pref));
      c.pcdata = intern(c, "#PCDATA");
      put(c.element_schemes, pref, reinterpret_cast<uintptr_t>(name_node(c, c.pcdata)));
      put(c.leaf_kinds, pref, L_UNDECIDED);
    }
    snode* n = name_node(c, pref);
    attrs.emplace_back(pref, a->def == XML_ATTRIBUTE_REQUIRED ? n : wrap(c, K_OPT, n));
  }
  std::sort(attrs.begin(), attrs.end(),
            [](const auto& x, const auto& y) { return std::strcmp(x.first, y.first) < 0; });

  snode* content = e->content == nullptr ? new_node(c, K_EMPTY) : content_node(c, e->content, 0);
  if (content == nullptr) content = new_node(c, K_EMPTY);
  if (e->content != nullptr && e->content->type == XML_ELEMENT_CONTENT_PCDATA)
    put(c.leaf_kinds, name, L_UNDECIDED);
  if (attrs.empty()) return content;
  std::vector<snode*> seq;
  for (const auto& a : attrs) seq.push_back(a.second);
  if (content->kind == K_EMPTY) {
    if (seq.size() == 1 && seq.front()->kind == K_NAME) return seq.front();
    return group(c, K_SEQ, seq);
  }
  if (content->kind == K_SEQ) {
    for (size_t i = 0; i < member_count(content); ++i)
      seq.push_back(const_cast<snode*>(member_at(content, i)));
  } else {
    seq.push_back(content);
  }
  return group(c, K_SEQ, seq);
}

// ---------------------------------------------------------------- preparing

const char** name_set(context& c, const std::vector<const char*>& l) {
  auto** a = static_cast<const char**>(my_alloc(c.reg, sizeof(const char*) * (l.size() + 1)));
  std::copy(l.begin(), l.end(), a);
  a[l.size()] = nullptr;
  return a;
}

void add_names(std::vector<const char*>& to, const char* const* from) {
  for (; *from != nullptr; ++from)
    if (std::find(to.begin(), to.end(), *from) == to.end()) to.push_back(*from);
}

bool in_set(const char* const* set, const char* name) {
  for (; *set != nullptr; ++set)
    if (*set == name) return true;
  return false;
}

uint64_t add_bounded(uint64_t a, uint64_t b) {
  return (a == unbounded || b == unbounded || a > unbounded - b) ? unbounded : a + b;
}

void prepare(context& c, snode* n, int depth) {
  if (n->prepared) return;
  Types::check_depth(depth, "native prepare");
  std::vector<const char*> first, last, all;
  switch (n->kind) {
    case K_EMPTY:
      n->min = n->max = 0;
      break;
    case K_NAME:
      n->min = n->max = 1;
      first = last = all = {n->name};
      break;
    case K_LIST:
    case K_OPT: {
      prepare(c, n->member, depth + 1);
      n->min = 0;
      n->max = n->kind == K_OPT ? n->member->max : (n->member->max == 0 ? 0 : unbounded);
      add_names(first, n->member->first);
      add_names(last, n->member->last);
      add_names(all, n->member->all);
      break;
    }
    case K_SEQ:
    case K_CHOICE: {
      const size_t k = member_count(n);
      for (size_t i = 0; i < k; ++i) prepare(c, const_cast<snode*>(member_at(n, i)), depth + 1);
      n->min = 0;
      n->max = 0;
      for (size_t i = 0; i < k; ++i) {
        const snode* m = member_at(n, i);
        add_names(all, m->all);
        if (n->kind == K_SEQ) {
          n->min = add_bounded(n->min, m->min);
          n->max = add_bounded(n->max, m->max);
        } else {
          n->max = std::max(n->max, m->max);
          add_names(first, m->first);
          add_names(last, m->last);
        }
      }
      if (n->kind == K_SEQ) {
        for (size_t i = 0; i < k; ++i) {
          const snode* m = member_at(n, i);
          add_names(first, m->first);
          if (m->kind != K_LIST && m->kind != K_OPT) break;
        }
        for (size_t i = k; i-- > 0;) {
          const snode* m = member_at(n, i);
          add_names(last, m->last);
          if (m->kind != K_LIST && m->kind != K_OPT) break;
        }
      }
      break;
    }
  }
  n->first = name_set(c, first);
  n->last = name_set(c, last);
  n->all = name_set(c, all);
  n->prepared = true;
}

void collect_colls(context& c, const snode* n, int depth) {
  Types::check_depth(depth, "native collections");
  if (n->kind == K_LIST || n->kind == K_OPT) {
    if (hash_get(c.coll_pos, n) == 0) {
      c.empty_colls.push_back(Tabment{});  // filled below, once the member's scheme is known
      put(c.coll_pos, n, c.empty_colls.size());
    }
    collect_colls(c, n->member, depth + 1);
  }
  if (n->kind == K_SEQ || n->kind == K_CHOICE)
    for (size_t i = 0; i < member_count(n); ++i) collect_colls(c, member_at(n, i), depth + 1);
}

// ------------------------------------------------------- result schemes

const std::string& name_text(const context& c, const char* name, std::string& scratch) {
  const uintptr_t p = hash_get(c.name_pos, name);
  if (p != 0) return c.names_array[p - 1];
  scratch = name[0] == '#' ? "TEXT" : name;
  return scratch;
}

Types::scheme to_scheme(const context& c, const snode* n, int depth) {
  Types::check_depth(depth, "native scheme");
  std::string scratch;
  switch (n->kind) {
    case K_NAME:
      return Types::Inj(name_text(c, n->name, scratch));
    case K_LIST:
      return Types::Coll_s(Types::List, to_scheme(c, n->member, depth + 1));
    case K_OPT:
      return Types::Coll_s(Types::S1, to_scheme(c, n->member, depth + 1));
    case K_SEQ:
    case K_CHOICE: {
      std::vector<Types::scheme> l;
      for (size_t i = 0; i < member_count(n); ++i)
        l.push_back(to_scheme(c, member_at(n, i), depth + 1));
      return n->kind == K_SEQ ? Types::Tuple_s(std::move(l)) : Types::Alternate_s(std::move(l));
    }
    default:
      return Types::Empty_s;
  }
}

const Tabment& empty_coll(const context& c, const snode* n) {
  return c.empty_colls.at(hash_get(c.coll_pos, n) - 1);
}

// ------------------------------------------------------------- leaf kinds

bool blank(char ch) { return ch == ' ' || ch == '\t'; }

// Optional blanks, an optional "-" and blanks, digits; true with the
// position after them.
bool digits_part(const char* s, size_t& i) {
  while (blank(s[i])) ++i;
  if (s[i] == '-') {
    ++i;
    while (blank(s[i])) ++i;
  }
  const size_t b = i;
  while (s[i] >= '0' && s[i] <= '9') ++i;
  return i > b;
}

bool is_integer(const char* s) {
  size_t i = 0;
  if (!digits_part(s, i)) return false;
  while (blank(s[i])) ++i;
  return s[i] == '\0';
}

bool is_decimal(const char* s) {
  size_t i = 0;
  if (!digits_part(s, i)) return false;
  while (blank(s[i])) ++i;
  if (s[i] == ',' || s[i] == '.') {
    ++i;
    while (blank(s[i])) ++i;
    while (s[i] >= '0' && s[i] <= '9') ++i;
    while (blank(s[i])) ++i;
  }
  return s[i] == '\0';
}

bool is_truth(const char* s) {
  size_t i = 0;
  while (blank(s[i])) ++i;
  size_t n = 0;
  if (strncasecmp(s + i, "true", 4) == 0) {
    n = 4;
  } else if (strncasecmp(s + i, "false", 5) == 0) {
    n = 5;
  } else {
    return false;
  }
  i += n;
  while (blank(s[i])) ++i;
  return s[i] == '\0';
}

bool is_bar(const char* s) {
  size_t i = 0;
  while (blank(s[i])) ++i;
  if (s[i] != '|') return false;
  ++i;
  while (blank(s[i])) ++i;
  return s[i] == '\0';
}

uintptr_t update_kind(uintptr_t k, const char* v) {
  switch (k) {
    case L_UNDECIDED:
      if (is_decimal(v)) return is_integer(v) ? L_INTEGER : L_DECIMAL;
      if (is_truth(v)) return L_BOOL;
      if (is_bar(v)) return L_BAR;
      return L_TEXT;
    case L_DECIMAL:
      return is_decimal(v) ? L_DECIMAL : L_TEXT;
    case L_INTEGER:
      return is_integer(v) ? L_INTEGER : (is_decimal(v) ? L_DECIMAL : L_TEXT);
    case L_BAR:
      return is_bar(v) ? L_BAR : L_TEXT;
    case L_BOOL:
      return is_truth(v) ? L_BOOL : L_TEXT;
    default:
      return k;
  }
}

std::string prop(xmlNode* owner, const xmlAttr* a) {
  xmlChar* v = xmlGetProp(owner, a->name);
  std::string s = v != nullptr ? cstr(v) : "";
  xmlFree(v);
  return s;
}

void update_leaf(context& c, const char* name, const std::string& value) {
  if (name == nullptr) return;
  const uintptr_t k = hash_get(c.leaf_kinds, name);
  if (k < L_UNDECIDED) return;
  put(c.leaf_kinds, name, update_kind(k, value.c_str()));
}

// Over the whole document, without recursion.
void infer_leaf_kinds(context& c, xmlNode* root) {
  for (xmlNode* n = root; n != nullptr;) {
    if (n->type == XML_ELEMENT_NODE) {
      const char* name = interned(c, cstr(n->name));
      if (name != nullptr) {
        if (n->children != nullptr && n->children->type == XML_TEXT_NODE) {
          xmlChar* t = xmlNodeGetContent(n->children);
          update_leaf(c, name, t != nullptr ? cstr(t) : "");
          xmlFree(t);
        } else if (n->children == nullptr && hash_get(c.leaf_kinds, name) >= L_UNDECIDED) {
          put(c.leaf_kinds, name, L_TEXT);
        }
      }
      for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
        const char* pref = reinterpret_cast<const char*>(hash_get(c.attr_names, cstr(a->name)));
        update_leaf(c, pref, prop(n, a));
      }
      if (n->children != nullptr) {
        n = n->children;
        continue;
      }
    }
    while (n != nullptr && n != root && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == root) break;
    n = n->next;
  }
}

// ------------------------------------------------------------ leaf values

Tabment leaf_value(const context& c, const char* name, const std::string& text) {
  const uintptr_t k = name != nullptr ? hash_get(c.leaf_kinds, name) : 0;
  switch (k) {
    case L_INTEGER: {
      std::string d;
      for (char ch : text)
        if ((ch >= '0' && ch <= '9') || ch == '-') d += ch;
      return Types::El_tab(Types::Int_v(Velk_int::big_int_of_string(d)));
    }
    case L_DECIMAL: {
      std::string d;
      for (char ch : text) {
        if ((ch >= '0' && ch <= '9') || ch == '-') d += ch;
        if (ch == ',' || ch == '.') d += '.';
      }
      return Types::El_tab(Types::Float_v(std::strtod(d.c_str(), nullptr)));
    }
    case L_BOOL: {
      for (char ch : text) {
        if (ch == 't' || ch == 'T') return Types::El_tab(Types::Bool_v(true));
        if (ch == 'f' || ch == 'F') return Types::El_tab(Types::Bool_v(false));
      }
      return Types::El_tab(Types::Bool_v(false));
    }
    case L_BAR:
      return Types::El_tab(Types::Bar);
    default:
      return Types::El_tab(Types::String_v(text));
  }
}

std::string text_of(const xmlNode* n) { return n->content != nullptr ? cstr(n->content) : ""; }

// ---------------------------------------------------------------- matching

class element_reader {
 public:
  explicit element_reader(context& c) : c_(c) {}

  Tabment read(xmlNode* el, int depth) {
    Types::check_depth(depth, "native reader");
    if (el == nullptr || el->type != XML_ELEMENT_NODE) return Types::Empty_t;
    const std::string ename = cstr(el->name);
    const char* name = interned(c_, ename);
    const auto* s = name != nullptr
                        ? reinterpret_cast<const snode*>(hash_get(c_.element_schemes, name))
                        : nullptr;
    if (s == nullptr) fail(format1("can't find dtd for %s\n", ename));
    std::vector<item> items = collect(el, s);
    if (items.empty() && s->kind == K_NAME) return leaf_value(c_, s->name, "");
    if (match(s, items, 0, items.size(), 0, depth) != 0) {
      Trace::err_text() << "typ:" << s->kind << ",childs:" << items.size() << "," << ename << "\n";
      fail(format1("content of element %s does not match its declaration\n", ename));
    }
    if (items.empty()) return build_empty(s, depth);
    return build(items, 0, items.size(), 0, depth);
  }

 private:
  context& c_;

  std::vector<item> collect(xmlNode* el, const snode* s) {
    std::vector<item> items;
    for (xmlAttr* a = el->properties; a != nullptr; a = a->next) {
      const char* pref = reinterpret_cast<const char*>(hash_get(c_.attr_names, cstr(a->name)));
      if (pref == nullptr) fail(format1("tag not in dtd:%s\n", cstr(a->name)));
      items.push_back(item{item::Attribute, {}, {}, pref, nullptr, a, el});
    }
    std::sort(items.begin(), items.end(),
              [](const item& x, const item& y) { return std::strcmp(x.name, y.name) < 0; });
    const bool pcdata_scheme = s->kind == K_NAME && s->name == c_.pcdata && c_.pcdata != nullptr;
    for (xmlNode* n = el->children; n != nullptr; n = n->next) {
      if (n->type == XML_ELEMENT_NODE) {
        const char* name = interned(c_, cstr(n->name));
        if (name == nullptr) fail(format1("tag not in dtd:%s\n", cstr(n->name)));
        items.push_back(item{item::Element, {}, {}, name, n, nullptr, nullptr});
      } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        const std::string t = text_of(n);
        const bool white = t.find_first_not_of(" \t\n") == std::string::npos;
        if (white && !pcdata_scheme) continue;
        if (c_.pcdata == nullptr) fail("no pcdata in document\n");
        items.push_back(item{item::Text, {}, {}, c_.pcdata, n, nullptr, nullptr});
      }
    }
    return items;
  }

  static void push(std::vector<item>& it, size_t b, size_t n, const snode* node, size_t midx) {
    for (size_t i = b; i < b + n; ++i) {
      it[i].schemes.push_back(node);
      it[i].idx.push_back(midx);
    }
  }
  // Sets the stacks of items [b, e) back to depth d.
  static void set_back(std::vector<item>& it, size_t b, size_t e, size_t d) {
    for (size_t i = b; i < e; ++i) {
      it[i].schemes.resize(std::min(d, it[i].schemes.size()));
      it[i].idx.resize(std::min(d, it[i].idx.size()));
    }
  }
  static size_t depth_of(const std::vector<item>& it, size_t b) { return it[b].schemes.size(); }

  int match(const snode* node, std::vector<item>& it, size_t b, size_t n, size_t midx, int depth) {
    Types::check_depth(depth, "native match");
    switch (node->kind) {
      case K_EMPTY:
        return n == 0 ? 0 : -1;
      case K_NAME:
        if (n == 0) return 1;
        if (n > 1) return -1;
        if (it[b].name != node->name) return -1;
        push(it, b, 1, node, midx);
        return 0;
      default:
        break;
    }
    const size_t base = n > 0 ? depth_of(it, b) : 0;
    push(it, b, n, node, midx);
    int r = 0;
    switch (node->kind) {
      case K_OPT:
        r = n == 0 ? 0 : match(node->member, it, b, n, 0, depth + 1);
        break;
      case K_CHOICE:
        r = match_choice(node, it, b, n, depth);
        break;
      case K_LIST:
        r = match_list(node, it, b, n, base + 1, depth);
        break;
      case K_SEQ:
        r = match_seq(node, it, b, n, base + 1, depth);
        break;
      default:
        r = -1;
    }
    if (r != 0) set_back(it, b, b + n, base);
    return r;
  }

  int match_choice(const snode* node, std::vector<item>& it, size_t b, size_t n, int depth) {
    int r = -1;
    for (size_t i = 0; i < member_count(node); ++i) {
      r = match(member_at(node, i), it, b, n, 0, depth + 1);
      if (r == 0) return 0;
    }
    return r;
  }

  enum class outcome { ok, used_up, failed };

  struct rep {
    size_t start;
    size_t count;
    size_t maxc;
  };

  // Tries the counts of one repetition from c_from on.
  std::pair<outcome, int> try_rep(const snode* m, std::vector<item>& it, rep& r, size_t end,
                                  size_t c_from, size_t number, int depth) {
    const size_t left = end - r.start;
    if (left < m->min) return {outcome::failed, 1};
    if (!in_set(m->first, it[r.start].name)) return {outcome::failed, -1};
    const size_t lo =
        std::max<size_t>({1, static_cast<size_t>(std::min<uint64_t>(m->min, left)), c_from});
    const size_t hi = static_cast<size_t>(std::min<uint64_t>(m->max, left));
    r.maxc = hi;
    int a = 1;
    for (size_t cnt = lo; cnt <= hi; ++cnt) {
      if (r.start + cnt < end && !in_set(m->first, it[r.start + cnt].name)) continue;
      if (cnt > 1 && !in_set(m->last, it[r.start + cnt - 1].name)) continue;
      a = match(m, it, r.start, cnt, number, depth + 1);
      if (a == 0) {
        r.count = cnt;
        return {outcome::ok, 0};
      }
      if (a == -1) return {outcome::failed, -1};
    }
    return {outcome::used_up, a};
  }

  int match_list(const snode* node, std::vector<item>& it, size_t b, size_t n, size_t base,
                 int depth) {
    if (n == 0) return 0;
    const snode* m = node->member;
    if (n < m->min) return 1;
    const size_t end = b + n;
    std::vector<rep> reps{rep{b, 0, 0}};
    size_t c_from = 0;
    for (;;) {
      rep& r = reps.back();
      const auto [o, a] = try_rep(m, it, r, end, c_from, reps.size() - 1, depth);
      if (o == outcome::ok) {
        const size_t next = r.start + r.count;
        if (next == end) return 0;
        reps.push_back(rep{next, 0, 0});
        c_from = 0;
        continue;
      }
      if (o == outcome::used_up) return a;
      // A failed repetition: undo back to the latest one with a larger count left.
      reps.pop_back();
      while (!reps.empty() && reps.back().count >= reps.back().maxc) reps.pop_back();
      if (reps.empty()) return a;
      set_back(it, reps.back().start, end, base);
      c_from = reps.back().count + 1;
    }
  }

  // The counts a sequence member tries at position s, in order.
  std::vector<size_t> counts(const snode* m, const std::vector<item>& it, size_t s, size_t end) {
    const size_t left = end - s;
    std::vector<size_t> l;
    if (m->kind == K_NAME) return {1};
    if (m->kind == K_OPT && m->member->kind == K_NAME && s < end && it[s].name == m->member->name)
      return {1, 0};
    const size_t hi = static_cast<size_t>(std::min<uint64_t>(m->max, left));
    for (size_t cnt = static_cast<size_t>(m->min); cnt <= hi; ++cnt) {
      if (cnt == 0 && m->kind != K_LIST && m->kind != K_OPT && m->kind != K_EMPTY) continue;
      l.push_back(cnt);
    }
    return l;
  }

  struct mstate {
    size_t start = 0;
    size_t taken = 0;
    std::vector<size_t> cands;
    size_t next = 0;
  };

  // The next count of member j that matches.
  outcome advance(const snode* m, std::vector<item>& it, mstate& st, size_t end, size_t j,
                  int depth) {
    while (st.next < st.cands.size()) {
      const size_t cnt = st.cands[st.next++];
      if (cnt > end - st.start) continue;
      if (cnt >= 1) {
        if (!in_set(m->first, it[st.start].name)) return outcome::failed;
        if (cnt > 1 && !in_set(m->last, it[st.start + cnt - 1].name)) continue;
      }
      const int a = match(m, it, st.start, cnt, j, depth + 1);
      if (a == 0) {
        st.taken = cnt;
        return outcome::ok;
      }
      if (a == -1) return outcome::failed;
    }
    return outcome::used_up;
  }

  int match_seq(const snode* node, std::vector<item>& it, size_t b, size_t n, size_t base,
                int depth) {
    const size_t k = member_count(node);
    if (n == 0 && node->min > 0) return 1;
    if (k == 0) return n == 0 ? 0 : -1;
    const size_t end = b + n;
    std::vector<mstate> st(k);
    size_t j = 0;
    auto start_member = [&](size_t i, size_t s) {
      st[i] = mstate{};
      st[i].start = s;
      st[i].cands = counts(member_at(node, i), it, s, end);
    };
    start_member(0, b);
    for (;;) {
      const snode* m = member_at(node, j);
      outcome o;
      if (j + 1 == k) {
        const size_t left = end - st[j].start;
        o = (m->min <= left && match(m, it, st[j].start, left, j, depth + 1) == 0)
                ? outcome::ok
                : outcome::failed;
        if (o == outcome::ok) return 0;
      } else if (m->min > end - st[j].start) {
        o = outcome::failed;
      } else {
        o = advance(m, it, st[j], end, j, depth);
      }
      if (o == outcome::ok) {
        ++j;
        start_member(j, st[j - 1].start + st[j - 1].taken);
        continue;
      }
      if (o == outcome::used_up) return 1;
      // A failed member: retry the previous one with its next count.
      for (;;) {
        if (j == 0) return 1;
        --j;
        set_back(it, st[j].start, end, base);
        o = advance(member_at(node, j), it, st[j], end, j, depth);
        if (o == outcome::ok) break;
        if (o == outcome::used_up) return 1;
      }
      ++j;
      start_member(j, st[j - 1].start + st[j - 1].taken);
    }
  }

  // ---------------------------------------------------------- building

  Tabment build_empty(const snode* n, int depth) {
    Types::check_depth(depth, "native build");
    switch (n->kind) {
      case K_LIST:
      case K_OPT:
        return empty_coll(c_, n);
      case K_SEQ: {
        std::vector<Tabment> l;
        for (size_t i = 0; i < member_count(n); ++i)
          l.push_back(build_empty(member_at(n, i), depth + 1));
        return Types::Tuple_t(std::move(l));
      }
      case K_CHOICE: {
        std::vector<Types::scheme> l;
        for (size_t i = 0; i < member_count(n); ++i)
          l.push_back(to_scheme(c_, member_at(n, i), depth + 1));
        for (size_t i = 0; i < member_count(n); ++i)
          if (member_at(n, i)->min == 0)
            return Types::Alternate_t(std::move(l), build_empty(member_at(n, i), depth + 1));
        return Types::Alternate_t(std::move(l), Types::Empty_t);
      }
      default:
        return Types::Empty_t;
    }
  }

  Tabment build(std::vector<item>& it, size_t b, size_t e, size_t d, int depth) {
    Types::check_depth(depth, "native build");
    const snode* n = it[b].schemes.at(d);
    std::string scratch;
    switch (n->kind) {
      case K_EMPTY:
        return Types::Empty_t;
      case K_NAME:
        return build_item(it[b], depth);
      case K_LIST: {
        std::vector<Tabment> elems;
        for (size_t s = b; s < e;) {
          size_t t = s + 1;
          while (t < e && it[t].idx.at(d + 1) == it[s].idx.at(d + 1)) ++t;
          elems.push_back(build(it, s, t, d + 1, depth + 1));
          s = t;
        }
        return Types::Coll_t(Types::List, to_scheme(c_, n->member, depth + 1),
                             Types_util::tablist_to_tabcontainer(std::move(elems)));
      }
      case K_OPT:
        return Types::Coll_t(Types::S1, to_scheme(c_, n->member, depth + 1),
                             Types::One_c(build(it, b, e, d + 1, depth + 1)));
      case K_SEQ: {
        std::vector<Tabment> comps;
        size_t s = b;
        for (size_t i = 0; i < member_count(n); ++i) {
          size_t t = s;
          while (t < e && it[t].idx.at(d + 1) == i) ++t;
          comps.push_back(t > s ? build(it, s, t, d + 1, depth + 1)
                                : build_empty(member_at(n, i), depth + 1));
          s = t;
        }
        return Types::Tuple_t(std::move(comps));
      }
      case K_CHOICE: {
        std::vector<Types::scheme> l;
        for (size_t i = 0; i < member_count(n); ++i)
          l.push_back(to_scheme(c_, member_at(n, i), depth + 1));
        return Types::Alternate_t(std::move(l), build(it, b, e, d + 1, depth + 1));
      }
      default:
        return Types::Empty_t;
    }
  }

  Tabment build_item(const item& x, int depth) {
    std::string scratch;
    switch (x.kind) {
      case item::Attribute:
        return Types::Tag0(name_text(c_, x.name, scratch),
                           leaf_value(c_, x.name, prop(x.owner, x.attr)));
      case item::Text:
        return Types::El_tab(Types::String_v(text_of(x.node)));
      case item::Element:
        break;
    }
    const auto* own = reinterpret_cast<const snode*>(hash_get(c_.element_schemes, x.name));
    const xmlNode* first = x.node->children;
    Tabment content;
    if (own != nullptr && own->kind == K_NAME && own->name == c_.pcdata && first != nullptr &&
        first->type == XML_TEXT_NODE) {
      content = leaf_value(c_, x.name, text_of(first));
    } else {
      content = read(x.node, depth + 1);
    }
    return Types::Tag0(name_text(c_, x.name, scratch), std::move(content));
  }
};

// ------------------------------------------------------------- libxml2

void collect_error(void* user, xmlErrorPtr err) {
  auto* c = static_cast<context*>(user);
  // Warnings are not reported (the reader reads without warning output).
  if (c == nullptr || err == nullptr || err->level < XML_ERR_ERROR || c->messages.size() >= 100)
    return;
  const std::string file = err->file != nullptr ? err->file : "no name avaiable";
  std::string m = "libxml: document not well formed. file " + file + " (line " +
                  std::to_string(err->line) + "): " + (err->message != nullptr ? err->message : "");
  c->messages.push_back(std::move(m));
}

// Routes libxml2's errors of this thread to the context while it lives.
struct error_route {
  explicit error_route(context* c) { xmlSetStructuredErrorFunc(c, collect_error); }
  ~error_route() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  error_route(const error_route&) = delete;
  error_route& operator=(const error_route&) = delete;
};

std::string joined_messages(const context& c) {
  std::string out;
  for (const auto& m : c.messages) out += m;
  return out;
}

bool read_whole(const std::string& name, std::string& out) {
  return Util::read_file_inside(name, out);
}

// Whether the DTD declares an entity other than an internal general one
// (an external or unparsed entity, a parameter entity).
bool has_other_entities(const xmlDtd* d) {
  if (d == nullptr) return false;
  if (d->pentities != nullptr && xmlHashSize(static_cast<xmlHashTablePtr>(d->pentities)) > 0)
    return true;
  if (d->entities == nullptr) return false;
  bool other = false;
  xmlHashScan(
      static_cast<xmlHashTablePtr>(d->entities),
      [](void* payload, void* data, const xmlChar*) {
        if (static_cast<const xmlEntity*>(payload)->etype != XML_INTERNAL_GENERAL_ENTITY)
          *static_cast<bool*>(data) = true;
      },
      &other);
  return other;
}

// Reads and checks the document: parsed without loading anything, internal
// general entities expanded under libxml2's limits on expansion (a document
// beyond them is not well formed), refused when it declares any other
// entity or names an external DTD, then validated against its internal DTD.
void read_document(context& c) {
  std::string text;
  if (!read_whole(c.file_name, text) || text.size() > static_cast<size_t>(INT_MAX))
    fail(format1("libxml error: could not open file %s\n", c.file_name));
  c.doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), c.file_name.c_str(), nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOENT);
  if (!c.messages.empty()) fail(joined_messages(c));
  if (c.doc == nullptr) fail(format1("libxml error: could not open file %s\n", c.file_name));
  const xmlDtd* in = c.doc->intSubset;
  if (in != nullptr && (in->ExternalID != nullptr || in->SystemID != nullptr))
    fail("libxml: external DTD not loaded: " +
         std::string(cstr(in->SystemID != nullptr ? in->SystemID : in->ExternalID)) + "\n");
  if (has_other_entities(in)) fail("libxml: only internal entities are processed\n");
  xmlValidCtxtPtr v = xmlNewValidCtxt();
  if (v == nullptr) out_of_memory();
  v->error = nullptr;
  v->warning = nullptr;
  xmlValidateDocument(v, c.doc);
  xmlFreeValidCtxt(v);
  if (!c.messages.empty()) fail(joined_messages(c));
}

}  // namespace

// =========================================================== the interface

handle& handle::operator=(handle&& o) noexcept {
  if (this != &o) {
    reset();
    ctx_ = o.ctx_;
    o.ctx_ = nullptr;
  }
  return *this;
}
handle::~handle() { reset(); }
void handle::reset() {
  destroy(ctx_);
  ctx_ = nullptr;
}

handle get_xml_init_c(const std::string& file_name) {
  auto* c = new (std::nothrow) context;
  if (c == nullptr) return handle{};
  c->names = hash_create(text_hash, text_eq);
  c->attr_names = hash_create(text_hash, text_eq);
  c->element_schemes = hash_create(text_hash, text_eq);
  c->leaf_kinds = hash_create(text_hash, text_eq);
  c->reg.blocks = hash_create(identity_hash, identity_eq);
  c->name_pos = hash_create(identity_hash, identity_eq);
  c->coll_pos = hash_create(identity_hash, identity_eq);
  for (hash_table* t : {c->names, c->attr_names, c->element_schemes, c->leaf_kinds, c->reg.blocks,
                        c->name_pos, c->coll_pos}) {
    if (t == nullptr) {
      destroy(c);
      return handle{};
    }
  }
  c->file_name = file_name;
  return handle{c};
}

Tabment get_xml_c(handle& h) {
  context* c = h.ctx();
  if (c == nullptr) fail("libxml: can't allocate memory");
  c->buf = buffer_new(c->reg, 45);
  LIBXML_TEST_VERSION;
  Xml::secure_libxml();
  const error_route route(c);
  if (c->file_name.empty()) fail("xml error: filename missing!");
  read_document(*c);

  c->dtd = (c->doc->intSubset != nullptr && c->doc->intSubset->name != nullptr) ? c->doc->intSubset
           : (c->doc->extSubset != nullptr && c->doc->extSubset->name != nullptr)
               ? c->doc->extSubset
               : nullptr;
  if (c->dtd == nullptr)
    fail(format1("error: could not parse file %s, dtd missing\n", c->file_name));

  // The element declarations, in DTD order.
  bool first = true;
  for (xmlNode* n = c->dtd->children; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_DECL) continue;
    const auto* e = reinterpret_cast<const xmlElement*>(n);
    if (e->name == nullptr) break;
    if (first) {
      put(c->element_schemes, intern(*c, "TABMENT"),
          reinterpret_cast<uintptr_t>(name_node(*c, intern(*c, cstr(e->name)))));
      first = false;
    }
    snode* s = element_scheme(*c, e);
    put(c->element_schemes, intern(*c, cstr(e->name)), reinterpret_cast<uintptr_t>(s));
  }
  for (hash_entry* e = hash_first(c->element_schemes); e != nullptr;
       e = hash_next(c->element_schemes, e))
    prepare(*c, reinterpret_cast<snode*>(e->value), 0);

  for (hash_entry* e = hash_first(c->element_schemes); e != nullptr;
       e = hash_next(c->element_schemes, e)) {
    c->names_array.emplace_back(static_cast<const char*>(e->key));
    put(c->name_pos, e->key, c->names_array.size());
  }
  if (c->pcdata != nullptr) {
    c->names_array.emplace_back("TEXT");
    put(c->name_pos, c->pcdata, c->names_array.size());
  }

  for (hash_entry* e = hash_first(c->element_schemes); e != nullptr;
       e = hash_next(c->element_schemes, e))
    collect_colls(*c, reinterpret_cast<const snode*>(e->value), 0);
  for (hash_entry* e = hash_first(c->coll_pos); e != nullptr; e = hash_next(c->coll_pos, e)) {
    const auto* n = static_cast<const snode*>(e->key);
    c->empty_colls.at(e->value - 1) = Types::Coll_t(n->kind == K_LIST ? Types::List : Types::S1,
                                                    to_scheme(*c, n->member, 0), Types::Empty_c);
  }

  xmlNode* root = xmlDocGetRootElement(c->doc);
  const std::string root_name = root != nullptr ? cstr(root->name) : "";
  infer_leaf_kinds(*c, root);

  const char* tabment = interned(*c, "TABMENT");
  const auto* top = tabment != nullptr
                        ? reinterpret_cast<const snode*>(hash_get(c->element_schemes, tabment))
                        : nullptr;
  if (top == nullptr) fail(format1("can't find dtd for %s\n", root_name));
  if (top->kind != K_NAME) fail(format1("invalid dtd for root_element:%s\n", root_name));
  std::string scratch;
  const std::string type_name = name_text(*c, top->name, scratch);
  return Types::Tag0(type_name, element_reader(*c).read(root, 0));
}

void get_xml_clean(handle& h) { h.reset(); }

int64_t get_address(const void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); }
int64_t get_address_int(const void* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
}

}  // namespace Native
