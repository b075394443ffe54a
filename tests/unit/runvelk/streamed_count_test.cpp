// A picture read and then selected by its pixels' places or channels, or
// given by a gib as a channel's sum or its colours' counts, gives the
// answer of the general way (the picture's elements made, then the
// statement), in every form and with the statements after it; a count
// after it leaves the pixels unmade; the elements of the answer, made on
// first use, are made once when several threads ask at once; and which
// programs take this way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/lazy_list.hpp"
#include "core/util/fast_ways.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/streamed.hpp"
#include "runvelk/streamed_count.hpp"
#include "../scratch_dir.hpp"
#include "noise_picture.hpp"
#include "wired_suite.hpp"

namespace {

using namespace Syntax;
using namespace Types;

class StreamedCount : public runvelk_test::Wired_suite {};

std::string run(const std::string& program, const std::string& form = "tab", const std::string& meta = "no") {
  return Runvelk::run_string(form, 100, meta, program);
}

std::string run_general(const std::string& program, const std::string& form = "tab", const std::string& meta = "no") {
  const Fast_ways::switched_off general;
  return run(program, form, meta);
}

using runvelk_test::write_picture;

env toplevel() { return Runvelk::toplevel_env(std::nullopt, Empty_t); }

}  // namespace

TEST_F(StreamedCount, SelectionsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  write_picture(37, 23);
  // On X (0 to 0.36), Y (0 to 0.22), both; true for all, none, some
  // pixels, the closing element alone or all but it; integer and decimal
  // constants; conditions the places cannot decide.
  const char* conditions[] = {
      "Y > 0.1",        "0.1 < X",         "X <= 0.2",      "0.2 >= Y",        "Y >= 0",
      "X < 1",          "Y < 0",           "Y > 5",         "Y > 0",           "X >= 0",
      "Y = 0.03",       "X = 0.05",        "Y = 0",         "X = 0.39",        "Y = 0.060000000000000005",
      "(X < 0.1) & (Y > 0.05)",            "(X > 0.3) or (Y < 0.02)",          "((X >= 0.1) & (X <= 0.2)) or (Y = 0.05)",
      "(Y > 0.1) & (Y < 0.1)",             "(X < 0) or (Y > 0.2)",             "RGB = 254",
      "RGB > 100",      "Y + 1 > 1.1",     "y > 0.1",       "Z > 1",
  };
  for (const char* c : conditions) {
    const std::string select = "pic.jpg\nsel " + std::string(c) + "\n";
    for (const std::string& rest : {std::string("++1\n"), std::string("sel X < 0.2\n"), std::string("sel Y > 1000\n++1\n")}) {
      const std::string program = select + rest;
      EXPECT_EQ(run(program), run_general(program)) << program;
    }
    for (const char* form : {"tab", "csv", "json", "html"})
      EXPECT_EQ(run(select, form), run_general(select, form)) << form << ": " << select;
  }
  for (const char* program : {"hacksample.jpg\nsel Y > 0\n", "hacksample.jpg\nsel X > 0.02\n++1\n"})
    EXPECT_EQ(run(program), run_general(program)) << program;
}

