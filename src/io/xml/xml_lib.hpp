// libxml2, loaded when the first XML is read instead of when the program
// starts: it brings ICU, zlib and liblzma along, whose mapping and
// relocation cost every process, also the many that never read XML, more
// than the rest of its start together. The functions the readers call are
// looked up once; the library is then initialised and set to refuse every
// external resource (DTD, entity, XInclude) before anything can parse with
// it.
#pragma once

#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace Xml_lib {

struct functions {
  decltype(&::xmlInitParser) xmlInitParser;
  decltype(&::xmlSetExternalEntityLoader) xmlSetExternalEntityLoader;
  decltype(&::xmlSetStructuredErrorFunc) xmlSetStructuredErrorFunc;
  decltype(&::xmlNewParserCtxt) xmlNewParserCtxt;
  decltype(&::xmlCreatePushParserCtxt) xmlCreatePushParserCtxt;
  decltype(&::xmlCtxtUseOptions) xmlCtxtUseOptions;
  decltype(&::xmlCtxtReadMemory) xmlCtxtReadMemory;
  decltype(&::xmlParseChunk) xmlParseChunk;
  decltype(&::xmlStopParser) xmlStopParser;
  decltype(&::xmlSAXVersion) xmlSAXVersion;
  decltype(&::xmlFreeParserCtxt) xmlFreeParserCtxt;
  decltype(&::xmlFreeDoc) xmlFreeDoc;
  decltype(&::xmlDocGetRootElement) xmlDocGetRootElement;
  decltype(&::xmlChildElementCount) xmlChildElementCount;
  decltype(&::xmlUnlinkNode) xmlUnlinkNode;
  decltype(&::xmlFreeNode) xmlFreeNode;
  decltype(&::xmlHashSize) xmlHashSize;
  decltype(&::xmlHashScan) xmlHashScan;
  decltype(&::xmlCopyCharMultiByte) xmlCopyCharMultiByte;
};

// The functions of the loaded, initialised and secured library; the first
// call loads it (once, whichever thread calls first). A library that cannot
// be loaded raises Fehler naming the cause, and the next call tries again.
const functions& api();

}  // namespace Xml_lib
