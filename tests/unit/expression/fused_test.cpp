// Expression engine tests.
#include <gtest/gtest.h>
