// The restructuring unit: driver, parameter record, insertion, aggregate
// columns and the views of source parts, with the operators and scheme
// services built on them.
#pragma once

#include "core/stroke/access.hpp"
#include "core/stroke/aggcols.hpp"
#include "core/stroke/driver.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/stroke/insert.hpp"
#if __has_include("core/stroke/gib.hpp")
#include "core/stroke/gib.hpp"
#endif
#if __has_include("core/stroke/rotate.hpp")
#include "core/stroke/rotate.hpp"
#endif
#if __has_include("core/stroke/project.hpp")
#include "core/stroke/project.hpp"
#endif
#if __has_include("core/stroke/schemes.hpp")
#include "core/stroke/schemes.hpp"
#endif
