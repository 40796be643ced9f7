#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// A fresh directory, removed with its contents at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "e2e-scratch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // What the directory holds, sorted. ThreadSanitizer's runtime keeps a file of its own
  // in TMPDIR while a process starts; a process killed in that moment leaves it behind.
  // It is never the run's, so it is not listed.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with("tsan.rodata."))
        found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::size_t entries() const { return names().size(); }

 private:
  std::string path_;
};

}  // namespace e2e
