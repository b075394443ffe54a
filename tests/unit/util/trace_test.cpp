// Console text kept back by a Hold comes out where it is passed on, after
// what was written meanwhile, and never where it is not.
#include "core/util/trace.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

std::string console_of(const std::function<void()>& f) {
  Trace::flush();
  testing::internal::CaptureStdout();
  f();
  Trace::flush();
  return testing::internal::GetCapturedStdout();
}

TEST(Trace, HeldTextComesOutWhereItIsPassedOn) {
  Trace::Held held, dropped;
  EXPECT_EQ(console_of([&] {
              std::thread([&] {
                const Trace::Hold hold(held);
                Trace::out("first read");
                Trace::out_text() << "first " << 2 << '\n';
              }).join();
              std::thread([&] {
                const Trace::Hold hold(dropped);
                Trace::out("never due");
              }).join();
              Trace::out("second read");
            }),
            "second read\n");
  EXPECT_EQ(console_of([&] { held.pass_on(); }), "first read\nfirst 2\n");
  EXPECT_EQ(console_of([&] { held.pass_on(); }), "");
  // A Hold inside a Hold keeps to its own; the outer one takes over again.
  Trace::Held outer, inner;
  {
    const Trace::Hold a(outer);
    {
      const Trace::Hold b(inner);
      Trace::out("inner");
    }
    Trace::out("outer");
    inner.pass_on();
  }
  EXPECT_EQ(console_of([&] { outer.pass_on(); }), "outer\ninner\n");
}

}  // namespace
