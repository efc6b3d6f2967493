// Encoding of a raw 32 kHz mono PCM file into records, in place.
#pragma once

#include "plugin/celt_frame_encoder.h"

// Rewrites the file at path as records, drops a final partial frame and cuts
// the file to the records. Returns the new size, or minus the error number
// after printing one line.
int celt_file_encode(celt_frame_encoder* state, const char* path);