TEST_F(StreamedCount, ChannelSelectionsAndGibsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  write_picture(29, 17);
  // Channels against integers inside and outside 0 to 255, mixed with the
  // places; the closing element's 254; members the plan leaves alone.
  const char* conditions[] = {
      "RGB nth 1 > 200",
      "RGB nth 2 <= 100",
      "RGB nth 3 = 254",
      "200 < RGB nth 1",
      "RGB nth 1 >= 0",
      "RGB nth 2 < 0",
      "RGB nth 3 < 1000",
      "RGB nth 1 > -5",
      "RGB nth 1 = 253.5",
      "(RGB nth 1 > 100) & (Y < 0.1)",
      "(RGB nth 2 > 250) or (X >= 0.2)",
      "(RGB nth 1 < 50) & (RGB nth 3 > 128)",
      "RGB nth 4 > 1",
      "RGB nth 0 > 1",
      "rgb nth 1 > 1",
      // The channels named by their type: any channel, each binding of the
      // name the same channel in every comparison, negated, beside the
      // places and the channels by their places.
      "ZAHL > 250",
      "ZAHL = 0",
      "250 <= ZAHL",
      "ZAHL < 0",
      "ZAHL >= 0",
      "(ZAHL > 200) & (ZAHL < 230)",
      "(ZAHL > 200) & (X > 0.1)",
      "(ZAHL < 20) or (Y > 0.1)",
      "(ZAHL > 100) not",
      "((ZAHL > 100) & (RGB nth 1 < 50)) not",
      "(X < 0.1) not",
      "ZAHL > 2.5",
      "ZAHL > X",
  };
  for (const char* c : conditions) {
    const std::string select = "pic.jpg\nsel " + std::string(c) + "\n";
    for (const std::string& rest : {std::string("++1\n"), std::string(""), std::string("sel X < 0.1\n")}) {
      const std::string program = select + rest;
      EXPECT_EQ(run(program), run_general(program)) << program;
    }
  }
  // The gibs: sums of each channel, the colours counted by X or Y, under
  // other names and in other forms; gibs the way leaves to the general one.
  const char* gibs[] = {
      "gib S S := RGB nth 1 ! ++",
      "gib SUM SUM := RGB nth 3 ! ++",
      "gib T T := RGB nth 2 ! ++",
      "gib (RGB, N) m N := X ! ++1",
      "gib (RGB, COUNT) m COUNT := Y ! ++1",
      "gib S S := RGB nth 1 ! ++:",
      "gib X X := RGB nth 1 ! ++",
      "gib (RGB, N) l N := X ! ++1",
      "gib (RGB, N) m N := RGB ! ++1",
      "gib (RGB, N) m N := X ! ++",
      "gib S S := ZAHL ! ++",
      "gib S m S := ZAHL ! ++",
      "gib S m S := RGB nth 3 ! ++",
      "gib S l S := ZAHL ! ++",
      "gib S b S := RGB nth 1 ! ++",
      "gib S m S := ZAHL ! ++1",
  };
  for (const char* g : gibs) {
    const std::string program = "pic.jpg\n" + std::string(g) + "\n";
    for (const char* form : {"tab", "csv", "json", "hsq", "ocaml"})
      for (const char* meta : {"no", "normal"})
        EXPECT_EQ(run(program, form, meta), run_general(program, form, meta)) << form << " " << meta << ": " << program;
    EXPECT_EQ(run(program + "++1\n"), run_general(program + "++1\n")) << program;
  }
  // A picture of one colour: one element of the set, the closing element's
  // colour beside it.
  test_builders::write_file("in.ppm", "P6\n16 8\n255\n" + std::string(16 * 8 * 3, '\x40'));
  ASSERT_EQ(std::system("cjpeg -quality 100 in.ppm > pic.jpg"), 0);
  for (const char* g : {"gib (RGB, N) m N := X ! ++1", "gib S S := RGB nth 2 ! ++"}) {
    const std::string program = "pic.jpg\n" + std::string(g) + "\n";
    EXPECT_EQ(run(program), run_general(program)) << program;
  }
}

TEST_F(StreamedCount, ACountLeavesThePixelsUnmade) {
  const test_builders::Scratch_dir tmp;
  write_picture(40, 30);
  const std::string counted = "pic.jpg\nsel (Y > 0.1) & (X <= 0.25)\n++1\n";
  uint64_t made = lazy_lists_made();
  const std::string answer = run(counted);
  EXPECT_EQ(lazy_lists_made(), made);
  for (const char* program : {"pic.jpg\nsel (RGB nth 1 > 100) & (X <= 0.25)\n++1\n", "pic.jpg\ngib S S := RGB nth 1 ! ++\n",
                              "pic.jpg\ngib (RGB, N) m N := X ! ++1\n", "pic.jpg\nsel ZAHL > 250\n++1\n",
                              "pic.jpg\ngib S m S := ZAHL ! ++\n"}) {
    run(program);
    EXPECT_EQ(lazy_lists_made(), made) << program;
  }
  EXPECT_EQ(answer, run_general(counted));
  // 25 columns (the 26th's X, a running sum, is just above 0.25) of 19 pixels.
  EXPECT_NE(answer.find("475"), std::string::npos) << answer;
  // The whole answer makes the picture's elements and those kept.
  made = lazy_lists_made();
  run("pic.jpg\nsel (Y > 0.1) & (X <= 0.25)\n");
  EXPECT_EQ(lazy_lists_made(), made + 2);
}

TEST_F(StreamedCount, ThreadsTakingTheKeptElementsAtOnceShareOneList) {
  const test_builders::Scratch_dir tmp;
  write_picture(60, 50);
  const tree_com p = Velk_parser::parse_string("pic.jpg\nsel (X > 0.2) or (Y <= 0.1)\n");
  const env e = toplevel();
  for (int round = 0; round < 3; ++round) {
    const std::optional<Runvelk::Streamed::streamed_read> r =
        Runvelk::Streamed::file_read_for_next(e, p.as<tc_block_r>().body, 0);
    ASSERT_TRUE(r && r->then);
    const Tabment picture = r->read(Empty_t);
    const Tabment kept = r->then(picture, [](const Tabment& t) {
      ADD_FAILURE() << "the selection ran the general way";
      return t;
    });
    ASSERT_EQ(kept.kind(), tbt_kind::Coll_t);
    std::vector<const Tabment*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&kept, &seen, i] { seen[i] = kept.coll_contents().list().elems.data(); });
    for (std::thread& th : threads) th.join();
    for (const Tabment* s : seen) EXPECT_EQ(s, seen[0]);
    // The pixels whose places the condition holds at, in the picture's order.
    std::vector<Tabment> expected;
    for (const Tabment& x : picture.coll_contents().list().elems) {
      const double px = x.tuple()[0].tag_tbt().el().as_float(), py = x.tuple()[2].tag_tbt().el().as_float();
      if (px > 0.2 || py <= 0.1) expected.push_back(x);
    }
    const std::vector<Tabment>& got = kept.coll_contents().list().elems;
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(kept.coll_contents().list_count(), static_cast<int64_t>(expected.size()));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].node(), expected[i].node()) << i;
  }
}

