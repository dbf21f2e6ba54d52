// The public LZMA-Alone corpus, each file decoded by LZMADecodeData.
//
// Each file's result follows from the driver's rules: a given size is
// decoded exactly and nothing past it is asked for; no size runs to the
// end marker.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "payload/decoder.h"

#ifndef LZMA_CORPUS_DIR
#error "LZMA_CORPUS_DIR must name the corpus directory"
#endif

namespace {

// One corpus file with what a run on it must give; the file name also becomes the test's name.
struct CorpusCase {
  const char *file;
  const char *what;
  int result;
  const char *text;  // appended to errorText
  const char *out;   // what reaches the descriptor
};

// The whole text is 13 bytes, so size 12 loses just the last newline and still returns 0, whatever
// the file's name says. With neither size nor marker, input runs out before the first chunk is
// written, so nothing comes out; with size 14 the 13 decoded bytes are written before the failure.
const CorpusCase kCases[] = {
    {"good-unknown_size-with_eopm.lzma", "no size, end marker after 13 bytes: all of it", 0, "",
     "Hello\nWorld!\n"},
    {"good-known_size-without_eopm.lzma", "size 13, no end marker: needs none", 0, "",
     "Hello\nWorld!\n"},
    {"good-known_size-with_eopm.lzma", "size 13, end marker never reached", 0, "",
     "Hello\nWorld!\n"},
    {"bad-unknown_size-without_eopm.lzma", "no size, no end marker: input runs out", 1,
     "\nDecoding error = 1\n", ""},
    {"bad-too_big_size-with_eopm.lzma", "size 14, end marker after 13: ends early, no text", 1, "",
     "Hello\nWorld!\n"},
    {"bad-too_small_size-without_eopm-1.lzma", "size 12 of 13: stops after 12", 0, "",
     "Hello\nWorld!"},
    {"bad-too_small_size-without_eopm-2.lzma", "size 3, next symbol a short rep: stops after 3", 0,
     "", "Hel"},
    {"bad-too_small_size-without_eopm-3.lzma", "size 9, ends inside a match: stops after 9", 0, "",
     "Hello\nYel"},
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.file; }

class Corpus : public testing::TestWithParam<CorpusCase> {};

// The flag tells a missing file from an empty one, since both give an empty string.
std::string readFile(const std::string &path, bool *found) {
  std::ifstream in(path, std::ios::binary);
  *found = (bool)in;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_P(Corpus, DecodesByTheDriversRules) {
  const CorpusCase &c = GetParam();
  bool found = false;
  std::string container = readFile(std::string(LZMA_CORPUS_DIR) + "/" + c.file, &found);
  if (!found) GTEST_SKIP() << "corpus not found in " << LZMA_CORPUS_DIR;
  SCOPED_TRACE(c.what);

  char path[] = "/tmp/corpus-out.XXXXXX";
  // mkstemp replaces the X's in place, so path has to be a writable array.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The open descriptor keeps the nameless file alive, so nothing stays in /tmp even if a later
  // check fails.
  unlink(path);
  // Zeroed because the driver appends to the text already there.
  char errorText[kErrorTextSize] = {};
  int result = LZMADecodeData((const unsigned char *)container.data(), (int32_t)container.size(),
                              errorText, fd);
  // Longer than the 13 bytes expected at most, so surplus output shows up in the comparison.
  std::string out(64, '\0');
  // Reads from offset 0, as the driver's writes left the file position at the end.
  ssize_t n = pread(fd, &out[0], out.size(), 0);
  close(fd);
  out.resize(n > 0 ? (size_t)n : 0);

  EXPECT_EQ(result, c.result);
  EXPECT_EQ(std::string(errorText), c.text);
  EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(LzmaAlone, Corpus, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CorpusCase> &info) {
                           std::string name = info.param.file;
                           // Test names may hold only letters, digits and underscores, so
                           // bad-too_big_size-with_eopm.lzma becomes bad_too_big_size_with_eopm.
                           name = name.substr(0, name.find('.'));
                           for (char &ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name;
                         });

}  // namespace
