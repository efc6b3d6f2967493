// Every encoding's record, each defined in its own file beside this one
// (conv/<name>_encoding.cpp); the rows of conv/output_types.h point at them.
#pragma once

#include "conv/encoding_record.h"

extern const encoding_record PCM_ENCODING;        ///< 16-bit PCM as it is
extern const encoding_record COMPANDED_ENCODING;  ///< a byte a sample by the row's law
extern const encoding_record G722_ENCODING;       ///< G.722 at 64 kbit/s
extern const encoding_record CELT_ENCODING;       ///< CELT records through the plug-in
extern const encoding_record SPEEX_ENCODING;      ///< made by the Speex stage, not the chain
