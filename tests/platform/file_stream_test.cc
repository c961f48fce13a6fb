#include "platform/file_stream.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>

#include "platform/cp932.h"
#include "support/unit_test.h"

namespace {

class FileStreamTest : public UnitTest {
 protected:
  static std::string content(std::istream& in) {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(FileStreamTest, ReadsCrLfAsLfAndKeepsLoneCr) {
  // The CR LF straddles the 4096-byte read chunk.
  std::string long_line(4095, 'a');
  write_file("in.txt", long_line + "\r\nb\rc\r\n");
  EXPECT_EQ(content(*open_file_input("in.txt", FileMode::kText)), long_line + "\nb\rc\n");
}

TEST_F(FileStreamTest, WritesLfAsCrLfAndAppends) {
  *open_file_output("out.txt", false, FileMode::kText) << "one\ntwo\n";
  *open_file_output("out.txt", true, FileMode::kText) << "three\n";
  EXPECT_EQ(read_file("out.txt"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(FileStreamTest, BinaryModeKeepsEveryByte) {
  const std::string bytes("a\r\nb\nc\r\x1A\0d", 11);
  *open_file_output("out.bin", false, FileMode::kBinary) << bytes;
  EXPECT_EQ(read_file("out.bin"), bytes);
  EXPECT_EQ(content(*open_file_input("out.bin", FileMode::kBinary)), bytes);
}

TEST_F(FileStreamTest, MissingFileComesBackFailed) {
  EXPECT_TRUE(open_file_input("missing.txt", FileMode::kText)->fail());
  EXPECT_TRUE(open_file_output("missing/out.txt", false, FileMode::kBinary)->fail());
}

TEST(Cp932Path, BackslashesBecomeSlashesButTrailBytesStay) {
  // "表" is 0x95 0x5C in code page 932: its trail byte is a backslash.
  EXPECT_EQ(to_posix_path("C:\\\x95\\\\x.txt"), "C:/\x95\\/x.txt");
  EXPECT_EQ(to_posix_path("a\\b\\"), "a/b/");
  EXPECT_EQ(to_posix_path("\x95"), "\x95");
}

TEST(Cp932Text, LowerCaseLeavesTrailBytesAlone) {
  // "ア" is 0x83 0x41: its trail byte is an 'A', and lowered it would read "ヂ" (0x83 0x61).
  EXPECT_EQ(ascii_lower("SET \x83\x41"
                        "B"),
            "set \x83\x41"
            "b");
  EXPECT_EQ(ascii_lower("Z\x83"), "z\x83");
}

}  // namespace

namespace {

// NTFS lists names comparing upper-case letters: "A_" follows "AB" ('_' is 0x5F, 'B' 0x42).
TEST(FolderOrder, NamesCompareAsNtfsDoes) {
  std::vector<std::string> names = {"b.zip", "A_1", "AB", "a", "410002", "410001", "Ab"};
  std::stable_sort(names.begin(), names.end(), precedes_in_folder_order);
  EXPECT_EQ(names, (std::vector<std::string>{"410001", "410002", "a", "AB", "Ab", "A_1", "b.zip"}));
}

}  // namespace
