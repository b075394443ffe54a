// libxml2 loaded on first use; see xml_lib.hpp.
#include "io/xml/xml_lib.hpp"

#include <dlfcn.h>

#include <string>

#include "core/util/base/exn.hpp"

namespace Xml_lib {

namespace {

// The name under which the system keeps the library (its major version).
constexpr const char* library = "libxml2.so.2";

// Every external resource is refused.
xmlParserInputPtr refuse_entity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

[[noreturn]] void cannot_load(const std::string& why) {
  throw Velk::Fehler("libxml2 cannot be loaded: " + why);
}

template <class F>
void find(void* handle, F& f, const char* name) {
  f = reinterpret_cast<F>(::dlsym(handle, name));
  if (f == nullptr) cannot_load(std::string("no ") + name + " in " + library);
}

functions load() {
  // Kept for the life of the process; a program that links the library
  // already (the tests of the checked reader) gets the same one.
  void* const h = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = ::dlerror();
    cannot_load(e != nullptr ? e : library);
  }
  functions f{};
#define VELK_XML_FIND(name) find(h, f.name, #name)
  VELK_XML_FIND(xmlInitParser);
  VELK_XML_FIND(xmlSetExternalEntityLoader);
  VELK_XML_FIND(xmlSetStructuredErrorFunc);
  VELK_XML_FIND(xmlNewParserCtxt);
  VELK_XML_FIND(xmlCreatePushParserCtxt);
  VELK_XML_FIND(xmlCtxtUseOptions);
  VELK_XML_FIND(xmlCtxtReadMemory);
  VELK_XML_FIND(xmlParseChunk);
  VELK_XML_FIND(xmlStopParser);
  VELK_XML_FIND(xmlSAXVersion);
  VELK_XML_FIND(xmlFreeParserCtxt);
  VELK_XML_FIND(xmlFreeDoc);
  VELK_XML_FIND(xmlDocGetRootElement);
  VELK_XML_FIND(xmlChildElementCount);
  VELK_XML_FIND(xmlUnlinkNode);
  VELK_XML_FIND(xmlFreeNode);
  VELK_XML_FIND(xmlHashSize);
  VELK_XML_FIND(xmlHashScan);
  VELK_XML_FIND(xmlCopyCharMultiByte);
#undef VELK_XML_FIND
  f.xmlInitParser();
  f.xmlSetExternalEntityLoader(refuse_entity);
  return f;
}

}  // namespace

const functions& api() {
  // A static made by its first caller: the others wait for it, and a load
  // that raised is tried again by the next caller.
  static const functions f = load();
  return f;
}

}  // namespace Xml_lib
