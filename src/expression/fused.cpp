// Expression engine.
#include "expression/occupy.hpp"
