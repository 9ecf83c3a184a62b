// SPDX-License-Identifier: MIT
// A scratch folder for the files a test writes.
#pragma once

#include <string>

// A scratch folder removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The path of a name inside the folder.
  std::string Path(const std::string& name) const;
  // Writes bytes to a file of that name; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
