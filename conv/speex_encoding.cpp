// Speex: made by the Speex stage from the 8 kHz PCM that the chain makes for
// the row's stage-one type, so the chain has nothing of its own to do. The
// normalize switch is taken: stage one's PCM is what gets normalized.
#include "conv/encodings.h"

const encoding_record SPEEX_ENCODING = {
    .name = "speex", .made_by_chain = false, .normalizable = true};
