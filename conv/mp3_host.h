// The program's side of the MP3 module's boundary (boundary/mp3_module.h):
// the table of its chain that it hands the module's entry.
#pragma once

#include "boundary/mp3_module.h"

const voxmp3_host* mp3_host();
