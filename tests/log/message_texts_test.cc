/*
 * Checks two fixed texts that log messages embed: a stream's four state flags, and a line number.
 */
#include "log/message_texts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(StreamStateText, ShowsEachFlag) {
  std::stringstream stream;
  EXPECT_EQ(stream_state_text(stream), "(rdstate: good()=1, eof()=0, fail()=0, bad()=0)");
  stream.setstate(std::ios::eofbit | std::ios::failbit);
  EXPECT_EQ(stream_state_text(stream), "(rdstate: good()=0, eof()=1, fail()=1, bad()=0)");
  // clear(badbit) replaces the whole state, so eof goes to 0 while fail() reads 1 from badbit
  // alone.
  stream.clear(std::ios::badbit);
  EXPECT_EQ(stream_state_text(stream), "(rdstate: good()=0, eof()=0, fail()=1, bad()=1)");
  EXPECT_EQ(stream_state_text(std::ios::failbit),
            "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)");
  EXPECT_EQ(stream_state_text(std::ios::goodbit),
            "(rdstate: good()=1, eof()=0, fail()=0, bad()=0)");
}

// Negative numbers keep their sign.
TEST(LineNumberText, Decimal) {
  EXPECT_EQ(line_number_text(12), "(12行目)");
  EXPECT_EQ(line_number_text(-1), "(-1行目)");
}

}  // namespace
