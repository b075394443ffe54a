// gibagg and the gib variants gibtup, tocollsymbol and giball.
#include "core/stroke/gibagg.hpp"

#include <gtest/gtest.h>

#include "../tab_oper/norm_test_util.hpp"
