// A fresh extraction record over an archive file, for tests of single reader steps.
#pragma once

#include <memory>
#include <string>

#include "archive_writer.h"
#include "engine/context.h"

namespace fixture {

struct OpenedArchive {
  explicit OpenedArchive(const std::string& path);
  ~OpenedArchive();
  engine::ExtractContext& context() { return *record; }
  long Position() const;

  std::unique_ptr<engine::ExtractContext> record;
};

}  // namespace fixture
