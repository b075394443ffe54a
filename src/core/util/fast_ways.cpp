// The list of the fast ways and the setting that turns them off (see
// fast_ways.hpp). An entry says in the program's own terms what the way
// takes, where it gives up and what it stands for; src/README.md lists the
// same ids in the same order with the same texts, a row of its table per
// entry (fast_ways_test holds the two alike, word for word).
#include "core/util/fast_ways.hpp"

#include <array>
#include <cstdlib>

namespace Fast_ways {

namespace {

using enum way;

// The enum fixes the length: one initializer more than there are ids does not compile, while a
// missing one leaves a zero entry at the end, with id 0, which in_id_order then turns down. A new
// way therefore needs its id before end_ and its entry at the same place here; xml_streamed, for
// instance, has the value 42 and stands at list[42]. The fields of an entry go by position (id,
// name, where, shape, gives_up, stands_for), and five of them are plain texts, so the compiler
// does not notice two of them swapped. The views point to string literals and stay valid for the
// whole run.
constexpr std::array<entry, count> list{{
    {tab_rows, "tab_rows", "io/tab/tab2tbt_flat.cpp",
     "a .tab/.tabh text without META rules whose scheme line is a collection of rows of single named values (a large "
     "file read in pieces where a statement tests its rows as they come)",
     "an empty or quoted cell, a line that is not UTF-8, rows of several forms of a bare column",
     "the general table reader: cells cut level by level, typed in a second walk, symbols given"},
    {tab_meta_rows, "tab_meta_rows", "io/tab/tab2tbt_flat.cpp",
     "the same rows under META rules that type each column by a base type (a large file read in pieces)",
     "an empty cell, a cell that does not fit its type, rules the restructuring reads its own way",
     "the general table reader followed by the restructuring into the rules"},
    {hsq_meta_rows, "hsq_meta_rows", "io/hsq/tab2tbt_hsq.cpp",
     "an .hsq text of rows of single values of level 0 under META rules of base types (a list's rows extended by a "
     "computed column as they are read, before a following statement tests them; the columns that statement does not "
     "read only checked against their types, not typed, in the rows it drops; the rows after the first offered by "
     "their texts to a statement that takes them); also a list of records of plain cells of base types followed by "
     "one list of rows of single values of base types, each record made at once with its rows",
     "a line of a deeper level or another number of cells, an empty or untyped cell, an unclosed quote, a bag "
     "holding equal rows written otherwise (-0. beside 0.); for records with a list: .hsqh, sets and bags, optional "
     "or inline parts, two nested levels, a row before the first record, a byte below blank, an order number",
     "the hsq reading level by level, typed and built into the rules"},
    {hsq_own_rows, "hsq_own_rows", "io/hsq/tab2tbt_hsq.cpp",
     "an .hsq text without META rules whose scheme line names each value of a row by a name of its own",
     "as hsq_meta_rows, and a cell the typer cannot type by look",
     "the hsq reading level by level, typed by look"},
    {rows_as_texts, "rows_as_texts", "io/tab/tab2tbt_flat.cpp",
     "rows after the first of a .tab text without META rules that a streamed gib counts from their texts",
     "a quoted cell, a summed cell not an integer written plainly, a key whose texts type otherwise",
     "the typing of every cell of the row before the statement takes it"},
    {picture_on_demand, "picture_on_demand", "io/jpg/jpg.cpp",
     "a JPEG picture: a list that knows its count and makes its pixel elements when first asked",
     "never: the list is made whole at the first look at an element",
     "the list of every pixel element made at once"},
    {streamed_selection, "streamed_selection", "runvelk/streamed.cpp",
     "a file read and then selected by comparisons (= != < <= > >=) of plain columns with integers, decimals, exact "
     "ratios, texts or words joined by & and or and negated by not; `like`, and comparisons of a value computed from "
     "one column (`textindex`, + - * with a constant); where the rows go into a list and the test decided every row "
     "it kept, the list read is the selection's answer; selections one after the other read with one test of them "
     "all; where a count (`++1`) follows, a list's rows the test keeps counted as they are read, none made",
     "another condition, a file read elsewhere in the program, a reader that keeps every row, a set's or bag's row of "
     "other kinds than the first or holding a negative zero or a NaN, or a text the test reads; before a count, a "
     "row the test cannot decide or a set's or bag's rows",
     "the whole table read, then the selection over it"},
    {streamed_gib, "streamed_gib", "runvelk/streamed.cpp",
     "a file read and then grouped by gib into a set (ascending or descending) of keys, or without keys into one "
     "element (alone, as a tuple or in a set), with any aggregate "
     "but the count in strokes (sums, counts, averages, max, min, products, or2, &&, the statistics), or of keys alone into "
     "the set of the keys; so too into a set of one such set (`gib (CITY, (SKU) m) m`), or into an ascending set of "
     "outer keys each with an ascending set of inner keys and aggregates as its last part: the gib's own grouping "
     "(core/stroke/row_groups) fed the rows as they are read",
     "a row of another form, a set's line out of order, keys of several kinds or equal but not identical (-0.0 "
     "beside 0.0), a key of NaN, a bag's aggregate of anything but integers or any statistic of a bag, an aggregate "
     "other than a sum of anything but integers and decimals (or2 and &&: of truth values), NaN in a max, min, "
     "product or statistic, a statistic without a value, outer keys equal but not identical (the file is then read as "
     "without it, from the place of its rows); a column that may name the table read (the file's name without its "
     "ending), an aggregate beside a nested set, a nested list or bag, a descending set of outer keys with inner sets or "
     "a descending inner set within it",
     "the whole table read, then the gib over it"},
    {streamed_extension, "streamed_extension", "runvelk/streamed_ext.cpp",
     "a file read and then extended by a column of sums, differences, products and remainders (`rest`) of columns, "
     "integers and decimals, or by several such columns one after the other, each reading the columns of the file or "
     "those added before it; where a gib of groups or a selection by comparisons with numbers follows, each row "
     "extended and then grouped or tested as it is read, and where such a selection and then such a gib follow, or "
     "such a selection comes before the extensions and such a gib after them, each row extended, tested and, where "
     "kept, grouped as it is read; where a count (`++1`) follows, or such a selection and a count, a list's rows "
     "(those kept) counted as they are read, none made",
     "rows of another form, a table named like the new column, a row the pass cannot extend, a column of values of "
     "several kinds, a set's row holding a text whose new cells the operators make (texts equal but for case would "
     "be extended apart), "
     "a selection that keeps one row, a selection before the extensions that reads a new column, a row a selection "
     "before a gib or a count cannot decide, a set's or bag's rows before a count (the file is then read as without "
     "it, from the place of its rows)",
     "the whole table read, then the extension over it"},
    {picture_places, "picture_places", "runvelk/streamed_count.cpp",
     "a picture read and then selected by comparisons of X and Y with numbers",
     "another condition, a statement after it that reads the rules, fewer than two pixels kept",
     "the selection over every pixel element"},
    {gib_atoms, "gib_atoms", "core/stroke/insert_grouping.cpp",
     "a gib of single values into a set, every value of one kind",
     "a value of another kind or another type name",
     "the insertion of the values one by one"},
    {gib_grouping, "gib_grouping", "core/stroke/insert_grouping.cpp",
     "a gib into a fresh set of tuples of keys, lists and aggregates from rows of tags",
     "a row of another layout, keys that have no code, a part the plan does not know, a key named twice, keys of "
     "several kinds, NaN in a column that max or min merge, an exact ratio",
     "the insertion of the rows one by one, each merged into its element"},
    {gib_row_groups, "gib_row_groups", "core/stroke/row_groups.cpp",
     "a gib into a set (ascending or descending) of key columns, or without keys into one element (alone, as a "
     "tuple or in a set), with any aggregate but the count in strokes, or of keys alone into the set of the keys, or "
     "into a set of one such set, or into an ascending set of outer keys each with an ascending set of inner keys and "
     "aggregates as its last part, over a table's rows",
     "a row of another form, a set's line out of order, keys of several kinds or equal but not identical (-0.0 "
     "beside 0.0), a key of NaN, a bag's aggregate of anything but integers or any statistic of a bag, an aggregate "
     "other than a sum of anything but integers and decimals (or2 and &&: of truth values), NaN in a max, min, "
     "product or statistic, a statistic without a value, outer keys equal but not identical, an aggregate beside a "
     "nested set, a nested list or bag, a descending set of outer keys with inner sets or a descending inner set "
     "within it",
     "the insertion of the rows one by one, each merged into its element, then the ordering"},
    {gib_deferred_columns, "gib_deferred_columns", "runvelk/params.cpp",
     "computed columns of a gib over rows of single values, computed while the rows are placed",
     "where the one pass of new columns gives up (then the columns are computed first)",
     "the columns added one by one by the extension before the restructuring"},
    {row_columns, "row_columns", "ext/row_columns.cpp",
     "new columns over a collection of rows of single values (extension, computed columns of gib)",
     "a row whose new cells do not come out alike, an expression it cannot bind by places",
     "the extension's walk over the rows"},
    {value_row_selection, "value_row_selection", "syntree/selection_statement.cpp",
     "a selection over a set or bag its builder knows as rows of single values",
     "rows not known as such, or changed on the way down",
     "the kept rows inserted one by one, and the rows looked at again after the selection"},
    {word_set_cache, "word_set_cache", "syntree/selection_condition.cpp",
     "a word test of a constant against the word set of a value tuple in a selection",
     "any other test",
     "the word set built again at every row"},
    {union_rows, "union_rows", "core/tab_oper/union.cpp",
     "the union of two collections of plain rows",
     "rows of another form, an untagging that changes the order, rows of several kinds at a place",
     "the union's walk over both operands"},
    {union_chain, "union_chain", "core/tab_oper/union.cpp",
     "a chain of unions over collections of plain rows",
     "an operand of another form or scheme",
     "the unions one after the other, each built whole"},
    {join_rows, "join_rows", "join/rowjoin.cpp",
     "the natural join of two sets of rows that share integer columns",
     "a row of another form, keys of several kinds, joined rows out of order",
     "the join walk of every element of one operand against the other"},
    {projection_rows, "projection_rows", "join/projection.cpp",
     "a projection of a collection of flat rows onto some of their names",
     "a row that is not flat, a name not among the columns",
     "the projection's walk"},
    {flat_row_sort, "flat_row_sort", "core/stroke/insert_order.cpp",
     "the ordering and lengthening of a gib over a set known as rows of single values; a list of a set or bag "
     "of rows of single values of one form that comes in order left as it is (one pass over neighbours)",
     "rows not known as such, a tree of another shape, a NaN, a column of several kinds, a row out of order",
     "every element walked and the set sorted again"},
    {tab_write_rows, "tab_write_rows", "io/tab/tabment2table.cpp",
     "the tab and tabh forms of a collection of rows of single values under grouping tags",
     "a row that is no row of single values",
     "the walk that takes the inner tags off every row"},
    {tab_write_cells, "tab_write_cells", "io/tab/tabment2table.cpp",
     "the cells of rows of single values gathered once for measuring and writing",
     "too many cells, rows built anew in another order",
     "the columns measured and written by walks over the rows"},
    {csv_write_cells, "csv_write_cells", "io/csv/tabment2table_csv.cpp",
     "the csv form of a collection of rows of single values, written line by line",
     "rows that are no rows of single values",
     "the cell pass naming each cell's row and column"},
    {hsq_write_cells, "hsq_write_cells", "io/hsq/tabment2table_hsq.cpp",
     "the hsq form of rows of single values written straight from their cells; and a table whose lines' scheme "
     "holds no collection but lists placed into that scheme as it stands, place by place",
     "rows that are no rows of single values; a table that does not follow the lines' scheme place by place",
     "the walk over the levels of the table; the gib of the table into the lines' scheme"},
    {rgb_tuples, "rgb_tuples", "io/formats.cpp",
     "an answer of rows of single values under grouping tags in a form that joins tuples into words",
     "a tuple under a tag, contents that change their form",
     "tup2csv_t's walk over every row"},
    {csv_fed_rows, "csv_fed_rows", "io/csv/ocsv.cpp",
     "a .csv file's rows fed to what the statement after the read asks of them as they are built (extended by a "
     "computed column before the statement after it tests them)",
     "column types that later rows change, a request withdrawn (the rows are then read again without it)",
     "the whole table built, then the statement over it"},
    {json_fed_rows, "json_fed_rows", "io/json/json.cpp",
     "a .json file of an array of flat objects of the same members, its elements fed to what the statement after the "
     "read asks of them as they are read (extended by a computed column before the statement after it tests them)",
     "another shape, a null, words beside texts in a member, a request withdrawn (the text is then read again without "
     "it)",
     "the whole array built and its members matched, then the statement over it"},
    {typed_row_keys, "typed_row_keys", "core/types/cmp_rows.cpp",
     "sets and bags of rows of single values built, sorted, united or grouped by several keys, and lists of such "
     "rows matched for a difference or intersection (the rows a set or bag keeps, found each below the next, made "
     "the tree of their ascending insertion at once), compared by typed keys of their cells",
     "a row of another form, a column of several kinds, an integer beyond 63 bits, an order number or a ratio",
     "Cmp_tab::cmp_tabment at every comparison of two rows"},
    {streamed_chain, "streamed_chain", "runvelk/streamed.cpp",
     "a file read, selected as streamed_selection selects and then grouped as streamed_gib groups: the rows the "
     "selection keeps fed on to the grouping as they are read",
     "a row the selection's test cannot decide, and where either way gives up (the file is then read as without it, "
     "and both statements run over the whole table)",
     "the rows the selection keeps made a table, then the gib over it"},
    {picture_pixels, "picture_pixels", "runvelk/streamed_count.cpp",
     "a picture read and then selected by comparisons of its channels (`RGB nth 1` to 3, or any channel by their type "
     "`ZAHL`) with integers, or given by gib as the sum of a channel or of every channel (`ZAHL`), under its name or "
     "as the one element of a set (`gib S m`), or as a set of its colours with their counts, from the picture's "
     "columns of pixels",
     "another condition or gib, a statement after a selection that reads the rules",
     "the picture's elements made, then the selection or the gib over them"},
    {typed_row_texts, "typed_row_texts", "core/stroke/row_groups.cpp",
     "rows after the first of a .tab or .hsq text under META rules or of a .csv file that a streamed gib counts from "
     "the texts of the cells it reads, typed by their columns' types (the other columns only checked, not typed)",
     "a set's rows, a text not written plainly (an integer among decimals, an exponent), a key not met before, a text "
     "that does not fit its column's type (the row is then typed)",
     "the typing of every cell of the row before the statement takes it"},
    {meta_only_sample, "meta_only_sample", "runvelk/runvelk.cpp",
     "an answer in meta \"only\" in a form that writes the rules alone, of a list made on first use and not made yet "
     "whose elements all have the form of one it offers (a picture): the rules written of that element twice",
     "another result, a form that writes the elements in meta \"only\" too, a list made already",
     "the elements made and written (or walked), then their rules"},
    {ascending_images, "ascending_images", "core/types/tab_tree.cpp",
     "the images of a set's or bag's elements mapped in ascending order (the writers' walks over a table's rows), "
     "each greater than the right edge of the tree before it: the tree of an ascending insertion made in one pass",
     "the first image that insertion would place elsewhere (the images before it made that tree, the rest inserted "
     "into it)",
     "each image inserted into the tree, the path to it copied and balanced"},
    {row_numbers, "row_numbers", "ext/row_columns.cpp",
     "a new column of sums, differences and products of integer and decimal cells and constants, and remainders of "
     "integers not below zero by a divisor above zero, worked out from the numbers of the row's cells",
     "an integer beyond 53 bits beside a decimal, a sum or product beyond 63 bits, any other value or operator",
     "the arithmetic operators applied to the row's cells"},
    {repeated_lines, "repeated_lines", "io/tab/tab2tbt_flat.cpp",
     "a .tab text without META rules read as a set or bag of named columns: a line of the text of one before it adds "
     "nothing to a set, and its row once more to a bag",
     "a set that dropped lines whose columns hold values of several kinds, order numbers or truth values (the text is "
     "then read as without it)",
     "every line made a row, then the set or bag built of them all"},
    {extended_row_texts, "extended_row_texts", "runvelk/streamed_ext.cpp",
     "rows after the first of a .tab or .hsq text under META rules or of a .csv file that `streamed_extension` "
     "extends by columns of sums, differences, products and remainders (`row_numbers`) and a streamed gib then "
     "counts, or a selection by comparisons with numbers then tests: the new columns' numbers worked out from the "
     "texts of the cells they read (and the numbers of the new columns before them) and handed to the groups with "
     "the texts (`typed_row_texts`), a key among the new columns by its number; or the selection's comparisons "
     "decided on those numbers and on the numbers of the file's cells it reads, a row it drops neither typed nor "
     "extended (before a gib after the selection, a row it keeps counted from the same numbers)",
     "a text not written plainly or of another kind than the first row's cell, a key among the new columns of NaN, "
     "where `row_numbers` leaves the row to the operators or the groups leave it to the typing (as under "
     "`typed_row_texts`), a row the selection cannot decide so, or keeps where no gib follows: the row is then typed "
     "and extended",
     "the typing of the cells the extension reads and the new cell made, at every row"},
    {tab_write_tuples, "tab_write_tuples", "io/tab/tabment2table.cpp",
     "the tab and tabh forms of a collection of rows whose members are single values or tuples of single values under "
     "a tag (a picture's colours with their counts), the values read off the rows a run of rows at a time, once for "
     "the widths and once for the text, and written as consecutive columns",
     "a row of another form, a tag name met twice in a row, rows that a new tree would order otherwise",
     "the walk that takes the tags off the tuples of every row and tags every value with its column"},
    {gib_sorted_keys, "gib_sorted_keys", "core/stroke/insert_grouping.cpp",
     "a gib into a fresh set of tuples of two or more keys alone (no list, no aggregate) from a list of rows of tags, "
     "the set read later only in order: the rows sorted once by the typed keys of their key cells, the first row of "
     "each run of equal keys giving its element",
     "a row not of the first row's form (its tags, names and value kinds), a key cell of a kind typed keys do not take",
     "the rows grouped by a hash of their keys, then the groups sorted"},
    {files_at_once, "files_at_once", "expression/files_at_once.cpp",
     "the two operands of an operator that are both files of table, text, data or picture formats, large enough to "
     "matter, not read before in the run, within a budget with room for both reads: the first operand read on a "
     "thread of its own while the second is read (its console text kept back until the second is read)",
     "a file read before in the run, a small file, the same file twice, another format, a budget without room for "
     "both reads, no thread to be had",
     "the second operand read, then the first"},
    {colours_on_demand, "colours_on_demand", "runvelk/streamed_count.cpp",
     "the set of a picture's colours with their counts that `picture_pixels` gives: only the sorted colours and their "
     "counts kept, the set's tree made on first use, the tab and tabh forms (`tab_write_tuples`) reading its rows "
     "from the colours a run at a time without the tree",
     "a gib of a single colour (one row), a reader that asks for the tree",
     "the set's tree made whole by the gib"},    {xml_streamed, "xml_streamed", "io/xml/maketbt_read.cpp",
     "an XML document or .ment text read while libxml2's push parser parses it: the document element's children built one by one and let go of once read, the text dropped when the document is read",
     "text not in UTF-8, entity declarations, namespaces, any fault of the document or of its reading (the whole text is then parsed again)",
     "the whole document parsed into one tree, then read"},
    {value_rows_known, "value_rows_known", "core/types/types.cpp",
     "a collection whose builder knows that its elements are rows of single values, each column of one kind under one name (a reader's rows, the rows a selection keeps, rows with a computed column), or that a set's or bag's elements ascend (a reader's rows ordered by their typed keys, the rows of a difference or intersection of such sets): the note on the collection, on which the walks that would look at every row for it (the rules of its elements, the normalisation, upper-casing, sorting, the natural join, the join's and the tag walks' check that the rows still ascend) stop",
     "a collection that no builder noted (the walks then look)",
     "the walk over every row that tells rows of single values"},
    {tab_write_nested, "tab_write_nested", "io/tab/tabment2table.cpp",
     "the tab and tabh forms of a collection of rows of single values followed by one collection of rows of single "
     "values (a gib of keys with the rows of each key as a list), or a collection holding one collection of such "
     "rows alone, measured and written straight from the rows, without the column-tagged copy and its cursors",
     "a row of another form, a column of decimals and other values, a bar, a row whose shown keys would not stay "
     "first among the rows left; without keys, more than one element or an empty collection of rows",
     "the walk that tags every value with its column and the cursors that write the tagged rows line by line"},
}};

// Runs at compile time for the assertion below. It compares the id written in each entry with the
// entry's place, which also shows up an entry left out in the middle: the ones after it move up by
// one and no longer match.
constexpr bool in_id_order() {
  // The zero entries that fill an array given too few initializers are walked too. With 45 ids and
  // 44 entries, list[44] has id 0, and 0 != 44 ends the walk with false.
  for (std::size_t i = 0; i < count; ++i)
    if (static_cast<std::size_t>(list[i].id) != i) return false;
  return true;
}
// of() takes an id as an index without a look at the entry's own id, so it depends on this. With
// two entries swapped, of() would describe the wrong way, while named() would still answer
// rightly, as it reads the id out of the entry it finds.
static_assert(in_id_order(), "the list stands in the order of the ids");
// The set of ways that are off is one uint64_t, and a way's bit is found by shifting by its id. A
// 65th way would have the id 64, and a shift of a 64-bit value by 64 is undefined. More ways than
// that need a wider set in setting::off, off_bits() and switched_off::before_ alike.
static_assert(count <= 64, "one bit per way");

// The setting as the environment holds it.
const setting& the_setting() {
  // A static inside the function is made at the first call, by one thread while others wait, so
  // the environment is read once and a later change of the variable has no effect. It also makes
  // the setting ready for a caller that runs while other static objects are still being set up.
  // Both off_bits() and setting_error() come here, and whichever is called first causes the
  // reading.
  static const setting s = [] {
    const char* v = std::getenv("VELK_FAST_OFF");
    // getenv gives null for a variable that is not set, and a string_view must not be made from
    // null, hence the test before the call. An unset variable and an empty one end alike: no bit
    // set and no error.
    return v == nullptr ? setting{} : read_setting(v);
  }();
  return s;
}

}  // namespace

// Cuts the text at its commas and gathers one bit per name. It touches neither the environment nor
// the bits in force, so it can be called with any text. A name it does not know does not stop it:
// the bits of the names before and after are still gathered, and the caller finds both these bits
// and the error in the result. For "tab_rows,streamed_gib" the ids are 0 and 7, so off becomes 1 +
// 128 = 129.
setting read_setting(std::string_view text) {
  setting s;
  std::size_t from = 0;
  // The bound is <= and not <, so that the part after a last comma gets its turn, even an empty
  // one. "tab_rows," has 9 characters: the first turn ends with from = 9, the second sees an empty
  // name and sets from = 10, which ends the loop. An empty text takes one such turn. The bound
  // also keeps substr within its precondition, as it throws for a start beyond the size but
  // accepts one equal to it.
  while (from <= text.size()) {
    std::size_t to = text.find(',', from);
    // The last name has no comma behind it. Setting to to the size gives substr the right length,
    // and makes from one more than the size below, so this turn is the last.
    if (to == std::string_view::npos) to = text.size();
    // The name is a view into the text, taken exactly as written: blanks around it are not cut off
    // and capitals count, so "tab_rows, gib_atoms" yields " gib_atoms" with its blank, which
    // matches no entry.
    const std::string_view name = text.substr(from, to - from);
    // "all" is a word of the setting and not an entry of the list, so it is tested before the
    // lookup, which would find nothing for it.
    if (name == "all") {
      // With 45 ways this is 2^45 - 1, the bits 0 to 44. The case of 64 stands apart because the
      // shift by 64 would be undefined there. A plain assignment loses nothing: the bits that
      // names before it have set are among these, and names after it are or-ed onto them. An error
      // noted earlier stays as well.
      s.off = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    } else if (const std::optional<way> w = named(name)) {
      // Or-ing makes the order of the names and a name given twice irrelevant. The 1 has to be a
      // uint64_t before the shift, since an int has too few bits for ids such as 44.
      s.off |= uint64_t{1} << static_cast<unsigned>(*w);
    } else if (!name.empty() && !s.error) {
      // Only the first unknown name is kept, because a later one finds error already set. Empty
      // names, as between two commas or in an empty text, are passed over without an error. The
      // name is copied into the message, so the error does not depend on the text once the call
      // has returned.
      s.error = "VELK_FAST_OFF names no fast way: \"" + std::string(name) + "\"";
    }
    // Steps over the comma. After the last name this gives text.size() + 1, the one value that
    // fails the loop's test.
    from = to + 1;
  }
  return s;
}

// The span refers to the constant array itself, nothing is copied, and it may be kept as long as
// the program runs. An entry's place in it is the number of its id.
std::span<const entry> all() { return list; }

// A direct index, with no check of the range: w has to be a real way, so way::end_ must not be
// passed, as it equals the size of the array. The reference stays valid for the whole run.
const entry& of(way w) { return list[static_cast<std::size_t>(w)]; }

// Walks the list from the front and compares whole names, so a beginning such as "tab" finds
// nothing. The names are to differ from one another, since the first match is the answer. The
// empty name, "all" and "end_" are no entry's name and give nothing. The walk is made per name of
// a setting; on() does not come here but works from the id alone.
std::optional<way> named(std::string_view name) {
  for (const entry& e : list)
    if (e.name == name) return e.id;
  return std::nullopt;
}

// Holds the one word that on() reads and switched_off changes, shared by all threads of the
// process. It starts as the setting's bits; from then on it is separate from the setting, which
// stays as it was read.
std::atomic<uint64_t>& detail::off_bits() {
  // Made at the first call, like the setting it draws on, and in the right order without further
  // care: the_setting() finishes its own static before this one gets its value. The reference
  // returned stays good, as the atomic lives until the program ends.
  static std::atomic<uint64_t> bits{the_setting().off};
  return bits;
}

// Answers from the setting as read and not from the bits in force, so a living switched_off does
// not change the result. The caller gets a copy of the message. The ways named rightly beside a
// wrong name are off all the same, so it is for the caller to decide whether to go on after an
// error.
std::optional<std::string> setting_error() { return the_setting().error; }

// Remembers the whole word, so that the destructor can put back exactly what was in force, be it
// the setting's bits or those of an outer switched_off. Loading and storing are two separate
// steps, so objects of this class are to be made and ended by one thread at a time, and the one
// made last has to go first.
switched_off::switched_off() : before_(detail::off_bits().load()) {
  // Sets all 64 bits, also those above the last id, which on() does not look at for a real way. No
  // mask by count is needed, as the word is put back whole later.
  detail::off_bits().store(~uint64_t{0});
}

// Adds to what is off already and turns nothing on. With tab_rows off (1) and gib_atoms given (id
// 10, so 1024), the word becomes 1025, and it goes back to 1 at the end. Empty braces, as in
// switched_off x{}, choose the constructor without arguments and so turn every way off, not none.
switched_off::switched_off(std::initializer_list<way> ways) : before_(detail::off_bits().load()) {
  uint64_t bits = before_;
  for (const way w : ways) bits |= uint64_t{1} << static_cast<unsigned>(w);
  // The new word is built aside and stored in one step, so another thread's on() sees either the
  // old set or the whole new one, not a part of the given ways.
  detail::off_bits().store(bits);
}

// Puts the remembered word back as a whole instead of clearing the bits that were added, so a way
// that was off before stays off even if it was given again. This is why lives must nest: were an
// outer object to end first, the inner one would afterwards bring back the outer one's bits and
// leave them in force.
switched_off::~switched_off() { detail::off_bits().store(before_); }

}  // namespace Fast_ways
