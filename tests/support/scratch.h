#pragma once

#include <string>

// Scratch directories and whole files, for every test.

namespace vesk::test {

// A directory of its own for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// Whole files, as bytes: an empty text for a file that cannot be read; the
// folders of a file written are made when missing.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Makes directory the working directory while the object lives, for the
// relative paths of the program (vesk.cfg).
class InDirectory {
 public:
  explicit InDirectory(const std::string& directory);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  int previous_;
};

}  // namespace vesk::test