TEST_F(StreamedCount, FailuresKeepTheirLines) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("broken.jpg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
  for (const char* program : {"1\nmissing.jpg\nsel Y > 0.1\n++1\n", "broken.jpg\nsel Y > 0.1\n",
                              "hacksample.jpg\nsel Y > 0\n1 / 0\n"}) {
    const std::string answer = run(program);
    EXPECT_EQ(answer, run_general(program)) << program;
    EXPECT_NE(answer.find("Zeile"), std::string::npos) << program << answer;
  }
}

// The programs whose selection of a picture is counted from its places.
TEST_F(StreamedCount, WhichProgramsTakeThePlaces) {
  const struct {
    const char* program;
    bool counted;
  } cases[] = {
      {"pic.jpg\nsel Y > 7.5\n++1\n", true},
      {"pic.jpg\nsel (X < 1) & (Y >= 0.5)\n", true},
      {"PIC.JPG\nsel 2 < X\n", true},
      {"pic.jpg\nsel Y = 0.5\n", true},
      {"pic.jpg\nsel Y = 2\n", false},            // equality with an integer
      {"pic.jpg\nsel RGB = 3\n", false},          // the colour
      {"pic.jpg\nsel Y ! Y > 1\n", false},        // a selection level
      {"pic.jpg\nsel y > 1\n", false},            // no such column
      {"pic.jpg\nsel Y + 1 > 1\n", false},        // a computed value
      {"pic.jpg\nsel Y > 1\npic.jpg\n", false},   // the picture read again
      {"pic.tab\nsel Y > 1.5\n", true},           // asked; a reader that tells no places leaves it
      {"pic.jpg\nsel Y > 1\n1 + 2\n", true},
      {"pic.jpg\nsel Y > 1\nsel X < 1\n", false},  // a statement that reads the rules
      {"pic.jpg\nsel RGB nth 1 > 200\n++1\n", true},
      {"pic.jpg\nsel (RGB nth 3 = 7) or (X < 0.5)\n", true},
      {"pic.jpg\nsel RGB nth 1 > 2.5\n", false},  // a channel against a decimal
      {"pic.jpg\nsel RGB nth 4 > 2\n", false},    // no such channel
      {"pic.jpg\nsel X nth 1 > 2\n", false},      // a member of another column
      {"pic.jpg\ngib S S := RGB nth 1 ! ++\n", true},
      {"pic.jpg\ngib (RGB, N) m N := X ! ++1\n", true},
      {"pic.jpg\ngib (RGB, N) m N := Y ! ++1\n1 + 1\n", true},
      {"pic.jpg\ngib S S := RGB nth 1 ! ++1\n", false},  // a count of a channel
      {"pic.jpg\ngib S S := X ! ++\n", false},          // a sum of decimals: left to the rows' grouping
      {"pic.jpg\ngib (N, RGB) m N := X ! ++1\n", false}, // the key second
      {"pic.jpg\ngib (RGB, N) b N := X ! ++1\n", false}, // a bag keeps every row
      {"pic.jpg\nsel ZAHL > 250\n++1\n", true},       // the channels by their type
      {"pic.jpg\nsel (ZAHL > 9) not\n", true},
      {"pic.jpg\nsel ZAHL > 2.5\n", false},           // against a decimal
      {"pic.jpg\nsel FLIESS > 2\n", false},           // another type
      {"pic.jpg\ngib S S := ZAHL ! ++\n", true},
      {"pic.jpg\ngib S m S := ZAHL ! ++\n", true},     // the set's one group
      {"pic.jpg\ngib S m S := RGB nth 2 ! ++\n", true},
      {"pic.jpg\ngib S l S := ZAHL ! ++\n", false},    // a list: a sum per element
      {"pic.jpg\ngib S m T := ZAHL ! ++\n", false},    // another name
  };
  const env e = toplevel();
  for (const auto& c : cases) {
    const tree_com p = Velk_parser::parse_string(c.program);
    const std::optional<Runvelk::Streamed::streamed_read> r =
        Runvelk::Streamed::counted_read_for_next(e, p.as<tc_block_r>().body, 0);
    EXPECT_EQ(r.has_value(), c.counted) << c.program;
  }
}
