// A G.722 state owned, for the tests, fuzz checks and benchmarks that make
// their own; the product's own encoders hold theirs through their records.
#pragma once

#include "codec/g722.h"
#include "shared/owners.h"

using scoped_g722 = owner<g722_state, g722_free>;
