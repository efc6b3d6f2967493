#include "mp3/mp3_plausibility.h"

void mp3_plausibility_add(mp3_plausibility* p, int64_t at, int bytes) {
  if (at < 0 || bytes <= 0) return;
  if (p->first_at < 0) {
    p->first_at = at;
    p->run = 1;
  } else {
    p->run = at == p->last_end ? p->run + 1 : 1;
  }
  if (p->run >= MP3_PLAUSIBLE_RUN) p->had_run = true;
  p->last_end = at + bytes;
  p->frame_bytes += bytes;
}

bool mp3_plausible(const mp3_plausibility& p, int64_t decoded_values) {
  if (decoded_values < MP3_MIN_DECODED_VALUES || !p.had_run) return false;
  return 2 * p.frame_bytes >= p.last_end - p.first_at;
}
