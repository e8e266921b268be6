// Output files that appear only when complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "payload.h"

namespace payload {

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

std::FILE* PendingFile::Open() {
  std::string name = target_ + ".XXXXXX";
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) return nullptr;
  temporary_ = name;
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) ::close(descriptor);
  return file_;
}

// mkstemp made the file private (0600); it gets the mode a newly created file would have.
bool PendingFile::Commit(unsigned mode) {
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  if (::chmod(temporary_.c_str(), mode_t(mode) & ~mask) != 0) return false;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace payload
