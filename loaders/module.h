// The owner of a shared object opened with dlopen, for the program's
// modules; each loader keeps its own open flags and messages.
#pragma once

#include "shared/owners.h"

void close_module(void* library);
using scoped_module = owner<void, close_module>;
