// Every row of the type table and the record of its encoding: each row names
// a record it agrees with, and what a record says of itself (the raw PCM
// bytes per output byte, where a cut may fall, what its post-pass makes)
// holds for what its own functions make of real samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "boundary/celt_entry_points.h"
#include "conv/output_type_table.h"
#include "platform/normalizer.h"
#include "support/test_support.h"
#include "support/test_types.h"

namespace {

// Whole frames for every encoder: ten CELT frames, 800 G.722 pairs.
constexpr int BLOCK_SAMPLES = 10 * CELT_FRAME_SAMPLES;
// Room before the samples, as the converters keep it at the most.
constexpr int LEAD = ENCODING_MAX_LEAD;

std::string name_of(uint32_t type) {
  const encoding_record* e = OUTPUT_TYPES[type].encoding;
  return "type " + std::to_string(type) + " (" + (e ? e->name : "no record") + ")";
}

// The records the rows name, each once, with a row that names it.
std::vector<uint32_t> one_row_per_record() {
  std::set<const encoding_record*> seen;
  std::vector<uint32_t> rows;
  for (uint32_t type = 0; type < OUT_TYPE_COUNT; ++type)
    if (seen.insert(OUTPUT_TYPES[type].encoding).second) rows.push_back(type);
  return rows;
}

// An encoder of `type`'s record, opened as the chain opens it.
struct opened_encoder {
  block_encoder e;
  int opened = 0;
  explicit opened_encoder(uint32_t type) {
    e.record = OUTPUT_TYPES[type].encoding;
    e.row = &OUTPUT_TYPES[type];
    if (e.record->open) opened = e.record->open(e, "encoding_records_test");
  }
};

TEST(EncodingRecords, EveryRowNamesARecordItAgreesWith) {
  for (uint32_t type = 0; type < OUT_TYPE_COUNT; ++type) {
    SCOPED_TRACE(name_of(type));
    const output_type& row = OUTPUT_TYPES[type];
    ASSERT_NE(row.encoding, nullptr);
    const encoding_record& r = *row.encoding;
    EXPECT_STRNE(row.name, "") << "the name its messages give";
    EXPECT_EQ(row.compand != nullptr, &r == &COMPANDED_ENCODING) << "the law its record reads";
    EXPECT_LE(row.header_size, PCMA_HEADER_SIZE);
    if (row.pcma) {
      EXPECT_EQ(row.header_size, PCMA_HEADER_SIZE);
    }
    if (r.stage == nullptr) {
      EXPECT_FALSE(row.length_prefixed);
      continue;
    }
    // Finished by a later stage from the 16-bit PCM of a row the chain makes.
    EXPECT_TRUE(r.stage->stage_one_limit != nullptr && r.stage->run != nullptr);
    ASSERT_LT(row.stage_one_type, OUT_TYPE_COUNT);
    const encoding_record& stage_one = *OUTPUT_TYPES[row.stage_one_type].encoding;
    EXPECT_EQ(stage_one.stage, nullptr);
    EXPECT_EQ(stage_one.encode, nullptr);
  }
}

// The first twelve types keep the classes of encoding the device knows them
// by, as their flag words do (keeps_device_words).
TEST(EncodingRecords, TheDeviceTypesKeepTheirClasses) {
  EXPECT_EQ(OUT_CLASS_PCM & 0xFFF, 0x3DDu);
  EXPECT_EQ(OUT_CLASS_CELT & 0xFFF, 0x400u);
  EXPECT_EQ(OUT_CLASS_G722 & 0xFFF, 0x002u);
}

// The tests' own table of the types agrees with the rows: the header, the
// raw bytes a normalized output packs into one, and which types a stage makes.
TEST(EncodingRecords, TheTestsTableAgreesWithTheRows) {
  for (uint32_t type = 0; type < OUT_TYPE_COUNT; ++type) {
    SCOPED_TRACE(name_of(type));
    const output_type& row = OUTPUT_TYPES[type];
    const vt::test_type& t = vt::TEST_TYPES[type];
    ASSERT_EQ(t.header_size, row.header_size);
    EXPECT_TRUE(std::equal(t.header.begin(), t.header.begin() + t.header_size, row.header.begin()));
    EXPECT_EQ(t.wav_counts_values, row.wav_reports_values);
    const bool decoded_by_own_tests =
        row.encoding->stage != nullptr || row.encoding == &CELT_ENCODING;
    EXPECT_EQ(t.decoder == vt::peer::none, decoded_by_own_tests);
    if (row.encoding->normalizable && row.encoding->stage == nullptr) {
      EXPECT_EQ(vt::raw_per_output_byte(t), row.encoding->normalized_factor);
    }
  }
}

TEST(EncodingRecords, WhatARecordSaysOfItselfFitsTogether) {
  for (uint32_t type : one_row_per_record()) {
    SCOPED_TRACE(name_of(type));
    const encoding_record& r = *OUTPUT_TYPES[type].encoding;
    EXPECT_EQ(r.open != nullptr, r.close != nullptr) << "what open makes, close releases";
    EXPECT_TRUE(r.lead >= 0 && r.lead <= ENCODING_MAX_LEAD);
    EXPECT_GE(encoding_room(type), r.lead) << "the room the converters leave";
    if (r.encode == nullptr) {
      EXPECT_EQ(r.lead, 0);
    }
    EXPECT_GE(r.normalized_factor, 1);
    if (!r.normalizable) {
      EXPECT_EQ(r.normalized_factor, 1);
    }
    if (r.stage == nullptr) {
      EXPECT_EQ(r.normalizable, r.normalized_post_pass != nullptr);
    } else {
      EXPECT_TRUE(r.open == nullptr && r.encode == nullptr && r.cut == nullptr &&
                  r.normalized_post_pass == nullptr)
          << "the chain has nothing to do for it";
    }
  }
}

// What `type`'s encoder makes of the samples, one block or one sample a
// block; `ends` gets the byte count after each block.
std::vector<uint8_t> encoded(uint32_t type, const std::vector<int16_t>& samples, int per_block,
                             std::vector<int>* ends) {
  const encoding_record& r = *OUTPUT_TYPES[type].encoding;
  opened_encoder enc(type);
  EXPECT_EQ(enc.opened, 0);
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(LEAD + 2 * per_block);
  auto* block = reinterpret_cast<int16_t*>(buffer.data() + LEAD);
  for (size_t at = 0; at < samples.size(); at += per_block) {
    std::copy_n(samples.begin() + at, per_block, block);
    auto* out = reinterpret_cast<uint8_t*>(block);
    int len = 2 * per_block;
    if (r.encode) {
      len = r.encode(enc.e, block, per_block);
      out -= r.lead;
    }
    EXPECT_TRUE(len >= 0 && out >= buffer.data() && out + len <= buffer.data() + buffer.size());
    bytes.insert(bytes.end(), out, out + len);
    ends->push_back(static_cast<int>(bytes.size()));
  }
  return bytes;
}

// A block of a tone through the record's encode: the factor is the raw PCM
// bytes per byte it makes, the same bytes come of one sample a block, and a
// record's cut under any room falls at the last place such a run of blocks
// reaches within it, where a shorter input would have ended the output.
TEST(EncodingRecords, ABlockMakesWhatTheFactorAndTheCutSay) {
  const std::vector<int16_t> tone = vt::tone(8000, 440, 12000, BLOCK_SAMPLES);
  for (uint32_t type : one_row_per_record()) {
    SCOPED_TRACE(name_of(type));
    const encoding_record& r = *OUTPUT_TYPES[type].encoding;
    if (r.stage != nullptr) continue;
    std::vector<int> whole_end, ends;
    std::vector<uint8_t> whole = encoded(type, tone, BLOCK_SAMPLES, &whole_end);
    ASSERT_FALSE(whole.empty());
    if (r.normalizable) {
      EXPECT_EQ(whole.size() * r.normalized_factor, 2u * BLOCK_SAMPLES);
    }
    EXPECT_EQ(encoded(type, tone, 1, &ends), whole);
    if (!r.cut) continue;  // any byte may end it
    const int len = static_cast<int>(whole.size());
    size_t reached = 0;
    int last_end = 0;
    for (int room = 0; room < len; ++room) {
      while (reached < ends.size() && ends[reached] <= room) last_end = ends[reached++];
      ASSERT_EQ(r.cut(whole.data(), len, room), last_end) << "room " << room;
    }
  }
}

// The post-pass over a closed file of raw PCM: its result is the file's new
// size, the raw bytes divided by the factor.
TEST(EncodingRecords, ThePostPassMakesWhatTheFactorSays) {
  const std::string dir = vt::make_temp_dir();
  const std::vector<int16_t> tone = vt::tone(8000, 440, 12000, BLOCK_SAMPLES);
  for (uint32_t type : one_row_per_record()) {
    SCOPED_TRACE(name_of(type));
    const encoding_record& r = *OUTPUT_TYPES[type].encoding;
    if (r.normalized_post_pass == nullptr) continue;
    const std::string path = dir + "/" + r.name + ".raw";
    vt::write_pcm(path, tone);
    normalizer_state statistics;
    normalizer_init(&statistics);
    normalizer_addstatistic(&statistics, tone.data(), BLOCK_SAMPLES);
    opened_encoder enc(type);
    ASSERT_EQ(enc.opened, 0);
    const int32_t size = r.normalized_post_pass(enc.e, &statistics, path.c_str());
    EXPECT_EQ(size * r.normalized_factor, 2 * BLOCK_SAMPLES);
    EXPECT_EQ(vt::file_size(path), size);
  }
}

}  // namespace
