// A product tree with symbolic links and hard links between its own
// members passes the build's archive check and is installed as packed.
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

struct Entry {
  char type = '?';
  int links = 0;
  std::string inode;
  std::string target;
};

// Lines of "type links inode path target" as the tree script writes them.
std::map<std::string, Entry> ReadTree(const std::string &text) {
  std::map<std::string, Entry> tree;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Entry e;
    std::string path;
    fields >> e.type >> e.links >> e.inode >> path;
    std::getline(fields >> std::ws, e.target);
    tree[path] = e;
  }
  return tree;
}

class TreeTest : public E2eTest {};

TEST_F(TreeTest, LinksBetweenMembersAreInstalledAsPacked) {
  Launch run = Recorder();
  run.exe = Installer("e2e_links");
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 0);
  ASSERT_TRUE(ScriptRan()) << o.out << o.err;

  auto tree = ReadTree(ReadFile(Rec("tree")));
  std::map<std::string, char> types;
  for (const auto &[path, e] : tree) types[path] = e.type;
  const std::map<std::string, char> expected{
      {"./INSTALL", 'f'},      {"./README", 'f'},    {"./bin", 'd'}, {"./bin/README.copy", 'f'},
      {"./bin/libx", 'l'},     {"./bin/shell", 'l'}, {"./lib", 'd'}, {"./lib/libx.so", 'l'},
      {"./lib/libx.so.1", 'f'}};
  EXPECT_EQ(types, expected);

  EXPECT_EQ(tree["./lib/libx.so"].target, "libx.so.1");
  EXPECT_EQ(tree["./bin/libx"].target, "../lib/libx.so.1");
  EXPECT_EQ(tree["./bin/shell"].target, "/bin/sh");
  EXPECT_EQ(ReadFile(Rec("through-link")), "lib\n");

  EXPECT_EQ(tree["./bin/README.copy"].inode, tree["./README"].inode);
  EXPECT_EQ(tree["./README"].links, 2);
}

}  // namespace
}  // namespace e2e
