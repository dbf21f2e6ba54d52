// Writes reproducible benchmark data to standard output.
//
//   bench_datagen random SEED BYTES   incompressible bytes
//   bench_datagen mixed SEED BYTES    text, code-like binary and incompressible
//                                     runs, which LZMA packs about 3.4 to 1
//
// The same seed gives the same bytes on every machine.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast, and fully determined by its seed.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
  // Small indexes far more often than large ones, as with words in text.
  uint32_t skewed(uint32_t n) { return (uint32_t)((uint64_t)below(n) * below(n) / n); }
};

class Output {
 public:
  explicit Output(uint64_t total) : left_(total) {}
  bool full() const { return left_ == 0; }
  void put(const void *data, size_t length) {
    if (length > left_) length = (size_t)left_;
    buffer_.append((const char *)data, length);
    history_.append((const char *)data, length);
    if (history_.size() > kHistory * 2) history_.erase(0, history_.size() - kHistory);
    left_ -= length;
    if (buffer_.size() >= (1u << 16) || left_ == 0) flush();
  }
  void put(std::string_view text) { put(text.data(), text.size()); }
  // Copies an earlier stretch of the output: the matches LZMA finds in
  // real files. Returns the bytes added.
  size_t repeat(Random &random, uint32_t distance, uint32_t length) {
    size_t written = history_.size();
    if (written < distance) return 0;
    size_t from = written - 1 - random.below(distance);
    length = (uint32_t)std::min<size_t>(length, written - from);
    std::string copy = history_.substr(from, length);
    put(copy);
    return copy.size();
  }
  bool ok() const { return ok_; }

 private:
  void flush() {
    if (fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) ok_ = false;
    buffer_.clear();
  }
  static constexpr size_t kHistory = 1 << 20;
  uint64_t left_;
  std::string buffer_;
  std::string history_;
  bool ok_ = true;
};

void writeRandom(Random &random, Output &out, uint64_t bytes) {
  for (uint64_t done = 0; done < bytes && !out.full(); done += 8) {
    uint64_t word = random.next();
    out.put(&word, sizeof word);
  }
}

std::vector<std::string> makeWords(Random &random) {
  static constexpr std::string_view kSyllables[] = {
      "ka", "ro", "te", "ski", "la", "in",  "st", "all", "con", "fig", "ser", "ver",
      "pa", "th", "ne", "wo",  "rk", "da",  "ta", "ba",  "se",  "mo",  "du",  "le",
      "op", "ti", "on", "re",  "qu", "est", "fi", "le",  "us",  "er",  "ac",  "ce"};
  std::vector<std::string> words;
  for (int i = 0; i < 600; i++) {
    std::string word;
    for (uint32_t n = 1 + random.below(4); n > 0; n--)
      word += kSyllables[random.below(sizeof kSyllables / sizeof kSyllables[0])];
    words.push_back(word);
  }
  return words;
}

void writeText(Random &random, Output &out, const std::vector<std::string> &words, uint64_t bytes) {
  static constexpr std::string_view kJoins[] = {" ", " ", " ", ", ", ". ", " = ", "(", ");\n"};
  uint64_t done = 0;
  while (done < bytes && !out.full()) {
    if (random.below(2) == 0) {
      done += out.repeat(random, 1 << 16, 30 + random.below(200));
      continue;
    }
    std::string line(2 * random.below(4), ' ');
    for (uint32_t n = 4 + random.below(9); n > 0; n--) {
      line += words[random.skewed((uint32_t)words.size())];
      if (random.below(8) == 0) line += std::to_string(random.below(5000));
      line += kJoins[random.below(sizeof kJoins / sizeof kJoins[0])];
    }
    line += '\n';
    out.put(line);
    done += line.size();
  }
}

// Machine-code-like bytes: a small set of opcode patterns, many followed
// by an operand that is mostly zero bytes.
std::vector<std::string> makePatterns(Random &random) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 96; i++) {
    std::string pattern;
    for (uint32_t n = 1 + random.below(3); n > 0; n--) pattern += (char)random.below(256);
    patterns.push_back(pattern);
  }
  return patterns;
}

void writeCode(Random &random, Output &out, const std::vector<std::string> &patterns,
               uint64_t bytes) {
  uint64_t done = 0;
  while (done < bytes && !out.full()) {
    if (random.below(6) == 0) {
      done += out.repeat(random, 1 << 15, 8 + random.below(56));
      continue;
    }
    const std::string &op = patterns[random.skewed((uint32_t)patterns.size())];
    out.put(op);
    done += op.size();
    uint32_t kind = random.below(4);
    if (kind == 0) {
      unsigned char operand = (unsigned char)random.below(256);
      out.put(&operand, 1);
      done += 1;
    } else if (kind == 1) {
      uint32_t operand = random.below(1u << random.below(24));
      unsigned char le[4] = {(unsigned char)operand, (unsigned char)(operand >> 8),
                             (unsigned char)(operand >> 16), (unsigned char)(operand >> 24)};
      out.put(le, 4);
      done += 4;
    }
  }
}

void writeMixed(Random &random, Output &out) {
  std::vector<std::string> words = makeWords(random);
  std::vector<std::string> patterns = makePatterns(random);
  while (!out.full()) {
    uint64_t run = 4096 + random.below(60 * 1024);
    uint32_t kind = random.below(100);
    if (kind < 46)
      writeText(random, out, words, run);
    else if (kind < 88)
      writeCode(random, out, patterns, run);
    else
      writeRandom(random, out, run);
  }
}

int usage() {
  fputs("usage: bench_datagen random|mixed SEED BYTES\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) return usage();
  std::string_view mode = argv[1];
  char *end = nullptr;
  uint64_t seed = strtoull(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0') return usage();
  uint64_t bytes = strtoull(argv[3], &end, 10);
  if (*argv[3] == '\0' || *end != '\0') return usage();

  Random random{seed};
  Output out(bytes);
  if (mode == "random")
    writeRandom(random, out, bytes);
  else if (mode == "mixed")
    writeMixed(random, out);
  else
    return usage();
  if (!out.ok() || fflush(stdout) != 0) {
    perror("bench_datagen: write");
    return 1;
  }
  return 0;
}
