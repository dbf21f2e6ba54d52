// Text conversion for tests that compare the two tables' encodings.
#ifndef TESTS_RECODE_H
#define TESTS_RECODE_H

#include <iconv.h>

#include <string>

// Converts with iconv; false when the input is not valid in `from` or
// cannot be written in `to`.
inline bool Recode(const char *to, const char *from, const std::string &in, std::string &out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src = in;
  std::string dst(in.size() * 3 + 16, '\0');
  char *ip = src.data();
  size_t il = src.size();
  char *op = dst.data();
  size_t ol = dst.size();
  size_t n = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (n == static_cast<size_t>(-1) || il != 0) return false;
  out.assign(dst.data(), dst.size() - ol);
  return true;
}

#endif
