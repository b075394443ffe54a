// Distribution.
#include "core/tab_oper/distribute.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "core/tab_oper/seq_detail.hpp"
#include "core/types/contents.hpp"

namespace Tab_oper {

using namespace Types;

// Deals the elements of a round robin over b: both contents are flattened into vectors in
// iteration order, the index modulo the number of receivers picks the share, and each receiver is
// then paired with its share. A b of kind Empty_c or One_c is answered first, without dealing.
Tabment verteilen_t(const Tabment& a, const Tabment& b) {
  if (a.kind() != tbt_kind::Coll_t || b.kind() != tbt_kind::Coll_t)
    throw Fehler("verteilen_t nicht definiert");
  const scheme& sa = a.coll_scheme();
  const scheme& sb = b.coll_scheme();
  const tabc& ta = a.coll_contents();
  const tabc& tb = b.coll_contents();
  if (tb.kind() == tabc_kind::Empty_c)
    return Coll_t(b.coll_sym(), Tuple_s({sb, Coll_s(a.coll_sym(), sa)}), Empty_c);
  if (tb.kind() == tabc_kind::One_c)
    return Coll_t(b.coll_sym(), Tuple_s({sb, Coll_s(a.coll_sym(), sa)}),
                  One_c(Tuple_t({tb.one(), a})));
  // Two counted lists keep their symbols; anything else is dealt as Lists.
  const bool lists = ta.kind() == tabc_kind::List_c && tb.kind() == tabc_kind::List_c;
  // The test looks at how the contents are held, not at the symbols: if a is One_c and b is
  // List_c, both symbols still become List.
  const collsym ca = lists ? a.coll_sym() : List;
  const collsym cb = lists ? b.coll_sym() : List;
  const std::vector<Tabment> cards = Types_util::tabc_to_list(ta);
  const std::vector<Tabment> players = Types_util::tabc_to_list(tb);
  const std::size_t n = players.size();
  std::vector<std::vector<Tabment>> shares(n);
  // Five cards and two players give shares 0, 2, 4 and 1, 3. With fewer cards than players the
  // last shares stay empty, yet their receivers still get a pair.
  for (std::size_t k = 0; k < cards.size(); ++k) shares[k % n].push_back(cards[k]);
  std::vector<Tabment> pairs;
  pairs.reserve(n);
  for (std::size_t j = 0; j < n; ++j)
    pairs.push_back(
        Tuple_t({players[j], Coll_t(ca, sa, seq_detail::list_contents(std::move(shares[j])))}));
  return Coll_t(cb, Tuple_s({sb, Coll_s(ca, sa)}), seq_detail::list_contents(std::move(pairs)));
}

}  // namespace Tab_oper
