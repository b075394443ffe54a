// Fuzz entry for the JPEG decoder: the input is the content of a .jpg file.
// It is decoded; a picture is decoded again on helper threads in bands of
// one MCU row, which must give the same bytes, and a small one is also made
// into its Tabment.
//
// Any content is either a picture or ends in a Fehler whose text says what
// is wrong ("JPEG: ..." from the decoder, "JPEG fuzz.jpg: ..." for the
// picture). A finding is a Fehler without such a text, any other
// failure (an internal one, an invalid argument, a failure of the standard
// kinds), any other exception, or whatever the sanitizers and the fuzzer
// see (crash, leak, undefined behaviour, hang, memory use).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/util/base/exn.hpp"
#include "io/jpg/jpg.hpp"
#include "io/jpg/jpg_jpeg.hpp"

namespace {

[[noreturn]] void finding(const std::string& detail) {
  std::fprintf(stderr, "jpg_fuzz finding: %s\n", detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* expected = "JPEG: ";
  try {
    const Jpegdata::picture p = Jpg_jpeg::decode(bytes);
    if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) finding("picture of the wrong size");
    if (Jpg_jpeg::decode(bytes, Jpg_jpeg::decode_plan{0, 1}).rgb != p.rgb) finding("bands made other pixels");
    expected = "JPEG fuzz.jpg: ";
    if (static_cast<int64_t>(p.width) * p.height <= 4096) Jpg::jpg2tbt("fuzz.jpg", bytes);
  } catch (const Velk::Fehler& e) {
    if (e.text().rfind(expected, 0) != 0) finding("Fehler without a cause: " + e.text());
  } catch (const Velk::Exn& e) {
    finding(std::string(e.identity()) + ": " + e.what());
  } catch (const std::exception& e) {
    finding(std::string("foreign exception: ") + e.what());
  } catch (...) {
    finding("exception of unknown type");
  }
  return 0;
}
